#pragma once

#include <QString>
#include <QStringList>

namespace wf {

class QIFScanner;

// The fields of a QIF file that could not be read: each reason, naming the line the scanner is on, is logged
// and kept, and the read goes on. A file of nothing but bad lines must not become as many log lines: past the
// first KeptMessages they are only counted.
class QIFFieldProblems {
public:
    static constexpr int KeptMessages = 100;

    explicit QIFFieldProblems(const QIFScanner& scanner) : m_scanner(scanner) {}

    // The reasons in order (the first KeptMessages), and how many there were in all.
    const QStringList& messages() const { return m_messages; }
    int count() const { return m_count; }
    // The line the scanner is on, as the reasons name it.
    int line() const;

    void badAmount(const QString& token, const QString& error);
    void badDate(const QString& token, const QString& error);
    void badAccountType();
    void badHeader();
    void badSecurity(const QString& token);
    void unknownField(const QString& token);

private:
    void report(const QString& reason);

    const QIFScanner& m_scanner;
    QStringList m_messages;
    int m_count = 0;
};

} // namespace wf

#pragma once

#include "platform/core/Decimal.h"

#include <QString>
#include <QStringList>

namespace wf {

// The records a read left out rather than bring in changed, each told in one sentence saying where it was and
// why. A file of nothing but such records must not become as many sentences: past the first KeptNotes they are
// only counted.
class LeftOutRecords {
public:
    static constexpr int KeptNotes = 100;
    // Whole digits an amount may have: sums of legs need room for the places beside them.
    static constexpr int MaxWholeDigits = 15;

    // Why the books cannot keep an amount as it was read, empty when they can: a leg holds its amount as a
    // double, whose digits must give back the amount read.
    static QString amountProblem(const Decimal& amount);
    static QString notANumberProblem();
    static QString tooManyDigitsProblem();
    // "The record at line 7 was left out: its amount "1e400" is not a number."
    static QString note(const QString& where, const QString& field, const QString& value, const QString& problem);

    void add(const QString& note);
    void clear();
    int count() const { return m_count; }
    // The kept sentences, then how many more there were.
    QStringList notes() const;

private:
    QStringList m_notes;
    int m_count = 0;
};

} // namespace wf

#pragma once

#include "foundation/Formatter.h"

#include <QDateTime>
#include <QString>

namespace wf {

// Dates shown through a Unicode date pattern, in English: y (yy two digits, else the full year), M (M, MM
// numbers, MMM, MMMM names), d, dd, E (E to EEE short, EEEE full weekday names), a (AM/PM), h, hh (1-12),
// H, HH (0-23), m, mm, s, ss; text between single quotes is copied, '' is one quote, and characters that are
// not pattern letters are copied. Letters outside the set show nothing. Without a pattern a date shows in
// ISO form. Reading takes the pattern's numbers and names back, else a date as the user types dates.
class DatePatternFormatter : public Formatter {
public:
    DatePatternFormatter() = default;
    explicit DatePatternFormatter(const QString& pattern) : m_pattern(pattern) {}

    const QString& dateFormat() const { return m_pattern; }
    void setDateFormat(const QString& pattern) { m_pattern = pattern; }

    // Dates (QDateTime, QDate); a null string for other values.
    QString stringForObjectValue(const QVariant& value) const override;
    QString stringFromDate(const QDateTime& date) const;

protected:
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;

private:
    QString m_pattern;
};

} // namespace wf

#pragma once

#include "foundation/CalendarDateFormatterEngine.h"
#include "foundation/Formatter.h"

namespace wf {

// Shows and reads dates (QDateTime in local time; QDate is shown too) in a % format, optionally
// also reading the natural-language forms of NaturalDateParser. "Today" comes from Clock::current().
class CalendarDateFormatter : public Formatter {
public:
    // The format "%c" without natural language.
    CalendarDateFormatter();
    CalendarDateFormatter(const QString& format, bool allowNaturalLanguage);

    // Natural-language formatters on the user's formats: the short one (NSShortDateFormatString)
    // with its first "%1m" made "%m"; the long one (NSDateFormatString) with its first "%A" made
    // "%a" and its first "%B" made "%b"; and the long one as it is.
    static CalendarDateFormatter shortSystemDateFormatter();
    static CalendarDateFormatter abbreviatedSystemDateFormatter();
    static CalendarDateFormatter longSystemDateFormatter();

    const CalendarDateFormatterEngine& dateFormatter() const { return m_dateFormatter; }
    void setDateFormatter(const CalendarDateFormatterEngine& dateFormatter);
    const QString& format() const { return m_dateFormatter.dateFormat(); }
    void setFormat(const QString& format);
    bool allowsNaturalLanguage() const { return m_dateFormatter.allowsNaturalLanguage(); }
    void setAllowsNaturalLanguage(bool allows);

    // Dates and date-times; a null string for other values.
    QString stringForObjectValue(const QVariant& value) const override;

    // The reading relative to the given day (tests; getObjectValue uses the clock's today).
    std::optional<QDateTime> dateFromString(const QString& text, const QDate& today) const;
    // The reading of getObjectValue as its local day and time of day, for a reader of many dates that makes
    // its own date-times; nullopt when the text is no date.
    std::optional<CalendarDateFormatterEngine::LocalFields> fieldsFromString(const QString& text) const;

protected:
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;

private:
    CalendarDateFormatterEngine m_dateFormatter;
};

} // namespace wf

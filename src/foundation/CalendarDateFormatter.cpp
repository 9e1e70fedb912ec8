/*
 * Formats and reads dates through a CalendarDateFormatterEngine, which holds the format and the
 * natural language setting. The factory functions derive that format from the user's defaults when
 * called, so an existing formatter doesn't follow later changes. The setters replace the whole
 * engine, and only when something differs.
 */
#include "foundation/CalendarDateFormatter.h"

#include "platform/core/LocalInstants.h"
#include "platform/core/UserDefaults.h"

namespace wf {

namespace {

// Replaces the first occurrence only and returns the text unchanged when there is none.
QString replacedFirst(QString text, const QString& what, const QString& with) {
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, what.size(), with);
    return text;
}

QString userFormat(const QString& key) { return UserDefaults::standard().stringForKey(key); }

} // namespace

CalendarDateFormatter::CalendarDateFormatter() : m_dateFormatter(QStringLiteral("%c"), false) {}

CalendarDateFormatter::CalendarDateFormatter(const QString& format, bool allowNaturalLanguage)
    : m_dateFormatter(format, allowNaturalLanguage) {}

CalendarDateFormatter CalendarDateFormatter::shortSystemDateFormatter() {
    // "%1m/%d/%y" becomes "%m/%d/%y" before the engine gets it.
    return CalendarDateFormatter(
        replacedFirst(userFormat(GlobalDefaultKey::ShortDateFormatString), QStringLiteral("%1m"), QStringLiteral("%m")),
        true);
}

// Shortens the long format by swapping full names for abbreviated ones: "%A, %B %d" becomes "%a,
// %b %d".
CalendarDateFormatter CalendarDateFormatter::abbreviatedSystemDateFormatter() {
    QString format = userFormat(GlobalDefaultKey::DateFormatString);
    format = replacedFirst(format, QStringLiteral("%A"), QStringLiteral("%a"));
    format = replacedFirst(format, QStringLiteral("%B"), QStringLiteral("%b"));
    return CalendarDateFormatter(format, true);
}

CalendarDateFormatter CalendarDateFormatter::longSystemDateFormatter() {
    return CalendarDateFormatter(userFormat(GlobalDefaultKey::DateFormatString), true);
}

void CalendarDateFormatter::setDateFormatter(const CalendarDateFormatterEngine& dateFormatter) {
    if (!(dateFormatter == m_dateFormatter))
        m_dateFormatter = dateFormatter;
}

void CalendarDateFormatter::setFormat(const QString& format) {
    // The natural language setting is carried over, since the new engine replaces both.
    if (format != m_dateFormatter.dateFormat())
        m_dateFormatter = CalendarDateFormatterEngine(format, m_dateFormatter.allowsNaturalLanguage());
}

void CalendarDateFormatter::setAllowsNaturalLanguage(bool allows) {
    if (allows != m_dateFormatter.allowsNaturalLanguage())
        m_dateFormatter = CalendarDateFormatterEngine(m_dateFormatter.dateFormat(), allows);
}

QString CalendarDateFormatter::stringForObjectValue(const QVariant& value) const {
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return m_dateFormatter.stringFromDate(value.toDateTime());
    // A plain date has no time of day, so it is shown as local midnight of that day.
    if (value.metaType() == QMetaType::fromType<QDate>())
        return m_dateFormatter.stringFromDate(LocalInstants::dateTimeOf(value.toDate(), QTime(0, 0)));
    return QString();
}

std::optional<QDateTime> CalendarDateFormatter::dateFromString(const QString& text, const QDate& today) const {
    return m_dateFormatter.dateFromString(text, today);
}

std::optional<CalendarDateFormatterEngine::LocalFields>
CalendarDateFormatter::fieldsFromString(const QString& text) const {
    // The day is taken at each call, so a formatter kept past midnight reads against the new date.
    return m_dateFormatter.fieldsFromString(text, LocalInstants::today());
}

bool CalendarDateFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    const QDate today = LocalInstants::today();
    const std::optional<QDateTime> date = m_dateFormatter.dateFromString(text, today);
    // On failure the value keeps what it held, and only the description is set.
    if (!date) {
        *errorDescription = QStringLiteral("Invalid date");
        return false;
    }
    *value = *date;
    return true;
}

} // namespace wf

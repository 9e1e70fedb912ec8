#include "translators/DateFormatChoices.h"

#include "platform/core/UserDefaults.h"

#include <QCoreApplication>

namespace wf {

namespace {

QString chooserText(const char* text) { return QCoreApplication::translate("DateFormatsViewController", text); }

// Replaces the first of `preferred`, or else the first of `fallback`, by `with`.
QString replacedFirstOf(QString text, const QString& preferred, const QString& fallback, const QString& with) {
    qsizetype at = text.indexOf(preferred);
    qsizetype length = preferred.size();
    if (at < 0) {
        at = text.indexOf(fallback);
        length = fallback.size();
    }
    if (at >= 0)
        text.replace(at, length, with);
    return text;
}

} // namespace

DateFormatChoices::DateFormatChoices()
    : DateFormatChoices(UserDefaults::standard().stringForKey(GlobalDefaultKey::ShortDateFormatString)) {}

DateFormatChoices::DateFormatChoices(const QString& systemShortDateFormat) : m_systemFormat(systemShortDateFormat) {
    loadDateFormat(std::nullopt);
}

QString DateFormatChoices::separatorFromDateFormat(const QString& format) {
    QString copy = format;
    const qsizetype at = copy.indexOf(QLatin1String("%1m"));
    if (at >= 0)
        copy.replace(at, 3, QStringLiteral("%m"));
    const QStringList pieces = copy.split(QLatin1Char('%'));
    if (pieces.size() < 2 || pieces.at(1).size() < 2)
        return {};
    return pieces.at(1).right(1);
}

QList<DateFormatMenuItem> DateFormatChoices::menuItems(const QString& separator, bool leadingZeroForDay,
                                                       bool leadingZeroForMonth, bool showsCentury,
                                                       const QString& systemShortDateFormat) {
    const QString dayCode = leadingZeroForDay ? QStringLiteral("%d") : QStringLiteral("%e");
    const QString monthCode = leadingZeroForMonth ? QStringLiteral("%m") : QStringLiteral("%1m");
    const QString yearCode = showsCentury ? QStringLiteral("%Y") : QStringLiteral("%y");
    const QString day = chooserText("Day"), month = chooserText("Month"), year = chooserText("Year");

    QString defaultTitle = replacedFirstOf(systemShortDateFormat, QStringLiteral("%e"), QStringLiteral("%d"), day);
    defaultTitle = replacedFirstOf(defaultTitle, QStringLiteral("%1m"), QStringLiteral("%m"), month);
    defaultTitle = replacedFirstOf(defaultTitle, QStringLiteral("%y"), QStringLiteral("%Y"), year);

    QList<DateFormatMenuItem> items;
    items.append({chooserText("%1 (Default)").arg(defaultTitle), systemShortDateFormat, false});
    items.append({{}, {}, true});
    // Month Day Year; Day Month Year; Year Month Day; Month Year Day; Day Year Month; Year Day Month.
    const int orders[OrderCount][3] = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}};
    const QString titles[3] = {day, month, year};
    const QString codes[3] = {dayCode, monthCode, yearCode};
    for (const auto& order : orders) {
        QStringList titleParts, codeParts;
        for (int part : order) {
            titleParts.append(titles[part]);
            codeParts.append(codes[part]);
        }
        items.append({titleParts.join(separator), codeParts.join(separator), false});
    }
    return items;
}

void DateFormatChoices::rebuild(const QString& separator) {
    m_items = menuItems(separator, m_dayZero, m_monthZero, m_century, m_systemFormat);
}

void DateFormatChoices::loadDateFormat(const std::optional<QString>& format) {
    const QString f = format.value_or(m_systemFormat);
    m_dayZero = f.contains(QLatin1String("%d"));
    m_monthZero = f.contains(QLatin1String("%m"));
    m_century = f.contains(QLatin1String("%Y"));
    const int remembered = m_selected;
    m_separator = separatorFromDateFormat(f);
    rebuild(m_separator);
    if (remembered < 0 || remembered >= m_items.size() || m_items.at(remembered).isSeparator ||
        m_items.at(remembered).format != f) {
        m_selected = -1;
        for (int i = 0; i < m_items.size(); ++i) {
            if (!m_items.at(i).isSeparator && m_items.at(i).format == f) {
                m_selected = i;
                break;
            }
        }
    }
}

void DateFormatChoices::chooseItem(int index) {
    if (index < 0 || index >= m_items.size() || m_items.at(index).isSeparator)
        return;
    m_selected = index;
    loadDateFormat(m_items.at(index).format);
}

void DateFormatChoices::setLeadingZeroForDay(bool on) {
    m_dayZero = on;
    rebuild(m_selected >= 0 ? separatorFromDateFormat(m_items.at(m_selected).format) : m_separator);
}

void DateFormatChoices::setLeadingZeroForMonth(bool on) {
    m_monthZero = on;
    rebuild(m_selected >= 0 ? separatorFromDateFormat(m_items.at(m_selected).format) : m_separator);
}

void DateFormatChoices::setShowsCentury(bool on) {
    m_century = on;
    rebuild(m_selected >= 0 ? separatorFromDateFormat(m_items.at(m_selected).format) : m_separator);
}

void DateFormatChoices::editSeparator(const QString& text) {
    m_separator = text.size() > 1 ? text.right(1) : text;
    rebuild(m_separator);
}

QString DateFormatChoices::dateFormat() const {
    if (m_selected < 0 || m_selected >= m_items.size())
        return {};
    return m_items.at(m_selected).format;
}

} // namespace wf

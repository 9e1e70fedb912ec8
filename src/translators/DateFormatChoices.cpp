/*
 * Turns a date format into a menu of field orders and keeps the chosen order while its spelling
 * changes. loadDateFormat reads the three flags and the separator out of a format, rebuilds the
 * items from them and looks for the item with that very format. The flag setters and editSeparator
 * rebuild the items without touching the selected index; as the menu has the same layout each
 * time, dateFormat then answers the same order in its new spelling.
 */
#include "translators/DateFormatChoices.h"

#include "platform/core/UserDefaults.h"

#include <QCoreApplication>

namespace wf {

namespace {

QString chooserText(const char* text) { return QCoreApplication::translate("DateFormatsViewController", text); }

} // namespace

DateFormatChoices::DateFormatChoices()
    : DateFormatChoices(UserDefaults::standard().stringForKey(GlobalDefaultKey::ShortDateFormatString)) {}

DateFormatChoices::DateFormatChoices(const QString& systemShortDateFormat) : m_systemFormat(systemShortDateFormat) {
    // Nothing is selected yet, so the search ends at item 0, whose format is the system format
    // itself.
    loadDateFormat(std::nullopt);
}

QString DateFormatChoices::separatorFromDateFormat(const QString& format) {
    QString copy = format;
    // Without this, "%1m%d" would give the piece "1m" and so the separator "m". As "%m%d" its
    // piece is "m", too short to hold a separator. "%1m/%d" gives the piece "m/" and the separator
    // "/".
    const qsizetype at = copy.indexOf(QLatin1String("%1m"));
    if (at >= 0)
        copy.replace(at, 3, QStringLiteral("%m"));
    const QStringList pieces = copy.split(QLatin1Char('%'));
    if (pieces.size() < 2 || pieces.at(1).size() < 2)
        return {};
    return pieces.at(1).right(1);
}

QString DateFormatChoices::titleForDateFormat(const QString& format) {
    QString title;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) != QLatin1Char('%') || i + 1 >= format.size()) {
            title += format.at(i);
            continue;
        }
        qsizetype at = i + 1;
        // The "1" of "%1m" is stepped over, so "%1m/%d" reads "Month/Day". A lone "%" at the end
        // never gets here and is copied as it is.
        if (format.at(at) == QLatin1Char('1') && at + 1 < format.size())
            ++at;
        i = at;
        switch (format.at(at).toLatin1()) {
        case 'd':
        case 'e':
            title += chooserText("Day");
            break;
        case 'm':
        case 'b':
        case 'B':
            title += chooserText("Month");
            break;
        case 'y':
        case 'Y':
            title += chooserText("Year");
            break;
        case 'a':
        case 'A':
        case 'w':
            title += chooserText("Weekday");
            break;
        case 'j':
            title += chooserText("Day of Year");
            break;
        case 'H':
        case 'I':
            title += chooserText("Hour");
            break;
        case 'M':
            title += chooserText("Minute");
            break;
        case 'S':
            title += chooserText("Second");
            break;
        case 'p':
            title += chooserText("AM/PM");
            break;
        case '%':
            title += QLatin1Char('%');
            break;
        default:
            // A field this chooser has no name for is left out rather than shown as its code.
            break;
        }
    }
    // A field left out can leave two spaces side by side, which become one here.
    return title.simplified();
}

QList<DateFormatMenuItem> DateFormatChoices::menuItems(const QString& separator, bool leadingZeroForDay,
                                                       bool leadingZeroForMonth, bool showsCentury,
                                                       const QString& systemShortDateFormat) {
    const QString dayCode = leadingZeroForDay ? QStringLiteral("%d") : QStringLiteral("%e");
    const QString monthCode = leadingZeroForMonth ? QStringLiteral("%m") : QStringLiteral("%1m");
    const QString yearCode = showsCentury ? QStringLiteral("%Y") : QStringLiteral("%y");
    const QString day = chooserText("Day"), month = chooserText("Month"), year = chooserText("Year");

    QList<DateFormatMenuItem> items;
    items.append(
        {chooserText("%1 (Default)").arg(titleForDateFormat(systemShortDateFormat)), systemShortDateFormat, false});
    items.append({{}, {}, true});
    // Month Day Year; Day Month Year; Year Month Day; Month Year Day; Day Year Month; Year Day Month.
    const int orders[OrderCount][3] = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}};
    const QString titles[3] = {day, month, year};
    const QString codes[3] = {dayCode, monthCode, yearCode};
    // With "/" and all three flags off, the first order, 1 0 2, gives "%1m/%e/%y" under the title
    // "Month/Day/Year".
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
    // The system format may equal one of the orders, so two items can carry the same format. The
    // index chosen before is kept while its format still fits; a search from the top would jump to
    // item 0. A format that no item has ends with -1.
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
    // Set before the load, which then keeps this index even if an earlier item has the same
    // format.
    m_selected = index;
    loadDateFormat(m_items.at(index).format);
}

void DateFormatChoices::setLeadingZeroForDay(bool on) {
    m_dayZero = on;
    // The separator is taken from the selected item before the rebuild replaces the items.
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
    // Typing "-" behind "/" gives "/-", of which "-" stays. Empty text is allowed and joins the
    // fields directly, as in "%d%m%y".
    m_separator = text.size() > 1 ? text.right(1) : text;
    rebuild(m_separator);
}

QString DateFormatChoices::dateFormat() const {
    if (m_selected < 0 || m_selected >= m_items.size())
        return {};
    return m_items.at(m_selected).format;
}

} // namespace wf

#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace wf {

// One entry of the date-format pop-up; a separator line has no title and no format.
struct DateFormatMenuItem {
    QString title;
    QString format;
    bool isSeparator = false;
};

// The state of the date-format chooser without its controls: the menu of orders built from the
// three check boxes and the separator, the selected item and the separator field's text. The
// chooser's widgets mirror this object, so its rules are tested headless.
class DateFormatChoices {
public:
    static constexpr int DefaultItem = 0;
    static constexpr int FirstOrderItem = 2;
    static constexpr int OrderCount = 6;

    // The system's short date format (NSShortDateFormatString) is read from the user defaults.
    DateFormatChoices();
    explicit DateFormatChoices(const QString& systemShortDateFormat);

    // The separator of a format: the last character of the piece after its first "%" when that
    // piece has two characters or more, otherwise empty ("%1m" counts as "%m").
    static QString separatorFromDateFormat(const QString& format);
    // A date format as the user reads it: every field by its name ("%d %b %Y" reads "Day Month Year").
    static QString titleForDateFormat(const QString& format);
    // Item 0 the system default, item 1 a separator line, items 2 to 7 the six orders.
    static QList<DateFormatMenuItem> menuItems(const QString& separator, bool leadingZeroForDay,
                                               bool leadingZeroForMonth, bool showsCentury,
                                               const QString& systemShortDateFormat);

    // No format means the system's short date format.
    void loadDateFormat(const std::optional<QString>& format);
    // The pop-up picked an item; a separator line or an index out of range changes nothing.
    void chooseItem(int index);
    void setLeadingZeroForDay(bool on);
    void setLeadingZeroForMonth(bool on);
    void setShowsCentury(bool on);
    // Text typed in the separator field; only its last character is kept.
    void editSeparator(const QString& text);

    // The selected item's format; empty when no item is selected.
    QString dateFormat() const;
    int selectedIndex() const { return m_selected; }
    const QList<DateFormatMenuItem>& items() const { return m_items; }
    bool leadingZeroForDay() const { return m_dayZero; }
    bool leadingZeroForMonth() const { return m_monthZero; }
    bool showsCentury() const { return m_century; }
    const QString& separatorText() const { return m_separator; }
    // The check boxes and the separator field are off while the system default is chosen.
    bool controlsEnabled() const { return m_selected != DefaultItem; }
    const QString& systemShortDateFormat() const { return m_systemFormat; }

    // The sample date: 2 January of the given year.
    static QDate sampleDate(int year) { return QDate(year, 1, 2); }

private:
    void rebuild(const QString& separator);

    QString m_systemFormat;
    QList<DateFormatMenuItem> m_items;
    int m_selected = -1;
    bool m_dayZero = false;
    bool m_monthZero = false;
    bool m_century = false;
    QString m_separator;
};

} // namespace wf

#pragma once

#include "model/CalendarDateInterval.h"

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace wf {

class ActionRouter;
class CalendarDateFormatter;

// The sheet in which the user types a date range of his own: a start and an end in the short system date
// format, OK enabled while the dates make a range. The fields open with the range applied last.
class CustomDateRangeSheet : public QDialog {
    Q_OBJECT
public:
    // The controls' tags.
    enum Tag { StartField = 1, EndField = 2, CancelButton = 3, OKButton = 4, ExampleLabel = 42 };

    explicit CustomDateRangeSheet(QWidget* parent = nullptr);
    ~CustomDateRangeSheet() override;

    QWidget* controlWithTag(int tag) const;
    // A field's date: none when empty or when the formatter cannot read it.
    std::optional<QDateTime> startDate() const;
    std::optional<QDateTime> endDate() const;

    // Runs the sheet on the window; OK stores the range and hands it to applied.
    static void begin(QWidget* window, std::function<void(const CalendarDateInterval&)> applied);
    // The "Custom..." item: enabled when the main window's chain answers focusOnDateRange:, which then gets
    // the range applied (an item whose represented object is the CalendarDateInterval).
    static bool canFocusOnCustomDateRange(const ActionRouter& router);
    static void focusOnCustomDateRange(ActionRouter& router);

private:
    std::optional<QDateTime> dateOf(const QLineEdit* field) const;
    void updateOKButton();

    std::unique_ptr<CalendarDateFormatter> m_formatter;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QLabel* m_example;
};

} // namespace wf

#pragma once

#include "translators/ui/ExportAssistantPage.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace wf {

// The export's date range page: all dates, or a checked range from a start day to an end day with the recent
// ranges in a pop-up; a wrong range holds the page either way.
class ExportDateRangePage : public ExportAssistantPage {
    Q_OBJECT
public:
    explicit ExportDateRangePage(ExportWindowController& assistant);

    void load() override;
    bool validate(int toPage) override;

    QRadioButton* customRangeButton() const { return m_customRangeButton; }
    QLineEdit* startField() const { return m_startField; }
    QLineEdit* endField() const { return m_endField; }
    QComboBox* rangesPopUp() const { return m_rangesPopUp; }

    bool isCustomRange() const;
    ExportDateRange selectedDateRange() const;
    // Whether the range is a range; if not, the alert says why.
    bool selectedDateRangeIsValid();

private:
    void chooseRecentRange(int index);
    void toggleFocusOnDateRange();
    void enableRangeFields(bool custom);
    void reloadRecentDateRanges();
    std::optional<QDate> dayInField(const QLineEdit* field) const;

    QRadioButton* m_allDatesButton = nullptr;
    QRadioButton* m_customRangeButton = nullptr;
    QLineEdit* m_startField = nullptr;
    QLineEdit* m_endField = nullptr;
    QComboBox* m_rangesPopUp = nullptr;
};

} // namespace wf

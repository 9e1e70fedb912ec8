/*
 * Lets the user limit the export to a span of days, with recently used spans offered in a pop-up.
 * The two text fields hold the range itself: a pick from the menu is written into them as text,
 * and selectedDateRange() parses that text again whenever it is asked for. The recent ranges live
 * in the user defaults and are read afresh for each menu fill and each pick. load() refills the
 * menu, and validate() checks the range before the page is left.
 */
#include "translators/ui/ExportDateRangePage.h"

#include "foundation/CalendarDateFormatter.h"
#include "platform/core/Alert.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/ui/ExportWindowController.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wf {

ExportDateRangePage::ExportDateRangePage(ExportWindowController& assistant)
    : ExportAssistantPage(assistant, ExportPage::DateRange, tr("Date range")) {
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the dates of the transactions to export."), page));
    m_allDatesButton = new QRadioButton(tr("All dates"), page);
    m_customRangeButton = new QRadioButton(tr("Only from the start date to the end date:"), page);
    auto* group = new QButtonGroup(page);
    group->addButton(m_allDatesButton, 0);
    group->addButton(m_customRangeButton, 1);
    m_allDatesButton->setChecked(true);
    m_startField = new QLineEdit(page);
    m_startField->setObjectName(QStringLiteral("startDateTextField"));
    m_endField = new QLineEdit(page);
    m_endField->setObjectName(QStringLiteral("endDateTextField"));
    m_rangesPopUp = new QComboBox(page);
    m_rangesPopUp->setObjectName(QStringLiteral("dateRangesPopUpButton"));
    auto* form = new QFormLayout;
    form->addRow(tr("Start:"), m_startField);
    form->addRow(tr("End:"), m_endField);
    form->addRow(QString(), m_rangesPopUp);
    layout->addWidget(m_allDatesButton);
    layout->addWidget(m_customRangeButton);
    layout->addLayout(form);
    layout->addStretch(1);
    // clicked() comes from the user, not from setChecked(). So chooseRecentRange() can check the
    // custom button without running toggleFocusOnDateRange(), which would clear the fields again.
    connect(m_allDatesButton, &QRadioButton::clicked, this, [this] { toggleFocusOnDateRange(); });
    connect(m_customRangeButton, &QRadioButton::clicked, this, [this] { toggleFocusOnDateRange(); });
    connect(m_rangesPopUp, &QComboBox::activated, this, [this](int index) { chooseRecentRange(index); });
}

void ExportDateRangePage::load() {
    // Shown again (Previous, then Next), the page keeps the range typed in it.
    reloadRecentDateRanges();
    // Only the enabling is brought up to date here; toggleFocusOnDateRange() would also clear both
    // fields.
    enableRangeFields(m_customRangeButton->isChecked());
}

bool ExportDateRangePage::validate(int) {
    // The fields are parsed only when the custom range is on, so text left in them plays no part
    // in the check for all dates.
    ExportFlowState state = m_assistant.flowState();
    if (state.customDateRange)
        state.dateRangeValid = ExportAssistantFlow::checkDateRange(selectedDateRange()) == ExportDateRangeCheck::Valid;
    return mayLeave(state);
}

bool ExportDateRangePage::isCustomRange() const { return m_customRangeButton->isChecked(); }

void ExportDateRangePage::chooseRecentRange(int index) {
    // reloadRecentDateRanges() adds "Clear Menu" last, so its index is count() - 1 however many
    // ranges there are. Choosing it leaves the text in the fields alone.
    if (index == m_rangesPopUp->count() - 1) { // "Clear Menu"
        UserDefaults::standard().removeObject(ExportWindowController::RecentDateRangesKey);
        reloadRecentDateRanges();
        return;
    }
    const QList<ExportDateRange> ranges = ExportAssistantFlow::decodeRecentRanges(
        UserDefaults::standard().objectForKey(ExportWindowController::RecentDateRangesKey).toStringList());
    // Item data counts ranges from 1. The second range carries 2 and gives position 1, while the
    // title carries 0 and gives -1, which the next test turns away. That test also covers a stored
    // list that has become shorter since the menu was filled.
    const int at = m_rangesPopUp->itemData(index).toInt() - 1;
    if (at < 0 || at >= ranges.size())
        return;
    const CalendarDateFormatter formatter = CalendarDateFormatter::shortSystemDateFormatter();
    m_customRangeButton->setChecked(true);
    m_startField->setEnabled(true);
    m_endField->setEnabled(true);
    // An open side becomes an empty field, which dayInField() reads back as no date.
    m_startField->setText(ranges[at].start ? formatter.stringForObjectValue(QVariant(*ranges[at].start)) : QString());
    m_endField->setText(ranges[at].end ? formatter.stringForObjectValue(QVariant(*ranges[at].end)) : QString());
}

ExportDateRange ExportDateRangePage::selectedDateRange() const {
    return {dayInField(m_startField), dayInField(m_endField)};
}

// Blank text and text the formatter can't read both come back as no date, so callers see the two
// cases alike.
std::optional<QDate> ExportDateRangePage::dayInField(const QLineEdit* field) const {
    if (field->text().trimmed().isEmpty())
        return std::nullopt;
    const auto date = CalendarDateFormatter::shortSystemDateFormatter().dateFromString(
        field->text(), Clock::current().currentDateTime().date());
    if (!date)
        return std::nullopt;
    return date->date();
}

void ExportDateRangePage::enableRangeFields(bool custom) {
    m_startField->setEnabled(custom);
    m_endField->setEnabled(custom);
    m_rangesPopUp->setEnabled(custom);
}

// Runs on every click of either radio button, even the one already checked. The fields are cleared
// before a recent range is filled in, since the other order would wipe it. The test of the item
// data matters when no range is kept: the menu is then the title and "Clear Menu", index 1 carries
// -1, and choosing it would remove the stored key.
void ExportDateRangePage::toggleFocusOnDateRange() {
    const bool custom = m_customRangeButton->isChecked();
    enableRangeFields(custom);
    m_startField->clear();
    m_endField->clear();
    // A range chosen anew starts from the most recent one kept, the first of the menu after its title.
    if (custom && m_rangesPopUp->count() > 1 && m_rangesPopUp->itemData(1).toInt() > 0)
        chooseRecentRange(1);
}

// Each entry carries the number chooseRecentRange() works from: 0 for the title, 1 and up for the
// ranges, -1 for "Clear Menu". Two stored ranges give 0, 1, 2, -1.
void ExportDateRangePage::reloadRecentDateRanges() {
    m_rangesPopUp->clear();
    m_rangesPopUp->addItem(tr("Recent Date Ranges"), 0);
    const QList<ExportDateRange> ranges = ExportAssistantFlow::decodeRecentRanges(
        UserDefaults::standard().objectForKey(ExportWindowController::RecentDateRangesKey).toStringList());
    const CalendarDateFormatter formatter = CalendarDateFormatter::shortSystemDateFormatter();
    for (int i = 0; i < ranges.size(); ++i) {
        const QString start = ranges[i].start ? formatter.stringForObjectValue(QVariant(*ranges[i].start)) : QString();
        const QString end = ranges[i].end ? formatter.stringForObjectValue(QVariant(*ranges[i].end)) : QString();
        m_rangesPopUp->addItem(QStringLiteral("%1 \u2013 %2").arg(start, end), i + 1);
    }
    m_rangesPopUp->addItem(tr("Clear Menu"), -1);
}

// Unlike validate(), which only records the result of the same check in the flow state, this one
// runs an alert with the reason before it returns false.
bool ExportDateRangePage::selectedDateRangeIsValid() {
    const ExportDateRangeCheck check = ExportAssistantFlow::checkDateRange(selectedDateRange());
    if (check == ExportDateRangeCheck::Valid)
        return true;
    Alert alert;
    alert.title = tr("Invalid Date Range");
    alert.message = ExportAssistantFlow::dateRangeMessage(check);
    SheetPresenter::current().runAlert(alert);
    return false;
}

} // namespace wf

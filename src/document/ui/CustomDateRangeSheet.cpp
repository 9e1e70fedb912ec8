/*
 * Lets the user type a start and an end date and passes the range on once it is accepted. One
 * formatter turns each field's text into a date, and CustomDateRange decides whether the two make
 * a range, both while the user types and again when the sheet closes. The static methods lead
 * through the sheet: focusOnCustomDateRange begins it over the main window, begin stores the
 * accepted range, and the callback sends that range through the action router, starting from the
 * same window.
 */
#include "document/ui/CustomDateRangeSheet.h"

#include "document/CustomDateRange.h"
#include "foundation/CalendarDateFormatter.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/TextFormat.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/SheetPresenter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace wf {

namespace {
const char* const TagProperty = "tag";
const QString FocusOnDateRange = cmd::FocusOnDateRange;
} // namespace

CustomDateRangeSheet::CustomDateRangeSheet(QWidget* parent)
    : QDialog(parent),
      m_formatter(std::make_unique<CalendarDateFormatter>(CalendarDateFormatter::shortSystemDateFormatter())) {
    setObjectName(QStringLiteral("CustomDateRangeWindowController"));
    setWindowTitle(tr("Custom Date Range"));

    auto* caption = new QLabel(tr("Show transactions in this date range:"), this);
    m_start = new QLineEdit(this);
    m_end = new QLineEdit(this);
    m_example = new QLabel(tr("Enter dates like %@"), this);
    m_example->setEnabled(false);
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_ok->setDefault(true);

    // The tag is kept as a property of the widget itself, which is how controlWithTag finds the
    // control again.
    const std::pair<QWidget*, int> tags[] = {{m_start, StartField},
                                             {m_end, EndField},
                                             {m_cancel, CancelButton},
                                             {m_ok, OKButton},
                                             {m_example, ExampleLabel}};
    for (const auto& [control, tag] : tags)
        control->setProperty(TagProperty, tag);

    auto* form = new QFormLayout;
    form->addRow(tr("From:"), m_start);
    form->addRow(tr("To:"), m_end);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(form);
    layout->addWidget(m_example);
    layout->addWidget(buttons);

    // The example is 31 January of this year.
    const QDate example(Clock::current().currentDateTime().date().year(), 1, 31);
    m_example->setText(formatText(m_example->text(), {m_formatter->stringForObjectValue(QVariant(example))}));

    // The stored dates are filled in before textChanged is connected, so updateOKButton does not
    // run for them. OK takes its first state from whether a date was stored.
    const std::optional<QDateTime> start = CustomDateRange::storedStart();
    const std::optional<QDateTime> end = CustomDateRange::storedEnd();
    if (start)
        m_start->setText(m_formatter->stringForObjectValue(*start));
    if (end)
        m_end->setText(m_formatter->stringForObjectValue(*end));
    m_ok->setEnabled(start || end);

    connect(m_start, &QLineEdit::textChanged, this, &CustomDateRangeSheet::updateOKButton);
    connect(m_end, &QLineEdit::textChanged, this, &CustomDateRangeSheet::updateOKButton);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CustomDateRangeSheet::~CustomDateRangeSheet() = default;

QWidget* CustomDateRangeSheet::controlWithTag(int tag) const {
    for (QWidget* control : std::initializer_list<QWidget*>{m_start, m_end, m_cancel, m_ok, m_example})
        if (control->property(TagProperty).toInt() == tag)
            return control;
    return nullptr;
}

// Text the formatter cannot read gives none, just as a field of spaces does, so callers cannot
// tell bad text from an empty field.
std::optional<QDateTime> CustomDateRangeSheet::dateOf(const QLineEdit* field) const {
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QVariant value;
    if (!m_formatter->getObjectValue(&value, text, nullptr) || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

std::optional<QDateTime> CustomDateRangeSheet::startDate() const { return dateOf(m_start); }

std::optional<QDateTime> CustomDateRangeSheet::endDate() const { return dateOf(m_end); }

void CustomDateRangeSheet::updateOKButton() { m_ok->setEnabled(CustomDateRange::canApply(startDate(), endDate())); }

void CustomDateRangeSheet::begin(QWidget* window, std::function<void(const CalendarDateInterval&)> applied) {
    // Made anew each time, with the dates applied last.
    auto* sheet = new CustomDateRangeSheet(window);
    // The handler holds a plain pointer to the sheet, which stays valid because the sheet is
    // deleted only at the handler's end, and then through deleteLater, so that an event of the
    // sheet still running can finish.
    SheetPresenter::current().beginSheet(sheet, window, [sheet, applied](int result) {
        // The fields are read and tested again here: a sheet accepted with dates that make no
        // range stores nothing and calls nobody.
        if (result == QDialog::Accepted && CustomDateRange::canApply(sheet->startDate(), sheet->endDate())) {
            const CalendarDateInterval range = CustomDateRange::apply(sheet->startDate(), sheet->endDate());
            if (applied)
                applied(range);
        }
        sheet->deleteLater();
    });
}

// Asks for a target along the same chain, from the main window, that focusOnCustomDateRange sends
// to later. Without a main window the answer is no.
bool CustomDateRangeSheet::canFocusOnCustomDateRange(const ActionRouter& router) {
    QWidget* main = MainWindowTracker::shared().mainWindow();
    return main && router.targetForAction(FocusOnDateRange, main);
}

void CustomDateRangeSheet::focusOnCustomDateRange(ActionRouter& router) {
    // The window may be destroyed while the sheet is up. The QPointer then turns null, and the
    // callback below drops the range instead of sending it to a dead window.
    QPointer<QWidget> main = MainWindowTracker::shared().mainWindow();
    if (!main)
        return;
    // Editing ends first: the range goes to the pane, not to a field.
    if (QWidget* focus = main->focusWidget())
        focus->clearFocus();
    // The router is captured by reference, so it must outlive the sheet.
    begin(main, [&router, main](const CalendarDateInterval& range) {
        if (!main)
            return;
        ActionSender sender;
        sender.representedObject = QVariant::fromValue(range);
        router.sendAction(FocusOnDateRange, sender, main);
    });
}

} // namespace wf

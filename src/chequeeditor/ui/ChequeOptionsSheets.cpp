/*
 * Builds the two option dialogs, one for the style of an amount and one for the order and
 * separator of a date, and reads the user's choices back from them. The makers return a dialog
 * that is not yet open, and the chosen... functions take that same dialog. The choices live only
 * in the combo boxes, as item data, and the boxes are found again by object name, so a name
 * changed in a maker must change in its reader too.
 */
#include "chequeeditor/ui/ChequeOptionsSheets.h"

#include "foundation/DatePatternFormatter.h"
#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wf::ChequeOptionsSheets {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ChequeOptionsSheets", text); }

// Hands the empty form back through the reference for the caller to fill. The sheet ends with 1
// for OK and 0 for Cancel, and the parent, if given, owns it.
QDialog* makeSheet(QWidget* parent, const QString& title, QFormLayout*& form) {
    auto* sheet = new QDialog(parent);
    sheet->setWindowTitle(title);
    auto* layout = new QVBoxLayout(sheet);
    form = new QFormLayout;
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, [sheet] { sheet->done(1); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, [sheet] { sheet->done(0); });
    return sheet;
}

// Searches by stored value, not by position, and falls back to the first item. In the separator
// box 0 finds "None" at index 3, while an unknown 7 gives -1 and so selects the slash at index 0.
void selectData(QComboBox* box, int value) {
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

ChequeFields::DateChoice choiceOf(const QDialog* sheet) {
    const auto* order = sheet->findChild<QComboBox*>(QStringLiteral("dateOrder"));
    const auto* separator = sheet->findChild<QComboBox*>(QStringLiteral("dateSeparator"));
    return {order ? order->currentData().toInt() : 1, separator ? separator->currentData().toInt() : 1};
}

} // namespace

QDialog* makeAmountSheet(FourCharCode style, QWidget* parent) {
    QFormLayout* form = nullptr;
    QDialog* sheet = makeSheet(parent, tr("Amount Options"), form);
    auto* format = new QComboBox(sheet);
    format->setObjectName(QStringLiteral("amountFormat"));
    // The style is stored and searched for as the same qlonglong type, and chosenAmountStyle
    // narrows it back.
    for (const ChequeFields::AmountStyle& amount : ChequeFields::amountStyles())
        format->addItem(amount.title, qlonglong(amount.style));
    const int index = format->findData(qlonglong(style));
    format->setCurrentIndex(index >= 0 ? index : 0);
    form->addRow(tr("Print the amount as:"), format);
    return sheet;
}

FourCharCode chosenAmountStyle(const QDialog* sheet) {
    const auto* format = sheet->findChild<QComboBox*>(QStringLiteral("amountFormat"));
    return format ? FourCharCode(format->currentData().toLongLong()) : ChequeFields::amountStyles().first().style;
}

QDialog* makeDateSheet(const ChequeFields::DateChoice& choice, QWidget* parent) {
    QFormLayout* form = nullptr;
    QDialog* sheet = makeSheet(parent, tr("Date Options"), form);
    auto* order = new QComboBox(sheet);
    order->setObjectName(QStringLiteral("dateOrder"));
    order->addItem(tr("Day Month Year"), 1);
    order->addItem(tr("Month Day Year"), 2);
    order->addItem(tr("Year Month Day"), 3);
    selectData(order, choice.order);
    auto* separator = new QComboBox(sheet);
    separator->setObjectName(QStringLiteral("dateSeparator"));
    separator->addItem(tr("Slash (/)"), 1);
    separator->addItem(tr("Hyphen (-)"), 2);
    separator->addItem(tr("Period (.)"), 3);
    separator->addItem(tr("None"), 0);
    selectData(separator, choice.separator);
    auto* sample = new QLabel(sheet);
    sample->setObjectName(QStringLiteral("dateSample"));
    form->addRow(tr("Order:"), order);
    form->addRow(tr("Separator:"), separator);
    form->addRow(tr("Sample:"), sample);
    // Read once, so the sample keeps the same date while the sheet is open.
    const QDateTime today = Clock::current().currentDateTime();
    auto reloadSample = [sheet, sample, today] {
        sample->setText(DatePatternFormatter(chosenDatePattern(sheet)).stringFromDate(today));
    };
    // Connected after the initial selections, which therefore trigger no update; the direct call
    // below fills the sample the first time. The lambda holds copies of the pointers because it
    // outlives this function.
    for (QComboBox* box : {order, separator})
        connectGuarded(
            box, &QComboBox::currentIndexChanged, sheet, [reloadSample] { reloadSample(); }, "Cheque date sample");
    reloadSample();
    return sheet;
}

// Also serves the sample label, so the preview and the caller get the same pattern for the same
// choice.
QString chosenDatePattern(const QDialog* sheet) { return ChequeFields::datePattern(choiceOf(sheet)); }

} // namespace wf::ChequeOptionsSheets

/*
 * Runs the sheet on which cheques, a template and a printer are chosen, and prints the result. The
 * cheques are loaded before the sheet is shown; from then on a changed choice asks for a layout,
 * which builds a new constant job from the controls and the ticks kept on the cheques. The small
 * picture, the full preview and the print run all read such a job. Ending runs through done() to
 * the presenter's answer and on to finish(), which prints or not and then clears the ticks.
 */
#include "reports/ui/ChequePrintingWindowController.h"

#include "model/AccountingLibrary.h"
#include "model/ChequeTemplate.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/SheetPresenter.h"
#include "reports/ChequeSheetPainter.h"
#include "reports/ChequeTemplatePrinting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace wf {

namespace {
constexpr double PreviewScale = 0.75;
// The printer pop-up's data of its file item; printers carry none.
constexpr int PrintToFileItem = 1;

// The fallback is registered before the read, so that a user who has stored no padding gets the
// default. layOut() calls this each time, so a changed setting reaches the next layout.
QString chequePadding() {
    UserDefaults::standard().registerDefaults({{ChequePrintJob::PaddingDefaultKey, ChequePrintJob::DefaultPadding}});
    return UserDefaults::standard().stringForKey(ChequePrintJob::PaddingDefaultKey);
}
} // namespace

// Keeps a reference to the printers, which must therefore outlive the sheet: print() asks them for
// a printer after the sheet has ended. The pop-ups and the table stay empty until
// loadTransactions().
ChequePrintingWindowController::ChequePrintingWindowController(const Printers& printers, QWidget* parent)
    : QDialog(parent), m_printers_(printers) {
    setObjectName(QStringLiteral("ChequePrintingWindowController"));
    setWindowTitle(tr("Print Cheques"));

    m_templates = new QComboBox(this);
    m_templates->setObjectName(QStringLiteral("templateSelectionOutlet"));
    m_printers = new QComboBox(this);
    m_printers->setObjectName(QStringLiteral("printerSelectionOutlet"));
    m_model = new QStandardItemModel(0, 5, this);
    m_model->setHorizontalHeaderLabels({tr("Print"), tr("Date"), tr("Number"), tr("Payee"), tr("Amount")});
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("chequesTableView"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Stops the texts from being edited; the tick boxes still answer a click.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_partial = new QCheckBox(tr("First sheet holds only"), this);
    m_partial->setObjectName(QStringLiteral("partialPageButton"));
    m_firstCount = new QSpinBox(this);
    m_firstCount->setObjectName(QStringLiteral("firstPageChequesOutlet"));
    m_firstCount->setMinimum(1);
    m_firstCount->setEnabled(false);
    m_today = new QCheckBox(tr("Print today's date"), this);
    m_today->setObjectName(QStringLiteral("useTodaysDateButton"));
    m_page = new QSpinBox(this);
    m_page->setObjectName(QStringLiteral("pageSelectionOutlet"));
    m_page->setRange(0, 0);
    m_pageCount = new QLabel(this);
    m_previewLabel = new QLabel(this);
    m_previewLabel->setObjectName(QStringLiteral("previewOutlet"));
    m_previewLabel->setAlignment(Qt::AlignCenter);
    m_previewLabel->setMinimumSize(320, 400);
    m_print = new QPushButton(tr("Print"), this);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setDefault(true);
    m_previewButton = new QPushButton(tr("Preview"), this);
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* form = new QVBoxLayout;
    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(tr("Template:"), this));
    choices->addWidget(m_templates, 1);
    choices->addWidget(new QLabel(tr("Printer:"), this));
    choices->addWidget(m_printers, 1);
    form->addLayout(choices);
    form->addWidget(m_table, 1);
    auto* partial = new QHBoxLayout;
    partial->addWidget(m_partial);
    partial->addWidget(m_firstCount);
    partial->addWidget(new QLabel(tr("cheques"), this));
    partial->addStretch();
    form->addLayout(partial);
    form->addWidget(m_today);
    auto* side = new QVBoxLayout;
    side->addWidget(m_previewLabel, 1);
    auto* paging = new QHBoxLayout;
    paging->addWidget(new QLabel(tr("Sheet"), this));
    paging->addWidget(m_page);
    paging->addWidget(m_pageCount);
    paging->addStretch();
    side->addLayout(paging);
    auto* body = new QHBoxLayout;
    body->addLayout(form, 3);
    body->addLayout(side, 2);
    QPushButton* help = HelpService::makeHelpButton(QStringLiteral("showHelp"), tr("Printing cheques"), this);
    connectGuarded(
        help, &QPushButton::clicked, this, [] { HelpService::shared().openHelpTopic(tr("Printing cheques")); },
        "ChequePrintingWindowController help");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_previewButton);
    buttons->addWidget(m_print);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // activated comes from the user's choice alone, not from setCurrentIndex(). That matters for
    // the printer below, where selectPrinter(true) writes the choice into the template.
    connect(m_templates, &QComboBox::activated, this, [this] { selectChequeTemplate(); });
    connect(m_printers, &QComboBox::activated, this, [this] { selectPrinter(true); });
    connect(m_partial, &QCheckBox::toggled, this, [this](bool on) {
        m_firstCount->setEnabled(on && m_partial->isEnabled());
        scheduleLayout();
    });
    connect(m_firstCount, &QSpinBox::valueChanged, this, [this] { scheduleLayout(); });
    connect(m_today, &QCheckBox::toggled, this, [this] { scheduleLayout(); });
    connect(m_page, &QSpinBox::valueChanged, this, [this] { scheduleLayout(); });
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // The view must hear of every row, so the model's signals are never blocked; ticks set here are ignored.
        if (item->column() != 0 || m_quietTicks)
            return;
        // Row i of the table is cheque i of m_cheques; value() gives null for a row beyond the
        // list.
        LedgerTransaction* c = m_cheques.value(item->row());
        if (c && !c->isDeleted())
            c->setSelectedForPrint(item->checkState() == Qt::Checked);
        scheduleLayout();
    });
    connect(m_print, &QPushButton::clicked, this, [this] { choosePrint(); });
    connectGuarded(
        m_previewButton, &QPushButton::clicked, this, [this] { showPreview(); },
        "ChequePrintingWindowController preview");
    connect(cancel, &QPushButton::clicked, this, [this] { done(Cancelled); });
}

// The cheques are unticked by finish(): by the time the sheet itself goes, their document may be gone. The preview
// goes first, while the sheet it shows is still whole.
ChequePrintingWindowController::~ChequePrintingWindowController() { delete m_printPreview.data(); }

void ChequePrintingWindowController::beginPrintingCheques(const QList<LedgerTransaction*>& cheques,
                                                          const Printers& printers, QWidget* window,
                                                          std::function<void(bool)> completion) {
    auto* sheet = new ChequePrintingWindowController(printers, window);
    // A sheet that could not load is deleted without being shown, and the completion is not
    // called.
    if (!sheet->loadTransactions(cheques)) {
        delete sheet;
        return;
    }
    // The window owns the sheet and may take it down before the answer comes, so the callbacks
    // hold it weakly.
    QPointer<ChequePrintingWindowController> guard(sheet);
    SheetPresenter::current().beginSheet(sheet, window, [guard, completion](int code) {
        if (!guard)
            return;
        // The sheet is kept until finish() reports, since printing still reads its controls and
        // its job. If it goes during the print run, the completion is called all the same.
        guard->finish(code, [guard, completion](bool stamped) {
            if (guard)
                guard->deleteLater();
            if (completion)
                completion(stamped);
        });
    });
}

bool ChequePrintingWindowController::loadTransactions(const QList<LedgerTransaction*>& cheques) {
    m_library = ChequePrintJob::libraryOf(cheques);
    if (!m_library)
        return false;
    m_cheques = cheques;
    QList<ChequeTemplate*> templates = m_library->membersForKey<ChequeTemplate>(QStringLiteral("chequeTemplates"));
    // Templates of equal name keep the library's order, as the sort is stable.
    std::stable_sort(templates.begin(), templates.end(), [](const ChequeTemplate* a, const ChequeTemplate* b) {
        return a->name().localeAwareCompare(b->name()) < 0;
    });
    m_templates->clear();
    for (ChequeTemplate* t : templates)
        m_templates->addItem(t->displayName(), QVariant::fromValue<QObject*>(nullptr));
    // The pointer is stored as void*, the type chequeTemplate() reads back before casting to
    // ChequeTemplate again.
    for (int i = 0; i < templates.size(); ++i)
        m_templates->setItemData(i, QVariant::fromValue<void*>(templates[i]));
    // The account of the last cheque proposes the template; failing that, the pop-up stays on its
    // first entry, the first by name.
    const LedgerAccount* account = cheques.last()->account();
    if (const ChequeTemplate* own = account ? account->chequeTemplate() : nullptr; own && !own->name().isEmpty()) {
        const int at = m_templates->findText(own->name());
        if (at >= 0)
            m_templates->setCurrentIndex(at);
    }

    m_printers->clear();
    m_printers->addItems(m_printers_.printerNames());
    // As in every print panel, a PDF is offered last, and is all there is on a machine without a printer.
    m_printers->addItem(tr("Print to File (PDF)"), PrintToFileItem);

    // Nothing is ticked when the sheet opens.
    const QScopedValueRollback quiet(m_quietTicks, true);
    // The cheques are cleared before fillTable(), which copies their ticks into the rows. The
    // printers are already listed by now, because selectChequeTemplate() ends by looking up the
    // template's printer among them.
    for (LedgerTransaction* c : m_cheques)
        c->setSelectedForPrint(false);
    fillTable();
    selectChequeTemplate();
    return true;
}

// Rebuilds the rows in the order of m_cheques, which setTicked() and the tick handler rely on to
// match row and cheque. The ticks are read from the cheques, so a rebuild while the sheet is open
// keeps them.
void ChequePrintingWindowController::fillTable() {
    const QScopedValueRollback quiet(m_quietTicks, true);
    m_model->setRowCount(0);
    const QLocale locale;
    for (LedgerTransaction* c : m_cheques) {
        auto* tick = new QStandardItem;
        tick->setCheckable(true);
        tick->setCheckState(c->selectedForPrint() ? Qt::Checked : Qt::Unchecked);
        const JournalEntry* entry = c->journalEntry();
        auto* date = new QStandardItem(entry ? locale.toString(entry->date().date(), QLocale::ShortFormat) : QString());
        auto* number = new QStandardItem(c->chequeNumber());
        auto* payee = new QStandardItem(c->name());
        // Shown at the currency's places; the exact amount is what prints.
        const Currency* currency = c->currency();
        // Two places without a currency, and a negative count is taken as 0.
        const int places = currency ? std::max(currency->decimalPlaces(), 0) : 2;
        // The sign is turned round: an amount of -1250.5 at two places shows as 1,250.50 in an
        // English locale.
        auto* amount = new QStandardItem(locale.toString(-c->amount(), 'f', places));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_model->appendRow({tick, date, number, payee, amount});
    }
}

// Null when the pop-up has no entry, as in a library without templates; callers check for it.
ChequeTemplate* ChequePrintingWindowController::chequeTemplate() const {
    return static_cast<ChequeTemplate*>(m_templates->currentData().value<void*>());
}

void ChequePrintingWindowController::selectChequeTemplate() {
    ChequeTemplate* t = chequeTemplate();
    const int n = t ? ChequeSheetPlan::effectiveChequesPerPage(t->chequesPerPage()) : 1;
    // The first-sheet count stays within 1 … n − 1 when the template changes.
    m_firstCount->setMaximum(std::max(1, n - 1));
    // A sheet with room for one cheque cannot be partly used, so n = 1 disables the choice but
    // leaves its tick. That is why layOut() asks for enabled as well as checked. With n = 4 the
    // count runs from 1 to 3.
    m_partial->setEnabled(n >= 2);
    m_firstCount->setEnabled(n >= 2 && m_partial->isChecked());
    selectPrinter(false);
}

// A printer's entry has no data, which reads as 0, so the file entry is known by its data and not
// by its translated text.
bool ChequePrintingWindowController::printsToFile() const {
    return m_printers->currentData().toInt() == PrintToFileItem;
}

// Works in two directions: a user's choice is written to the template, while a change of template
// sets the pop-up from the template's printer. Both end in a new layout.
void ChequePrintingWindowController::selectPrinter(bool chosenByUser) {
    ChequeTemplate* t = chequeTemplate();
    if (!chosenByUser && t) {
        // Shows the template's printer when known; the template is not edited by merely opening.
        const int at = t->printerName().isEmpty() ? -1 : m_printers->findText(t->printerName());
        const QSignalBlocker blocker(m_printers);
        // An unknown printer falls back to entry 0: the first printer, or the file entry when
        // there are no printers. A template printer that happens to be named like the file entry
        // does not select it.
        m_printers->setCurrentIndex(at >= 0 && m_printers->itemData(at).toInt() != PrintToFileItem ? at : 0);
    }
    // The file is no printer of the template's.
    if (chosenByUser && t && !printsToFile() && t->printerName() != m_printers->currentText())
        t->setPrinterName(m_printers->currentText());
    scheduleLayout();
}

// The zero timer fires once control is back in the event loop, so several changes made in one turn
// share a layout. The flag is tested again there because job() may have laid out in the meantime.
// With this as its context, the timer does nothing once the sheet is gone.
void ChequePrintingWindowController::scheduleLayout() {
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_layoutPending)
            layOut();
    });
}

// Keeps the order of m_cheques, whatever order they were ticked in. Deleted cheques are passed
// over here too, as one may go between two layouts.
QList<LedgerTransaction*> ChequePrintingWindowController::tickedCheques() const {
    QList<LedgerTransaction*> ticked;
    for (LedgerTransaction* c : m_cheques)
        if (!c->isDeleted() && c->selectedForPrint())
            ticked.append(c);
    return ticked;
}

// print() and showPreview() come through here because m_job can be a turn behind the controls. The
// result is null when there is no template and no job was made earlier.
const ChequePrintJob* ChequePrintingWindowController::job() {
    if (m_layoutPending || !m_job)
        layOut();
    return m_job.get();
}

void ChequePrintingWindowController::layOut() {
    // Cleared first, so that a timer already queued finds nothing to do and a change made during
    // the work can ask for another layout.
    m_layoutPending = false;
    ChequeTemplate* t = chequeTemplate();
    if (!t)
        return;
    ++m_layouts;
    // A cheque deleted while the sheet is open drops out of it.
    if (std::any_of(m_cheques.begin(), m_cheques.end(), [](LedgerTransaction* c) { return c->isDeleted(); })) {
        // The table is rebuilt along with the list, or the rows after the removed cheque would
        // tick the wrong one.
        m_cheques.removeIf([](LedgerTransaction* c) { return c->isDeleted(); });
        fillTable();
    }
    ChequePrintJob::Options options;
    options.partialFirstSheet = m_partial->isEnabled() && m_partial->isChecked();
    options.firstSheetCount = m_firstCount->value();
    options.useTodaysDate = m_today->isChecked();
    options.now = Clock::current().currentDateTime();
    options.padding = chequePadding();
    // A new job replaces the old one, which is never altered, so a print run holding the old one
    // is not disturbed.
    m_job = std::make_shared<const ChequePrintJob>(t, tickedCheques(), options);

    const int sheets = m_job->plan().sheetCount();
    // m_shown counts from 1, with 0 for no sheet, while sheetFields() counts from 0; hence the
    // m_shown - 1 below.
    m_shown = ChequeSheetPlan::shownSheet(m_page->value(), sheets);
    {
        // Without the blocker, a corrected page number would emit valueChanged and schedule
        // another layout from inside this one.
        const QSignalBlocker blocker(m_page);
        m_page->setRange(sheets ? 1 : 0, sheets);
        m_page->setValue(m_shown);
    }
    m_pageCount->setText(tr("of %1").arg(sheets));
    // Field texts are made for the shown sheet only.
    const QList<ChequePrintJob::Field> fields =
        m_shown ? m_job->sheetFields(m_shown - 1) : QList<ChequePrintJob::Field>();
    m_preview = ChequeSheetPainter::renderSheet(fields, t->size(), PreviewScale);
    // Fitted to the label's minimum of 320 × 400, not its present size, so the picture cannot push
    // the label larger at each layout. An image of 450 × 600 becomes 300 × 400.
    m_previewLabel->setPixmap(QPixmap::fromImage(
        m_preview.scaled(m_previewLabel->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    updatePreview();
}

// Goes through the table, whose change handler marks the cheque and schedules the layout. A cheque
// that is not in the list is ignored.
void ChequePrintingWindowController::setTicked(LedgerTransaction* cheque, bool ticked) {
    const int row = int(m_cheques.indexOf(cheque));
    if (row >= 0)
        m_model->item(row, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void ChequePrintingWindowController::setAllTicked(bool ticked) {
    {
        // The handler is silenced and the cheques are marked directly below, so that deleted ones
        // are skipped and one layout is asked for after all the ticks are set.
        const QScopedValueRollback quiet(m_quietTicks, true);
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_model->item(row, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    for (LedgerTransaction* c : m_cheques)
        if (!c->isDeleted())
            c->setSelectedForPrint(ticked);
    scheduleLayout();
}

// The ticks are cleared only when printing has answered, because print() may still have to build
// its job from them. The caller's completion runs after that, even when the sheet has gone.
void ChequePrintingWindowController::finish(int result, std::function<void(bool)> completion) {
    // A print panel may still be up when the window and this sheet with it go.
    auto done = [self = QPointer<ChequePrintingWindowController>(this), completion](bool stamped) {
        if (self)
            self->setAllTicked(false);
        if (completion)
            completion(stamped);
    };
    if (result == PrintChosen)
        print(done);
    else
        done(false);
}

// Escape arrives here too, with QDialog::Rejected, which is 0 like Cancelled. m_ended then keeps a
// late Print from ending the sheet twice and a late Preview from opening.
void ChequePrintingWindowController::done(int result) {
    closePreview();
    m_ended = true;
    QDialog::done(result);
}

// The sheet's Print button and the preview's both end the sheet here, so that one road prints and stamps.
void ChequePrintingWindowController::choosePrint() {
    if (!m_ended)
        done(PrintChosen);
}

// Runs after the sheet has ended. Early exits answer the completion as well, since finish() relies
// on it to clear the ticks.
void ChequePrintingWindowController::print(std::function<void(bool)> completion) {
    const ChequePrintJob* j = job();
    ChequeTemplate* t = chequeTemplate();
    // A PDF goes the road of every other print, through the print panel, where it is named.
    const bool toFile = printsToFile();
    std::shared_ptr<QPrinter> printer;
    if (t && toFile) {
        printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QDir(QDir::homePath()).filePath(tr("Cheques") + QStringLiteral(".pdf")));
    } else if (t) {
        printer = m_printers_.printer(m_printers->currentText());
    }
    // A missing printer is told to the user, and the completion waits for that alert to be closed.
    // Having nothing ticked ends silently with false.
    if (!j || !printer || j->plan().sheetCount() == 0) {
        if (!printer)
            SheetPresenter::current().beginAlert(
                {tr("The cheques could not be printed."), tr("The printer is no longer available."), {tr("OK")}},
                parentWidget(), [completion](int) { completion(false); });
        else
            completion(false);
        return;
    }
    // A printer was made only if there was a template, so t is not null from here on.
    PrintInfo info = ChequeTemplatePrinting::printInfo(*t, m_printers_);
    if (toFile) {
        // The template's paper edge to edge, as its printer's margins mean nothing to a file.
        info.setPrinterName(QString());
        info.setMargins(QMarginsF());
    }
    // The run may outlast this sheet, so it gets its own list of cheques and its own share of the
    // job. The plain pointer j would dangle once a later layout replaced m_job.
    const QList<LedgerTransaction*> printed = j->cheques();
    std::shared_ptr<const ChequePrintJob> sheets = m_job;
    auto operation = std::make_shared<PrintOperation>(
        j->plan().sheetCount(),
        [sheets](QPainter& painter, int page) {
            // The operation counts pages from 1, so page 1 draws sheet 0.
            ChequeSheetPainter::paintFields(painter, sheets->sheetFields(page - 1));
        },
        info);
    // The printer was already chosen on this sheet; only a file still needs the panel.
    operation->setShowsPrintPanel(toFile);
    operation->setShowsProgressPanel(false);
    operation->setPrinter(printer);
    const QPointer<QWidget> window(parentWidget());
    operation->run(window, [printed, completion, window](const PrintResult& result) {
        // A printer that fails is told as a file that cannot be written is: the user must know nothing printed.
        if (result.status == PrintResult::Failed)
            SheetPresenter::current().beginAlert(
                {tr("The cheques could not be printed."),
                 result.path.isEmpty() ? result.reason : result.reason + QLatin1Char(' ') + result.path,
                 {tr("OK")}},
                window, {});
        // Only a run reported done stamps; a cancelled or failed one leaves every cheque to print again.
        const bool ok = result.status == PrintResult::Printed;
        // The cheques of the printed job are stamped, not those ticked now, and before the
        // completion clears the ticks and tells the caller.
        if (ok)
            ChequePrintJob::stampPrinted(printed);
        completion(ok);
    });
}

void ChequePrintingWindowController::showPreview() {
    // One preview at a time, and none once the sheet has ended. job() brings a pending layout up
    // to date, so the preview opens on the present choices.
    if (m_printPreview || m_ended || !job() || !chequeTemplate())
        return;
    auto* preview = new ChequePrintPreview(this);
    m_printPreview = preview;
    // updatePreview() works on m_printPreview, so that is set first; filling the preview before it
    // is shown lets it open at the size of its paper.
    updatePreview();
    const QPointer<ChequePrintPreview> shown(preview);
    // Owned by this sheet: an answer after the sheet went goes nowhere. The answer comes once the preview has
    // returned, so Print may run the print panel and close this sheet.
    SheetPresenter::current().beginSheet(preview, this, this, [this, shown](SheetPresenter::Answer answer) {
        if (!shown)
            return;
        shown->deleteLater();
        // Closed by the sheet's own ending: nothing more to do.
        if (shown != m_printPreview)
            return;
        // Cleared before choosePrint(), so that closePreview(), called from done(), does not
        // reject a preview that has already answered.
        m_printPreview = nullptr;
        if (answer == SheetPresenter::Accepted)
            choosePrint();
    });
}

// Called at the end of each completed layout, so an open preview follows the sheet's job; without
// a preview it does nothing.
void ChequePrintingWindowController::updatePreview() {
    ChequeTemplate* t = chequeTemplate();
    if (!m_printPreview || !m_job || !t)
        return;
    m_printPreview->setSheets(m_job, t->size());
    m_printPreview->setPrintEnabled(m_print->isEnabled());
}

void ChequePrintingWindowController::closePreview() {
    ChequePrintPreview* preview = m_printPreview;
    if (!preview)
        return;
    m_printPreview = nullptr;
    // Its answer, on the next turn, finds it no longer the sheet's preview and only lets it go.
    preview->reject();
    // The answer may ask for deletion as well; Qt accepts more than one deleteLater() on the same
    // object.
    preview->deleteLater();
}

} // namespace wf

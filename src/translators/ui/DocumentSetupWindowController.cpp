/*
 * Runs a five-page assistant that prepares a new document: the user picks a home currency, then
 * either takes a standard set of accounts or reads QIF files. The class is its own page delegate,
 * so the paged base asks it which page follows, whether a page may load, and what to do once one
 * has. Both sources of accounts go through a Translator, whose notifications drive the progress
 * bar, the turn to the last page and the handling of failures. A read is opened with beginRead on
 * m_setup, kept with endRead or taken back with revertRead, and the translator has to be let go
 * before its read is reverted.
 */
#include "translators/ui/DocumentSetupWindowController.h"

#include "document/AccountingDocument.h"
#include "foundation/CountdownFormatter.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/ImportAssistantFlow.h"
#include "translators/Translator.h"
#include "translators/ui/DateFormatsViewController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace wf {

namespace {

constexpr int kCurrencyNameRole = Qt::UserRole + 1;
// The finish handler compares the notification's status with these two values and ignores every
// other one.
constexpr int kFinished = 1;
constexpr int kFailed = 2;

} // namespace

// Builds every page up front, while the currency list stays empty until windowDidLoad fills it.
DocumentSetupWindowController::DocumentSetupWindowController(AccountingDocument* document, QObject* parent)
    : PagedWindowController(parent), m_document(document), m_setup(*document) {
    setDocument(document);
    // Has to exist before the pages are made, because makeAccountsPage places its view in the
    // layout.
    m_dateFormats = std::make_unique<DateFormatsViewController>();
    // The pages are added in the order of the Page enum, since the code compares page numbers with
    // its values: the first added is Welcome, 0, and the last is End, 4.
    addPage(tr("Welcome"), makeWelcomePage());
    addPage(tr("Home Currency"), makeCurrenciesPage());
    addPage(tr("Accounts"), makeAccountsPage());
    addPage(tr("Importing Accounts"), makeReadingPage());
    addPage(tr("Ready"), makeEndPage());
    // Ticks every 20 ms and compares the clock with m_turnAt, so the delay is measured by Clock
    // and not by the timer. With m_turnAt at 102.0, a tick at 101.99 does nothing and the first
    // one at 102.0 or later turns the page.
    m_turnTimer = new QTimer(this);
    m_turnTimer->setInterval(20);
    connect(m_turnTimer, &QTimer::timeout, this, [this] {
        if (Clock::current().now() < m_turnAt)
            return;
        m_turnTimer->stop();
        // The turn belongs to the progress page only; if another page is showing by now, nextPage
        // would move the user on from there.
        if (currentPage() == Reading)
            nextPage();
    });
    registerAction(cmd::AddCurrency, [this](const ActionSender&) { addCurrency(); });
    registerAction(cmd::ToggleAllCurrenciesShown, [this](const ActionSender&) { toggleAllCurrenciesShown(); });
    registerAction(cmd::ChooseQIFImportFile, [this](const ActionSender&) { chooseQIFImportFile(); });
    registerAction(cmd::AbortImportAndGoBack, [this](const ActionSender&) { abortImportAndGoBack(); });
    registerAction(cmd::ShowRelatedHelpTopics,
                   [](const ActionSender&) { HelpService::shared().openHelpTopic(tr("Creating a new document")); });
}

// The observations go first, so that nothing the translator posts while aborting can call a
// handler on an object being destroyed.
DocumentSetupWindowController::~DocumentSetupWindowController() {
    m_updateObservation.reset();
    m_finishObservation.reset();
    if (m_translator)
        m_translator->abort();
    // The sheet is a child of the window and may have been deleted with it. The QPointer is null
    // in that case, which prevents a second delete.
    if (m_addCurrencySheet)
        delete m_addCurrencySheet;
}

void DocumentSetupWindowController::windowDidLoad() {
    PagedWindowController::windowDidLoad();
    setDelegate(this);
    window()->setWindowTitle(tr("Wrenfold Setup Assistant"));
    window()->resize(window()->size().expandedTo(QSize(560, 440)));
    QStringList warnings;
    // The list has to be loaded before a currency is suggested, as the suggestion is picked from
    // the listed ones. Warnings are only logged and do not stop the assistant.
    m_setup.loadCurrencies(AccountingDocument::CurrencyListPath, &warnings);
    for (const QString& warning : warnings)
        log::warning(warning);
    Currency* suggested =
        DocumentSetup::suggestedCurrency(m_setup.listedCurrencies(false), DocumentSetup::preferredCurrencyCode());
    // Never none: the home currency the list gave when the user's is not listed.
    if (!suggested && m_document)
        suggested = m_document->accountingLibrary()->homeCurrency();
    // With no suggestion the empty name normally matches no row, and reloadCurrencies falls back
    // to a row of its own choice.
    reloadCurrencies(suggested ? suggested->name() : QString());
    setWindowShouldClose([this] {
        // A read under way is undone whole: the document opens as it was before it.
        if (m_setup.isReading()) {
            // The translator is stopped before the undo step is taken back, so it cannot go on
            // adding to a document that is being restored.
            dropTranslator();
            m_setup.revertRead();
        }
        // Closing is not refused, whether or not a read was reverted.
        return true;
    });
}

QWidget* DocumentSetupWindowController::makeWelcomePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Welcome to Wrenfold. This assistant sets up your new document in two steps:"
                                    "\n\n1. Choose the currency your books are kept in."
                                    "\n2. Start with a standard set of accounts, or read your own from a QIF file."
                                    "\n\nClick Next to begin."),
                                 page));
    layout->addStretch();
    QPushButton* help =
        HelpService::makeHelpButton(QStringLiteral("showRelatedHelpTopics"), tr("Creating a new document"), page);
    layout->addWidget(help, 0, Qt::AlignLeft);
    connectGuarded(
        help, &QPushButton::clicked, this, [this] { performAction(cmd::ShowRelatedHelpTopics, {}); }, "help button");
    return page;
}

// Lays out the currency list and its two controls. The rows come from reloadCurrencies, which also
// reads the check box, so both must exist before it is called.
QWidget* DocumentSetupWindowController::makeCurrenciesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose your home currency: the currency your accounts and reports use unless "
                                    "you say otherwise."),
                                 page));
    m_currencyList = new QTreeWidget(page);
    m_currencyList->setObjectName(QStringLiteral("currenciesTableView"));
    m_currencyList->setRootIsDecorated(false);
    m_currencyList->setUniformRowHeights(true);
    m_currencyList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_currencyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_currencyList->setHeaderLabels({tr("Currency"), tr("Code"), tr("Symbol")});
    m_currencyList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(m_currencyList);
    auto* row = new QHBoxLayout;
    m_allButton = new QCheckBox(tr("Show all currencies"), page);
    m_allButton->setObjectName(QStringLiteral("allCurrenciesButton"));
    // Connected to toggled and not to clicked, because toggled also fires when code changes the
    // box. addCurrencySheetDidEnd relies on this to have the list rebuilt by setChecked.
    connect(m_allButton, &QCheckBox::toggled, this,
            [this] { guarded([this] { toggleAllCurrenciesShown(); }, "toggleAllCurrenciesShown"); });
    auto* add = new QPushButton(tr("Add Currency..."), page);
    add->setObjectName(QStringLiteral("addCurrencyButton"));
    connect(add, &QPushButton::clicked, this, [this] { guarded([this] { addCurrency(); }, "addCurrency"); });
    row->addWidget(m_allButton);
    row->addStretch();
    row->addWidget(add);
    layout->addLayout(row);
    return page;
}

QWidget* DocumentSetupWindowController::makeAccountsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("How would you like to set up your accounts?"), page));
    m_accountsChoice = new QButtonGroup(page);
    auto* standard = new QRadioButton(tr("Start with a standard set of accounts and categories"), page);
    standard->setObjectName(QStringLiteral("standardAccountsButton"));
    auto* qif = new QRadioButton(tr("Read my accounts from a QIF file"), page);
    qif->setObjectName(QStringLiteral("qifAccountsButton"));
    // The button ids double as page numbers: nextPageAfterPage returns the checked id, so 3 leads
    // to Reading and 4 skips it and goes to End.
    m_accountsChoice->addButton(standard, StandardAccounts);
    m_accountsChoice->addButton(qif, QIFFiles);
    // One button is checked from the start and the group is exclusive, so checkedId does not
    // return -1 for "none checked".
    standard->setChecked(true);
    layout->addWidget(standard);
    layout->addWidget(qif);
    // The open panel has no room for them: the dates of the file are described here.
    auto* dates = new QWidget(page);
    auto* datesLayout = new QVBoxLayout(dates);
    datesLayout->setContentsMargins(24, 0, 0, 0);
    datesLayout->addWidget(plainLabel(tr("Dates in the file are written as:"), dates));
    datesLayout->addWidget(m_dateFormats->view());
    // Matches the initial choice by hand: the connection below reacts only to changes of the QIF
    // button, which starts out unchecked.
    dates->setEnabled(false);
    connect(qif, &QRadioButton::toggled, dates, &QWidget::setEnabled);
    layout->addWidget(dates);
    layout->addStretch();
    return page;
}

QWidget* DocumentSetupWindowController::makeReadingPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Reading your accounts..."), page));
    m_progress = new QProgressBar(page);
    m_progress->setObjectName(QStringLiteral("importProgressBar"));
    // The bar counts in thousandths, so a fraction of 0.25 is shown as 250.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progressCaption = new QLabel(page);
    m_progressCaption->setObjectName(QStringLiteral("importProgressCaption"));
    m_countdownCaption = new QLabel(page);
    m_countdownCaption->setObjectName(QStringLiteral("importCountdownCaption"));
    layout->addWidget(m_progress);
    auto* row = new QHBoxLayout;
    row->addWidget(m_progressCaption, 1);
    row->addWidget(m_countdownCaption);
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

QWidget* DocumentSetupWindowController::makeEndPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Your document is set up. Click Done to open it."), page));
    m_importNotes = plainLabel(QString(), page);
    m_importNotes->setObjectName(QStringLiteral("importNotesTextField"));
    m_importNotes->hide();
    layout->addWidget(m_importNotes);
    layout->addStretch();
    return page;
}

// ---- Pages

std::optional<int> DocumentSetupWindowController::nextPageAfterPage(PagedWindowController&, int page) {
    // Only the accounts page branches. For the others the empty optional expresses no choice of
    // the delegate's own.
    if (page == Accounts)
        return m_accountsChoice->checkedId();
    return std::nullopt;
}

// Steps in at the two edges of the progress page. Entering it is refused here because
// chooseQIFImportFile loads it itself once a file is chosen, so a cancelled panel leaves the user
// on the accounts page.
std::optional<bool> DocumentSetupWindowController::shouldLoadPage(PagedWindowController&, int page) {
    if (page == Reading) {
        chooseQIFImportFile();
        return false;
    }
    // Leaving the progress page backwards, say from Reading (3) to Accounts (2), needs the user's
    // consent first. Going on to End (4) does not match and is allowed below.
    if (page < Reading && currentPage() == Reading) {
        // Asked once the refused page is back in the history, so an Abort retraces it.
        QPointer<DocumentSetupWindowController> self(this);
        singleShotGuarded(
            0, this,
            [self] {
                if (self)
                    self->abortImportAndGoBack();
            },
            "DocumentSetupWindowController::abortImportAndGoBack");
        return false;
    }
    return true;
}

void DocumentSetupWindowController::didLoadPage(PagedWindowController&, int page) {
    // Handed over on each page from Accounts onwards, so a currency changed after going back is
    // picked up again. It also precedes loadAccounts below, so the home currency is set before the
    // standard accounts are read.
    if (page >= Accounts)
        m_setup.chooseHomeCurrency(selectedCurrency());
    if (page == End) {
        // Closes the QIF read, if there was one, before loadAccounts can begin a read of its own.
        // From here on the user's accounts are kept.
        m_setup.endRead();
        // What the user's file lost in the read is said before the document opens.
        const QStringList notes = m_translator ? m_translator->importNotes() : QStringList();
        m_importNotes->setText(notes.join(QLatin1Char('\n')));
        m_importNotes->setVisible(!notes.isEmpty());
        // Back is hidden because the read has just been ended. If the standard accounts fail to
        // load, readFailed brings the button and the Next title back.
        setPreviousPageButtonShown(false);
        setNextPageButtonTitle(tr("Done"));
        // The standard accounts are read only now, on the last page, so going back and forth
        // before it does not load them. The notes above are taken first, because this replaces
        // m_translator.
        if (m_accountsChoice->checkedId() == StandardAccounts)
            loadAccounts();
    } else if (page == Currencies) {
        m_currencyList->setFocus();
    }
}

// ---- Currencies

Currency* DocumentSetupWindowController::selectedCurrency() const {
    const QList<QTreeWidgetItem*> selected =
        m_currencyList ? m_currencyList->selectedItems() : QList<QTreeWidgetItem*>{};
    if (selected.isEmpty())
        return nullptr;
    const int row = m_currencyList->indexOfTopLevelItem(selected.first());
    // Rows and m_currencies share their indexes, as reloadCurrencies fills both in the same order.
    // An index out of range yields null.
    return m_currencies.value(row);
}

// Selects the first row with this exact name and scrolls to it. When no row matches, the selection
// stays as it was.
void DocumentSetupWindowController::selectCurrencyWithName(const QString& name) {
    for (int row = 0; row < m_currencies.size(); ++row)
        if (m_currencies[row]->name() == name) {
            QTreeWidgetItem* item = m_currencyList->topLevelItem(row);
            m_currencyList->setCurrentItem(item);
            m_currencyList->scrollToItem(item);
            return;
        }
}

// Rebuilds m_currencies and the rows together, which keeps their indexes equal. The selection then
// falls back in steps: the name asked for, the document's home currency, and finally the first
// row.
void DocumentSetupWindowController::reloadCurrencies(const QString& selectName) {
    m_currencies = m_setup.listedCurrencies(m_allButton->isChecked());
    m_currencyList->clear();
    for (Currency* currency : m_currencies) {
        auto* item = new QTreeWidgetItem({currency->name(), currency->currencyCode(), currency->currencySymbol()});
        item->setData(0, kCurrencyNameRole, currency->name());
        m_currencyList->addTopLevelItem(item);
    }
    selectCurrencyWithName(selectName);
    // A row stays selected: the home currency is never none.
    if (m_currencyList->selectedItems().isEmpty() && m_document)
        if (Currency* home = m_document->accountingLibrary()->homeCurrency())
            selectCurrencyWithName(home->name());
    // Reached when the home currency is missing or not among the listed ones. Only an empty list
    // ends up with no selection.
    if (m_currencyList->selectedItems().isEmpty() && m_currencyList->topLevelItemCount() > 0)
        m_currencyList->setCurrentItem(m_currencyList->topLevelItem(0));
}

void DocumentSetupWindowController::toggleAllCurrenciesShown() {
    // Read before the reload, since clearing the list deletes the selected item.
    Currency* selected = selectedCurrency();
    reloadCurrencies(selected ? selected->name() : QString());
}

// Finds a field by its dynamic "tag" property. A line edit without the property reads as 0, which
// is none of the FieldTag values. Callers use the result without a null check, so the sheet must
// carry a field for each tag.
QLineEdit* DocumentSetupWindowController::sheetField(QDialog* sheet, int tag) {
    for (QLineEdit* field : sheet->findChildren<QLineEdit*>())
        if (field->property("tag").toInt() == tag)
            return field;
    return nullptr;
}

QDialog* DocumentSetupWindowController::makeAddCurrencySheet() {
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("addCurrencySheet"));
    sheet->setWindowTitle(tr("Add Currency"));
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(plainLabel(tr("Enter the new currency, and how many of its units buy one US dollar."), sheet));
    auto* form = new QFormLayout;
    const struct {
        int tag;
        const char* label;
        const char* name;
    } fields[] = {{NameTag, "Name:", "currencyNameField"},
                  {SymbolTag, "Symbol:", "currencySymbolField"},
                  {CodeTag, "Currency code:", "currencyCodeField"},
                  {RateTag, "Units per US dollar:", "exchangeRateField"}};
    for (const auto& f : fields) {
        auto* field = new QLineEdit(sheet);
        field->setObjectName(QString::fromLatin1(f.name));
        // sheetField looks the field up by this property; the object name plays no part in that.
        field->setProperty("tag", f.tag);
        form->addRow(tr(f.label), field);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* add = buttons->addButton(tr("Add"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    add->setDefault(true);
    // The buttons end the sheet with their tags: 1 Add, 0 Cancel.
    connect(buttons, &QDialogButtonBox::accepted, sheet, [sheet] { sheet->done(1); });
    // Closing the dialog with Escape also gives 0, QDialog's own rejected result, so it counts as
    // Cancel.
    connect(buttons, &QDialogButtonBox::rejected, sheet, [sheet] { sheet->done(0); });
    layout->addWidget(buttons);
    return sheet;
}

// Makes the sheet on first use and reuses it afterwards, emptied for each new entry. The retry in
// addCurrencySheetDidEnd begins the sheet directly, because coming through here would wipe what
// was typed.
void DocumentSetupWindowController::addCurrency() {
    if (!m_addCurrencySheet)
        m_addCurrencySheet = makeAddCurrencySheet();
    for (int tag : {NameTag, SymbolTag, CodeTag, RateTag})
        sheetField(m_addCurrencySheet, tag)->clear();
    sheetField(m_addCurrencySheet, NameTag)->setFocus();
    SheetPresenter::current().beginSheet(m_addCurrencySheet, window(), this, [this](SheetPresenter::Answer code) {
        guarded([&] { addCurrencySheetDidEnd(code); }, "addCurrencySheetDidEnd");
    });
}

// Tries to add what was typed. Success reloads the list with the new currency selected; otherwise
// each problem is told in turn and the sheet is begun again with this same method as its ending,
// so the loop lasts until the entry is accepted or cancelled.
void DocumentSetupWindowController::addCurrencySheetDidEnd(SheetPresenter::Answer returnCode) {
    if (returnCode != SheetPresenter::Accepted || !m_addCurrencySheet)
        return;
    QDialog* sheet = m_addCurrencySheet;
    const DocumentSetup::TypedCurrency typed{sheetField(sheet, NameTag)->text(), sheetField(sheet, SymbolTag)->text(),
                                             sheetField(sheet, CodeTag)->text(), sheetField(sheet, RateTag)->text()};
    const DocumentSetup::AddResult result = m_setup.addCurrency(typed);
    if (result.added) {
        reloadCurrencies(result.added->name());
        return;
    }
    // The problems are bits and can occur together: a taken code with a bad rate gives two alerts,
    // the duplicate first.
    QList<Alert> alerts;
    if (result.problems & DocumentSetup::DuplicateCode) {
        // A hidden currency holding the code is shown, so the user can choose it.
        if (!result.duplicate->enabled() && !m_allButton->isChecked())
            m_allButton->setChecked(true);
        // The row is in the list by now, because checking the box above ran
        // toggleAllCurrenciesShown at once through its toggled signal.
        selectCurrencyWithName(result.duplicate->name());
        alerts << Alert{tr("Duplicate Currency Code"),
                        tr("A currency with the currency code \"%1\" already exists. Please enter a different currency "
                           "code or select \"%2\" from the list of currencies.")
                            .arg(result.duplicate->currencyCode(), result.duplicate->name()),
                        {},
                        Alert::Informational};
    }
    if (result.problems & DocumentSetup::InvalidRate)
        alerts << Alert{tr("Invalid Exchange Rate"),
                        tr("A non-zero exchange rate is required in order to adjust the value of other currencies "
                           "relative to the new currency."),
                        {},
                        Alert::Informational};
    // The sheet comes back with what was typed.
    QPointer<DocumentSetupWindowController> self(this);
    // With no alert in the list the continuation runs immediately and the sheet simply reopens.
    showAlertsThen(alerts, [self] {
        if (!self || !self->m_addCurrencySheet)
            return;
        SheetPresenter::current().beginSheet(
            self->m_addCurrencySheet, self->window(), self, [self](SheetPresenter::Answer code) {
                guarded([&] { self->addCurrencySheetDidEnd(code); }, "addCurrencySheetDidEnd");
            });
    });
}

// Shows the alerts one after another by calling itself with the rest from each answer. For two
// alerts A and B, A is shown with [B] kept, then B with an empty list, and the third call runs the
// continuation. Which button was pressed makes no difference.
void DocumentSetupWindowController::showAlertsThen(QList<Alert> alerts, std::function<void()> then) {
    if (alerts.isEmpty()) {
        then();
        return;
    }
    const Alert alert = alerts.takeFirst();
    // The answer may come after the controller is gone; the rest of the chain, continuation
    // included, is then dropped.
    QPointer<DocumentSetupWindowController> self(this);
    SheetPresenter::current().beginAlert(alert, window(), [self, alerts, then](int) {
        if (self)
            self->showAlertsThen(alerts, then);
    });
}

// ---- Accounts

void DocumentSetupWindowController::loadAccounts() { loadQIFFiles({StandardAccountsPath}, false); }

// Asks for the files and, if any were chosen, moves to the progress page and starts the read. An
// empty path counts as a cancelled panel and changes nothing.
void DocumentSetupWindowController::chooseQIFImportFile() {
    FilePanelRequest request;
    request.title = tr("Import");
    request.message = tr("Select a QIF file to import.");
    request.directory = QDir::homePath();
    request.nameFilters = {tr("QIF files (*.qif *.QIF)")};
    request.multipleFiles = true;
    const FilePanelAnswer answer = SheetPresenter::current().runOpenPanel(request, window());
    if (answer.path.isEmpty())
        return;
    // abortImportAndGoBack pops this entry to find the page to return to.
    pushPageHistory(Accounts);
    loadPage(Reading, true);
    // Next is off during the read, as m_turnTimer turns the page after it. Both an abort and a
    // failure switch it on again.
    setNextPageButtonEnabled(false);
    // When the panel fills in only the single path, that path becomes a list of one.
    loadQIFFiles(answer.paths.isEmpty() ? QStringList{answer.path} : answer.paths, true);
}

// Starts a read of the files, replacing the one before. The order matters: the old translator is
// dropped first, then the undo step is opened, and the new translator is set up and observed
// completely before it is started.
void DocumentSetupWindowController::loadQIFFiles(const QStringList& paths, bool inBackground) {
    if (!m_document)
        return;
    dropTranslator();
    std::shared_ptr<Translator> translator = Translator::make(Translator::QIF, Translator::Read);
    // Checked before beginRead, so a missing translator leaves no read open.
    if (!translator)
        return;
    translator->setDocument(m_document);
    // The read goes into the setup's undo step, which an abort or a failure takes back whole.
    m_setup.beginRead();
    QPointer<DocumentSetupWindowController> self(this);
    // The step is looked up whenever the translator asks for it, and is null once the controller
    // is gone. The weak pointer is needed because the translator is shared and may outlive the
    // controller.
    translator->setUndoStep([self] { return self ? self->m_setup.readStep() : nullptr; });
    translator->setDateFormat(m_dateFormats->dateFormat());
    translator->setImportFiles(paths);
    m_translator = translator;
    // Both observations are limited to this translator and in place before the start, since a read
    // that does not run in the background could finish before the last call here returns.
    m_updateObservation = NotificationObservation(Translator::DidUpdateNotification, translator.get(),
                                                  [this](const Notification& n) { handleTranslatorDidUpdate(n); });
    m_finishObservation = NotificationObservation(Translator::DidFinishNotification, translator.get(),
                                                  [this](const Notification& n) { handleTranslatorDidFinish(n); });
    m_progress->setValue(0);
    m_progressCaption->clear();
    m_countdownCaption->clear();
    translator->internaliseInBackground(inBackground);
}

// Lets go of the current translator without touching the document; a caller that wants the read
// undone calls revertRead afterwards. The observations go before the abort, so its notifications
// reach no handler, and the timer is stopped so that a read already finished cannot turn the page
// later. Harmless to call with no translator.
void DocumentSetupWindowController::dropTranslator() {
    m_updateObservation.reset();
    m_finishObservation.reset();
    m_turnTimer->stop();
    if (m_translator)
        m_translator->abort();
    m_translator.reset();
}

void DocumentSetupWindowController::abortImportAndGoBack() {
    Alert alert{tr("Do you want to abort the import currently in progress?"),
                tr("Aborting will revert your document to its previous state before the import began."),
                {tr("Abort"), tr("Cancel")},
                Alert::Warning};
    SheetPresenter::current().beginAlert(alert, window(), this, [this](SheetPresenter::Answer answer) {
        // Any answer but Abort leaves the read and the page untouched.
        if (answer != Alert::FirstButton)
            return;
        guarded(
            [&] {
                // The translator has to stop before its step is reverted, or it could still add
                // objects during the revert.
                dropTranslator();
                m_setup.revertRead();
                m_progress->setValue(0);
                const int back = popPageHistory();
                // A negative number from the history means there was no entry, and the accounts
                // page is used instead.
                loadPage(back >= 0 ? back : int(Accounts), true);
                setNextPageButtonEnabled(true);
            },
            "abortImportAndGoBack");
    });
}

// Turns the translator's progress into the bar, the caption and the time left. Missing values are
// tolerated: a range without exactly two entries counts as 0 progress, and an invalid start time
// as 0 seconds elapsed.
void DocumentSetupWindowController::handleTranslatorDidUpdate(const Notification& notification) {
    const QVariantList range = notification.userInfo.value(Translator::ProgressRangeKey).toList();
    const float fraction =
        range.size() == 2 ? ImportAssistantFlow::progressFraction(range[0].toDouble(), range[1].toDouble()) : 0.0f;
    const QDateTime start = notification.userInfo.value(Translator::StartTimeKey).toDateTime();
    // Milliseconds become seconds here: 4500 ms since the start give 4.5.
    const double elapsed = start.isValid() ? start.msecsTo(Clock::current().currentDateTime()) / 1000.0 : 0.0;
    // There may be no estimate, in which case an older countdown must not stay on screen.
    if (const auto left = ImportAssistantFlow::secondsLeft(elapsed, fraction))
        m_countdownCaption->setText(CountdownFormatter().stringForObjectValue(double(*left)));
    else
        m_countdownCaption->clear();
    m_progress->setValue(int(fraction * 1000));
    m_progressCaption->setText(notification.userInfo.value(Translator::CaptionKey).toString());
}

// Handles both endings of a read. It runs while the translator is still posting its notification,
// which is why a failure is only scheduled here and dealt with afterwards.
void DocumentSetupWindowController::handleTranslatorDidFinish(const Notification& notification) {
    const int status = notification.userInfo.value(Translator::StatusKey).toInt();
    if (status == kFinished) {
        m_progress->setValue(1000);
        // Paints the full bar at once, without waiting for the event loop.
        m_progress->repaint();
        m_countdownCaption->setText(CountdownFormatter().stringForObjectValue(0.0));
        // On the progress page Back may still take the read back; anywhere else it is kept.
        if (currentPage() == Reading) {
            // The page turns two seconds later: finishing at 100.0 sets 102.0. The read stays open
            // meanwhile and is ended by didLoadPage on the last page.
            m_turnAt = Clock::current().now() + 2.0;
            m_turnTimer->start();
        } else {
            // The case of the standard accounts, which are read from the last page, after
            // didLoadPage has already made its own call to endRead.
            m_setup.endRead();
        }
    } else if (status == kFailed) {
        // Told after the notification, once the reader has finished with the objects it made.
        const QString reason = notification.userInfo.value(Translator::ReasonKey).toString();
        // The controller may be deleted before the scheduled call runs.
        QPointer<DocumentSetupWindowController> self(this);
        singleShotGuarded(
            0, this,
            [self, reason] {
                if (self)
                    self->readFailed(reason);
            },
            "DocumentSetupWindowController::readFailed");
    }
}

void DocumentSetupWindowController::readFailed(const QString& reason) {
    // Whatever the read made goes, and the user chooses again.
    m_updateObservation.reset();
    // The translator is released without an abort, because it has already ended by itself. Doing
    // this inside its own finish notification would drop the observation being delivered.
    m_finishObservation.reset();
    m_translator.reset();
    m_setup.revertRead();
    m_progress->setValue(0);
    Alert alert{tr("An error occurred while reading the import file. The import has been aborted."),
                reason,
                {},
                Alert::Warning};
    SheetPresenter::current().beginAlert(alert, window(), this, [this](SheetPresenter::Answer) {
        guarded(
            [&] {
                // The history is rebuilt by hand since a failure can come from the progress page
                // or the last page. Going back from Accounts then leads to Currencies and on to
                // Welcome, whichever it was.
                clearPageHistory();
                pushPageHistory(Welcome);
                pushPageHistory(Currencies);
                loadPage(Accounts, true);
                // Undoes what the other pages did to the buttons: the last page hides Back and
                // retitles Next as Done, and chooseQIFImportFile disables Next.
                setPreviousPageButtonShown(true);
                setNextPageButtonTitle(tr("Next"));
                setNextPageButtonEnabled(true);
            },
            "DocumentSetupWindowController::readFailed");
    });
}

} // namespace wf

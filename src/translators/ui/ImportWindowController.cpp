/*
 * Runs the import assistant: it owns the translator, the document the file is read into and the
 * import controller, and shares them with its pages. A translator is always given a fresh import
 * document, and its notifications go to the reading page. Those of the import controller go to the
 * matching pages and the importing page. Turning a page aborts whatever the last one left running.
 * The import controller exists only from windowDidLoad() on, so code that may run earlier tests
 * for it. Closing the window depends on the page and on whether a read is running.
 */
#include "translators/ui/ImportWindowController.h"

#include "document/DocumentRelation.h"
#include "legacy/KXTimerTask.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "platform/core/CommandNames.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "translators/DelimitedTextReader.h"
#include "translators/ImportController.h"
#include "translators/Translator.h"
#include "translators/ui/ImportAccountPage.h"
#include "translators/ui/ImportAccountsPage.h"
#include "translators/ui/ImportColumnsPage.h"
#include "translators/ui/ImportFormatPage.h"
#include "translators/ui/ImportReadingPage.h"
#include "translators/ui/ImportSummaryPage.h"
#include "translators/ui/ImportTransactionsPage.h"
#include "translators/ui/ImportingPage.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

namespace wf {

// Makes the pages, and also the translator when the caller already knows format and files. No
// window is loaded and no import controller exists yet. The page pointers are set before
// makeTranslator(), whose observations call the reading page through them.
ImportWindowController::ImportWindowController(AccountingDocument* document, const QStringList& files,
                                               std::optional<FourCharCode> format, QObject* parent)
    : PagedWindowController(parent), m_document(document), m_givenFiles(files), m_givenFormat(format) {
    setDocument(document);
    if (document)
        QObject::connect(document, &Document::displayNameChanged, this, [this] { synchronizeWindowTitle(); });
    // The pages in the order of ImportPage.
    addPage(m_formatPage = new ImportFormatPage(*this));
    addPage(m_columnsPage = new ImportColumnsPage(*this));
    addPage(m_readingPage = new ImportReadingPage(*this));
    addPage(m_importAccountPage = new ImportAccountPage(*this));
    addPage(m_accountsPage = new ImportAccountsPage(*this));
    addPage(m_transactionsPage = new ImportTransactionsPage(*this));
    addPage(m_importingPage = new ImportingPage(*this));
    addPage(m_summaryPage = new ImportSummaryPage(*this));
    registerActions();
    // Both the format and at least one file are needed. If either is missing, or no translator can
    // be made for the format, the assistant starts without one.
    if (m_givenFormat && !m_givenFiles.isEmpty() && makeTranslator(*m_givenFormat))
        m_translator->setImportFiles(m_givenFiles);
}

// The order matters: first the outlines and the preview let go of the assistant, then the
// observations are dropped, and only then are the tasks aborted. Aborting earlier could send a
// finish notification to pages that are being taken apart.
ImportWindowController::~ImportWindowController() {
    // The pages outlive this part of the assistant: their models stop asking it for cells.
    m_accountsPage->detachOutline();
    m_transactionsPage->detachOutline();
    m_columnsPage->detachPreview();
    // Nothing of the assistant hears its own aborts.
    m_translatorUpdate = {};
    m_translatorFinish = {};
    m_controllerObservations.clear();
    if (m_translator)
        m_translator->abort();
    // An import cut short is rolled back by its controller.
    if (m_importController)
        m_importController->abort();
}

void ImportWindowController::registerActions() {
    registerAction(cmd::ChooseImportFiles, [this](const ActionSender&) { chooseImportFiles(); });
    registerAction(cmd::ShowAdvancedOptions, [this](const ActionSender&) { m_formatPage->showAdvancedOptions(); });
    // Expanding, collapsing and selecting all apply to the outline of the matching page on show
    // and do nothing on the other pages. selectedRows() returns a list of its own, so the loop
    // does not depend on the selection staying the same.
    registerAction(cmd::ExpandSelection, [this](const ActionSender&) {
        if (ImportMatchingPage* page = currentMatchingPage())
            for (const QModelIndex& index : page->outline()->selectionModel()->selectedRows())
                page->outline()->expand(index);
    });
    registerAction(cmd::CollapseSelection, [this](const ActionSender&) {
        if (ImportMatchingPage* page = currentMatchingPage())
            for (const QModelIndex& index : page->outline()->selectionModel()->selectedRows())
                page->outline()->collapse(index);
    });
    registerAction(cmd::ShowRelatedHelpTopics,
                   [](const ActionSender&) { HelpService::shared().openHelpTopic(tr("Importing financial data")); });
    registerAction(cmd::SelectAll, [this](const ActionSender&) {
        if (ImportMatchingPage* page = currentMatchingPage()) {
            page->outline()->selectAll();
            page->outline()->setFocus();
        }
    });
}

void ImportWindowController::synchronizeWindowTitle() {
    // The document's name may change before the window is loaded. Nothing is lost by returning
    // here, since windowDidLoad() sets the title again.
    if (!isWindowLoaded())
        return;
    const QString name = m_document ? m_document->displayName() : QString();
    // arg() with three arguments fills the places in one pass, so a document name that itself
    // contains "%2" is left as it is. A document named Books gives "Books — Import Assistant".
    window()->setWindowTitle(QStringLiteral("%1 %2 %3").arg(name, QChar(0x2014), tr("Import Assistant")));
}

// The import controller gets its defaults and the user's document, and is observed, before the
// format page starts, so that page can rely on a controller that is ready.
void ImportWindowController::windowDidLoad() {
    PagedWindowController::windowDidLoad();
    synchronizeWindowTitle();
    // Each side only grows to the minimum: a window of 900 by 400 becomes 900 by 520.
    window()->resize(window()->size().expandedTo(QSize(760, 520)));
    m_importController = ImportController::create();
    m_importController->loadUserDefaults();
    m_importController->setDocument(m_document);
    observeImportController();
    m_formatPage->start();
    setWindowShouldClose([this] { return windowShouldClose(); });
}

void ImportWindowController::didLoadPage(int page) {
    // The first page shows before the import controller is made, with nothing yet to stop.
    if (m_importController) {
        // Only the task the page now shown starts may run.
        if (m_translator)
            m_translator->abort();
        // Both aborts and the enabling of Next come before the base class's call. A page that
        // switches Next off in its load(), as the reading page does, then has the last word, and a
        // task it starts is not stopped here.
        m_importController->abort();
        setNextPageButtonEnabled(true);
    }
    PagedWindowController::didLoadPage(page);
}

// --- What the pages share ---

LedgerAccount* ImportWindowController::suggestedImportAccount() const {
    // The source of the suggestion is a callable that may be unset; null then means there is no
    // suggestion.
    return m_suggestedAccount ? m_suggestedAccount() : nullptr;
}

bool ImportWindowController::readsDelimitedText() const {
    // Without a translator the format is 0, which is neither of the two, so the answer is false.
    const FourCharCode format = m_translator ? m_translator->fileFormat() : 0;
    return format == Translator::CSV || format == Translator::TXT;
}

DelimitedTextReader* ImportWindowController::delimitedReader() const {
    // The cast gives null both when there is no translator and when it is of another kind. The
    // pointer belongs to the current translator, so it should be asked for again after
    // makeTranslator().
    return dynamic_cast<DelimitedTextReader*>(m_translator.get());
}

// Gathers what the page order depends on at the moment of the call. Each part has its own test for
// a missing translator, document or controller and falls back to false or 0, so it can be asked at
// any stage.
ImportFlowState ImportWindowController::flowState() const {
    ImportFlowState state;
    state.delimited = readsDelimitedText();
    state.readCompleted = m_translator && m_translator->completed();
    state.importedAccountCount =
        m_importDocument
            ? int(ImportController::objectsForRelation(DocumentRelation::Accounts, m_importDocument.get()).size())
            : 0;
    state.importsNewTransactionsOnly = m_importController && m_importController->importsNewTransactionsOnly();
    state.hasImportFiles = m_translator && !m_translator->importFiles().isEmpty();
    return state;
}

// Replaces the translator together with its import document and observations. On false the
// assistant has no translator any more, while the import document is still the earlier one.
bool ImportWindowController::makeTranslator(FourCharCode format) {
    m_translator = Translator::make(format, Translator::Read);
    if (!m_translator)
        return false;
    // The translator must be in place by now, as makeImportDocument() hands the new document to
    // it.
    makeImportDocument();
    observeTranslator();
    return true;
}

// Puts an empty document in place of the last import document, so nothing of an earlier read
// remains. The translator and the import controller are both moved off the old document before it
// is let go at the end.
void ImportWindowController::makeImportDocument() {
    auto fresh = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    // The import document counts in the user's home currency.
    Currency* home = m_document ? m_document->accountingLibrary()->homeCurrency() : nullptr;
    Currency* importedHome = fresh->accountingLibrary()->homeCurrency();
    // If either currency is missing, the new document keeps the home currency it was made with.
    if (home && importedHome) {
        importedHome->setCurrencyCode(home->currencyCode());
        importedHome->setCurrencySymbol(home->currencySymbol());
        importedHome->setCurrencySymbolPosition(home->currencySymbolPosition());
        importedHome->setDecimalPlaces(home->decimalPlaces());
        importedHome->setName(home->name());
    }
    if (m_translator)
        m_translator->setDocument(fresh.get());
    // A controller still set to the old document would be left holding it after the replacement
    // below. One set to another document is not touched.
    if (m_importController && m_importController->importedDocument() == m_importDocument.get())
        m_importController->setImportedDocument(nullptr);
    m_importDocument = std::move(fresh);
}

// The observations are bound to one translator as sender, so they are made anew for each.
// Assigning them ends those of the translator before.
void ImportWindowController::observeTranslator() {
    m_translatorUpdate =
        NotificationObservation(Translator::DidUpdateNotification, m_translator.get(),
                                [this](const Notification& n) { m_readingPage->handleTranslatorUpdate(n); });
    m_translatorFinish =
        NotificationObservation(Translator::DidFinishNotification, m_translator.get(),
                                [this](const Notification& n) { m_readingPage->handleTranslatorFinish(n); });
}

void ImportWindowController::observeImportController() {
    // Clearing first keeps a second call from having each notification handled twice.
    m_controllerObservations.clear();
    const void* sender = m_importController.get();
    auto observe = [&](const QString& name, std::function<void(const Notification&)> handler) {
        m_controllerObservations.emplace_back(name, sender, std::move(handler));
    };
    observe(ImportController::DidSetActionNotification, [this](const Notification& n) { handleDidSetAction(n); });
    observe(ImportController::DidSetSelectedMatchNotification,
            [this](const Notification& n) { handleDidSetSelectedMatch(n); });
    observe(ImportController::DidFinishMatchingNotification,
            [this](const Notification& n) { handleDidFinishMatching(n); });
    observe(ImportController::DidImportDataNotification,
            [this](const Notification& n) { m_importingPage->handleDidImportData(n); });
    observe(ImportController::DidFinishImportingNotification,
            [this](const Notification& n) { m_importingPage->handleDidFinishImporting(n); });
}

bool ImportWindowController::isImported(const ManagedObject* object) const {
    // An object counts as imported when it lives in the import document's object context. A null
    // object, or no import document, gives false.
    return object && m_importDocument && object->managedObjectContext() == m_importDocument->managedObjectContext();
}

void ImportWindowController::chooseImportFiles() { m_formatPage->chooseImportFiles(); }

// --- Matching ---

ImportMatchingPage* ImportWindowController::currentMatchingPage() const {
    // Null on the other pages is an ordinary answer, and the callers take it to mean there is
    // nothing to do.
    for (ImportMatchingPage* page :
         {static_cast<ImportMatchingPage*>(m_accountsPage), static_cast<ImportMatchingPage*>(m_transactionsPage)})
        if (page->isShown())
            return page;
    return nullptr;
}

OutlineItem* ImportWindowController::itemForObject(ManagedObject* object) const {
    ImportMatchingPage* page = currentMatchingPage();
    return page ? page->itemForObject(object) : nullptr;
}

// The page is found by its outline and not by which one is shown, so the call also works for a
// page out of view. An outline of neither page is ignored.
void ImportWindowController::selectMatchingRow(QTreeView* outline, const QModelIndex& index) {
    for (ImportMatchingPage* page :
         {static_cast<ImportMatchingPage*>(m_accountsPage), static_cast<ImportMatchingPage*>(m_transactionsPage)})
        if (page->outline() == outline)
            page->selectMatchingRow(index);
}

void ImportWindowController::setActionOfRow(QTreeView* outline, const QModelIndex& index, FourCharCode action) {
    for (ImportMatchingPage* page :
         {static_cast<ImportMatchingPage*>(m_accountsPage), static_cast<ImportMatchingPage*>(m_transactionsPage)})
        if (page->outline() == outline)
            page->setActionOfRow(index, action);
}

// Both pages are told, shown or not; each has to find out for itself whether the object is on its
// outline.
void ImportWindowController::handleDidSetAction(const Notification& notification) {
    m_accountsPage->handleDidSetAction(notification);
    m_transactionsPage->handleDidSetAction(notification);
}

void ImportWindowController::handleDidSetSelectedMatch(const Notification&) {
    // Matching can set many matches in a row, and reloading for each would be wasted work.
    // handleDidFinishMatching() reloads once at the end; only a match set outside a run is shown
    // here at once.
    if (m_importController->isBusyMatchingObjects())
        return;
    if (ImportMatchingPage* page = currentMatchingPage())
        page->reloadData();
}

void ImportWindowController::handleDidFinishMatching(const Notification&) {
    // The indicator is hidden even if the user has left the page. Next is switched on only while a
    // matching page is shown, because other pages, such as the reading page, hold it off for
    // reasons of their own.
    m_transactionsPage->hideMatchingIndicator();
    if (ImportMatchingPage* page = currentMatchingPage()) {
        page->reloadData();
        setNextPageButtonEnabled(true);
    }
}

// --- Closing ---

void ImportWindowController::finish() {
    // Set before the base class finishes, so that if windowShouldClose() is asked it neither puts
    // the question nor refuses.
    m_closeAllowed = true;
    PagedWindowController::finish();
}

// Answers whether the window may close now. The question about aborting is put in a sheet, whose
// answer comes later, so this call says no and the sheet's answer closes the window in a second
// attempt, which m_closeAllowed lets through.
bool ImportWindowController::windowShouldClose() {
    // The timer task may not exist, so a read counts as running only when there is one and it
    // runs.
    const bool reading = m_translator && m_translator->timerTask() && m_translator->timerTask()->isRunning();
    // The page number can be below zero while no page is current; it is then treated as the first
    // page.
    switch (ImportAssistantFlow::closeAnswer(ImportPage(std::max(0, currentPage())), reading)) {
    case ImportCloseAnswer::CloseNow:
        return true;
    case ImportCloseAnswer::AskToAbort: {
        if (m_closeAllowed)
            return true;
        Alert alert;
        alert.title = tr("Do you wish to abort the import?");
        alert.message = tr("No data has been imported into your document yet so you can safely abort and your "
                           "document will remain unchanged.");
        alert.buttons = {tr("Abort"), tr("Continue")};
        SheetPresenter::current().beginAlert(alert, window(), this, [this](SheetPresenter::Answer code) {
            // Any answer but the first button, Abort, leaves the read running and the window open.
            if (code != SheetPresenter::FirstButton)
                return;
            if (m_translator)
                m_translator->abort();
            m_closeAllowed = true;
            // Once the close that asked is over.
            QTimer::singleShot(0, this, [this] { close(); });
        });
        return false;
    }
    case ImportCloseAnswer::Refuse:
        // Unless finish() or a confirmed abort has allowed it, closing is refused with a beep and
        // no question.
        if (m_closeAllowed)
            return true;
        QApplication::beep();
        return false;
    }
    return true;
}

// --- The pages' controls ---

QComboBox* ImportWindowController::fileFormatPopUpButton() const { return m_formatPage->formatPopUp(); }
// These accessors only pass on controls that the pages hold. They need no test for null pages,
// since the constructor makes every page before anyone can call them.
QLabel* ImportWindowController::displayFileTextField() const { return m_formatPage->displayFile(); }
QCheckBox* ImportWindowController::importNewTransactionsButton() const { return m_formatPage->newOnlyButton(); }
DateFormatsViewController* ImportWindowController::dateFormatsController() const { return m_formatPage->dateFormats(); }
QComboBox* ImportWindowController::targetRelationPopUpButton() const { return m_columnsPage->relationPopUp(); }
QComboBox* ImportWindowController::columnSetsPopUpButton() const { return m_columnsPage->columnSetsPopUp(); }
QCheckBox* ImportWindowController::useTitleRowButton() const { return m_columnsPage->titleRowButton(); }
QTableView* ImportWindowController::attributesTableView() const { return m_columnsPage->previewTable(); }
QMenu* ImportWindowController::attributeHeaderMenu() const { return m_columnsPage->attributeMenu(); }
QProgressBar* ImportWindowController::translatorProgressIndicator() const { return m_readingPage->progress().bar; }
QLabel* ImportWindowController::translatorCountdownCaption() const { return m_readingPage->progress().countdown; }
QPushButton* ImportWindowController::importAccountsPopUpButton() const { return m_importAccountPage->accountButton(); }
GroupedMenu* ImportWindowController::importAccountsMenu() const { return m_importAccountPage->accountsMenu(); }
QCheckBox* ImportWindowController::recommendedImportAccountsButton() const {
    return m_importAccountPage->recommendedButton();
}
QTreeView* ImportWindowController::accountsOutlineView() const { return m_accountsPage->outline(); }
QLabel* ImportWindowController::accountsOutlineCaption() const { return m_accountsPage->caption(); }
QCheckBox* ImportWindowController::recommendedAccountsButton() const { return m_accountsPage->recommendedButton(); }
QPushButton* ImportWindowController::transactionAccountsPopUpButton() const {
    return m_transactionsPage->accountButton();
}
GroupedMenu* ImportWindowController::transactionAccountsMenu() const { return m_transactionsPage->accountsMenu(); }
QTreeView* ImportWindowController::transactionsOutlineView() const { return m_transactionsPage->outline(); }
QLabel* ImportWindowController::transactionsOutlineCaption() const { return m_transactionsPage->caption(); }
QProgressBar* ImportWindowController::importProgressIndicator() const { return m_importingPage->progress().bar; }
QLabel* ImportWindowController::importCountdownCaption() const { return m_importingPage->progress().countdown; }
QStackedWidget* ImportWindowController::summaryPageTabView() const { return m_summaryPage->tabs(); }
QTableWidget* ImportWindowController::balanceSummaryTableView() const { return m_summaryPage->table(); }
QLabel* ImportWindowController::importNotesTextField() const { return m_summaryPage->notes(); }

// --- The columns page's layouts ---

QList<ImportColumnInfo> ImportWindowController::columnInfo() const { return m_columnsPage->columns(); }
// Changes to the column layout go to the columns page, which keeps the only list of columns. The
// reading page gets it back through columnInfo() when its load() gives the new reader its
// attributes, so a change made here takes effect with the next read.
void ImportWindowController::selectColumnAttribute(int column, const QString& key) {
    m_columnsPage->selectColumnAttribute(column, key);
}
void ImportWindowController::performClickInAttributesTableColumn(int column) {
    m_columnsPage->performClickInAttributesTableColumn(column);
}
QString ImportWindowController::currentColumnSet() const { return m_columnsPage->currentSet(); }
bool ImportWindowController::currentSetIsUserDefined() const { return m_columnsPage->currentSetIsUserDefined(); }
void ImportWindowController::chooseColumnSet(const QString& name) { m_columnsPage->chooseColumnSet(name); }
void ImportWindowController::chooseCustomColumnSet() { m_columnsPage->chooseCustomColumnSet(); }
void ImportWindowController::saveColumnSet() { m_columnsPage->saveColumnSet(); }
void ImportWindowController::renameColumnSet() { m_columnsPage->renameColumnSet(); }
void ImportWindowController::deleteCurrentColumnSet() { m_columnsPage->deleteCurrentColumnSet(); }

} // namespace wf

/*
 * Ties the export pages together around one translator and one set of contents. The format page
 * has makeTranslator() replace the translator, whose update and finish notifications go on to the
 * writing page. Pages read the shared state back through flowState(), lastRelation() and
 * selectedSegments(), which work it out from the controls and contents at each call. A running
 * write is aborted when another page loads, when the window closes and when the controller is
 * destroyed.
 */
#include "translators/ui/ExportWindowController.h"

#include "document/AccountingDocument.h"
#include "platform/core/CommandNames.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HelpService.h"
#include "translators/ExportSegments.h"
#include "translators/Translator.h"
#include "translators/ui/ExportAccountsPage.h"
#include "translators/ui/ExportColumnsPage.h"
#include "translators/ui/ExportDateRangePage.h"
#include "translators/ui/ExportEndPage.h"
#include "translators/ui/ExportFormatPage.h"
#include "translators/ui/ExportWritingPage.h"

#include <QComboBox>
#include <QRadioButton>

namespace wf {

ExportWindowController::ExportWindowController(AccountingDocument* document, QObject* parent)
    : PagedWindowController(parent), m_document(document) {
    setDocument(document);
    // The document may be null, and m_document is a QPointer that becomes null if the document is
    // deleted first. Later uses therefore test it again.
    if (document)
        QObject::connect(document, &Document::displayNameChanged, this, [this] { synchronizeWindowTitle(); });
    // The pages in the order of ExportPage.
    addPage(m_formatPage = new ExportFormatPage(*this));
    addPage(m_columnsPage = new ExportColumnsPage(*this));
    addPage(m_accountsPage = new ExportAccountsPage(*this));
    addPage(m_dateRangePage = new ExportDateRangePage(*this));
    addPage(m_writingPage = new ExportWritingPage(*this));
    addPage(m_endPage = new ExportEndPage(*this));
    UserDefaults::standard().registerDefaults({{MaxDateRangesKey, 10}});
    // The handlers look up the page pointers when an action runs, not when it is registered.
    registerAction(cmd::ChooseExportFile, [this](const ActionSender&) { chooseExportFile(); });
    registerAction(cmd::ShowAdvancedOptions, [this](const ActionSender&) { m_formatPage->showAdvancedOptions(); });
    registerAction(cmd::ShowRelatedHelpTopics,
                   [](const ActionSender&) { HelpService::shared().openHelpTopic(tr("Exporting financial data")); });
    registerAction(cmd::AddAttribute, [this](const ActionSender&) { m_columnsPage->addAttribute(); });
    registerAction(cmd::RemoveAttribute, [this](const ActionSender&) { m_columnsPage->removeAttribute(); });
}

ExportWindowController::~ExportWindowController() {
    // A half-written file is never saved: the writer keeps the old one until a finished end.
    if (m_translator)
        m_translator->abort();
}

// The document's name can change before there is a window. Such a change is skipped here, and
// windowDidLoad() calls this again to catch up. Without a document the name part is empty.
void ExportWindowController::synchronizeWindowTitle() {
    if (!isWindowLoaded())
        return;
    const QString name = m_document ? m_document->displayName() : QString();
    window()->setWindowTitle(QStringLiteral("%1 %2 %3").arg(name, QChar(0x2014), tr("Export Assistant")));
}

void ExportWindowController::windowDidLoad() {
    PagedWindowController::windowDidLoad();
    synchronizeWindowTitle();
    // Room for the columns table and the sample.
    window()->resize(window()->size().expandedTo(QSize(560, 440)));
    // Filling the pop-up doesn't emit activated(), so the first translator has to be made by hand
    // for the format already showing. The pages exist by now, which chooseFileFormat() relies on.
    m_formatPage->chooseFileFormat();
    // Closing is never refused; a write still under way is stopped first.
    setWindowShouldClose([this] {
        if (m_translator)
            m_translator->abort();
        return true;
    });
}

void ExportWindowController::didLoadPage(int page) {
    // Only the writing the page now shown starts may run; the first page shows before there is a writer.
    if (m_translator)
        m_translator->abort();
    // This comes after the abort, so that a write begun while the new page loads is not the one
    // being stopped.
    PagedWindowController::didLoadPage(page);
}

// --- What the pages share ---

FourCharCode ExportWindowController::fileFormat() const {
    // Reads the code that the format page stored as item data. With no current entry the data is
    // invalid and the result is 0.
    return FourCharCode(m_formatPage->formatPopUp()->currentData().toUInt());
}

bool ExportWindowController::exportsDelimitedText() const {
    const FourCharCode format = fileFormat();
    return format == Translator::CSV || format == Translator::TXT;
}

// A fresh snapshot at each call, so a page can fill in its own copy. dateRangeValid is not set
// here: the date range page's validate() works it out on the copy it gets. customDateRange follows
// the radio button alone, whether or not the export is a custom one.
ExportFlowState ExportWindowController::flowState() const {
    ExportFlowState state;
    state.delimited = exportsDelimitedText();
    state.choosesAccounts = m_contents.choosesAccounts();
    state.exportsEntries = m_contents.selectedRelations().contains(QStringLiteral("entries"));
    state.hasExportFile = m_translator && !m_translator->exportFile().isEmpty();
    state.customDateRange = m_dateRangePage->isCustomRange();
    return state;
}

// The shared pointer is replaced before the test, so after a false result the assistant has no
// translator at all, not the one from the format before.
bool ExportWindowController::makeTranslator(FourCharCode format) {
    m_translator = Translator::make(format, Translator::Write);
    if (!m_translator)
        return false;
    m_translator->setDocument(m_document);
    // Both observations are tied to one translator as the sender, so they have to be remade with
    // each new one; otherwise the writing page would not hear it.
    m_updateObservation =
        NotificationObservation(Translator::DidUpdateNotification, m_translator.get(),
                                [this](const Notification& n) { m_writingPage->handleTranslatorUpdate(n); });
    m_finishObservation =
        NotificationObservation(Translator::DidFinishNotification, m_translator.get(),
                                [this](const Notification& n) { m_writingPage->handleTranslatorFinish(n); });
    return true;
}

void ExportWindowController::chooseExportFile() { m_formatPage->chooseExportFile(); }

// Depends on the order of selectedRelations(): a list that ends in "entries" gives "entries". An
// empty selection gives an empty string.
QString ExportWindowController::lastRelation() const {
    const QStringList relations = m_contents.selectedRelations();
    return relations.isEmpty() ? QString() : relations.last();
}

std::optional<QList<LedgerAccount*>> ExportWindowController::selectedAccounts() const {
    return m_accountsPage->selectedAccounts();
}

ExportDateRange ExportWindowController::selectedDateRange() const { return m_dateRangePage->selectedDateRange(); }

// Collects what the pages hold into one selection and leaves the segments to ExportSegments. The
// account and date choices count only for a custom export. If the user sets a date range, goes
// back and picks the whole document, the range stays in its page but is not passed on. Without a
// document the list is empty.
QVariantList ExportWindowController::selectedSegments() const {
    if (!m_document)
        return {};
    ExportSelection selection;
    selection.format = fileFormat();
    selection.relations = m_contents.selectedRelations();
    // No value here stands for every account, which is also what a full export passes.
    selection.selectedAccounts = m_contents.isCustomExport() ? selectedAccounts() : std::nullopt;
    if (m_contents.isCustomExport() && m_dateRangePage->isCustomRange())
        selection.customRange = selectedDateRange();
    return ExportSegments::selectedSegments(*m_document, selection);
}

// --- The pages' controls ---

QComboBox* ExportWindowController::fileFormatPopUpButton() const { return m_formatPage->formatPopUp(); }
// The methods from here on forward to the page that has the control or the state. They hold
// nothing themselves and need the page pointers set by the constructor.
QRadioButton* ExportWindowController::fullExportButton() const { return m_formatPage->fullButton(); }
QRadioButton* ExportWindowController::customExportButton() const { return m_formatPage->customButton(); }
QCheckBox* ExportWindowController::customExportBox(int box) const { return m_formatPage->box(box); }
QTableWidget* ExportWindowController::attributesTableView() const { return m_columnsPage->attributesTable(); }
QComboBox* ExportWindowController::attributeSetsPopUpButton() const { return m_columnsPage->columnSetsPopUp(); }
// Passes on the page's reference without a copy, so a caller that needs the old name after
// changing the set should copy it first.
const QString& ExportWindowController::attributeSet() const { return m_columnsPage->currentSet(); }
bool ExportWindowController::attributeSetIsUserDefined() const { return m_columnsPage->currentSetIsUserDefined(); }
void ExportWindowController::chooseAttributeSet(const QString& name) { m_columnsPage->chooseAttributeSet(name); }
void ExportWindowController::chooseCustomAttributeSet() { m_columnsPage->chooseCustomAttributeSet(); }
void ExportWindowController::saveAttributeSet() { m_columnsPage->saveAttributeSet(); }
void ExportWindowController::renameAttributeSet() { m_columnsPage->renameAttributeSet(); }
void ExportWindowController::deleteCurrentAttributeSet() { m_columnsPage->deleteCurrentAttributeSet(); }
QCheckBox* ExportWindowController::usesTitleRowButton() const { return m_columnsPage->titleRowButton(); }
QPlainTextEdit* ExportWindowController::sampleDelimitedTextView() const { return m_columnsPage->sampleView(); }
QTreeWidget* ExportWindowController::accountSetsOutlineView() const { return m_accountsPage->accountsOutline(); }
QComboBox* ExportWindowController::accountSetsPopUpButton() const { return m_accountsPage->accountSetsPopUp(); }
const QString& ExportWindowController::accountSet() const { return m_accountsPage->accountSet(); }
bool ExportWindowController::accountSetIsUserDefined() const { return m_accountsPage->accountSetIsUserDefined(); }
void ExportWindowController::selectAllAccounts() { m_accountsPage->selectAllAccounts(); }
void ExportWindowController::selectNoAccounts() { m_accountsPage->selectNoAccounts(); }
void ExportWindowController::chooseAccountSet(const QString& name) { m_accountsPage->chooseAccountSet(name); }
void ExportWindowController::chooseCustomAccountSet() { m_accountsPage->chooseCustomAccountSet(); }
void ExportWindowController::saveAccountSet() { m_accountsPage->saveAccountSet(); }
void ExportWindowController::renameAccountSet() { m_accountsPage->renameAccountSet(); }
void ExportWindowController::deleteCurrentAccountSet() { m_accountsPage->deleteCurrentAccountSet(); }
QRadioButton* ExportWindowController::customDateRangeButton() const { return m_dateRangePage->customRangeButton(); }
QLineEdit* ExportWindowController::startDateTextField() const { return m_dateRangePage->startField(); }
QLineEdit* ExportWindowController::endDateTextField() const { return m_dateRangePage->endField(); }
QComboBox* ExportWindowController::dateRangesPopUpButton() const { return m_dateRangePage->rangesPopUp(); }
// The bar and the two captions are parts of one progress object kept by the writing page.
QProgressBar* ExportWindowController::exportProgressIndicator() const { return m_writingPage->progress().bar; }
QLabel* ExportWindowController::exportProgressCaption() const { return m_writingPage->progress().caption; }
QLabel* ExportWindowController::exportCountdownCaption() const { return m_writingPage->progress().countdown; }
QLabel* ExportWindowController::finishMessageTextField() const { return m_endPage->finishMessage(); }

} // namespace wf

#include "translators/ui/ImportWindowController.h"

#include "foundation/CalendarDateFormatter.h"
#include "foundation/CountText.h"
#include "foundation/ValueTransformerRegistry.h"
#include "legacy/KXTimerTask.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "translators/DelimitedTextReader.h"
#include "translators/ImportController.h"
#include "translators/ImportSummary.h"
#include "translators/Translator.h"
#include "translators/ui/AssistantProgress.h"
#include "translators/ui/DateFormatsViewController.h"
#include "translators/ui/ImportWindowModels.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineItem.h"
#include "uikit/ui/EnumeratedTextFieldDelegate.h"
#include "uikit/ui/GroupedMenu.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace wf {

namespace {

constexpr int kColumnsPage = int(ImportPage::Columns);
constexpr int kReadingPage = int(ImportPage::Reading);
constexpr int kImportAccountPage = int(ImportPage::ImportAccount);
constexpr int kAccountsPage = int(ImportPage::Accounts);
constexpr int kTransactionsPage = int(ImportPage::Transactions);
constexpr int kImportingPage = int(ImportPage::Importing);
constexpr int kSummaryPage = int(ImportPage::Summary);

const QString NeedsUpdateKey = QStringLiteral("needsUpdate");
const QString ActionColumn = QStringLiteral("action");

ManagedObject* managedObject(const QVariant& value) { return dynamic_cast<ManagedObject*>(value.value<Object*>()); }

template <class T> QList<T*> sortedByName(const QList<ManagedObject*>& objects) {
    QList<T*> out;
    for (ManagedObject* object : objects)
        if (auto* typed = dynamic_cast<T*>(object))
            out << typed;
    std::stable_sort(out.begin(), out.end(), [](const T* a, const T* b) { return a->name() < b->name(); });
    return out;
}

// The account menus group by type in the order of the books' own lists.
void groupByAccountType(GroupedMenu* menu) {
    menu->setGroupKey(QStringLiteral("type"));
    menu->setTitleKey(QStringLiteral("name"));
    QVariantList groups;
    for (FourCharCode type :
         {AccountType::Cash, AccountType::Bank, AccountType::Investment, AccountType::Receivable,
          AccountType::OtherAsset, AccountType::CreditCard, AccountType::CreditLine, AccountType::Loan,
          AccountType::Payable, AccountType::OtherLiability, AccountType::Equity})
        groups.append(QVariant::fromValue(type));
    WF_ASSERT(groups.size() == 11);
    menu->setGroupValues(groups);
    menu->setValueTransformer(
        ValueTransformerRegistry::shared().valueTransformerForName(QStringLiteral("AccountTypeValueTransformer")));
}

} // namespace

ImportWindowController::ImportWindowController(AccountingDocument* document, const QStringList& files,
                                               std::optional<FourCharCode> format, QObject* parent)
    : PagedWindowController(parent), m_document(document), m_givenFiles(files), m_givenFormat(format) {
    setDocument(document);
    m_dateFormats = std::make_unique<DateFormatsViewController>();
    addPage(tr("Choose a format"), makeFormatPage());
    addPage(tr("Columns"), makeColumnsPage());
    addPage(tr("Reading"), makeProgressPage(&m_readCaption, &m_readProgress, &m_readCountdown));
    addPage(tr("Import into an account"), makeImportAccountPage());
    addPage(tr("Match accounts"), makeAccountsPage());
    addPage(tr("Match transactions"), makeTransactionsPage());
    addPage(tr("Importing"), makeProgressPage(&m_importCaption, &m_importProgress, &m_importCountdown));
    addPage(tr("Summary"), makeSummaryPage());
    registerAction(cmd::ChooseImportFiles, [this](const ActionSender&) { chooseImportFiles(); });
    registerAction(cmd::ShowAdvancedOptions, [this](const ActionSender&) { showAdvancedOptions(); });
    registerAction(cmd::ExpandSelection, [this](const ActionSender&) {
        if (QTreeView* outline = currentOutlineView())
            for (const QModelIndex& index : outline->selectionModel()->selectedRows())
                outline->expand(index);
    });
    registerAction(cmd::CollapseSelection, [this](const ActionSender&) {
        if (QTreeView* outline = currentOutlineView())
            for (const QModelIndex& index : outline->selectionModel()->selectedRows())
                outline->collapse(index);
    });
    registerAction(cmd::ShowRelatedHelpTopics,
                   [](const ActionSender&) { HelpService::shared().openHelpTopic(tr("Importing financial data")); });
    registerAction(cmd::SelectAll, [this](const ActionSender&) {
        if (QTreeView* outline = currentOutlineView()) {
            outline->selectAll();
            outline->setFocus();
        }
    });
    if (m_givenFormat && !m_givenFiles.isEmpty()) {
        m_translator = Translator::make(*m_givenFormat, Translator::Read);
        if (m_translator) {
            m_translator->setImportFiles(m_givenFiles);
            makeImportDocument();
            observeTranslator();
        }
    }
}

ImportWindowController::~ImportWindowController() {
    // The pages outlive this part of the assistant: their models stop asking it for cells.
    for (QTreeView* outline : {m_accountsOutline, m_transactionsOutline}) {
        QAbstractItemModel* model = outline->model();
        outline->setModel(nullptr);
        if (model && model->parent() == outline)
            delete model;
    }
    m_previewModel->reload(nullptr, {});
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

void ImportWindowController::windowDidLoad() {
    PagedWindowController::windowDidLoad();
    setDelegate(this);
    const QString name = m_document ? m_document->displayName() : QString();
    window()->setWindowTitle(QStringLiteral("%1 %2 %3").arg(name, QChar(0x2014), tr("Import Assistant")));
    window()->resize(window()->size().expandedTo(QSize(760, 520)));
    m_importController = ImportController::create();
    m_importController->loadUserDefaults();
    m_importController->setDocument(m_document);
    observeImportController();
    if (m_translator) {
        m_formatPopUp->setCurrentIndex(std::max(0, m_formatPopUp->findData(uint(m_translator->fileFormat()))));
        showImportFiles();
    } else {
        chooseFileFormat();
    }
    m_newOnlyButton->setChecked(m_importController->importsNewTransactionsOnly());
    setWindowShouldClose([this] { return windowShouldClose(); });
}

// --- Pages ---

QWidget* ImportWindowController::makeFormatPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the format of the file to import."), page));
    m_formatPopUp = new QComboBox(page);
    m_formatPopUp->setObjectName(QStringLiteral("fileFormatPopUpButton"));
    m_formatPopUp->addItem(tr("OFX or QFX statement"), uint(Translator::OFX));
    m_formatPopUp->addItem(tr("QIF (Quicken Interchange Format)"), uint(Translator::QIF));
    m_formatPopUp->addItem(tr("Comma-delimited text"), uint(Translator::CSV));
    m_formatPopUp->addItem(tr("Tab-delimited text"), uint(Translator::TXT));
    auto* form = new QFormLayout;
    form->addRow(tr("Format:"), m_formatPopUp);
    layout->addLayout(form);
    m_instructions = new QStackedWidget(page);
    m_instructions->setObjectName(QStringLiteral("fileFormatInstructionsView"));
    for (const QString& text :
         {tr("Statements downloaded from a bank as OFX or QFX files. Each statement names its account, and "
             "its balance is compared with your books after the import."),
          tr("QIF files hold accounts, categories and transactions. A file without an account header goes into "
             "the account you choose."),
          tr("Text with one record a line and fields separated by commas. You say which field holds what on "
             "the next page."),
          tr("Text with one record a line and fields separated by tabs. You say which field holds what on the "
             "next page.")})
        m_instructions->addWidget(plainLabel(text, m_instructions));
    m_displayFile = plainLabel(QString(), m_instructions);
    m_displayFile->setObjectName(QStringLiteral("displayFile"));
    m_instructions->addWidget(m_displayFile);
    layout->addWidget(m_instructions);
    m_dateFormats->view()->setParent(page);
    layout->addWidget(m_dateFormats->view());
    m_newOnlyButton = new QCheckBox(tr("Import new transactions only"), page);
    m_newOnlyButton->setObjectName(QStringLiteral("importNewTransactionsButton"));
    layout->addWidget(m_newOnlyButton);
    layout->addStretch(1);
    auto* options = new QPushButton(tr("Options..."), page);
    options->setObjectName(QStringLiteral("showAdvancedOptions"));
    QPushButton* help =
        HelpService::makeHelpButton(QStringLiteral("showRelatedHelpTopics"), tr("Importing financial data"), page);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(options);
    layout->addLayout(buttons);
    connect(help, &QPushButton::clicked, this, [this] { performAction(cmd::ShowRelatedHelpTopics, {}); });
    connect(m_formatPopUp, &QComboBox::activated, this, [this] { chooseFileFormat(); });
    connect(m_newOnlyButton, &QCheckBox::clicked, this, [this](bool on) {
        if (m_importController)
            m_importController->setImportsNewTransactionsOnly(on);
    });
    connect(options, &QPushButton::clicked, this, [this] { showAdvancedOptions(); });
    return page;
}

QWidget* ImportWindowController::makeProgressPage(QLabel** caption, QProgressBar** bar, QLabel** countdown) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    *caption = plainLabel(QString(), page);
    *bar = new QProgressBar(page);
    (*bar)->setRange(0, 1000);
    (*bar)->setTextVisible(false);
    *countdown = plainLabel(QString(), page);
    layout->addStretch(1);
    layout->addWidget(*caption);
    layout->addWidget(*bar);
    layout->addWidget(*countdown);
    layout->addStretch(1);
    return page;
}

QWidget* ImportWindowController::makeImportAccountPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the account of your books that the file's transactions go into."), page));
    m_importAccountButton = new QPushButton(page);
    m_importAccountButton->setObjectName(QStringLiteral("importAccountsPopUpButton"));
    m_importAccountsMenu = new GroupedMenu(QString(), m_importAccountButton);
    groupByAccountType(m_importAccountsMenu);
    m_importAccountButton->setMenu(m_importAccountsMenu);
    auto* form = new QFormLayout;
    form->addRow(tr("Account:"), m_importAccountButton);
    layout->addLayout(form);
    m_recommendedImportAccounts = new QCheckBox(tr("Show only asset and liability accounts"), page);
    m_recommendedImportAccounts->setObjectName(QStringLiteral("recommendedImportAccountsButton"));
    m_recommendedImportAccounts->setChecked(true);
    layout->addWidget(m_recommendedImportAccounts);
    layout->addStretch(1);
    connect(m_recommendedImportAccounts, &QCheckBox::clicked, this, [this] {
        // The chosen account stays chosen when the new menu holds it.
        const QVariant chosen = m_importAccountButton->property("account");
        fillImportAccountsMenu();
        const QList<QAction*> items = m_importAccountsMenu->actions();
        for (int i = 1; i < items.size(); ++i)
            if (chosen.isValid() && items[i]->data() == chosen) {
                m_importAccountButton->setText(items[i]->text());
                return;
            }
    });
    return page;
}

QTreeView* ImportWindowController::makeOutline(QWidget* parent) {
    auto* outline = new QTreeView(parent);
    outline->setUniformRowHeights(true);
    outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* delegate = new EnumeratedTextFieldDelegate(outline);
    EnumerationList actions;
    actions.entries = {{tr("Create"), int(ImportController::Create)},
                       {tr("Match"), int(ImportController::Merge)},
                       {tr("Ignore"), int(ImportController::Ignore)}};
    delegate->loadTitlesAndValues(actions);
    outline->setItemDelegateForColumn(0, delegate);
    connect(outline, &QTreeView::doubleClicked, this,
            [this, outline](const QModelIndex& index) { selectMatchingRow(outline, index); });
    return outline;
}

QWidget* ImportWindowController::makeAccountsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Each account of the file is matched with one of yours, or made new. Open a "
                                    "row for its candidates; double-click one to choose it."),
                                 page));
    m_accountsOutline = makeOutline(page);
    m_accountsOutline->setObjectName(QStringLiteral("accountsOutlineView"));
    layout->addWidget(m_accountsOutline, 1);
    auto* row = new QHBoxLayout;
    m_accountsCaption = plainLabel(QString(), page);
    m_recommendedAccounts = new QCheckBox(tr("Show only recommended matches"), page);
    row->addWidget(m_accountsCaption, 1);
    row->addWidget(m_recommendedAccounts);
    layout->addLayout(row);
    connect(m_recommendedAccounts, &QCheckBox::clicked, this, [this] { toggleRecommendedShown(true); });
    return page;
}

QWidget* ImportWindowController::makeTransactionsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Transactions of the file that are already in your books are matched with "
                                    "them; the others are made new."),
                                 page));
    auto* top = new QHBoxLayout;
    m_transactionAccountButton = new QPushButton(page);
    m_transactionAccountButton->setObjectName(QStringLiteral("transactionAccountsPopUpButton"));
    m_transactionAccountsMenu = new GroupedMenu(QString(), m_transactionAccountButton);
    groupByAccountType(m_transactionAccountsMenu);
    m_transactionAccountButton->setMenu(m_transactionAccountsMenu);
    m_matchingIndicator = new QProgressBar(page);
    m_matchingIndicator->setRange(0, 0);
    m_matchingIndicator->setMaximumWidth(80);
    m_matchingIndicator->setTextVisible(false);
    m_matchingIndicator->hide();
    top->addWidget(new QLabel(tr("Account:"), page));
    top->addWidget(m_transactionAccountButton, 1);
    top->addWidget(m_matchingIndicator);
    layout->addLayout(top);
    m_transactionsOutline = makeOutline(page);
    m_transactionsOutline->setObjectName(QStringLiteral("transactionsOutlineView"));
    layout->addWidget(m_transactionsOutline, 1);
    auto* row = new QHBoxLayout;
    m_transactionsCaption = plainLabel(QString(), page);
    m_recommendedTransactions = new QCheckBox(tr("Show only recommended matches"), page);
    row->addWidget(m_transactionsCaption, 1);
    row->addWidget(m_recommendedTransactions);
    layout->addLayout(row);
    connect(m_recommendedTransactions, &QCheckBox::clicked, this, [this] { toggleRecommendedShown(false); });
    return page;
}

QWidget* ImportWindowController::makeSummaryPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("The import is finished."), page));
    m_summaryTabs = new QStackedWidget(page);
    m_summaryTabs->setObjectName(QStringLiteral("summaryPageTabView"));
    QLabel* noBalances = plainLabel(tr("The file holds no balances to reconcile."), m_summaryTabs);
    noBalances->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summaryTabs->addWidget(noBalances);
    auto* reconcile = new QWidget(m_summaryTabs);
    auto* reconcileLayout = new QVBoxLayout(reconcile);
    reconcileLayout->setContentsMargins(0, 0, 0, 0);
    reconcileLayout->addWidget(plainLabel(
        tr("The balance of each account in your books on the statement's date beside the balance the statement "
           "gives:"),
        reconcile));
    m_summaryTable = new QTableWidget(0, 4, reconcile);
    m_summaryTable->setObjectName(QStringLiteral("balanceSummaryTableView"));
    m_summaryTable->setHorizontalHeaderLabels(
        {tr("Account"), tr("Balance in Your Books"), tr("Statement Balance"), tr("Difference")});
    m_summaryTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_summaryTable->verticalHeader()->hide();
    m_summaryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reconcileLayout->addWidget(m_summaryTable, 1);
    m_summaryTabs->addWidget(reconcile);
    layout->addWidget(m_summaryTabs, 1);
    return page;
}

// --- Format and files ---

bool ImportWindowController::readsDelimitedText() const {
    const FourCharCode format = m_translator ? m_translator->fileFormat() : 0;
    return format == Translator::CSV || format == Translator::TXT;
}

DelimitedTextReader* ImportWindowController::delimitedReader() const {
    return dynamic_cast<DelimitedTextReader*>(m_translator.get());
}

ImportFlowState ImportWindowController::flowState() const {
    ImportFlowState state;
    state.delimited = readsDelimitedText();
    state.readCompleted = m_translator && m_translator->completed();
    state.importedAccountCount =
        m_importDocument
            ? int(ImportController::objectsForRelation(QStringLiteral("accounts"), m_importDocument.get()).size())
            : 0;
    state.importsNewTransactionsOnly = m_importController && m_importController->importsNewTransactionsOnly();
    state.hasImportFiles = m_translator && !m_translator->importFiles().isEmpty();
    return state;
}

void ImportWindowController::makeImportDocument() {
    auto fresh = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    // The import document counts in the user's home currency.
    Currency* home = m_document ? m_document->accountingLibrary()->homeCurrency() : nullptr;
    Currency* importedHome = fresh->accountingLibrary()->homeCurrency();
    if (home && importedHome) {
        importedHome->setCurrencyCode(home->currencyCode());
        importedHome->setCurrencySymbol(home->currencySymbol());
        importedHome->setCurrencySymbolPosition(home->currencySymbolPosition());
        importedHome->setDecimalPlaces(home->decimalPlaces());
        importedHome->setName(home->name());
    }
    if (m_translator)
        m_translator->setDocument(fresh.get());
    if (m_importController && m_importController->importedDocument() == m_importDocument.get())
        m_importController->setImportedDocument(nullptr);
    m_importDocument = std::move(fresh);
}

void ImportWindowController::observeTranslator() {
    m_translatorUpdate = NotificationObservation(Translator::DidUpdateNotification, m_translator.get(),
                                                 [this](const Notification& n) { handleTranslatorUpdate(n); });
    m_translatorFinish = NotificationObservation(Translator::DidFinishNotification, m_translator.get(),
                                                 [this](const Notification& n) { handleTranslatorFinish(n); });
}

void ImportWindowController::observeImportController() {
    m_controllerObservations.clear();
    const void* sender = m_importController.get();
    auto observe = [&](const QString& name, void (ImportWindowController::*handler)(const Notification&)) {
        m_controllerObservations.emplace_back(name, sender,
                                              [this, handler](const Notification& n) { (this->*handler)(n); });
    };
    observe(ImportController::DidSetActionNotification, &ImportWindowController::handleDidSetAction);
    observe(ImportController::DidSetSelectedMatchNotification, &ImportWindowController::handleDidSetSelectedMatch);
    observe(ImportController::DidFinishMatchingNotification, &ImportWindowController::handleDidFinishMatching);
    observe(ImportController::DidImportDataNotification, &ImportWindowController::handleDidImportData);
    observe(ImportController::DidFinishImportingNotification, &ImportWindowController::handleDidFinishImporting);
}

void ImportWindowController::chooseFileFormat() {
    const FourCharCode format = FourCharCode(m_formatPopUp->currentData().toUInt());
    if (m_translator)
        m_translator->abort();
    m_translator = Translator::make(format, Translator::Read);
    if (!m_translator)
        return;
    makeImportDocument();
    observeTranslator();
    m_instructions->setCurrentIndex(m_formatPopUp->currentIndex());
    // OFX carries its own dates.
    m_dateFormats->view()->setVisible(format != Translator::OFX);
    m_dateFormats->loadDateFormat(m_translator->dateFormat());
}

void ImportWindowController::showImportFiles() {
    m_formatPopUp->setEnabled(false);
    const QStringList files = m_translator->importFiles();
    m_displayFile->setText(files.size() == 1 ? tr("The file \"%1\" will be imported.").arg(files.first())
                                             : tr("%1 files have been selected for import.").arg(files.size()));
    m_instructions->setCurrentWidget(m_displayFile);
    m_dateFormats->view()->setVisible(m_translator->fileFormat() != Translator::OFX);
    m_dateFormats->loadDateFormat(m_translator->dateFormat());
}

void ImportWindowController::chooseImportFiles() {
    if (!m_translator)
        return;
    FilePanelRequest request;
    request.title = tr("Import");
    request.message = tr("Select a file to import.");
    request.directory = m_translator->lastImportDirectory();
    request.multipleFiles = m_translator->allowsMultipleFiles();
    QStringList patterns;
    for (const QString& type : m_translator->fileTypes())
        patterns << QStringLiteral("*.") + type.toLower() << QStringLiteral("*.") + type.toUpper();
    patterns.removeDuplicates();
    if (!patterns.isEmpty())
        request.nameFilters = {m_formatPopUp->currentText() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                               QLatin1Char(')')};
    const FilePanelAnswer answer = SheetPresenter::current().runOpenPanel(request, window());
    if (answer.path.isEmpty()) {
        clearPageHistory();
        setPreviousPageButtonShown(false);
        return;
    }
    if (m_translator->fileFormat() != Translator::OFX)
        m_translator->setDateFormat(m_dateFormats->dateFormat());
    m_translator->setImportFiles(answer.paths.isEmpty() ? QStringList{answer.path} : answer.paths);
    nextPage();
    m_translator->setLastImportDirectory(QFileInfo(answer.path).absolutePath());
}

void ImportWindowController::showAdvancedOptions() {
    if (!m_importController || !m_translator)
        return;
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("advancedOptionsWindow"));
    sheet->setWindowTitle(tr("Options"));
    auto* layout = new QVBoxLayout(sheet);
    auto* days = new QSlider(Qt::Horizontal, sheet);
    days->setObjectName(QStringLiteral("matchingDateRangeSlider"));
    days->setRange(0, 90);
    days->setValue(int(m_importController->matchesNumberOfDaysBefore()));
    auto* daysCaption = plainLabel(QString(), sheet);
    auto showDays = [daysCaption](int value) {
        daysCaption->setText(tr("Match transactions up to %1 days before or after the imported date.").arg(value));
    };
    showDays(days->value());
    connect(days, &QSlider::valueChanged, sheet, showDays);
    layout->addWidget(daysCaption);
    layout->addWidget(days);
    auto* cleared = new QCheckBox(tr("Match cleared transactions"), sheet);
    cleared->setObjectName(QStringLiteral("matchesClearedButton"));
    cleared->setChecked(m_importController->matchesClearedTransactions());
    layout->addWidget(cleared);
    layout->addWidget(plainLabel(tr("When a matched transaction already has a value:"), sheet));
    auto* actions = new QButtonGroup(sheet);
    const std::pair<QString, FourCharCode> rules[] = {
        {tr("Replace it with the imported value"), ImportController::Create},
        {tr("Add the imported value to it"), ImportController::Merge},
        {tr("Keep it"), ImportController::Ignore}};
    for (const auto& [title, code] : rules) {
        auto* button = new QRadioButton(title, sheet);
        actions->addButton(button, int(code));
        button->setChecked(m_importController->conflictingAttributeAction() == code);
        layout->addWidget(button);
    }
    auto* autocompletes = new QCheckBox(tr("Complete new transactions from earlier ones"), sheet);
    autocompletes->setObjectName(QStringLiteral("autocompletesButton"));
    autocompletes->setChecked(m_importController->autocompletesTransactions());
    auto* clears = new QCheckBox(tr("Mark imported transactions cleared"), sheet);
    clears->setObjectName(QStringLiteral("clearsTransactionsButton"));
    clears->setChecked(m_importController->clearsImportedTransactions());
    auto* localizes = new QCheckBox(tr("Read amounts in the system's currency format"), sheet);
    localizes->setObjectName(QStringLiteral("localizesCurrencyFormatButton"));
    localizes->setChecked(m_translator->localizesCurrencyFormat());
    layout->addWidget(autocompletes);
    layout->addWidget(clears);
    layout->addWidget(localizes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    QPointer<ImportWindowController> self(this);
    SheetPresenter::current().beginSheet(sheet, window(), [=](int code) {
        if (self && code == QDialog::Accepted && self->m_importController) {
            ImportController& controller = *self->m_importController;
            controller.setMatchesNumberOfDaysBefore(uint32_t(days->value()));
            controller.setMatchesNumberOfDaysAfter(uint32_t(days->value()));
            controller.setMatchesClearedTransactions(cleared->isChecked());
            if (actions->checkedId() != -1)
                controller.setConflictingAttributeAction(FourCharCode(actions->checkedId()));
            controller.setAutocompletesTransactions(autocompletes->isChecked());
            controller.setClearsImportedTransactions(clears->isChecked());
            if (self->m_translator)
                self->m_translator->setLocalizesCurrencyFormat(localizes->isChecked());
        }
        sheet->deleteLater();
    });
}

bool ImportWindowController::isImported(const ManagedObject* object) const {
    return object && m_importDocument && object->managedObjectContext() == m_importDocument->managedObjectContext();
}

// --- The flow ---

std::optional<int> ImportWindowController::nextPageAfterPage(PagedWindowController&, int page) {
    const auto next = ImportAssistantFlow::nextPage(ImportPage(page), flowState());
    return next ? std::optional<int>(int(*next)) : std::optional<int>(-1);
}

std::optional<bool> ImportWindowController::shouldLoadPage(PagedWindowController&, int page) {
    const int shown = currentPage();
    switch (ImportAssistantFlow::shouldLoadPage(ImportPage(std::max(0, shown)), ImportPage(page), flowState())) {
    case ImportPageGuard::RefuseAndChooseFiles:
        QTimer::singleShot(0, this, [self = QPointer<ImportWindowController>(this)] {
            if (self)
                self->chooseImportFiles();
        });
        return false;
    case ImportPageGuard::AllowAfterEmptyingImport:
    case ImportPageGuard::Allow:
        return true;
    }
    return true;
}

std::optional<bool> ImportWindowController::shouldAddPageToHistory(PagedWindowController&, int page) {
    return ImportAssistantFlow::addsPageToHistory(ImportPage(page));
}

void ImportWindowController::didLoadPage(PagedWindowController&, int page) {
    // Only the task the page now shown starts may run.
    if (m_translator)
        m_translator->abort();
    if (m_importController)
        m_importController->abort();
    setNextPageButtonEnabled(true);
    switch (page) {
    case kColumnsPage:
        chooseTargetRelation();
        m_titleRowButton->setChecked(false);
        useTitleRow();
        break;
    case kReadingPage: {
        setNextPageButtonEnabled(false);
        m_readProgress->setValue(0);
        m_readCountdown->clear();
        m_readCaption->clear();
        if (!m_translator)
            break;
        // Every read is a fresh reader into a fresh import document: none resumes mid-file.
        const QStringList files = m_translator->importFiles();
        const QString dateFormat = m_translator->dateFormat();
        const bool titleRow = delimitedReader() && delimitedReader()->usesTitleRow();
        const QString relation = delimitedReader() ? delimitedReader()->relation() : QString();
        m_translator = Translator::make(m_translator->fileFormat(), Translator::Read);
        makeImportDocument();
        observeTranslator();
        if (m_translator->fileFormat() != Translator::OFX)
            m_translator->setDateFormat(dateFormat);
        m_translator->setImportFiles(files);
        // The title row counts from the records the files gave.
        if (DelimitedTextReader* reader = delimitedReader()) {
            reader->setRelation(relation);
            reader->setUsesTitleRow(titleRow);
            reader->setAttributes(ImportColumns::readerAttributes(m_columns));
        }
        m_translator->internaliseInBackground(true);
        break;
    }
    case kImportAccountPage: {
        fillImportAccountsMenu();
        LedgerAccount* proposal = suggestedImportAccount();
        const QList<ManagedObject*> imported =
            ImportController::objectsForRelation(QStringLiteral("accounts"), m_importDocument.get());
        m_importController->setImportedDocument(m_importDocument.get());
        if (imported.size() == 1) {
            const QList<ManagedObject*> matches =
                m_importController->matchesForAccount(static_cast<LedgerAccount*>(imported.first()), true);
            if (!matches.isEmpty())
                proposal = dynamic_cast<LedgerAccount*>(matches.first());
        }
        QAction* chosen = nullptr;
        const QList<QAction*> items = m_importAccountsMenu->actions();
        for (int i = 1; proposal && i < items.size(); ++i)
            if (managedObject(items[i]->data()) == proposal)
                chosen = items[i];
        if (!chosen && !items.isEmpty())
            chosen = items.first();
        chooseImportAccount(chosen);
        break;
    }
    case kAccountsPage: {
        const QList<LedgerAccount*> accounts = sortedByName<LedgerAccount>(
            ImportController::objectsForRelation(QStringLiteral("accounts"), m_importDocument.get()));
        m_importController->setImportedDocument(m_importDocument.get());
        m_importController->matchDefaultCurrencies();
        QList<ManagedObject*> objects(accounts.begin(), accounts.end());
        m_importController->matchObjects(objects, false);
        m_recommendedAccounts->setChecked(m_importController->recommendsAccountMatches());
        auto controller = OutlineController::create();
        controller->setSortKeyPaths({QStringLiteral("name")});
        for (LedgerAccount* account : accounts) {
            const bool merges = m_importController->actionForObject(account) == ImportController::Merge;
            OutlineItemPtr item = controller->addObject(wf::objectValue(account), merges);
            if (merges)
                item->setAttributeValue(1, NeedsUpdateKey);
        }
        showOutline(m_accountsOutline, controller);
        m_accountsCaption->setText(countText(accounts.size(), tr("%1 account"), tr("%1 accounts")));
        break;
    }
    case kTransactionsPage: {
        QVariantList matched;
        for (LedgerAccount* account : sortedByName<LedgerAccount>(
                 ImportController::objectsForRelation(QStringLiteral("accounts"), m_importDocument.get())))
            if (m_importController->selectedMatchForObject(account))
                matched << wf::objectValue(account);
        const QList<QAction*> items =
            m_transactionAccountsMenu->setObjects(matched, [this](QAction* item) { showTransactionsForAccount(item); });
        m_recommendedTransactions->setChecked(m_importController->recommendsTransactionMatches());
        if (ImportAssistantFlow::passesOverTransactionsPage(
                matched.isEmpty() ? 0 : int(m_transactionAccountsMenu->actions().size()))) {
            QTimer::singleShot(0, this, [self = QPointer<ImportWindowController>(this)] {
                if (self && self->currentPage() == kTransactionsPage)
                    self->nextPage();
            });
            break;
        }
        // Every imported leg under its account's row, by date.
        QList<LedgerTransaction*> legs;
        for (ManagedObject* object :
             ImportController::objectsForRelation(QStringLiteral("entries"), m_importDocument.get()))
            if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
                legs << leg;
        std::stable_sort(legs.begin(), legs.end(), [](const LedgerTransaction* a, const LedgerTransaction* b) {
            const JournalEntry* ea = a->journalEntry();
            const JournalEntry* eb = b->journalEntry();
            return (ea ? ea->date() : QDateTime()) < (eb ? eb->date() : QDateTime());
        });
        auto controller = OutlineController::create();
        QHash<const LedgerAccount*, OutlineItemPtr> accountItems;
        for (LedgerTransaction* leg : legs) {
            OutlineItemPtr& accountItem = accountItems[leg->account()];
            if (!accountItem) {
                accountItem = OutlineItem::create(wf::objectValue(leg->account()));
                accountItem->setExpandable(true);
                controller->insertInItems(accountItem);
            }
            const bool merges = m_importController->actionForObject(leg) == ImportController::Merge;
            auto item = OutlineItem::create(wf::objectValue(leg));
            item->setExpandable(merges);
            if (merges)
                item->setAttributeValue(1, NeedsUpdateKey);
            accountItem->insertInItems(item);
        }
        m_outlineController = controller;
        if (!items.isEmpty())
            showTransactionsForAccount(items.first());
        // The legs of the account chosen on the last page are matched before anything is imported, also when
        // the page was turned before their matching ran.
        m_importController->resumeMatching();
        const bool busy = m_importController->isBusyMatchingObjects();
        setNextPageButtonEnabled(!busy);
        m_matchingIndicator->setVisible(busy);
        break;
    }
    case kImportingPage:
        if (!m_importController->importedDocument()) {
            m_importController->setImportedDocument(m_importDocument.get());
            const QList<Currency*> currencies = sortedByName<Currency>(
                ImportController::objectsForRelation(QStringLiteral("currencies"), m_importDocument.get()));
            m_importController->matchObjects(QList<ManagedObject*>(currencies.begin(), currencies.end()), false);
        }
        setNextPageButtonEnabled(false);
        clearPageHistory();
        setPreviousPageButtonShown(false);
        m_importProgress->setValue(0);
        m_importCountdown->clear();
        m_importHold.emplace(window());
        try {
            m_importController->importInBackground(true);
        } catch (const Exception& error) {
            handleDidFinishImporting(
                Notification{ImportController::DidFinishImportingNotification, m_importController.get(),
                             QVariantMap{{QStringLiteral("status"), 2}, {QStringLiteral("reason"), error.reason()}}});
        }
        break;
    case kSummaryPage:
        setPreviousPageButtonShown(false);
        setNextPageButtonTitle(tr("Done"));
        if (m_importController->clearsImportedTransactions()) {
            refreshActualBalances();
            m_summaryTabs->setCurrentIndex(m_summaryTable->rowCount() > 0 ? 1 : 0);
        } else {
            m_summaryTabs->setCurrentIndex(0);
        }
        break;
    default:
        break;
    }
}

void ImportWindowController::finish() {
    m_closeAllowed = true;
    PagedWindowController::finish();
}

bool ImportWindowController::windowShouldClose() {
    const bool reading = m_translator && m_translator->timerTask() && m_translator->timerTask()->isRunning();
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
        QPointer<ImportWindowController> self(this);
        SheetPresenter::current().beginAlert(alert, window(), [self](int code) {
            if (!self || code != Alert::FirstButton)
                return;
            if (self->m_translator)
                self->m_translator->abort();
            self->m_closeAllowed = true;
            // Once the close that asked is over.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->close();
            });
        });
        return false;
    }
    case ImportCloseAnswer::Refuse:
        if (m_closeAllowed)
            return true;
        QApplication::beep();
        return false;
    }
    return true;
}

// --- Reading ---

void ImportWindowController::handleTranslatorUpdate(const Notification& notification) {
    AssistantProgress{m_readProgress, m_readCountdown, m_readCaption}.showTranslatorUpdate(notification);
}

void ImportWindowController::handleTranslatorFinish(const Notification& notification) {
    const int status = notification.userInfo.value(Translator::StatusKey).toInt();
    if (status == 1) {
        AssistantProgress{m_readProgress, m_readCountdown, m_readCaption}.showDone();
        turnPageAfterDelay(kReadingPage);
    } else if (status == 2) {
        alertTranslatorFailure(
            *this, tr("An error occurred while reading the import file. The import has been aborted."), notification);
    }
}

// --- The import and its summary ---

void ImportWindowController::handleDidImportData(const Notification& notification) {
    const QVariantMap& info = notification.userInfo;
    const float fraction = ImportAssistantFlow::progressFraction(info.value(QStringLiteral("currentIndex")).toDouble(),
                                                                 info.value(QStringLiteral("objectCount")).toDouble());
    AssistantProgress{m_importProgress, m_importCountdown, m_importCaption}.show(
        fraction, info.value(QStringLiteral("timeInterval")).toDouble(),
        info.value(QStringLiteral("caption")).toString());
}

void ImportWindowController::handleDidFinishImporting(const Notification& notification) {
    m_importHold.reset();
    const int status = notification.userInfo.value(QStringLiteral("status")).toInt();
    if (status == 1) {
        AssistantProgress{m_importProgress, m_importCountdown, m_importCaption}.showDone();
        turnPageAfterDelay(kImportingPage);
    } else if (status == 2) {
        Alert alert;
        alert.title = tr("An error occurred while importing into the current document. The import has been aborted.");
        // The controller rolled the import back.
        const QString reason = notification.userInfo.value(QStringLiteral("reason")).toString();
        alert.message = reason.isEmpty() ? tr("Nothing was imported.") : tr("%1\n\nNothing was imported.").arg(reason);
        SheetPresenter::current().beginAlert(alert, window(), this, [this](SheetPresenter::Answer) {
            m_closeAllowed = true;
            close();
        });
    }
}

void ImportWindowController::refreshActualBalances() {
    const Currency* home = m_document ? m_document->accountingLibrary()->homeCurrency() : nullptr;
    const QList<ImportSummaryRow> rows =
        m_translator && m_importDocument
            ? ImportSummary::reconciliationRows(*m_translator, *m_importController, *m_importDocument, home)
            : QList<ImportSummaryRow>();
    m_summaryTable->clearSelection();
    m_summaryTable->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const ImportSummaryRow& r = rows[row];
        const QString texts[] = {r.accountName, ImportSummary::formattedAmount(r.actualBalance, r.currency),
                                 ImportSummary::formattedAmount(r.expectedBalance, r.currency),
                                 ImportSummary::formattedAmount(r.difference, r.currency)};
        for (int column = 0; column < 4; ++column) {
            auto* cell = new QTableWidgetItem(texts[column]);
            if (column > 0)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (column == 3 && !r.difference.isZero())
                cell->setForeground(Qt::red);
            m_summaryTable->setItem(row, column, cell);
        }
    }
    m_summaryTable->resizeColumnsToContents();
    m_summaryTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

} // namespace wf

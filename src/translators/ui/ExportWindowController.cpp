#include "translators/ui/ExportWindowController.h"

#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/LedgerAccount.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/DelimitedTextWriter.h"
#include "translators/ExportAccountSets.h"
#include "translators/ExportColumnSets.h"
#include "translators/ExportSegments.h"
#include "translators/ImportAssistantFlow.h"
#include "translators/ImportColumns.h"
#include "translators/QIFWriter.h"
#include "translators/Translator.h"
#include "translators/TranslatorFormat.h"
#include "translators/ui/AssistantProgress.h"
#include "translators/ui/DateFormatsViewController.h"
#include "translators/ui/SetNameSheet.h"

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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace wf {

namespace {
// The kinds of item of the column layouts pop-up.
enum SetsItem {
    CustomSetItem = 1,
    SavedSetItem,
    SaveSetItem,
    RenameSetItem,
    DeleteSetItem,
    AllAccountsItem,
    NoAccountsItem
};
constexpr int kSetKindRole = Qt::UserRole + 1;
} // namespace

namespace {

constexpr int kFormatPage = int(ExportPage::Format);
constexpr int kColumnsPage = int(ExportPage::Columns);
constexpr int kAccountsPage = int(ExportPage::Accounts);
constexpr int kDateRangePage = int(ExportPage::DateRange);
constexpr int kWritingPage = int(ExportPage::Writing);
constexpr int kEndPage = int(ExportPage::End);
constexpr int kAccountRole = Qt::UserRole + 1;

} // namespace

ExportWindowController::ExportWindowController(AccountingDocument* document, QObject* parent)
    : PagedWindowController(parent), m_document(document) {
    setDocument(document);
    m_dateFormats = std::make_unique<DateFormatsViewController>();
    addPage(tr("Choose a format"), makeFormatPage());
    addPage(tr("Columns"), makeColumnsPage());
    addPage(tr("Accounts"), makeAccountsPage());
    addPage(tr("Date range"), makeDateRangePage());
    addPage(tr("Exporting"), makeWritingPage());
    addPage(tr("Done"), makeEndPage());
    UserDefaults::standard().registerDefaults({{MaxDateRangesKey, 10}});
    registerAction(cmd::ChooseExportFile, [this](const ActionSender&) { chooseExportFile(); });
    registerAction(cmd::ShowAdvancedOptions, [this](const ActionSender&) { showAdvancedOptions(); });
    registerAction(cmd::ShowRelatedHelpTopics,
                   [](const ActionSender&) { HelpService::shared().openHelpTopic(tr("Exporting financial data")); });
    registerAction(cmd::AddAttribute, [this](const ActionSender&) { addAttribute(); });
    registerAction(cmd::RemoveAttribute, [this](const ActionSender&) { removeAttribute(); });
}

ExportWindowController::~ExportWindowController() {
    // A half-written file is never saved: the writer keeps the old one until a finished end.
    if (m_translator)
        m_translator->abort();
}

void ExportWindowController::windowDidLoad() {
    PagedWindowController::windowDidLoad();
    setDelegate(this);
    const QString name = m_document ? m_document->displayName() : QString();
    window()->setWindowTitle(QStringLiteral("%1 %2 %3").arg(name, QChar(0x2014), tr("Export Assistant")));
    // Room for the columns table and the sample.
    window()->resize(window()->size().expandedTo(QSize(560, 440)));
    chooseFileFormat();
    setWindowShouldClose([this] {
        if (m_translator)
            m_translator->abort();
        return true;
    });
}

QWidget* ExportWindowController::makeFormatPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the format of the file, and what it should hold."), page));
    m_formatPopUp = new QComboBox(page);
    m_formatPopUp->setObjectName(QStringLiteral("fileFormatPopUpButton"));
    for (const TranslatorFormat& format : TranslatorFormat::all())
        if (format.writer)
            m_formatPopUp->addItem(format.title(), uint(format.code));
    auto* form = new QFormLayout;
    form->addRow(tr("Format:"), m_formatPopUp);
    layout->addLayout(form);
    m_fullButton = new QRadioButton(tr("Export the whole document"), page);
    m_customButton = new QRadioButton(tr("Export only:"), page);
    auto* typeGroup = new QButtonGroup(page);
    typeGroup->addButton(m_fullButton, 0);
    typeGroup->addButton(m_customButton, 1);
    layout->addWidget(m_fullButton);
    layout->addWidget(m_customButton);
    const QString titles[ExportContents::BoxCount] = {tr("Accounts"), tr("Currencies"), tr("Transactions")};
    auto* boxes = new QHBoxLayout;
    boxes->addSpacing(24);
    for (int box = 0; box < ExportContents::BoxCount; ++box) {
        m_boxes[box] = new QCheckBox(titles[box], page);
        boxes->addWidget(m_boxes[box]);
        connect(m_boxes[box], &QCheckBox::clicked, this, [this, box] {
            m_contents.toggleBox(box);
            if (exportsDelimitedText())
                setColumnAttributes({});
            showContents();
        });
    }
    boxes->addStretch(1);
    layout->addLayout(boxes);
    auto* options = new QPushButton(tr("Options..."), page);
    options->setObjectName(QStringLiteral("showAdvancedOptions"));
    QPushButton* help =
        HelpService::makeHelpButton(QStringLiteral("showRelatedHelpTopics"), tr("Exporting financial data"), page);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(options);
    layout->addStretch(1);
    layout->addLayout(buttons);
    connectGuarded(
        help, &QPushButton::clicked, this, [this] { performAction(cmd::ShowRelatedHelpTopics, {}); }, "help button");

    connect(m_formatPopUp, &QComboBox::activated, this, [this] { chooseFileFormat(); });
    connect(m_fullButton, &QRadioButton::clicked, this, [this] {
        m_contents.chooseFullExport();
        showContents();
    });
    connect(m_customButton, &QRadioButton::clicked, this, [this] {
        m_contents.chooseCustomExport(ExportContents::AccountsBox);
        if (exportsDelimitedText())
            setColumnAttributes({});
        showContents();
    });
    connect(options, &QPushButton::clicked, this, [this] { showAdvancedOptions(); });
    return page;
}

QWidget* ExportWindowController::makeColumnsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the columns of the file, in order."), page));
    m_attributesTable = new QTableWidget(0, 1, page);
    m_attributesTable->setObjectName(QStringLiteral("attributesTableView"));
    m_attributesTable->setHorizontalHeaderLabels({tr("Attribute")});
    m_attributesTable->horizontalHeader()->setStretchLastSection(true);
    m_attributesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_attributesTable, 1);
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+"), page);
    add->setObjectName(QStringLiteral("addAttributeButton"));
    m_removeAttributeButton = new QPushButton(QStringLiteral("\u2212"), page);
    m_removeAttributeButton->setObjectName(QStringLiteral("removeAttributeButton"));
    m_titleRowButton = new QCheckBox(tr("First line holds the column titles"), page);
    m_columnSetsPopUp = new QComboBox(page);
    m_columnSetsPopUp->setObjectName(QStringLiteral("attributeSetsPopUpButton"));
    m_columnSetsPopUp->setModel(new QStandardItemModel(m_columnSetsPopUp));
    auto* sets = new QFormLayout;
    sets->addRow(tr("Column layout:"), m_columnSetsPopUp);
    layout->insertLayout(1, sets);
    row->addWidget(add);
    row->addWidget(m_removeAttributeButton);
    row->addStretch(1);
    row->addWidget(m_titleRowButton);
    layout->addLayout(row);
    layout->addWidget(plainLabel(tr("Sample:"), page));
    m_sampleView = new QPlainTextEdit(page);
    m_sampleView->setObjectName(QStringLiteral("sampleDelimitedTextView"));
    m_sampleView->setReadOnly(true);
    m_sampleView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_sampleView->setMaximumHeight(90);
    layout->addWidget(m_sampleView);
    connect(add, &QPushButton::clicked, this, [this] { addAttribute(); });
    connect(m_removeAttributeButton, &QPushButton::clicked, this, [this] { removeAttribute(); });
    connect(m_titleRowButton, &QCheckBox::clicked, this, [this] { refreshSampleOutput(); });
    connectGuarded(
        m_columnSetsPopUp, &QComboBox::activated, this,
        [this](int index) {
            const int kind = m_columnSetsPopUp->itemData(index, kSetKindRole).toInt();
            if (kind == CustomSetItem) {
                chooseCustomAttributeSet();
                return;
            }
            if (kind == SavedSetItem) {
                chooseAttributeSet(m_columnSetsPopUp->itemText(index));
                return;
            }
            // The pop-up shows the current layout again; the sheet or alert does the rest.
            const int current = m_currentSetIsUserDefined ? m_columnSetsPopUp->findText(m_currentSet) : 0;
            m_columnSetsPopUp->setCurrentIndex(std::max(0, current));
            if (kind == SaveSetItem)
                saveAttributeSet();
            else if (kind == RenameSetItem)
                renameAttributeSet();
            else if (kind == DeleteSetItem)
                deleteCurrentAttributeSet();
        },
        "ExportWindowController column layouts");
    connect(m_attributesTable, &QTableWidget::itemSelectionChanged, this, [this] {
        m_removeAttributeButton->setEnabled(m_attributesTable->rowCount() >= 2 &&
                                            !m_attributesTable->selectionModel()->selectedRows().isEmpty());
    });
    return page;
}

QWidget* ExportWindowController::makeAccountsPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the accounts to export."), page));
    m_accountsOutline = new QTreeWidget(page);
    m_accountsOutline->setObjectName(QStringLiteral("accountSetsOutlineView"));
    m_accountsOutline->setHeaderLabels({tr("Account")});
    layout->addWidget(m_accountsOutline, 1);
    m_accountSetsPopUp = new QComboBox(page);
    m_accountSetsPopUp->setObjectName(QStringLiteral("accountSetsPopUpButton"));
    m_accountSetsPopUp->setModel(new QStandardItemModel(m_accountSetsPopUp));
    auto* sets = new QFormLayout;
    sets->addRow(tr("Account set:"), m_accountSetsPopUp);
    layout->addLayout(sets);
    m_accountSet = tr("All Accounts");
    connectGuarded(
        m_accountSetsPopUp, &QComboBox::activated, this,
        [this](int index) {
            const int kind = m_accountSetsPopUp->itemData(index, kSetKindRole).toInt();
            switch (kind) {
            case CustomSetItem:
                chooseCustomAccountSet();
                return;
            case AllAccountsItem:
                selectAllAccounts();
                return;
            case NoAccountsItem:
                selectNoAccounts();
                return;
            case SavedSetItem:
                chooseAccountSet(m_accountSetsPopUp->itemText(index));
                return;
            default:
                break;
            }
            // The pop-up shows the current set again; the sheet or alert does the rest.
            m_accountSetsPopUp->setCurrentIndex(std::max(0, m_accountSetsPopUp->findText(m_accountSet)));
            if (kind == SaveSetItem)
                saveAccountSet();
            else if (kind == RenameSetItem)
                renameAccountSet();
            else if (kind == DeleteSetItem)
                deleteCurrentAccountSet();
        },
        "ExportWindowController account sets");
    connect(m_accountsOutline, &QTreeWidget::itemChanged, this, &ExportWindowController::accountItemChanged);
    return page;
}

QWidget* ExportWindowController::makeDateRangePage() {
    auto* page = new QWidget;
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
    connect(m_allDatesButton, &QRadioButton::clicked, this, [this] { toggleFocusOnDateRange(); });
    connect(m_customRangeButton, &QRadioButton::clicked, this, [this] { toggleFocusOnDateRange(); });
    connect(m_rangesPopUp, &QComboBox::activated, this, [this](int index) {
        if (index == m_rangesPopUp->count() - 1) { // "Clear Menu"
            UserDefaults::standard().removeObject(RecentDateRangesKey);
            reloadRecentDateRanges();
            return;
        }
        const QList<ExportDateRange> ranges = ExportAssistantFlow::decodeRecentRanges(
            UserDefaults::standard().objectForKey(RecentDateRangesKey).toStringList());
        const int at = m_rangesPopUp->itemData(index).toInt() - 1;
        if (at < 0 || at >= ranges.size())
            return;
        const CalendarDateFormatter formatter = CalendarDateFormatter::shortSystemDateFormatter();
        m_customRangeButton->setChecked(true);
        m_startField->setEnabled(true);
        m_endField->setEnabled(true);
        m_startField->setText(ranges[at].start ? formatter.stringForObjectValue(QVariant(*ranges[at].start))
                                               : QString());
        m_endField->setText(ranges[at].end ? formatter.stringForObjectValue(QVariant(*ranges[at].end)) : QString());
    });
    return page;
}

QWidget* ExportWindowController::makeWritingPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_progressCaption = plainLabel(QString(), page);
    m_progress = new QProgressBar(page);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_countdownCaption = plainLabel(QString(), page);
    layout->addStretch(1);
    layout->addWidget(m_progressCaption);
    layout->addWidget(m_progress);
    layout->addWidget(m_countdownCaption);
    layout->addStretch(1);
    return page;
}

QWidget* ExportWindowController::makeEndPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    m_finishMessage = plainLabel(QString(), page);
    m_finishMessage->setObjectName(QStringLiteral("finishMessageTextField"));
    layout->addWidget(m_finishMessage);
    layout->addStretch(1);
    return page;
}

bool ExportWindowController::exportsDelimitedText() const {
    const FourCharCode format = FourCharCode(m_formatPopUp->currentData().toUInt());
    return format == Translator::CSV || format == Translator::TXT;
}

ExportFlowState ExportWindowController::flowState() const {
    ExportFlowState state;
    state.delimited = exportsDelimitedText();
    state.choosesAccounts = m_contents.choosesAccounts();
    state.exportsEntries = m_contents.selectedRelations().contains(QStringLiteral("entries"));
    state.hasExportFile = m_translator && !m_translator->exportFile().isEmpty();
    state.customDateRange = m_customRangeButton->isChecked();
    return state;
}

void ExportWindowController::chooseFileFormat() {
    const FourCharCode format = FourCharCode(m_formatPopUp->currentData().toUInt());
    m_translator = Translator::make(format, Translator::Write);
    if (!m_translator)
        return;
    m_translator->setDocument(m_document);
    m_updateObservation = NotificationObservation(Translator::DidUpdateNotification, m_translator.get(),
                                                  [this](const Notification& n) { handleTranslatorUpdate(n); });
    m_finishObservation = NotificationObservation(Translator::DidFinishNotification, m_translator.get(),
                                                  [this](const Notification& n) { handleTranslatorFinish(n); });
    m_contents.chooseFormat(format == Translator::QIF, exportsDelimitedText());
    if (exportsDelimitedText())
        setColumnAttributes({});
    showContents();
}

void ExportWindowController::showContents() {
    m_fullButton->setEnabled(m_contents.fullExportEnabled());
    m_fullButton->setChecked(!m_contents.isCustomExport());
    m_customButton->setChecked(m_contents.isCustomExport());
    for (int box = 0; box < ExportContents::BoxCount; ++box) {
        m_boxes[box]->setEnabled(m_contents.boxEnabled(box));
        m_boxes[box]->setChecked(m_contents.boxOn(box));
    }
    if (auto* writer = dynamic_cast<DelimitedTextWriter*>(m_translator.get()))
        writer->setRelation(lastRelation());
}

void ExportWindowController::chooseExportFile() {
    if (!m_translator || !m_document)
        return;
    FilePanelRequest request;
    request.title = tr("Export");
    request.directory = m_translator->lastExportDirectory();
    const QStringList types = m_translator->fileTypes();
    request.fileName =
        ExportAssistantFlow::proposedExportFileName(m_document->fileURL(), m_document->displayName(), types.value(0));
    if (!types.isEmpty()) {
        QStringList patterns;
        for (const QString& type : types)
            patterns << QStringLiteral("*.") + type;
        request.nameFilters = {m_formatPopUp->currentText() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                               QLatin1Char(')')};
    }
    const FilePanelAnswer answer = SheetPresenter::current().runSavePanel(request, window());
    if (answer.path.isEmpty()) {
        clearPageHistory();
        setPreviousPageButtonShown(false);
        return;
    }
    m_translator->setExportFile(answer.path);
    m_translator->setLastExportDirectory(QFileInfo(answer.path).absolutePath());
    nextPage();
}

void ExportWindowController::showAdvancedOptions() {
    if (!m_translator)
        return;
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("advancedOptionsWindow"));
    sheet->setWindowTitle(tr("Options"));
    auto* layout = new QVBoxLayout(sheet);
    m_dateFormats->loadDateFormat(m_translator->dateFormat());
    m_dateFormats->view()->setParent(sheet);
    layout->addWidget(m_dateFormats->view());
    auto* strict = new QCheckBox(tr("Write QIF in the strict form"), sheet);
    strict->setObjectName(QStringLiteral("strictQIFButton"));
    strict->setChecked(UserDefaults::standard().stringForKey(QIFWriter::CompatibilityModeKey).toLower() ==
                       QLatin1String("strict"));
    strict->setVisible(m_translator->fileFormat() == Translator::QIF);
    layout->addWidget(strict);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    SheetPresenter::current().beginSheet(sheet, window(), this, [this, sheet, strict](SheetPresenter::Answer code) {
        if (code == SheetPresenter::Accepted && m_translator) {
            m_translator->setDateFormat(m_dateFormats->dateFormat());
            if (strict->isChecked())
                UserDefaults::standard().setObject(QStringLiteral("strict"), QIFWriter::CompatibilityModeKey);
            else
                UserDefaults::standard().removeObject(QIFWriter::CompatibilityModeKey);
        }
        // The chooser's view outlives the sheet.
        m_dateFormats->view()->setParent(nullptr);
        sheet->deleteLater();
    });
}

QString ExportWindowController::lastRelation() const {
    const QStringList relations = m_contents.selectedRelations();
    return relations.isEmpty() ? QString() : relations.last();
}

QStringList ExportWindowController::columnAttributes() const {
    QStringList attributes;
    for (int row = 0; row < m_attributesTable->rowCount(); ++row) {
        auto* combo = qobject_cast<QComboBox*>(m_attributesTable->cellWidget(row, 0));
        attributes << (combo ? combo->currentData().toString() : QString());
    }
    return attributes;
}

void ExportWindowController::setColumnAttributes(const QStringList& attributes) {
    QList<ImportAttributeItem> menu = ImportColumns::attributeMenu(lastRelation(), {});
    // A leg's entry is written through its own columns, never as an object.
    menu.erase(
        std::remove_if(menu.begin(), menu.end(),
                       [](const ImportAttributeItem& item) { return item.key == QLatin1String("journalEntry"); }),
        menu.end());
    m_attributesTable->setRowCount(0);
    m_attributesTable->setRowCount(int(attributes.size()));
    for (int row = 0; row < attributes.size(); ++row) {
        auto* combo = new QComboBox;
        for (const ImportAttributeItem& item : menu)
            combo->addItem(item.title, item.key);
        combo->setCurrentIndex(std::max(0, combo->findData(attributes[row])));
        connect(combo, &QComboBox::activated, this, [this] {
            if (auto* writer = dynamic_cast<DelimitedTextWriter*>(m_translator.get()))
                writer->setAttributes(columnAttributes());
            refreshSampleOutput();
        });
        m_attributesTable->setCellWidget(row, 0, combo);
    }
    if (auto* writer = dynamic_cast<DelimitedTextWriter*>(m_translator.get())) {
        writer->setRelation(lastRelation());
        writer->setAttributes(attributes);
    }
    m_removeAttributeButton->setEnabled(false);
}

void ExportWindowController::addAttribute() {
    QStringList attributes = columnAttributes();
    QStringList keys = ImportColumns::attributesForRelation(lastRelation());
    keys.removeAll(QStringLiteral("journalEntry"));
    std::sort(keys.begin(), keys.end());
    if (keys.isEmpty())
        return;
    QString key = keys.last();
    for (const QString& candidate : keys) {
        if (!attributes.contains(candidate)) {
            key = candidate;
            break;
        }
    }
    const QModelIndexList selected = m_attributesTable->selectionModel()->selectedRows();
    const int at = selected.isEmpty() ? int(attributes.size()) : selected.last().row() + 1;
    attributes.insert(at, key);
    setColumnAttributes(attributes);
    m_attributesTable->selectRow(at);
    m_attributesTable->scrollToItem(m_attributesTable->item(at, 0));
    refreshSampleOutput();
}

void ExportWindowController::removeAttribute() {
    QStringList attributes = columnAttributes();
    QList<int> rows;
    for (const QModelIndex& index : m_attributesTable->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) {
        if (attributes.size() > 1)
            attributes.removeAt(row);
    }
    setColumnAttributes(attributes);
    m_attributesTable->clearSelection();
    refreshSampleOutput();
}

// ---- column layouts

void ExportWindowController::rebuildAttributeSetsMenu() {
    auto* model = static_cast<QStandardItemModel*>(m_columnSetsPopUp->model());
    model->clear();
    auto add = [&](const QString& title, int kind) {
        auto* item = new QStandardItem(title);
        item->setData(kind, kSetKindRole);
        model->appendRow(item);
        return item;
    };
    add(tr("Custom"), CustomSetItem);
    const QStringList names =
        ExportColumnSets::layouts(m_document ? m_document->accountingLibrary() : nullptr, lastRelation()).keys();
    // A layout of another relation (the export's contents changed) is no longer the current one.
    if (m_currentSetIsUserDefined && !names.contains(m_currentSet)) {
        m_currentSet.clear();
        m_currentSetIsUserDefined = false;
    }
    if (!names.isEmpty()) {
        m_columnSetsPopUp->insertSeparator(m_columnSetsPopUp->count());
        for (const QString& name : names)
            add(name, SavedSetItem);
    }
    m_columnSetsPopUp->insertSeparator(m_columnSetsPopUp->count());
    add(tr("Save Current Layout..."), SaveSetItem);
    add(tr("Rename Current Layout..."), RenameSetItem)->setEnabled(m_currentSetIsUserDefined);
    add(tr("Delete Current Layout"), DeleteSetItem)->setEnabled(m_currentSetIsUserDefined);
    const int current = m_currentSetIsUserDefined ? m_columnSetsPopUp->findText(m_currentSet) : 0;
    m_columnSetsPopUp->setCurrentIndex(std::max(0, current));
}

void ExportWindowController::chooseAttributeSet(const QString& name) {
    const QMap<QString, QStringList> layouts =
        ExportColumnSets::layouts(m_document ? m_document->accountingLibrary() : nullptr, lastRelation());
    if (!layouts.contains(name))
        return;
    m_currentSet = name;
    m_currentSetIsUserDefined = true;
    setColumnAttributes(layouts.value(name));
    refreshSampleOutput();
    rebuildAttributeSetsMenu();
}

void ExportWindowController::chooseCustomAttributeSet() {
    m_currentSet.clear();
    m_currentSetIsUserDefined = false;
    rebuildAttributeSetsMenu();
}

void ExportWindowController::saveAttributeSetDefaults() {
    if (!m_currentSetIsUserDefined || m_currentSet.isEmpty() || !m_document)
        return;
    ExportColumnSets::store(m_document->accountingLibrary(), lastRelation(), m_currentSet, columnAttributes());
}

void ExportWindowController::saveAttributeSet() { runAttributeSetNameSheet(false); }

void ExportWindowController::renameAttributeSet() {
    if (m_currentSetIsUserDefined)
        runAttributeSetNameSheet(true);
}

void ExportWindowController::runAttributeSetNameSheet(bool renaming, const QString& typed) {
    const SetNameSheet words{QStringLiteral("saveAttributeSetWindow"), QStringLiteral("saveAttributeSetTextField"),
                             renaming ? tr("Rename Layout") : tr("Save Layout"), tr("Name of the column layout:"),
                             tr("The column layout \"%1\" already exists. Are you sure you want to replace it?")};
    runSetNameSheet(
        words, window(), this, SetNameSheet::firstName(renaming, typed, m_currentSet, m_currentSetIsUserDefined),
        m_currentSet,
        [this](const QString& name) {
            return m_document && ExportColumnSets::contains(m_document->accountingLibrary(), lastRelation(), name);
        },
        [this, renaming](const QString& name) {
            if (!m_document)
                return;
            if (renaming)
                ExportColumnSets::remove(m_document->accountingLibrary(), lastRelation(), m_currentSet);
            m_currentSet = name;
            m_currentSetIsUserDefined = true;
            saveAttributeSetDefaults();
            rebuildAttributeSetsMenu();
        });
}

void ExportWindowController::deleteCurrentAttributeSet() {
    if (!m_currentSetIsUserDefined)
        return;
    askToDeleteSet(tr("Are you sure you want to delete the column layout \"%1\"?").arg(m_currentSet), window(), this,
                   [this] {
                       if (!m_document)
                           return;
                       ExportColumnSets::remove(m_document->accountingLibrary(), lastRelation(), m_currentSet);
                       // The columns stay as they are, under "Custom".
                       chooseCustomAttributeSet();
                   });
}

void ExportWindowController::refreshSampleOutput() {
    auto* writer = dynamic_cast<DelimitedTextWriter*>(m_translator.get());
    if (!writer || !m_document)
        return;
    QStringList titles;
    if (m_titleRowButton->isChecked()) {
        for (int row = 0; row < m_attributesTable->rowCount(); ++row) {
            auto* combo = qobject_cast<QComboBox*>(m_attributesTable->cellWidget(row, 0));
            titles << (combo && combo->currentIndex() > 0 ? combo->currentText() : QString());
        }
    }
    writer->setTitles(titles);
    const QVariantList segments = selectedSegments();
    writer->resetExternalRepresentation();
    try {
        if (!segments.isEmpty())
            writer->externaliseNumberOfRows(titles.isEmpty() ? 3 : 2, segments.last());
        m_sampleView->setPlainText(writer->externalRepresentation());
    } catch (const Exception& error) {
        // The writer refuses these objects; the sample says why instead of a preview.
        m_sampleView->setPlainText(error.reason());
    }
}

bool ExportWindowController::segmentsWritable(const QVariantList& segments, QString* reason) {
    // The delimited writer orders each segment by values it may not be able to compare; finding that out
    // mid-task would fail there. The QIF writer orders by its own keys.
    if (!dynamic_cast<DelimitedTextWriter*>(m_translator.get()))
        return true;
    try {
        for (const QVariant& segment : segments)
            m_translator->objectsForSegment(segment);
    } catch (const Exception& error) {
        *reason = error.reason();
        return false;
    }
    return true;
}

std::optional<QList<LedgerAccount*>> ExportWindowController::selectedAccounts() const {
    if (!m_selectedAccounts || !m_document)
        return std::nullopt;
    // Only accounts still in the books: one deleted meanwhile is not written.
    QList<LedgerAccount*> accounts;
    for (ManagedObject* object : m_document->objectsForRelation(QStringLiteral("accounts"))) {
        auto* account = static_cast<LedgerAccount*>(object);
        if (m_selectedAccounts->contains(account))
            accounts << account;
    }
    return accounts;
}

QVariantList ExportWindowController::selectedSegments() const {
    if (!m_document)
        return {};
    ExportSelection selection;
    selection.format = FourCharCode(m_formatPopUp->currentData().toUInt());
    selection.relations = m_contents.selectedRelations();
    selection.selectedAccounts = m_contents.isCustomExport() ? selectedAccounts() : std::nullopt;
    if (m_contents.isCustomExport() && m_customRangeButton->isChecked())
        selection.customRange = selectedDateRange();
    return ExportSegments::selectedSegments(*m_document, selection);
}

void ExportWindowController::reloadAccountsOutline() {
    m_fillingOutline = true;
    m_accountsOutline->clear();
    QMap<QString, QTreeWidgetItem*> groups;
    QList<LedgerAccount*> accounts;
    if (m_document) {
        for (ManagedObject* object : m_document->objectsForRelation(QStringLiteral("accounts")))
            accounts << static_cast<LedgerAccount*>(object);
    }
    std::sort(accounts.begin(), accounts.end(),
              [](const LedgerAccount* a, const LedgerAccount* b) { return a->name() < b->name(); });
    for (LedgerAccount* account : accounts) {
        const QString groupTitle = AccountType::title(account->type());
        QTreeWidgetItem*& group = groups[groupTitle];
        if (!group) {
            group = new QTreeWidgetItem(QStringList{groupTitle});
            group->setFlags(group->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        }
        auto* item = new QTreeWidgetItem(group, QStringList{account->name()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setData(0, kAccountRole, QVariant::fromValue<void*>(account));
        item->setCheckState(0,
                            !m_selectedAccounts || m_selectedAccounts->contains(account) ? Qt::Checked : Qt::Unchecked);
    }
    for (QTreeWidgetItem* group : groups)
        m_accountsOutline->addTopLevelItem(group);
    m_accountsOutline->expandAll();
    m_fillingOutline = false;
}

void ExportWindowController::accountItemChanged(QTreeWidgetItem*) {
    if (m_fillingOutline)
        return;
    // A change to a set that is not a saved one makes it "Custom".
    if (!m_accountSetIsUserDefined) {
        rebuildAccountSetsMenu(true);
        chooseCustomAccountSet();
    }
    QSet<LedgerAccount*> selected;
    for (int g = 0; g < m_accountsOutline->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_accountsOutline->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->checkState(0) == Qt::Checked)
                selected.insert(static_cast<LedgerAccount*>(group->child(i)->data(0, kAccountRole).value<void*>()));
        }
    }
    m_selectedAccounts = selected;
}

// ---- account sets

QList<LedgerAccount*> ExportWindowController::documentAccounts() const {
    QList<LedgerAccount*> accounts;
    if (m_document)
        for (ManagedObject* object : m_document->objectsForRelation(QStringLiteral("accounts")))
            if (auto* account = dynamic_cast<LedgerAccount*>(object))
                accounts << account;
    return accounts;
}

void ExportWindowController::rebuildAccountSetsMenu(bool withCustom) {
    auto* model = static_cast<QStandardItemModel*>(m_accountSetsPopUp->model());
    model->clear();
    auto add = [&](const QString& title, int kind) {
        auto* item = new QStandardItem(title);
        item->setData(kind, kSetKindRole);
        model->appendRow(item);
        return item;
    };
    if (withCustom) {
        add(tr("Custom"), CustomSetItem);
        m_accountSetsPopUp->insertSeparator(m_accountSetsPopUp->count());
    }
    add(tr("All Accounts"), AllAccountsItem);
    add(tr("No Accounts"), NoAccountsItem);
    const QStringList names = ExportAccountSets::names(m_document ? m_document->accountingLibrary() : nullptr);
    if (!names.isEmpty()) {
        m_accountSetsPopUp->insertSeparator(m_accountSetsPopUp->count());
        for (const QString& name : names)
            add(name, SavedSetItem);
    }
    m_accountSetsPopUp->insertSeparator(m_accountSetsPopUp->count());
    add(tr("Save Current Set..."), SaveSetItem);
    add(tr("Rename Current Set..."), RenameSetItem)->setEnabled(m_accountSetIsUserDefined);
    add(tr("Delete Current Set"), DeleteSetItem)->setEnabled(m_accountSetIsUserDefined);
    m_accountSetsPopUp->setCurrentIndex(std::max(0, m_accountSetsPopUp->findText(m_accountSet)));
}

void ExportWindowController::selectAllAccounts() {
    m_selectedAccounts.reset();
    m_accountSet = tr("All Accounts");
    m_accountSetIsUserDefined = false;
    reloadAccountsOutline();
    rebuildAccountSetsMenu(false);
}

void ExportWindowController::selectNoAccounts() {
    m_selectedAccounts = QSet<LedgerAccount*>();
    m_accountSet = tr("No Accounts");
    m_accountSetIsUserDefined = false;
    reloadAccountsOutline();
    rebuildAccountSetsMenu(false);
}

void ExportWindowController::chooseAccountSet(const QString& name) {
    if (!m_document || !ExportAccountSets::contains(m_document->accountingLibrary(), name))
        return;
    m_selectedAccounts = ExportAccountSets::accounts(m_document->accountingLibrary(), name, documentAccounts());
    m_accountSet = name;
    m_accountSetIsUserDefined = true;
    reloadAccountsOutline();
    rebuildAccountSetsMenu(false);
}

void ExportWindowController::chooseCustomAccountSet() {
    m_accountSet.clear();
    m_accountSetIsUserDefined = false;
    if (auto* model = static_cast<QStandardItemModel*>(m_accountSetsPopUp->model()))
        for (int row = 0; row < model->rowCount(); ++row)
            if (QStandardItem* item = model->item(row);
                item && (item->data(kSetKindRole) == RenameSetItem || item->data(kSetKindRole) == DeleteSetItem))
                item->setEnabled(false);
    if (m_accountSetsPopUp->itemData(0, kSetKindRole) == CustomSetItem)
        m_accountSetsPopUp->setCurrentIndex(0);
}

void ExportWindowController::saveAccountSetDefaults() {
    if (!m_accountSetIsUserDefined || m_accountSet.isEmpty() || !m_document)
        return;
    QList<LedgerAccount*> accounts;
    for (LedgerAccount* account : documentAccounts())
        if (!m_selectedAccounts || m_selectedAccounts->contains(account))
            accounts << account;
    ExportAccountSets::store(m_document->accountingLibrary(), m_accountSet, accounts);
}

void ExportWindowController::saveAccountSet() { runAccountSetNameSheet(false); }

void ExportWindowController::renameAccountSet() {
    if (m_accountSetIsUserDefined)
        runAccountSetNameSheet(true);
}

void ExportWindowController::runAccountSetNameSheet(bool renaming, const QString& typed) {
    const SetNameSheet words{QStringLiteral("saveAccountSetWindow"), QStringLiteral("saveAccountSetTextField"),
                             renaming ? tr("Rename Set") : tr("Save Set"), tr("Name of the account set:"),
                             tr("The account set \"%1\" already exists. Are you sure you want to replace it?")};
    runSetNameSheet(
        words, window(), this, SetNameSheet::firstName(renaming, typed, m_accountSet, m_accountSetIsUserDefined),
        m_accountSet,
        [this](const QString& name) {
            return m_document && ExportAccountSets::contains(m_document->accountingLibrary(), name);
        },
        [this, renaming](const QString& name) {
            if (!m_document)
                return;
            if (renaming)
                ExportAccountSets::remove(m_document->accountingLibrary(), m_accountSet);
            m_accountSet = name;
            m_accountSetIsUserDefined = true;
            saveAccountSetDefaults();
            rebuildAccountSetsMenu(false);
        });
}

void ExportWindowController::deleteCurrentAccountSet() {
    if (!m_accountSetIsUserDefined)
        return;
    askToDeleteSet(tr("Are you sure you want to delete the account set \"%1\"?").arg(m_accountSet), window(), this,
                   [this] {
                       if (!m_document)
                           return;
                       ExportAccountSets::remove(m_document->accountingLibrary(), m_accountSet);
                       m_accountSetIsUserDefined = false;
                       m_accountSet.clear();
                       rebuildAccountSetsMenu(true);
                       chooseCustomAccountSet();
                   });
}

ExportDateRange ExportWindowController::selectedDateRange() const {
    return {dayInField(m_startField), dayInField(m_endField)};
}

std::optional<QDate> ExportWindowController::dayInField(const QLineEdit* field) const {
    if (field->text().trimmed().isEmpty())
        return std::nullopt;
    const auto date = CalendarDateFormatter::shortSystemDateFormatter().dateFromString(
        field->text(), Clock::current().currentDateTime().date());
    if (!date)
        return std::nullopt;
    return date->date();
}

void ExportWindowController::toggleFocusOnDateRange() {
    const bool custom = m_customRangeButton->isChecked();
    m_startField->setEnabled(custom);
    m_endField->setEnabled(custom);
    m_rangesPopUp->setEnabled(custom);
    m_startField->clear();
    m_endField->clear();
}

void ExportWindowController::reloadRecentDateRanges() {
    m_rangesPopUp->clear();
    m_rangesPopUp->addItem(tr("Recent Date Ranges"), 0);
    const QList<ExportDateRange> ranges = ExportAssistantFlow::decodeRecentRanges(
        UserDefaults::standard().objectForKey(RecentDateRangesKey).toStringList());
    const CalendarDateFormatter formatter = CalendarDateFormatter::shortSystemDateFormatter();
    for (int i = 0; i < ranges.size(); ++i) {
        const QString start = ranges[i].start ? formatter.stringForObjectValue(QVariant(*ranges[i].start)) : QString();
        const QString end = ranges[i].end ? formatter.stringForObjectValue(QVariant(*ranges[i].end)) : QString();
        m_rangesPopUp->addItem(QStringLiteral("%1 \u2013 %2").arg(start, end), i + 1);
    }
    m_rangesPopUp->addItem(tr("Clear Menu"), -1);
}

bool ExportWindowController::selectedDateRangeIsValid() {
    const ExportDateRangeCheck check = ExportAssistantFlow::checkDateRange(selectedDateRange());
    if (check == ExportDateRangeCheck::Valid)
        return true;
    Alert alert;
    alert.title = tr("Invalid Date Range");
    alert.message = ExportAssistantFlow::dateRangeMessage(check);
    SheetPresenter::current().runAlert(alert);
    return false;
}

std::optional<int> ExportWindowController::nextPageAfterPage(PagedWindowController&, int page) {
    const auto next = ExportAssistantFlow::nextPage(ExportPage(page), flowState());
    return next ? std::optional<int>(int(*next)) : std::optional<int>(-1);
}

std::optional<bool> ExportWindowController::shouldLoadPage(PagedWindowController&, int) {
    ExportFlowState state = flowState();
    const int shown = currentPage();
    if (shown == kDateRangePage && state.customDateRange)
        state.dateRangeValid = ExportAssistantFlow::checkDateRange(selectedDateRange()) == ExportDateRangeCheck::Valid;
    switch (ExportAssistantFlow::shouldLoadPage(ExportPage(std::max(0, shown)), state)) {
    case ExportPageGuard::Allow:
        return true;
    case ExportPageGuard::RefuseAndChooseFile:
        if (shown == kFormatPage)
            QTimer::singleShot(0, this, [self = QPointer<ExportWindowController>(this)] {
                if (self)
                    self->chooseExportFile();
            });
        return shown != kFormatPage;
    case ExportPageGuard::RefuseInvalidRange:
        selectedDateRangeIsValid(); // tells the user why
        return false;
    }
    return true;
}

std::optional<bool> ExportWindowController::shouldAddPageToHistory(PagedWindowController&, int page) {
    return ExportAssistantFlow::addsPageToHistory(ExportPage(page));
}

void ExportWindowController::didLoadPage(PagedWindowController&, int page) {
    if (m_translator)
        m_translator->abort();
    setNextPageButtonEnabled(true);
    switch (page) {
    case kColumnsPage:
        if (m_attributesTable->rowCount() == 0)
            addAttribute();
        rebuildAttributeSetsMenu();
        refreshSampleOutput();
        m_attributesTable->setFocus();
        break;
    case kAccountsPage:
        reloadAccountsOutline();
        rebuildAccountSetsMenu(m_accountSet.isEmpty());
        m_accountsOutline->setFocus();
        break;
    case kDateRangePage:
        reloadRecentDateRanges();
        toggleFocusOnDateRange();
        break;
    case kWritingPage: {
        if (exportsDelimitedText())
            saveAttributeSetDefaults();
        saveAccountSetDefaults();
        if (m_contents.isCustomExport() && m_customRangeButton->isChecked()) {
            const QList<ExportDateRange> saved = ExportAssistantFlow::decodeRecentRanges(
                UserDefaults::standard().objectForKey(RecentDateRangesKey).toStringList());
            UserDefaults::standard().setObject(
                ExportAssistantFlow::encodeRecentRanges(ExportAssistantFlow::recentRangesAfterSaving(
                    selectedDateRange(), saved, int(UserDefaults::standard().integerForKey(MaxDateRangesKey)))),
                RecentDateRangesKey);
        }
        setNextPageButtonEnabled(false);
        m_progress->setValue(0);
        m_countdownCaption->clear();
        if (m_translator) {
            const QVariantList segments = selectedSegments();
            QString reason;
            if (segmentsWritable(segments, &reason)) {
                m_translator->externaliseSegments(segments);
            } else {
                QVariantMap info{{Translator::StatusKey, 2}, {Translator::ReasonKey, reason}};
                handleTranslatorFinish(Notification{Translator::DidFinishNotification, m_translator.get(), info});
            }
        }
        break;
    }
    case kEndPage:
        m_finishMessage->setText(tr("Your document was exported to \"%1\".")
                                     .arg(QFileInfo(m_translator ? m_translator->exportFile() : QString()).fileName()));
        setPreviousPageButtonShown(false);
        setNextPageButtonTitle(tr("Done"));
        break;
    default:
        break;
    }
}

void ExportWindowController::handleTranslatorUpdate(const Notification& notification) {
    AssistantProgress{m_progress, m_countdownCaption, m_progressCaption}.showTranslatorUpdate(notification);
}

void ExportWindowController::handleTranslatorFinish(const Notification& notification) {
    const int status = notification.userInfo.value(Translator::StatusKey).toInt();
    if (status == 1) {
        AssistantProgress{m_progress, m_countdownCaption, m_progressCaption}.showDone();
        turnPageAfterDelay(kWritingPage);
    } else if (status == 2) {
        alertTranslatorFailure(
            *this, tr("An error occurred while exporting the current document. The export has been aborted."),
            notification);
    }
}

} // namespace wf

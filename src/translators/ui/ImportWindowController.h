#pragma once

#include "document/AccountingDocument.h"
#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/ModalInput.h"
#include "translators/ImportAssistantFlow.h"
#include "translators/ImportColumns.h"
#include "uikit/ui/OutlineItemDataSource.h"
#include "uikit/ui/PagedWindowController.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QTimer;
class QTreeView;

namespace wf {

class DateFormatsViewController;
class DelimitedTextReader;
class GroupedMenu;
class ImportController;
class ImportPreviewModel;
class LedgerAccount;
class ManagedObject;
class MatchingOutlineModel;
class OutlineController;
class OutlineItem;
class Translator;

// The import assistant: format and files, delimited columns, reading, the import account, matching of
// accounts and transactions, the import as one undo step, and the reconciliation summary. Its rules are
// ImportAssistantFlow's, ImportColumns' and ImportSummary's; the matching is the ImportController's.
class ImportWindowController : public PagedWindowController,
                               private PagedWindowControllerDelegate,
                               private OutlineItemDataSource {
    Q_OBJECT

public:
    // With files (opened from the desktop) the format and files are given and cannot be changed.
    explicit ImportWindowController(AccountingDocument* document, const QStringList& files = {},
                                    std::optional<FourCharCode> format = std::nullopt, QObject* parent = nullptr);
    ~ImportWindowController() override;

    // The account the document's windows show, proposed on the import account page.
    using SuggestedAccount = std::function<LedgerAccount*()>;
    void setSuggestedAccount(SuggestedAccount suggested) { m_suggestedAccount = std::move(suggested); }
    LedgerAccount* suggestedImportAccount() const;

    AccountingDocument* accountingDocument() const { return m_document; }
    const std::shared_ptr<Translator>& translator() const { return m_translator; }
    const std::shared_ptr<ImportController>& importController() const { return m_importController; }
    AccountingDocument* importDocument() const { return m_importDocument.get(); }

    // The controls, for tests and the layout.
    QComboBox* fileFormatPopUpButton() const { return m_formatPopUp; }
    QLabel* displayFileTextField() const { return m_displayFile; }
    QCheckBox* importNewTransactionsButton() const { return m_newOnlyButton; }
    QComboBox* targetRelationPopUpButton() const { return m_relationPopUp; }
    QComboBox* columnSetsPopUpButton() const { return m_columnSetsPopUp; }
    QCheckBox* useTitleRowButton() const { return m_titleRowButton; }
    QTableView* attributesTableView() const { return m_previewTable; }
    QMenu* attributeHeaderMenu() const { return m_attributeMenu; }
    QProgressBar* translatorProgressIndicator() const { return m_readProgress; }
    QLabel* translatorCountdownCaption() const { return m_readCountdown; }
    QPushButton* importAccountsPopUpButton() const { return m_importAccountButton; }
    GroupedMenu* importAccountsMenu() const { return m_importAccountsMenu; }
    QCheckBox* recommendedImportAccountsButton() const { return m_recommendedImportAccounts; }
    QTreeView* accountsOutlineView() const { return m_accountsOutline; }
    QLabel* accountsOutlineCaption() const { return m_accountsCaption; }
    QCheckBox* recommendedAccountsButton() const { return m_recommendedAccounts; }
    QPushButton* transactionAccountsPopUpButton() const { return m_transactionAccountButton; }
    GroupedMenu* transactionAccountsMenu() const { return m_transactionAccountsMenu; }
    QTreeView* transactionsOutlineView() const { return m_transactionsOutline; }
    QLabel* transactionsOutlineCaption() const { return m_transactionsCaption; }
    QProgressBar* importProgressIndicator() const { return m_importProgress; }
    QLabel* importCountdownCaption() const { return m_importCountdown; }
    QStackedWidget* summaryPageTabView() const { return m_summaryTabs; }
    QTableWidget* balanceSummaryTableView() const { return m_summaryTable; }
    DateFormatsViewController* dateFormatsController() const { return m_dateFormats.get(); }

    // The item of the imported object on the current page's outline; null when none.
    OutlineItem* itemForObject(ManagedObject* object) const;
    // Chooses a candidate row as the match of its parent, as a double click does.
    void selectMatchingRow(QTreeView* outline, const QModelIndex& index);
    // The action of an imported row, as the action column's pop-up sets it.
    void setActionOfRow(QTreeView* outline, const QModelIndex& index, FourCharCode action);

    // Delimited columns.
    QList<ImportColumnInfo> columnInfo() const { return m_columns; }
    void selectColumnAttribute(int column, const QString& key);
    // Opens the attribute menu over the column's header (a press in its hot zone does).
    void performClickInAttributesTableColumn(int column);
    QString currentColumnSet() const { return m_currentSet; }
    bool currentSetIsUserDefined() const { return m_currentSetIsUserDefined; }
    void chooseColumnSet(const QString& name);
    void chooseCustomColumnSet();
    void saveColumnSet();
    void renameColumnSet();
    void deleteCurrentColumnSet();

    static inline const QString ColumnSetsIdentifier = QStringLiteral("ImportWindowController UserDefinedColumnSets");

protected:
    // The controller's own steps stay visible beside the delegate's of the same names.
    using PagedWindowController::didLoadPage;
    using PagedWindowController::nextPageAfterPage;
    using PagedWindowController::shouldAddPageToHistory;
    using PagedWindowController::shouldLoadPage;
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // "Done" closes the window, which the user's close does not on the last pages.
    void finish() override;

private:
    std::optional<int> nextPageAfterPage(PagedWindowController& controller, int page) override;
    std::optional<bool> shouldLoadPage(PagedWindowController& controller, int page) override;
    std::optional<bool> shouldAddPageToHistory(PagedWindowController& controller, int page) override;
    void didLoadPage(PagedWindowController& controller, int page) override;

    QVariant objectValue(const QString& columnIdentifier, OutlineItem& item, int role) override;
    bool setObjectValue(const QVariant& value, const QString& columnIdentifier, OutlineItem& item) override;
    Qt::ItemFlags flags(const QString& columnIdentifier, OutlineItem& item) override;

    QWidget* makeFormatPage();
    QWidget* makeColumnsPage();
    QWidget* makeProgressPage(QLabel** caption, QProgressBar** bar, QLabel** countdown);
    QWidget* makeImportAccountPage();
    QWidget* makeAccountsPage();
    QWidget* makeTransactionsPage();
    QWidget* makeSummaryPage();
    QTreeView* makeOutline(QWidget* parent);

    ImportFlowState flowState() const;
    bool readsDelimitedText() const;
    DelimitedTextReader* delimitedReader() const;
    void chooseFileFormat();
    void makeImportDocument();
    void observeTranslator();
    void observeImportController();
    void showImportFiles();
    void chooseImportFiles();
    void showAdvancedOptions();
    bool isImported(const ManagedObject* object) const;

    // Page 1.
    void chooseTargetRelation();
    void useTitleRow();
    void applyColumns(const QList<ImportColumnInfo>& columns);
    // The header's attribute menu; its items name the column when one is given.
    void rebuildAttributeMenu(int column = -1);
    void rebuildColumnSetsMenu();
    QVariantMap storedColumnSets() const;
    void storeColumnSets(const QVariantMap& sets);
    void saveColumnSetDefaults();
    void runColumnSetNameSheet(bool renaming, const QString& typed = {});

    // Pages 3 to 5.
    void fillImportAccountsMenu();
    void chooseImportAccount(QAction* item);
    void showOutline(QTreeView* outline, std::shared_ptr<OutlineController> controller);
    void fetchCandidates(OutlineItem* item);
    void reloadRow(OutlineItem* item, bool children);
    void showTransactionsForAccount(QAction* item);
    void confirmReservedMatch(ManagedObject* candidate, ManagedObject* object, bool account);
    void toggleRecommendedShown(bool accounts);
    QTreeView* currentOutlineView() const;

    void handleTranslatorUpdate(const Notification& notification);
    void handleTranslatorFinish(const Notification& notification);
    void handleDidSetAction(const Notification& notification);
    void handleDidSetSelectedMatch(const Notification& notification);
    void handleDidFinishMatching(const Notification& notification);
    void handleDidImportData(const Notification& notification);
    void handleDidFinishImporting(const Notification& notification);
    void refreshActualBalances();
    bool windowShouldClose();

    QPointer<AccountingDocument> m_document;
    QStringList m_givenFiles;
    std::optional<FourCharCode> m_givenFormat;
    std::shared_ptr<Translator> m_translator;
    std::unique_ptr<AccountingDocument> m_importDocument;
    std::shared_ptr<ImportController> m_importController;
    std::shared_ptr<OutlineController> m_outlineController;
    SuggestedAccount m_suggestedAccount;
    std::unique_ptr<DateFormatsViewController> m_dateFormats;
    NotificationObservation m_translatorUpdate;
    NotificationObservation m_translatorFinish;
    std::vector<NotificationObservation> m_controllerObservations;
    bool m_closeAllowed = false; // Done, an abort the user confirmed, or the sheet of a failed import
    // While the import runs the other windows refuse input, as under a modal progress: the import holds the books.
    std::optional<ModalInput> m_importHold;

    QComboBox* m_formatPopUp = nullptr;
    QStackedWidget* m_instructions = nullptr;
    QLabel* m_displayFile = nullptr;
    QCheckBox* m_newOnlyButton = nullptr;

    QComboBox* m_relationPopUp = nullptr;
    QComboBox* m_columnSetsPopUp = nullptr;
    QCheckBox* m_titleRowButton = nullptr;
    QTableView* m_previewTable = nullptr;
    ImportPreviewModel* m_previewModel = nullptr;
    QLabel* m_columnsCaption = nullptr;
    QMenu* m_attributeMenu = nullptr;
    QList<ImportColumnInfo> m_columns;
    QString m_currentSet;
    bool m_currentSetIsUserDefined = false;
    bool m_applyingColumns = false;
    int m_clickedColumn = -1;

    QLabel* m_readCaption = nullptr;
    QProgressBar* m_readProgress = nullptr;
    QLabel* m_readCountdown = nullptr;

    QPushButton* m_importAccountButton = nullptr;
    GroupedMenu* m_importAccountsMenu = nullptr;
    QCheckBox* m_recommendedImportAccounts = nullptr;

    QTreeView* m_accountsOutline = nullptr;
    QLabel* m_accountsCaption = nullptr;
    QCheckBox* m_recommendedAccounts = nullptr;

    QPushButton* m_transactionAccountButton = nullptr;
    GroupedMenu* m_transactionAccountsMenu = nullptr;
    QProgressBar* m_matchingIndicator = nullptr;
    QTreeView* m_transactionsOutline = nullptr;
    QLabel* m_transactionsCaption = nullptr;
    QCheckBox* m_recommendedTransactions = nullptr;

    QLabel* m_importCaption = nullptr;
    QProgressBar* m_importProgress = nullptr;
    QLabel* m_importCountdown = nullptr;

    QStackedWidget* m_summaryTabs = nullptr;
    QTableWidget* m_summaryTable = nullptr;
};

} // namespace wf

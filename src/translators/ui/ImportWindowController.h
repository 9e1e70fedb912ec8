#pragma once

#include "document/AccountingDocument.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/NotificationCenter.h"
#include "translators/ImportAssistantFlow.h"
#include "translators/ImportColumns.h"
#include "uikit/ui/PagedWindowController.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QTreeView;

namespace wf {

class DateFormatsViewController;
class DelimitedTextReader;
class GroupedMenu;
class ImportAccountPage;
class ImportAccountsPage;
class ImportColumnsPage;
class ImportController;
class ImportFormatPage;
class ImportingPage;
class ImportMatchingPage;
class ImportReadingPage;
class ImportSummaryPage;
class ImportTransactionsPage;
class LedgerAccount;
class ManagedObject;
class OutlineItem;
class Translator;

// The import assistant: format and files, delimited columns, reading, the import account, matching of
// accounts and transactions, the import as one undo step, and the reconciliation summary. Each page is an
// object of its own; this holds what they share (the translator, the import document, the import controller)
// and their order, which is ImportAssistantFlow's. The matching is the ImportController's.
class ImportWindowController : public PagedWindowController {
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
    QComboBox* fileFormatPopUpButton() const;
    QLabel* displayFileTextField() const;
    QCheckBox* importNewTransactionsButton() const;
    QComboBox* targetRelationPopUpButton() const;
    QComboBox* columnSetsPopUpButton() const;
    QCheckBox* useTitleRowButton() const;
    QTableView* attributesTableView() const;
    QMenu* attributeHeaderMenu() const;
    QProgressBar* translatorProgressIndicator() const;
    QLabel* translatorCountdownCaption() const;
    QPushButton* importAccountsPopUpButton() const;
    GroupedMenu* importAccountsMenu() const;
    QCheckBox* recommendedImportAccountsButton() const;
    QTreeView* accountsOutlineView() const;
    QLabel* accountsOutlineCaption() const;
    QCheckBox* recommendedAccountsButton() const;
    QPushButton* transactionAccountsPopUpButton() const;
    GroupedMenu* transactionAccountsMenu() const;
    QTreeView* transactionsOutlineView() const;
    QLabel* transactionsOutlineCaption() const;
    QProgressBar* importProgressIndicator() const;
    QLabel* importCountdownCaption() const;
    QStackedWidget* summaryPageTabView() const;
    QTableWidget* balanceSummaryTableView() const;
    // What the read skipped and why, on the summary page.
    QLabel* importNotesTextField() const;
    DateFormatsViewController* dateFormatsController() const;

    // The item of the imported object on the current page's outline; null when none.
    OutlineItem* itemForObject(ManagedObject* object) const;
    // Chooses a candidate row as the match of its parent, as a double click does.
    void selectMatchingRow(QTreeView* outline, const QModelIndex& index);
    // The action of an imported row, as the action column's pop-up sets it.
    void setActionOfRow(QTreeView* outline, const QModelIndex& index, FourCharCode action);

    // Delimited columns.
    QList<ImportColumnInfo> columnInfo() const;
    void selectColumnAttribute(int column, const QString& key);
    // Opens the attribute menu over the column's header (a press in its hot zone does).
    void performClickInAttributesTableColumn(int column);
    QString currentColumnSet() const;
    bool currentSetIsUserDefined() const;
    void chooseColumnSet(const QString& name);
    void chooseCustomColumnSet();
    void saveColumnSet();
    void renameColumnSet();
    void deleteCurrentColumnSet();

    static inline const QString ColumnSetsIdentifier = QStringLiteral("ImportWindowController UserDefinedColumnSets");

    // What the pages share.
    ImportFlowState flowState() const;
    bool readsDelimitedText() const;
    DelimitedTextReader* delimitedReader() const;
    // A fresh reader of the format into a fresh import document, heard by the reading page; false for a format
    // without a reader, which leaves none.
    bool makeTranslator(FourCharCode format);
    bool isImported(const ManagedObject* object) const;
    void chooseImportFiles();
    // Done, an abort the user confirmed, or the sheet of a failed import: the window may close.
    void allowClose() { m_closeAllowed = true; }

protected:
    // "Name — Import Assistant", after the document's file.
    void synchronizeWindowTitle();
    void windowDidLoad() override;
    void didLoadPage(int page) override;
    // "Done" closes the window, which the user's close does not on the last pages.
    void finish() override;

private:
    void registerActions();
    void makeImportDocument();
    void observeTranslator();
    void observeImportController();
    // The accounts or transactions page when it is shown.
    ImportMatchingPage* currentMatchingPage() const;
    void handleDidSetAction(const Notification& notification);
    void handleDidSetSelectedMatch(const Notification& notification);
    void handleDidFinishMatching(const Notification& notification);
    bool windowShouldClose();

    QPointer<AccountingDocument> m_document;
    QStringList m_givenFiles;
    std::optional<FourCharCode> m_givenFormat;
    std::shared_ptr<Translator> m_translator;
    std::unique_ptr<AccountingDocument> m_importDocument;
    std::shared_ptr<ImportController> m_importController;
    SuggestedAccount m_suggestedAccount;
    NotificationObservation m_translatorUpdate;
    NotificationObservation m_translatorFinish;
    std::vector<NotificationObservation> m_controllerObservations;
    bool m_closeAllowed = false;

    ImportFormatPage* m_formatPage = nullptr;
    ImportColumnsPage* m_columnsPage = nullptr;
    ImportReadingPage* m_readingPage = nullptr;
    ImportAccountPage* m_importAccountPage = nullptr;
    ImportAccountsPage* m_accountsPage = nullptr;
    ImportTransactionsPage* m_transactionsPage = nullptr;
    ImportingPage* m_importingPage = nullptr;
    ImportSummaryPage* m_summaryPage = nullptr;
};

} // namespace wf

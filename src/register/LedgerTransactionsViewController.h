#pragma once

#include "document/PaneSettings.h"
#include "platform/core/NotificationCenter.h"
#include "register/LedgerView.h"
#include "register/Memorizer.h"
#include "register/RegisterCaptions.h"
#include "register/RegisterClipboard.h"
#include "register/RegisterColumn.h"
#include "register/RegisterColumnHost.h"
#include "register/RegisterColumnLayout.h"
#include "register/RegisterCommands.h"
#include "register/RegisterEditing.h"
#include "register/RegisterGroups.h"
#include "register/RegisterProgressRunner.h"
#include "register/RegisterRowPlacement.h"
#include "register/RegisterRunningBalances.h"
#include "register/RegisterServices.h"
#include "uikit/OutlineController.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <memory>
#include <optional>

namespace wf {

class AccountingDocument;
class Exception;
class LedgerAccount;
class LedgerTransaction;
class ManagedObject;
class ObjectContext;
class RegisterSearch;
class TemplateTransaction;
class UndoManager;

// The logic of the transaction register, a controller of rows: which legs of which accounts are rows, running
// balances, selection and highlight. What a cell shows and how a typed
// value reaches the books is its column's (RegisterColumn, asking through RegisterColumnHost); the rest are
// objects it owns: how the rows follow the books' changes (RegisterRowPlacement), the commit and its sheets
// (RegisterEditing), the row commands (RegisterCommands), clipboard
// and drags (RegisterClipboard), groups (RegisterGroups), the progress runner, captions, memorized transactions
// (Memorizer) and search. It draws nothing: its LedgerView shows the rows and opens editors.
class LedgerTransactionsViewController final : public RegisterColumnHost {
public:
    static inline const QString DomainName = QStringLiteral("LedgerTransactionsView");
    static constexpr double MinimumColumnWidth = RegisterColumnLayout::MinimumColumnWidth;

    using Column = RegisterColumn;
    using CellContent = wf::CellContent;

    explicit LedgerTransactionsViewController(AccountingDocument* document);
    ~LedgerTransactionsViewController();
    LedgerTransactionsViewController(const LedgerTransactionsViewController&) = delete;
    LedgerTransactionsViewController& operator=(const LedgerTransactionsViewController&) = delete;

    static void registerDefaults();

    AccountingDocument* document() const override { return m_document; }
    ObjectContext* context() const;
    UndoManager* undoManager() const;
    void setView(LedgerView* view) { m_view = view; }
    LedgerView* view() const override { return m_view; }

    // Accounts and view type
    const QList<LedgerAccount*>& accounts() const override { return m_accounts; }
    void setAccounts(const QList<LedgerAccount*>& accounts);
    bool isShownAccount(const ManagedObject* account) const;
    LedgerAccount* currentAccount() const;
    LedgerAccount* editedAccount() const override;
    // The English name of the accounts' common type ("Credit Card"), null when they differ.
    QString currentAccountTypeName() const;
    QString settingsDomain() const { return m_settings.domain(); }
    // Where the settings live when they are kept in the document: the single shown account, else the library.
    ManagedObject* userDefaultsTarget() const { return m_settings.target(); }
    int ledgerViewType() const override { return m_viewType; }
    void setLedgerViewType(int type);
    QString currentGroupKeyPath() const;
    QString currentTransactionEntityName() const;
    bool isTransactionRowObject(const ManagedObject* object) const;
    const std::shared_ptr<OutlineController>& outlineController() const { return m_tree; }
    QStringList sortKeyPaths() const;
    // The rows' sort, its direction kept.
    void setSortKeyPaths(const QStringList& keyPaths);
    // Every sort the register is given goes through here: rows already in the tree are sorted again and the view
    // told, their selection, open groups and members staying with them, and the heading shows the sort.
    void setSort(const QStringList& keyPaths, bool ascending);

    // Loading
    // Fills the tree; false when the time ran out (call again). Times above a second show progress.
    bool reloadWithTimeout(double seconds);
    void expandGroupItemsIfNeeded();
    void hideEmptyTransactionGroups();
    // The progress runner of long commands.
    RegisterProgressRunner& progress() { return m_progress; }
    // Commits an open edit: switching panes, closing the window and saving call it.
    void commitEditing();
    void windowWillClose();

    // Columns and their saved layout: the layout's
    RegisterColumnLayout& columnLayout() { return m_layout; }
    QVariantList tableColumnDefinitions() const { return m_layout.definitions(); }
    const RegisterColumnList& tableColumns() const { return m_layout.columns(); }
    const Column* tableColumnWithIdentifier(const QString& identifier) const { return m_layout.find(identifier); }
    const RegisterColumn& columnFor(const QString& identifier) const { return m_layout.columnFor(identifier); }
    // Counts the changes of the table's columns: a column found by identifier stays while it does not move.
    quint64 tableColumnsVersion() const { return m_layout.columns().version(); }
    const QStringList& allowedSortKeyPaths() const { return m_layout.allowedSortKeyPaths(); }
    void resetTableColumns() { m_layout.reset(); }
    void saveColumnDefaults() { m_layout.save(); }
    void loadColumnDefaults() { m_layout.load(); }
    void reloadUserDefaults();
    QVariant userDefaultsValueForKey(const QString& key) const;
    void setUserDefaultsValue(const QVariant& value, const QString& key);
    QStringList viewOptionsColumnIdentifiers() const { return m_layout.viewOptionsColumnIdentifiers(); }
    QMap<QString, double> columnWidths() const { return m_layout.widths(); }
    void setColumnWidth(const QString& identifier, double width) { m_layout.setWidth(identifier, width); }
    void setDateFormatterWidths(double medium, double longWidth, double full) {
        m_layout.setDateWidths(medium, longWidth, full);
    }
    int dateStyleForWidth(double width) const override { return m_layout.dateStyleForWidth(width); }
    static QString dateFormatForStyle(int style) { return RegisterColumnLayout::dateFormatForStyle(style); }

    // Rows and cells
    QVariant valueForKey(const QString& key, OutlineItem& item) const;
    QVariant valueForKeyByGroupItem(const QString& key, OutlineItem& item) const;
    bool displaysSignedBaseCurrencyAmounts() const override;
    CellContent prepareCell(const QString& identifier, OutlineItem& item, double width = 1e9,
                            bool selected = false) const;
    // The cell's text alone, as prepareCell() gives it unselected.
    QString cellText(const QString& identifier, OutlineItem& item, double width = 1e9) const;
    QString editingString(const QString& identifier, OutlineItem& item) const;
    QColor highlightColourForItem(OutlineItem& item) const;
    void updateRelatedTransactionsHighlightState();
    void didClickTableColumn(const QString& identifier);
    // A row's value for a key of the sort: an account's by its name, the running balance by its figure, the
    // creation order by the object's serial, nil where the row does not answer the key.
    QVariant rowSortValue(const OutlineItem& item, const QString& keyPath,
                          const std::function<QVariant()>& readKeyPath);
    void synchroniseSortColumnForOutlineView();
    void selectionDidChange();
    void setGroupExpanded(OutlineItem& item, bool expanded);

    // Model synchronisation
    void reinsertSortedObject(const QVariant& object);
    void reloadOutlineView();
    // The same for rows that only moved (a re-sort): the status line's counts stand, and are not counted again.
    void reloadMovedRows();
    bool notificationsShouldReloadViews() const { return m_reloadViews; }
    void setNotificationsShouldReloadViews(bool reload) { m_reloadViews = reload; }
    // Off while a command places its rows itself (drops, grouping): a changed row is not moved to its sorted place.
    bool shouldReinsertObjects() const { return m_shouldReinsertObjects; }
    void setShouldReinsertObjects(bool reinsert) { m_shouldReinsertObjects = reinsert; }
    OutlineItem* itemFor(ManagedObject* object) const;
    void redraw(OutlineItem* item);

    // Balances and date range
    std::optional<std::pair<QDateTime, QDateTime>> dateRange() const { return m_dateRange; }
    void setDateRange(std::optional<std::pair<QDateTime, QDateTime>> range) { m_dateRange = range; }
    // Whether the date range lets the row object in: every object without a range and in the memorized view.
    bool admitsByDate(const ManagedObject* object) const;
    // Whether the object is the row being typed: the one New Transaction makes, or the one with the open cell.
    bool isRowBeingEntered(const ManagedObject* object) const;
    // The open cell left the row: a row the date range keeps out leaves.
    void rowEditDidEnd(OutlineItem* item);
    bool runningBalanceShouldIncludeObject(const QString& key, ManagedObject* object) const {
        return m_balances.runningBalanceShouldIncludeObject(key, object);
    }
    bool isRunningBalancePending(const QString& key, OutlineItem& item) const override {
        return m_tree->isRunningBalancePending(key, item);
    }
    QVariant openingBalance(const QString& key, OutlineItem& item) { return m_balances.openingBalance(key, item); }
    void refreshBalanceOutlets() { m_balances.refreshBalanceOutlets(); }
    bool sortsByBalance() const { return m_balances.sortsByBalance(); }
    // Rows an import brought wait unsorted for its modal session to end.
    bool isSortHeld() const { return m_placement.isSortHeld(); }
    void holdOwnOrderBalances(bool held) { m_balances.holdOwnOrderBalances(held); }
    // The heading, status line, loading caption and title.
    RegisterCaptions& captions() { return m_captions; }
    void saveDateRangeToUserDefaults();
    void restoreDateRangeFromUserDefaults();
    void focusOnDateRange(std::optional<std::pair<QDateTime, QDateTime>> range);
    // The rows loaded again for the date range set, as a focus on it loads them.
    void reloadRowsInDateRange();
    QString balanceText(const QVariant& figure) const { return m_balances.balanceText(figure); }

    // The edit rule: whether the row's cell may be edited.
    bool shouldEditColumn(const QString& identifier, OutlineItem& item) const;
    // The same for a column already found (asked for every row as the view lays them out).
    bool shouldEditColumn(const RegisterColumn* column, OutlineItem& item) const;
    // How a typed cell reaches the books, and the sheets a commit opens.
    RegisterEditing& editing() { return m_editing; }
    // New Transaction, Delete, Transfer To, Mark as Cleared, Print Cheques, with their menu validation.
    RegisterCommands& commands() { return m_commands; }
    const RegisterCommands& commands() const { return m_commands; }
    // Clipboard and drags, the Edit commands on rows and Delete.
    RegisterClipboard& clipboard() { return m_clipboard; }
    // Group, Ungroup, New Group, Collapse, Expand, group levels and row colours.
    RegisterGroups& groups() { return m_groups; }
    // Search and row hiding: made on first use, ended with the register.
    RegisterSearch& search();

    // Memorized transactions and auto-fill
    Memorizer& memorizer() { return m_memorizer; }
    TemplateTransaction* templateTransaction() const override { return m_memorizer.suggestion(); }
    QVariant templateTransactionValueForKeyPath(const QString& identifier) const override {
        return m_memorizer.suggestedValue(identifier);
    }

    // For the columns: what a commit may ask of the window.
    void undoGroup(const QString& name, const std::function<void()>& change) override;
    QString undoNameFor(const QString& identifier, const QVariant& value) const override;
    void openSheet(const Alert& alert, std::function<void(int)> handler) override {
        m_editing.openSheet(alert, std::move(handler));
    }
    void reopenCell(ManagedObject* object, const QString& identifier) override {
        m_editing.reopenCell(object, identifier);
    }
    void autocreateAccount(LedgerTransaction* leg, const QString& name) override {
        m_editing.autocreateAccount(leg, name);
    }
    void autocreateSecurity(LedgerTransaction* leg, const QString& symbol) override {
        m_editing.autocreateSecurity(leg, symbol);
    }

private:
    void observe();
    void handleContextWillGoAway();
    // Puts the loaded rows in order; a sort they cannot take gives way to their own.
    void endInsertingInBulk();
    // Sorts the rows in the tree by its keys; a sort they cannot take gives way to their own.
    void sortRows();
    void fallBackToOwnSort(const Exception& e);
    void dropAllRows();

    AccountingDocument* m_document;
    LedgerView* m_view = nullptr;
    std::shared_ptr<OutlineController> m_tree;
    QList<LedgerAccount*> m_accounts;
    PaneSettings m_settings{DomainName};
    int m_viewType = LedgerViewType;
    bool m_reloadViews = true;
    bool m_shouldReinsertObjects = true;
    RegisterColumnLayout m_layout{*this};
    RegisterRunningBalances m_balances{*this};
    std::optional<std::pair<QDateTime, QDateTime>> m_dateRange;
    // The ledger's leaf rows while another view shows: the way back puts a leg's row in again instead of a new
    // one, where nothing was added to it since (see reloadWithTimeout).
    OutlineItemList m_keptLedgerRows;
    // Rows drawn as related to the selection; held weakly, as a row may leave the tree meanwhile.
    QHash<OutlineItem*, std::weak_ptr<OutlineItem>> m_highlighted;
    Memorizer m_memorizer{*this};
    RegisterProgressRunner m_progress{*this};
    RegisterClipboard m_clipboard{*this};
    RegisterGroups m_groups{*this};
    RegisterEditing m_editing{
        *this, m_layout, m_memorizer, m_tree,
        [this](const QString& identifier, OutlineItem& item) { return shouldEditColumn(identifier, item); }};
    RegisterCommands m_commands{*this};
    RegisterCaptions m_captions{*this};
    RegisterRowPlacement m_placement{*this};
    std::vector<NotificationObservation> m_observations;
    std::unique_ptr<RegisterSearch> m_search;
};

} // namespace wf

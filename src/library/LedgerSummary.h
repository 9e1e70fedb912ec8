#pragma once

#include "foundation/MoneyValue.h"
#include "model/CalendarDateInterval.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/NotificationCenter.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineControllerRunningBalanceDelegate.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace wf {

class Ledger;
class LedgerAccount;
class LedgerTransaction;
class ManagedObject;
class ObjectContext;
class PaneSettings;

// The accounts summary without widgets: every account of the shown ledgers in one tree (class rows, type rows,
// account rows), each account's balance from the tree's running balance "balance", the rows and values of the three
// lists, and the handlers that keep it all in step with the books. Only an account with sub-accounts, whose
// expanded row lists them, has a row for each of its legs; any other stands for all of its legs with one leaf of
// no object, summed when the walk reaches it, since a row per leg of a large book costs more than the book.
// The tree has no undo manager: nothing here reaches Undo.
class LedgerSummary : public OutlineControllerRunningBalanceDelegate {
public:
    static inline const QString BalanceKey = QStringLiteral("balance");
    static inline const QString NameColumn = QStringLiteral("name");
    static inline const QString Domain = QStringLiteral("LedgerView");
    static inline const QString StartDateKey = QStringLiteral("dateRange.startDate");
    static inline const QString EndDateKey = QStringLiteral("dateRange.endDate");
    // The clock is read at every this many objects of a load.
    static constexpr int ClockInterval = 255;

    // What the pane does when the summary changes.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The tree is about to be rebuilt: nothing may hold its rows.
        virtual void summaryWillReload() {}
        // The structure changed: subtitle and lists again.
        virtual void summaryDidReload() = 0;
        // Something shown changed (a name, a leg's row): repaint.
        virtual void summaryNeedsDisplay() = 0;
        // Rows only came, none went: the lists may show them a turn later, once for all that came in this one.
        virtual void summaryNeedsDisplaySoon() { summaryNeedsDisplay(); }
        // Balances are final (the walk ended, or a changed account was walked again).
        virtual void summaryBalancesDidChange() = 0;
    };

    // The lists' rows: a tree row, or the total row of a class or type row.
    struct Row {
        OutlineItem* item = nullptr;
        bool total = false;
        bool operator==(const Row&) const = default;
    };

    // The classes in list order, and the types of each in row order.
    static const QList<FourCharCode>& classCodes();
    static const QList<FourCharCode>& typeCodes(FourCharCode accountClass);

    explicit LedgerSummary(ObjectContext* context);
    ~LedgerSummary() override;

    void setListener(Listener* listener) { m_listener = listener; }
    ObjectContext* context() const { return m_context; }
    OutlineController& tree() { return *m_tree; }

    const QList<Ledger*>& ledgers() const { return m_ledgers; }
    void setLedgers(const QList<Ledger*>& ledgers) { m_ledgers = ledgers; }
    const std::optional<CalendarDateInterval>& dateRange() const { return m_dateRange; }
    // Does not reload.
    void setDateRange(const std::optional<CalendarDateInterval>& range) {
        m_dateRange = range;
        m_figured = {};
    }

    // The accounts shown, by nesting level, liquidity level and name. A failed fetch answers none and gives its
    // reason in error.
    QList<LedgerAccount*> fetchAccounts(QString* error = nullptr) const;
    // Rebuilds the tree from nothing; false when the budget (seconds) ran out, the tree then partial.
    bool reload(double budget);
    bool isLoaded() const { return m_loaded; }
    void hideEmptyAccountGroups();

    // The change handlers, public for the pane's tests.
    void insertObject(ManagedObject* object);
    void deleteObject(ManagedObject* object);
    // An account's row into its group's or parent's row, at the place a reload gives it.
    void insertAccountRow(OutlineItem* container, const OutlineItemPtr& row);
    void accountTypeDidChange(LedgerAccount* account);

    OutlineItem* classRow(FourCharCode accountClass) const { return m_classRows.value(accountClass); }
    OutlineItem* typeRow(FourCharCode type) const { return m_typeRows.value(type); }
    OutlineItem* accountRow(const LedgerAccount* account) const;
    OutlineItem* legRow(const LedgerTransaction* leg) const;

    // Rows of the list of the class at position tag (0 assets, 1 liabilities, 2 the rest); a null row is the
    // list's root.
    int numberOfChildren(int tag, const Row& row) const;
    Row child(int tag, const Row& row, int index) const;
    bool isExpandable(const Row& row) const;
    QVariant value(const Row& row, const QString& column) const;
    // The row's balance (a total's sum, at its home worth); none when no account under it has one.
    std::optional<MoneyValue> balance(const Row& row) const;
    static LedgerAccount* accountOf(const Row& row);
    // The code a row's sign follows: the group's for a total, the type's for a heading or account, else 'GnrA'.
    static FourCharCode signCode(const Row& row);
    static bool invertsSign(FourCharCode code);
    // Assets plus liabilities (a credit balance is negative); none without an asset total.
    std::optional<MoneyValue> netWorth() const;

    // The range's description for the subtitle, or nothing.
    QString subtitle() const;
    void saveDateRange(PaneSettings& settings) const;
    // Both keys absent: no change. A stored value that is no date is ignored with one log line.
    void restoreDateRange(const PaneSettings& settings);

    // Running balance.
    QVariant runningBalanceValueForItem(OutlineController& controller, const QString& key, OutlineItem& item) override;
    void didUpdateRunningBalance(OutlineController& controller, const QString& key) override;
    std::optional<bool> runningBalanceShouldIncludeItem(OutlineController& controller, const QString& key,
                                                        OutlineItem& item) override;
    std::optional<bool> runningBalanceShouldResetFromItem(OutlineController& controller, const QString& key,
                                                          OutlineItem& item) override;
    // Walks the account's legs again from the leg's row (its figures before stay), or its one row of all legs, then
    // its account rows up; the whole tree when a walk is under way or a sum cannot be made.
    void restartBalanceAt(OutlineItem* legRow);
    // The account row's one leaf for all of its legs; null when it lists each leg.
    static OutlineItem* legsRowOf(const OutlineItem* accountRow);

private:
    void buildGroups();
    // Shows a hidden type row in its fixed place among its class's rows, not after the rows already shown.
    static void showTypeRow(OutlineItem* row);
    bool isIncluded(OutlineItem& item) const;
    // The legs in the order of their rows: by date when a range is set.
    void sortByDate(QList<LedgerTransaction*>& legs) const;
    // An account row standing for all its legs turned into one listing each; false when it lists them already.
    bool showLegsIn(OutlineItem* accountRow);
    // Whether any of the account's legs counts (is live and within the range), and their sum.
    struct LegsFigure {
        bool included = false;
        std::optional<MoneyValue> sum;
    };
    LegsFigure legsFigure(const OutlineItem& legsRow) const;
    // A leg row's own figure or a legs row's sum.
    std::optional<MoneyValue> figureOf(const OutlineItem& item) const;
    bool isShownLedger(Ledger* ledger) const;
    void handleContextDidUpdate(const Notification& notification);
    void handleContextDidChange(const Notification& notification);
    void dropContext();
    // The account's own legs summed again, plus its sub-accounts' figures; false when a sum fails.
    bool refigureAccountRow(OutlineItem* row);

    ObjectContext* m_context;
    std::shared_ptr<OutlineController> m_tree;
    QList<Ledger*> m_ledgers;
    std::optional<CalendarDateInterval> m_dateRange;
    QHash<FourCharCode, OutlineItem*> m_classRows;
    QHash<FourCharCode, OutlineItem*> m_typeRows;
    Listener* m_listener = nullptr;
    bool m_loaded = false;
    // The rows the walk asked about last, and whether they were included.
    const OutlineItem* m_lastSeen = nullptr;
    const OutlineItem* m_previousSeen = nullptr;
    bool m_lastIncluded = false, m_previousIncluded = false;
    // The legs row last summed, while nothing has been written since: the walk asks for its inclusion and then
    // for its value.
    struct Figured {
        const OutlineItem* row = nullptr;
        quint64 writes = 0;
        LegsFigure figure;
    };
    mutable Figured m_figured;
    std::vector<NotificationObservation> m_observations;
};

} // namespace wf

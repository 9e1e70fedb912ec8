#pragma once

#include "uikit/OutlineControllerRunningBalanceDelegate.h"

#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace wf {

class LedgerTransactionsViewController;
class ManagedObject;

// The register's three running balances (all legs, the cleared ones, those up to today): which rows count in
// each, what a row adds, the opening figure before the date range, and the captions under the rows.
class RegisterRunningBalances : public OutlineControllerRunningBalanceDelegate {
public:
    using Register = LedgerTransactionsViewController;
    explicit RegisterRunningBalances(Register& pane);

    bool runningBalanceShouldIncludeObject(const QString& key, ManagedObject* object) const;
    // The sum of the shown accounts' legs before the date range that count in the balance; 0 when they mix
    // currencies, and with no date range.
    QVariant openingBalance(const QString& key, OutlineItem& item);
    // Of the shown accounts, as an account of the type starts the range.
    QVariant openingBalance(const QString& key, FourCharCode accountType);
    // Whether a row of the tree counts in the figure.
    bool countsAnyRow(const QString& key);
    // The figure of a register with no row to count.
    QVariant emptyBalance(const QString& key);
    QString balanceText(const QVariant& figure) const;
    // Whether the shown accounts are kept in more than one currency: each row then counts at its home worth, and
    // every figure is in the home currency.
    bool countsHomeWorth() const;
    // The captions of the figures whose walks have ended; a figure still being summed keeps its last whole text,
    // or reads as being worked out.
    void refreshBalanceOutlets();
    // The rows are loaded afresh: the figures of the rows before are no longer theirs.
    void rowsWillReload();

    // While the rows sort by their balance, each row's figure is the balance after it in the register's own order
    // (by date): the rows follow that figure and show it, since a sum in the order shown would change with the
    // order itself.
    bool sortsByBalance() const;
    // The balance after the row in the register's own order; nil for a row not counted.
    QVariant sortValue(const OutlineItem& item);
    // The same for the row of a leg, read without a variant: null for a leg not counted.
    const Decimal* ownOrderFigure(const void* object);
    // While rows are placed one by one before a whole sort, the figures stay as they were rather than being made
    // again for each row: a row placed meanwhile finds a place the sort then corrects.
    void holdOwnOrderBalances(bool held) { m_ownOrderHeld = held; }

    QVariant runningBalanceValueForItem(OutlineController& controller, const QString& key, OutlineItem& item) override;
    void didUpdateRunningBalance(OutlineController& controller, const QString& key) override;
    void runningBalanceDidWalkPart(OutlineController& controller, const QString& key) override;
    std::optional<bool> runningBalanceShouldIncludeItem(OutlineController& controller, const QString& key,
                                                        OutlineItem& item) override;
    std::optional<bool> runningBalanceShouldResetFromItem(OutlineController& controller, const QString& key,
                                                          OutlineItem& item) override;
    std::optional<QVariant> runningBalanceOpeningBalanceForItem(OutlineController& controller, const QString& key,
                                                                OutlineItem& item) override;

private:
    // The balance after each counted row in the register's own order, made again once the books or the rows
    // change.
    struct OwnOrderBalances {
        quint64 writes = 0;
        qint64 rows = -1;
        quint64 reloads = 0;
        std::optional<std::pair<QDateTime, QDateTime>> range;
        QHash<const void*, Decimal> figures; // by row object
        std::optional<Decimal> total;
    };
    const OwnOrderBalances& ownOrderBalances();
    void makeOwnOrderBalances(OwnOrderBalances& balances);

    // A row's value: its debit, or minus its credit, in its own currency or at its home worth.
    QVariant rowValue(OutlineItem& item, bool homeWorth);

    Register& m_pane;
    // countsHomeWorth() as last judged, good while the accounts and the books stay as they were.
    struct MixAnswer {
        const void* accounts = nullptr;
        qsizetype count = 0;
        quint64 writes = 0;
        bool mixed = false;
    };
    mutable std::optional<MixAnswer> m_mixAnswer;
    OwnOrderBalances m_ownOrder;
    bool m_ownOrderHeld = false;
    quint64 m_reloads = 0;
    // Each caption's text at the end of its last whole walk over these rows.
    QString m_wholeCaptions[3];
    bool m_openingBalanceErrorPending = false;
    // The error's report waits for the walk's end: held weakly, the balances may go meanwhile.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace wf

#pragma once

#include "uikit/OutlineControllerRunningBalanceDelegate.h"

#include <QString>
#include <QVariant>
#include <memory>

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
    QString balanceText(const QVariant& figure) const;
    void refreshBalanceOutlets();

    QVariant runningBalanceValueForItem(OutlineController& controller, const QString& key, OutlineItem& item) override;
    void didUpdateRunningBalance(OutlineController& controller, const QString& key) override;
    void runningBalanceDidWalkPart(OutlineController& controller, const QString& key) override;
    std::optional<bool> runningBalanceShouldIncludeItem(OutlineController& controller, const QString& key,
                                                        OutlineItem& item) override;
    std::optional<QVariant> runningBalanceOpeningBalanceForItem(OutlineController& controller, const QString& key,
                                                                OutlineItem& item) override;

private:
    Register& m_pane;
    bool m_openingBalanceErrorPending = false;
    // The error's report waits for the walk's end: held weakly, the balances may go meanwhile.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace wf

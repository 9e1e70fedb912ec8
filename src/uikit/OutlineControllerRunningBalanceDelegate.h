#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace wf {

class OutlineController;
class OutlineItem;

// What a pane tells its controller about running balances. Values and openings are MoneyValue or numbers, one
// kind per key. The optional questions answer nullopt when the pane has nothing to say.
class OutlineControllerRunningBalanceDelegate {
public:
    virtual ~OutlineControllerRunningBalanceDelegate() = default;

    // The item's contribution; nil leaves it without a figure and out of the sum.
    virtual QVariant runningBalanceValueForItem(OutlineController& controller, const QString& key,
                                                OutlineItem& item) = 0;
    // The walk for the key reached the end of the tree: every figure is final.
    virtual void didUpdateRunningBalance(OutlineController& controller, const QString& key) = 0;
    // A walk restarted at a changed row yields for the first time: the rows it passed have their final figures.
    virtual void runningBalanceDidWalkPart(OutlineController& controller, const QString& key) {}

    // False leaves the item out: no figure, no contribution. Nullopt: included.
    virtual std::optional<bool> runningBalanceShouldIncludeItem(OutlineController& controller, const QString& key,
                                                                OutlineItem& item) {
        return std::nullopt;
    }
    // Asked only once the walk has a previous item; true starts the sum again from the item's opening.
    virtual std::optional<bool> runningBalanceShouldResetFromItem(OutlineController& controller, const QString& key,
                                                                  OutlineItem& item) {
        return std::nullopt;
    }
    // The balance before the item when a sum starts; nullopt or nil: the sum starts at the item's own value.
    virtual std::optional<QVariant> runningBalanceOpeningBalanceForItem(OutlineController& controller,
                                                                        const QString& key, OutlineItem& item) {
        return std::nullopt;
    }
};

} // namespace wf

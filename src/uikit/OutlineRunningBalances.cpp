#include "uikit/OutlineRunningBalances.h"

#include "foundation/MoneyValue.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/SliceTimer.h"

#include "platform/core/VariantNumber.h"
#include "uikit/OutlineBalanceWalk.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineControllerRunningBalanceDelegate.h"
#include "uikit/OutlineEnumerator.h"
#include <algorithm>

#include <QCoreApplication>
#include <QSet>
#include <optional>

namespace wf {

namespace {

constexpr double SliceSeconds = 0.33;
// The keys' ticks fall due together and run in one turn of the event loop: they share 35 ms, so that no turn is
// kept longer, whatever the number of keys; with the ticks of other workers, they share the turn's time.
constexpr double TickSeconds = 0.035;
// The first slice of a walk restarted at a changed row, shared by the keys: a quarter of a frame (thousands of
// rows), leaving the rest of the frame to the commit and the paint, so a balance never lags its amount.
constexpr double FirstSliceSeconds = 1.0 / 240.0;
constexpr int ClockInterval = 256;

std::optional<Decimal> toDecimal(const QVariant& v) {
    switch (numberKind(v)) {
    case NumberKind::Decimal:
        return v.value<Decimal>();
    case NumberKind::Signed:
        return Decimal(int64_t(v.toLongLong()));
    case NumberKind::Unsigned:
        return Decimal(uint64_t(v.toULongLong()), 0, false);
    case NumberKind::Floating:
        return Decimal::fromDouble(v.toDouble());
    case NumberKind::None:
        break;
    }
    return std::nullopt;
}

// The sum of a balance and a value of the same kind; nullopt when it cannot be made (money values without a
// common currency, unlike kinds, an overflow). Numbers add as decimals, exactly.
std::optional<QVariant> add(const QVariant& balance, const QVariant& value) {
    const auto money = QMetaType::fromType<MoneyValue>();
    if (balance.metaType() == money || value.metaType() == money) {
        if (balance.metaType() != money || value.metaType() != money)
            return std::nullopt;
        const auto sum = balance.value<MoneyValue>().moneyValueByAdding(value.value<MoneyValue>());
        return sum ? std::optional<QVariant>(QVariant::fromValue(*sum)) : std::nullopt;
    }
    const auto a = toDecimal(balance), b = toDecimal(value);
    if (!a || !b)
        return std::nullopt;
    try {
        const Decimal sum = a->adding(*b);
        if (sum.isNaN())
            return std::nullopt;
        return QVariant::fromValue(sum);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

} // namespace

OutlineRunningBalances::OutlineRunningBalances(OutlineController& tree) : m_tree(tree) {}

OutlineRunningBalances::~OutlineRunningBalances() = default;

void OutlineRunningBalances::removeAll() { m_walks.clear(); }

void OutlineRunningBalances::clearFigures(OutlineItem& item) {
    for (const auto& entry : m_walks)
        item.setAttributeValue({}, entry->attributeKey);
}

OutlineBalanceWalk& OutlineRunningBalances::walkForKey(const QString& key) {
    for (const auto& entry : m_walks) {
        if (entry->key == key)
            return *entry;
    }
    Exception::raise(
        ExceptionName::InternalInconsistency,
        QStringLiteral("Unknown balance key \"%1\". Did you forget to invoke registerRunningBalance:?").arg(key));
}

void OutlineRunningBalances::registerKey(const QString& key) {
    for (const auto& entry : m_walks) {
        if (entry->key == key) {
            // The timer stays (a tick may be running it); only the walk stops.
            entry->timer->stop();
            entry->resetWalk();
            entry->complete = false;
            return;
        }
    }
    auto entry = std::make_unique<OutlineBalanceWalk>();
    entry->key = key;
    entry->attributeKey = OutlineItem::attributeKey(key);
    entry->timer = std::make_unique<SliceTimer>([this, key] { handleTimer(key); }, "running balance");
    entry->timer->setModalScope(m_scope);
    m_walks.push_back(std::move(entry));
}

void OutlineRunningBalances::setModalScope(const ModalScope& scope) {
    m_scope = scope;
    for (const auto& entry : m_walks)
        entry->timer->setModalScope(scope);
}

bool OutlineRunningBalances::isRegistered(const QString& key) const {
    for (const auto& entry : m_walks) {
        if (entry->key == key)
            return true;
    }
    return false;
}

bool OutlineRunningBalances::isWalking(const QString& key) const {
    for (const auto& entry : m_walks) {
        if (entry->key == key)
            return entry->timer->isActive();
    }
    return false;
}

void OutlineRunningBalances::invalidate(const QString& key, OutlineItem* item) {
    OutlineBalanceWalk& entry = walkForKey(key);
    if (item)
        item->setAttributeValue({}, entry.attributeKey);
    if (item && restartAt(entry, item))
        return;
    entry.complete = false;
    entry.resetWalk();
    entry.timer->start();
}

void OutlineRunningBalances::invalidateAll(OutlineItem* item) {
    for (const auto& entry : m_walks) {
        if (item)
            item->setAttributeValue({}, entry->attributeKey);
        entry->complete = false;
        entry->resetWalk();
        entry->timer->start();
    }
}

namespace {

// Whether a comes no later than b in a depth-first walk of their tree.
bool precedesInWalk(const OutlineItem* a, const OutlineItem* b) {
    std::vector<const OutlineItem*> pathA, pathB; // from the root down
    for (const OutlineItem* i = a; i; i = i->container())
        pathA.insert(pathA.begin(), i);
    for (const OutlineItem* i = b; i; i = i->container())
        pathB.insert(pathB.begin(), i);
    std::size_t level = 0;
    while (level < pathA.size() && level < pathB.size() && pathA[level] == pathB[level])
        ++level;
    if (level == pathA.size())
        return true; // a is b or above it
    if (level == pathB.size())
        return false;
    const OutlineItem* container = pathA[level - 1];
    return container->indexOfItem(pathA[level]) < container->indexOfItem(pathB[level]);
}

// The last leaf with a figure in the subtree, the item itself included.
OutlineItem* lastLeafWithFigure(OutlineItem* item, quint32 slot) {
    if (!item->expandable())
        return item->attributeValue(slot).isValid() ? item : nullptr;
    for (qsizetype i = item->numberOfItems() - 1; i >= 0; --i) {
        if (OutlineItem* found = lastLeafWithFigure(item->itemAtIndex(i).get(), slot))
            return found;
    }
    return nullptr;
}

} // namespace

bool OutlineRunningBalances::isPending(const QString& key, const OutlineItem& item) const {
    for (const auto& entry : m_walks) {
        if (entry->key != key)
            continue;
        if (!entry->timer->isActive() || item.rootContainer() != &m_tree)
            return false;
        if (entry->restartPending)
            return entry->restartFrom && precedesInWalk(entry->restartFrom.get(), &item);
        // A walk from the top that has not begun: every figure is from before the change (a sort, a reload).
        if (!entry->enumerator)
            return true;
        return entry->reached && entry->reached.get() != &item && !precedesInWalk(&item, entry->reached.get());
    }
    return false;
}

bool OutlineRunningBalances::restartAt(OutlineBalanceWalk& entry, OutlineItem* item) {
    // Only a leaf of this tree, after a whole walk whose figures before the leaf still hold.
    if (!entry.complete || !entry.simple || item == &m_tree || item->expandable() || item->rootContainer() != &m_tree)
        return false;
    if (entry.timer->isActive()) {
        // A walk under way, or one from the top, covers the leaf only by starting again from the top.
        if (!entry.restartPending)
            return false;
        if (!precedesInWalk(entry.restartFrom.get(), item))
            entry.restartFrom = item->pointer();
        return true;
    }
    entry.resetWalk();
    entry.restartFrom = item->pointer();
    entry.restartPending = true;
    entry.timer->start();
    return true;
}

OutlineItemPtr OutlineRunningBalances::startWalkAt(OutlineBalanceWalk& entry) {
    OutlineItemPtr from = std::move(entry.restartFrom);
    entry.restartPending = false;
    if (!from || from->rootContainer() != &m_tree)
        return nullptr;
    const quint32 slot = entry.attributeKey;
    // The sum so far is the figure of the last leaf that has one before the start.
    OutlineItem* previous = nullptr;
    for (OutlineItem* node = from.get(); node != &m_tree && !previous; node = node->container()) {
        OutlineItem* container = node->container();
        for (qsizetype i = container->indexOfItem(node) - 1; i >= 0 && !previous; --i)
            previous = lastLeafWithFigure(container->itemAtIndex(i).get(), slot);
    }
    // Each container above holds the sum up to its own last leaf so far.
    for (OutlineItem* c = from->container(); c; c = c->container())
        c->setAttributeValue(previous && (c == &m_tree || c->containsItem(previous)) ? previous->attributeValue(slot)
                                                                                     : QVariant(),
                             slot);
    // Everything from the start on reads as blank until the walk reaches it (isRunningBalancePending): blanking
    // a long tail here would hold the changed rows' new figures back from the screen.
    from->setAttributeValue({}, slot);
    entry.enumerator.emplace(OutlineEnumerator::depthFirstResumedAt(m_tree.pointer(), from));
    entry.previous = previous ? previous->pointer() : nullptr;
    entry.firstSlice = true;
    return from;
}

void OutlineRunningBalances::handleTimer(const QString& key) {
    // Once its owner has let go, the walk's enumerator may hold the last reference to this tree: ending the walk
    // would destroy the tree, and this timer, in the middle of its own tick. The tree goes on a later turn.
    OutlineBalanceWalk& walk = walkForKey(key);
    if (m_held) {
        walk.timer->deferNextTick(SliceTimer::ModalPollInterval);
        return;
    }
    OutlineItemPtr self = m_tree.pointer();
    walkTick(walk);
    if (self.use_count() == 1 && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self = std::move(self)] {}, Qt::QueuedConnection);
}

void OutlineRunningBalances::walkTick(OutlineBalanceWalk& entry) {
    const QString key = entry.key;
    const quint32 slot = entry.attributeKey;
    OutlineControllerRunningBalanceDelegate* delegate = m_delegate;
    // A walk from a changed leaf takes that leaf first; a walk from the top first blanks the whole tree.
    OutlineItemPtr first;
    if (!entry.enumerator && entry.restartPending)
        first = startWalkAt(entry);
    const bool firstSlice = entry.firstSlice;
    const bool fromLeaf = bool(first) || entry.reached;
    entry.firstSlice = false;
    const SliceTimer::Budget budget(firstSlice
                                        ? FirstSliceSeconds / double(m_walks.size())
                                        : std::min(SliceTimer::turnShare(std::min(SliceSeconds, TickSeconds)),
                                                   std::min(SliceSeconds, TickSeconds) / double(m_walks.size())));
    if (!entry.enumerator) {
        OutlineEnumerator all = m_tree.depthFirstEnumerator();
        while (OutlineItemPtr item = all.nextObject())
            item->setAttributeValue({}, slot);
        m_tree.setAttributeValue({}, slot);
        entry.enumerator.emplace(m_tree.depthFirstEnumerator());
        entry.complete = false;
        entry.simple = true;
    }
    bool finished = true;
    for (int counter = 0;; ++counter) {
        OutlineItemPtr item = first ? std::move(first) : entry.enumerator->nextObject();
        if (!item)
            break;
        if (fromLeaf) {
            // Each item loses its old figure as the walk reaches it: a group sums afresh, a row left out is blank.
            entry.reached = item;
            item->setAttributeValue({}, slot);
        }
        [&] {
            if (!delegate)
                return;
            if (const auto include = delegate->runningBalanceShouldIncludeItem(m_tree, key, *item);
                include && !*include)
                return;
            bool reset = !entry.previous;
            if (!reset) {
                const auto answer = delegate->runningBalanceShouldResetFromItem(m_tree, key, *item);
                reset = answer && *answer;
                if (reset)
                    entry.simple = false;
            }
            QVariant opening;
            if (reset) {
                entry.broken = false;
                if (auto given = delegate->runningBalanceOpeningBalanceForItem(m_tree, key, *item))
                    opening = *given;
            } else if (entry.broken) {
                return;
            } else {
                opening = entry.previous->attributeValue(slot);
            }
            const QVariant value = delegate->runningBalanceValueForItem(m_tree, key, *item);
            if (!value.isValid())
                return;
            const std::optional<QVariant> balance = opening.isValid() ? add(opening, value) : value;
            auto blankAbove = [&](OutlineItem* from) {
                for (OutlineItem* c = from; c; c = c->container()) {
                    c->setAttributeValue({}, slot);
                    entry.blanked.insert(c);
                }
            };
            if (!balance) {
                entry.broken = true;
                entry.simple = false;
                blankAbove(item->container());
                return;
            }
            item->setAttributeValue(*balance, slot);
            entry.previous = item;
            if (item->expandable())
                entry.simple = false;
            QVariant below = *balance;
            for (OutlineItem* c = item->container(); c; c = c->container()) {
                if (entry.blanked.contains(c))
                    break;
                const QVariant figure = c->attributeValue(slot);
                if (!figure.isValid()) {
                    c->setAttributeValue(below, slot);
                    below = c->attributeValue(slot);
                    continue;
                }
                const std::optional<QVariant> sum = add(figure, value);
                if (!sum) {
                    entry.simple = false;
                    blankAbove(c);
                    break;
                }
                c->setAttributeValue(*sum, slot);
                below = *sum;
            }
        }();
        // The delegate restarted or stopped this walk from inside a call: the new one starts on a later tick.
        if (!entry.enumerator)
            return;
        if (counter % ClockInterval == 0 && budget.isSpent()) {
            finished = false;
            break;
        }
    }
    if (!finished && firstSlice) {
        // The rows just walked are on screen: one frame for the window to show them before the walk goes on.
        entry.timer->deferNextTick(16);
        if (delegate)
            delegate->runningBalanceDidWalkPart(m_tree, key);
    }
    if (finished) {
        // Stopped before the delegate hears of it, so that a restart from inside the call runs.
        entry.timer->stop();
        entry.resetWalk();
        entry.complete = true;
        if (delegate)
            delegate->didUpdateRunningBalance(m_tree, key);
    }
}

} // namespace wf

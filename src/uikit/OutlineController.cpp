/*
 * Runs the root of an outline tree: it finds items by the objects they carry, files new objects
 * under group containers, keeps the selection, and starts sorts and running balances. The
 * outlineItemDid... hooks hear of tree changes and keep two object maps in step, on which lookup,
 * grouping and removal by object depend. Sort values are cached in the items and count only while
 * an item's generation equals the controller's. A bulk load goes from beginInsertingInBulk to one
 * of the two end calls. Selection is held twice, as a flag on the item and as an entry in
 * m_selected, and the two must change together.
 */
#include "uikit/OutlineController.h"

#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/SliceTimer.h"
#include "platform/core/VariantNumber.h"
#include "uikit/OutlineChildOrder.h"
#include "uikit/OutlineEnumerator.h"
#include "uikit/OutlineRunningBalances.h"
#include "uikit/OutlineSort.h"

#include <QDateTime>
#include <utility>

namespace wf {

OutlineController::OutlineController(const QVariant& object)
    : OutlineItem(object), m_turnContext(std::make_unique<QObject>()),
      m_selection(std::make_unique<OutlineControllerSelection>()),
      m_runningBalances(std::make_unique<OutlineRunningBalances>(*this)) {
    m_isController = true;
    setExpandable(true);
}

// The balances hold a reference to this controller, so they are emptied while all its members
// still exist.
OutlineController::~OutlineController() {
    // Walks stop with their timers.
    m_runningBalances->removeAll();
}

const KeyValueTable& OutlineController::staticKeyTable() {
    static const KeyTable<OutlineController> table =
        KeyTable<OutlineController>(&OutlineItem::staticKeyTable())
            .property(SelectionKey, [](const OutlineController& c) { return objectValue(c.selection()); })
            .property(SelectedItemsKey, [](const OutlineController& c) {
                QVariantList list;
                for (const OutlineItemPtr& item : c.selectedItems())
                    list.append(objectValue(item.get()));
                return list;
            });
    return table;
}

// Without a virtual root the controller stands in for itself, so callers get a non-null item
// either way.
OutlineItem* OutlineController::virtualRoot() const {
    return m_virtualRoot ? m_virtualRoot.get() : const_cast<OutlineController*>(this);
}

void OutlineController::setVirtualRoot(const OutlineItemPtr& item) {
    // The controller itself is stored as null: a shared pointer to itself would keep it alive for
    // good.
    m_virtualRoot = item.get() == this ? nullptr : item;
}

void OutlineController::setSortKeyPaths(const QStringList& keyPaths) {
    // Cached values belong to the old key paths, so they are dropped with them. The children keep
    // their present order until a sort is asked for.
    m_sortKeyPaths = keyPaths;
    discardCachedSortValues();
}

namespace {
// Generations are unique across controllers, so an item that moves between trees never reads stale values.
quint64 nextSortGeneration() {
    // The first number given out is 1, which leaves 0 free to mark an item whose cached values
    // must not be used.
    static quint64 generation = 0;
    return ++generation;
}
} // namespace

OutlineSort::Room& OutlineController::sortRoom() {
    if (!m_sortRoom)
        m_sortRoom = std::make_unique<OutlineSort::Room>();
    return *m_sortRoom;
}

// Gives the item's own cache, emptied first if it was filled under another generation. An item
// stamped 7 under a controller now at 9 is cleared and stamped 9; a second request in the same
// turn finds 9 and keeps the values.
OutlineSortValues* OutlineController::cachedSortValues(const OutlineItem* item) {
    // The first request of a turn opens a new generation and queues its end with a zero delay, so
    // values survive a run of comparisons but not a return to the event loop.
    if (!m_discardQueued) {
        m_discardQueued = true;
        m_sortGeneration = nextSortGeneration();
        singleShotGuarded(
            0, m_turnContext.get(), [this] { discardCachedSortValues(); }, "outline sort values");
    }
    auto* cached = const_cast<OutlineItem*>(item);
    if (cached->m_sortGeneration != m_sortGeneration) {
        cached->m_sortGeneration = m_sortGeneration;
        cached->m_sortValues.clear();
    }
    return &cached->m_sortValues;
}

// Costs the same for any number of items, since only the controller's number moves. If this is
// called directly while a queued discard is pending, that one still runs later and merely makes
// values be read again.
void OutlineController::discardCachedSortValues() {
    // Values of the old generation are dropped as their items are next asked.
    m_sortGeneration = nextSortGeneration();
    m_localInstants.clear();
    m_discardQueued = false;
}

void OutlineController::setTypedSortReaders(std::function<TypedSortReader(const QString& keyPath)> readers) {
    m_typedSortReaders = std::move(readers);
    // Readers found through the former function must go with it, or paths already looked up would
    // keep using them.
    m_typedSortReaderByPath.clear();
}

// Null means the path has no typed reader. The pointer leads into m_typedSortReaderByPath, so
// setTypedSortReaders must not be called while it is in use.
const OutlineController::TypedSortReader* OutlineController::typedSortReader(const QString& keyPath) {
    if (!m_typedSortReaders)
        return nullptr;
    auto it = m_typedSortReaderByPath.find(keyPath);
    // An empty reader is stored too, so a path without one is asked for once and not at every
    // comparison.
    if (it == m_typedSortReaderByPath.end())
        it = m_typedSortReaderByPath.emplace(keyPath, m_typedSortReaders(keyPath)).first;
    return it->second ? &it->second : nullptr;
}

void OutlineController::sort() {
    // Values read earlier in this turn may have changed since, so an explicit sort starts from
    // fresh ones.
    discardCachedSortValues();
    OutlineItem::sort();
    invalidateAllRunningBalances(nullptr);
}

void OutlineController::beginInsertingInBulk(qsizetype expectedItems) {
    // Bulk loads do not nest: each must be ended before the next begins.
    WF_ASSERT(!m_bulk);
    m_bulk = true;
    reserveObjects(expectedItems);
}

void OutlineController::reserveObjects(qsizetype expectedItems) {
    // The expected count comes on top of what is mapped: 500 entries and 1000 expected reserve
    // 1500. Only objects mapped by identity profit; strings, numbers and dates go to m_valueMap.
    if (expectedItems > 0)
        m_identityMap.reserve(m_identityMap.size() + expectedItems);
}

// Must run before the container's first append of the load, because the child count taken here is
// what sortBulk later takes as already in order. With 40 children noted and 1000 appended, the 40
// are the settled part.
void OutlineController::noteBulkContainer(OutlineItem* container) {
    // A load puts most rows straight below the controller, which is noted once and never goes.
    if (container == this && m_bulkNotedSelf)
        return;
    m_bulkNotedSelf = m_bulkNotedSelf || container == this;
    auto it = m_bulkContainers.find(container);
    if (it != m_bulkContainers.end()) {
        // The same address may have gone and come back as another container meanwhile.
        if (container == this || !it->item.expired())
            return;
    } else {
        it = m_bulkContainers.insert(container, {});
    }
    // The controller's entry has an empty weak pointer, which always reads as expired; hence the
    // tests for the controller's address before expired() or lock() is relied on.
    it->item = container == this ? std::weak_ptr<OutlineItem>() : container->weak_from_this();
    it->settled = container->numberOfItems();
}

void OutlineController::endInsertingInBulk() {
    if (!m_bulk)
        return;
    // Deepest containers first: a group may take its sort value from the items below it.
    std::vector<std::pair<int, std::pair<OutlineItemPtr, qsizetype>>> containers;
    for (auto it = m_bulkContainers.cbegin(); it != m_bulkContainers.cend(); ++it) {
        OutlineItemPtr item = it.key() == this ? pointer() : it->item.lock();
        // Containers that died or left this tree during the load are passed over. Braces evaluate
        // from left to right, so nestingLevel() is read before the item is moved from.
        if (item && item->rootContainer() == this)
            containers.push_back({item->nestingLevel(), {std::move(item), it->settled}});
    }
    // This clears m_bulkContainers, so the containers and their settled counts had to be
    // collected, and held by strong pointers, beforehand.
    endInsertingInBulkUnsorted();
    std::stable_sort(containers.begin(), containers.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [level, container] : containers)
        OutlineChildOrder(*container.first, this).sortBulk(container.second);
}

// Ends the load with the children left in the order they were appended. Calling it with no load
// under way does nothing.
void OutlineController::endInsertingInBulkUnsorted() {
    if (!m_bulk)
        return;
    m_bulk = false;
    // The flag is set only by insertions whose invalidation was put off, so the balances restart
    // once for the whole load, or not at all if nothing was put off.
    if (std::exchange(m_bulkInserted, false))
        invalidateAllRunningBalances(nullptr);
    m_bulkContainers.clear();
    m_bulkNotedSelf = false;
}

// Object map: strings, numbers and dates by value (1 and 1.0 share a key), other objects by identity.

bool OutlineController::keyForObject(const QVariant& object, const void** identity, QString* value) {
    // The return value says which output was filled and so which map to use: true for identity,
    // false for value.
    if (Object* o = toObject(object)) {
        *identity = o;
        return true;
    }
    // The leading letter keeps kinds apart: the number 5 becomes "n5" and the string "5" becomes
    // "s5". A date counts as midnight UTC, so 2 January 1970 gives "d86400000", the same key as a
    // date-time at that instant.
    switch (numberKind(object)) {
    case NumberKind::None:
        break;
    case NumberKind::Signed:
        *value = QStringLiteral("n") + Decimal(int64_t(object.toLongLong())).toString();
        return false;
    case NumberKind::Unsigned:
        *value = QStringLiteral("n") + QString::number(object.toULongLong());
        return false;
    case NumberKind::Floating:
        *value = QStringLiteral("n") + Decimal::fromDouble(object.toDouble()).toString();
        return false;
    case NumberKind::Decimal:
        *value = QStringLiteral("n") + object.value<Decimal>().toString();
        return false;
    }
    if (!object.isValid()) {
        *value = QStringLiteral("null");
    } else if (object.metaType() == QMetaType::fromType<QString>()) {
        *value = QStringLiteral("s") + object.toString();
    } else if (object.metaType() == QMetaType::fromType<QDateTime>()) {
        *value = QStringLiteral("d") + QString::number(object.toDateTime().toMSecsSinceEpoch());
    } else if (object.metaType() == QMetaType::fromType<QDate>()) {
        *value = QStringLiteral("d") + QString::number(object.toDate().startOfDay(Qt::UTC).toMSecsSinceEpoch());
    } else {
        // A value of another kind has no identity of its own: its text stands for it.
        *value = QString::fromLatin1(object.metaType().name()) + QLatin1Char(':') + object.toString();
    }
    return false;
}

// Looks up without creating an entry. The result points into the map, so it must be used before
// any item is mapped or unmapped; itemsForObject copies the items out for callers that change the
// tree.
OutlineController::ItemSet* OutlineController::itemSetForObject(const QVariant& object) const {
    const void* identity = nullptr;
    QString value;
    auto* self = const_cast<OutlineController*>(this);
    if (keyForObject(object, &identity, &value)) {
        auto it = self->m_identityMap.find(identity);
        return it == self->m_identityMap.end() ? nullptr : &*it;
    }
    auto it = self->m_valueMap.find(value);
    return it == self->m_valueMap.end() ? nullptr : &*it;
}

void OutlineController::mapItem(OutlineItem* item) {
    const void* identity = nullptr;
    QString value;
    ItemSet& set = keyForObject(item->object(), &identity, &value) ? m_identityMap[identity] : m_valueMap[value];
    // Mapping an item twice leaves one entry. New items go to the end, so last() is the one mapped
    // most recently.
    if (!set.contains(item))
        set.append(item);
}

// The key is worked out from the object the item carries now, so an item has to be unmapped before
// its object is replaced, or its old entry stays behind.
void OutlineController::unmapItem(OutlineItem* item) {
    const void* identity = nullptr;
    QString value;
    if (keyForObject(item->object(), &identity, &value)) {
        auto it = m_identityMap.find(identity);
        if (it == m_identityMap.end())
            return;
        it->removeOne(item);
        // Empty sets are erased, so finding a set means at least one item carries the object;
        // addObject relies on this when it tests only the pointer.
        if (it->isEmpty())
            m_identityMap.erase(it);
    } else {
        auto it = m_valueMap.find(value);
        if (it == m_valueMap.end())
            return;
        it->removeOne(item);
        if (it->isEmpty())
            m_valueMap.erase(it);
    }
}

OutlineItemList OutlineController::itemsForObject(const QVariant& object) const {
    OutlineItemList result;
    if (const ItemSet* set = itemSetForObject(object)) {
        for (OutlineItem* item : *set)
            result.append(item->pointer());
    }
    return result;
}

void OutlineController::mapSubtree(const OutlineItemPtr& item, bool map) {
    if (item->expandable()) {
        OutlineEnumerator below(item, true);
        while (OutlineItemPtr next = below.nextObject()) {
            map ? mapItem(next.get()) : unmapItem(next.get());
            // Zero matches no generation, so an item taken out and put back within one turn has
            // its sort values read again.
            if (!map)
                next->m_sortGeneration = 0;
        }
    }
    map ? mapItem(item.get()) : unmapItem(item.get());
    if (!map)
        item->m_sortGeneration = 0;
}

void OutlineController::outlineItemDidInsertItem(OutlineItem*, const OutlineItemPtr& item, qsizetype) {
    mapSubtree(item, true);
    // With no balances to keep, even a bulk insertion takes the ordinary path below.
    if (m_bulk && !m_runningBalances->isEmpty()) {
        // Nothing walks until the bulk ends, which restarts the walks once.
        m_runningBalances->clearFigures(*item);
        m_bulkInserted = true;
        return;
    }
    invalidateAllRunningBalances(item.get());
}

void OutlineController::outlineItemDidAppendItems(OutlineItem* container, qsizetype first) {
    const OutlineItemList& items = container->m_children->items;
    // Maps the appended items alone, from `first` to the end, and does not look below them: they
    // are expected to arrive without children.
    for (qsizetype i = first; i < items.size(); ++i)
        mapItem(items[i].get());
    invalidateAllRunningBalances(nullptr);
}

void OutlineController::outlineItemDidRemoveItem(OutlineItem*, const OutlineItemPtr& item, qsizetype) {
    mapSubtree(item, false);
    invalidateAllRunningBalances(item.get());
}

void OutlineController::outlineItemDidRemoveAllItems(OutlineItem* container, const OutlineItemList& removed) {
    // Clearing both maps whole spares a lookup and removal for each item. The walk is still needed
    // to reset the generations, which mapSubtree does in the other branch.
    if (container == this) {
        // Everything mapped was below the controller.
        m_identityMap.clear();
        m_valueMap.clear();
        for (const OutlineItemPtr& item : removed) {
            item->m_sortGeneration = 0;
            if (item->expandable())
                for (OutlineEnumerator below(item, true); OutlineItemPtr next = below.nextObject();)
                    next->m_sortGeneration = 0;
        }
    } else {
        for (const OutlineItemPtr& item : removed)
            mapSubtree(item, false);
    }
    for (const OutlineItemPtr& item : removed)
        m_runningBalances->clearFigures(*item);
    invalidateAllRunningBalances(nullptr);
}

// Objects

OutlineItemPtr OutlineController::addObject(const QVariant& object, bool expandable) {
    if (m_groupKeyPaths.isEmpty())
        return OutlineItem::addObject(object, expandable);
    // With grouping on, an object is held once: adding it again returns null and leaves the tree
    // unchanged.
    if (itemSetForObject(object))
        return nullptr;
    OutlineItem* parent = this;
    for (const QString& keyPath : m_groupKeyPaths)
        parent = makeContainersForObject(object, keyPath);
    OutlineItemPtr item = OutlineItem::create(object);
    item->setExpandable(expandable);
    // The parent may be an existing item found by its object, and so far a leaf.
    parent->setExpandable(true);
    parent->insertInItems(item);
    return item;
}

// Follows the key path from the object up to a value already in the tree, then builds the absent
// containers downwards. If C's parent is B, B's parent is A and only A is mapped, a recursive path
// collects B, stops at A, and puts a new B below A. With no value at all the controller itself is
// returned.
OutlineItem* OutlineController::makeContainersForObject(const QVariant& object, const QString& keyPath) {
    QVariantList chain;
    OutlineItem* result = this;
    const bool recursive = m_recursiveKeyPaths.contains(keyPath);
    // Split once: every object added walks the same path.
    if (keyPath != m_splitKeyPath) {
        m_splitKeyPath = keyPath;
        m_splitComponents = keyPath.split(QLatin1Char('.'));
    }
    // A copy of its own, so the loop is unaffected if reading a value leads back here with another
    // path.
    const QStringList components = m_splitComponents;
    // A path containing '@' is left whole to valueForKeyPath, as splitting it at the dots would
    // treat an operator as an ordinary key.
    const bool plain = !keyPath.contains(QLatin1Char('@'));
    QVariant current = object;
    while (true) {
        QVariant value;
        if (plain) {
            value = current;
            for (const QString& key : components)
                value = wf::valueForKey(value, key);
        } else {
            value = wf::valueForKeyPath(current, keyPath);
        }
        if (!value.isValid())
            break;
        if (const ItemSet* existing = itemSetForObject(value); existing && !existing->isEmpty()) {
            result = existing->last();
            break;
        }
        chain.append(value);
        if (!recursive)
            break;
        current = value;
    }
    // The chain runs from the innermost value to the outermost, so it is built backwards, each
    // container going into the one just made. The raw pointer stays good because the parent holds
    // the container.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        OutlineItemPtr container = OutlineItem::create(*it);
        container->setExpandable(true);
        result->insertInItems(container);
        result = container.get();
    }
    return result;
}

void OutlineController::removeObject(const QVariant& object) {
    std::vector<OutlineItem*> emptied;
    // Works on a copied list, since each removal changes the map the items were found in.
    for (const OutlineItemPtr& item : itemsForObject(object)) {
        if (OutlineItem* container = item->container()) {
            container->removeFromItems(item.get());
            emptied.push_back(container);
        }
    }
    pruneEmptied(emptied);
}

void OutlineController::pruneEmptied(const std::vector<OutlineItem*>& emptied) {
    if (!m_prunesEmptyContainers)
        return;
    // Climbs from each container while it is empty: if A holds only B and B has lost its last
    // leaf, B goes, then A. The climb stops at the controller, at a container with children left,
    // or at one already detached.
    for (auto it = emptied.crbegin(); it != emptied.crend(); ++it) {
        OutlineItem* container = *it;
        // Held, so that a container removed by an earlier pass is looked at safely.
        OutlineItemPtr hold = container->pointer();
        while (container && container != this && container->numberOfItems() == 0 && container->container()) {
            OutlineItem* above = container->container();
            above->removeFromItems(container);
            container = above;
            hold = container->pointer();
        }
    }
}

// Gathers the items by container so that each container drops its items in one call. The sets
// absorb an object listed twice, and the separate vector keeps the containers in the order they
// were first met, which the hash would not.
void OutlineController::removeObjects(const QVariantList& objects) {
    QHash<OutlineItem*, QSet<const OutlineItem*>> byContainer;
    std::vector<OutlineItem*> containers;
    std::vector<OutlineItemPtr> held; // alive, with any containers among them, until their containers let go
    for (const QVariant& object : objects)
        for (const OutlineItemPtr& item : itemsForObject(object))
            if (OutlineItem* container = item->container()) {
                auto it = byContainer.find(container);
                if (it == byContainer.end()) {
                    it = byContainer.insert(container, {});
                    containers.push_back(container);
                }
                it->insert(item.get());
                held.push_back(item);
            }
    for (OutlineItem* container : containers)
        container->removeItems(byContainer.value(container));
    pruneEmptied(containers);
}

// Selection

OutlineItemList OutlineController::selectedItems() const {
    OutlineItemList list;
    list.reserve(m_selected.size());
    for (const OutlineItemPtr& item : m_selected)
        list.append(item);
    return list;
}

// Selection changes pass through here so that both keys are announced. The change is made inside
// the first pair, and m_selection is refreshed inside the second, from the set already changed.
void OutlineController::announceSelectionChange(const std::function<void()>& change) {
    willChangeValueForKey(SelectedItemsKey);
    change();
    didChangeValueForKey(SelectedItemsKey);
    willChangeValueForKey(SelectionKey);
    m_selection->setItems(selectedItems());
    didChangeValueForKey(SelectionKey);
}

// Works in two stages: with the item's flag still off it only hands over to setSelected, and
// m_selected changes when this is called with the flag on. deselectItem mirrors it.
void OutlineController::selectItem(OutlineItem* item) {
    if (!item->selected())
        return item->setSelected(true);
    OutlineItemPtr held = item->pointer();
    announceSelectionChange([&] { m_selected.insert(item, held); });
}

void OutlineController::deselectItem(OutlineItem* item) {
    if (item->selected())
        return item->setSelected(false);
    announceSelectionChange([&] { m_selected.remove(item); });
}

void OutlineController::setSelectedItems(const OutlineItemList& items) {
    // Loops over a copy, because deselecting takes items out of m_selected. Items change one at a
    // time here; replaceSelection makes a single announcement for the whole change. The new list
    // must hold no null.
    for (const OutlineItemPtr& item : selectedItems())
        item->setSelected(false);
    for (const OutlineItemPtr& item : items)
        item->setSelected(true);
}

void OutlineController::replaceSelection(const OutlineItemList& items) {
    announceSelectionChange([&] {
        // The flags come off before the set is cleared, as the set is the record of which items
        // carry them. They are written directly, since setSelected would announce each item by
        // itself.
        for (const OutlineItemPtr& item : std::as_const(m_selected))
            item->m_selected = false;
        m_selected.clear();
        for (const OutlineItemPtr& item : items)
            if (item && item.get() != this && item->rootContainer() == this) {
                item->m_selected = true;
                m_selected.insert(item.get(), item);
            }
    });
}

OutlineItemList OutlineController::selectedItemsWithoutChildren() const {
    OutlineItemList result;
    for (const OutlineItemPtr& item : m_selected) {
        bool ancestorSelected = false;
        // Looks at ancestors of any depth, not just the parent. With a group, a row inside it and
        // a row elsewhere selected, the result is the group and the other row.
        for (OutlineItem* c = item->container(); c && !ancestorSelected; c = c->container())
            ancestorSelected = c->selected();
        if (!ancestorSelected)
            result.append(item);
    }
    return result;
}

void OutlineController::hideSelection() {
    OutlineEnumerator walk = depthFirstEnumerator();
    while (OutlineItemPtr item = walk.nextObject()) {
        if (item->selected()) {
            item->setHidden(true);
            // What lies below a hidden container is out of sight already, so those items keep
            // their own hidden state.
            if (item->expandable())
                walk.skipDescendents();
        }
    }
}

namespace {
// Each container's children in one pass: hiding most of 100,000 rows one by one searches the shown list each time.
void unhideBelow(OutlineItem& container) {
    container.setChildrenHidden([](const OutlineItem&) { return false; });
    for (const OutlineItemPtr& child : container.items())
        if (child->expandable())
            unhideBelow(*child);
}

void hideUnselectedLeavesBelow(OutlineItem& container) {
    container.setChildrenHidden([](const OutlineItem& child) { return !child.expandable() && !child.selected(); });
    // A selected container is not entered, so everything in it stays shown along with it.
    for (const OutlineItemPtr& child : container.items())
        if (child->expandable() && !child->selected())
            hideUnselectedLeavesBelow(*child);
}

void hideEmptiedContainersBelow(OutlineItem& container) {
    container.setChildrenHidden([](const OutlineItem& child) {
        // Relies on the leaf pass having run: a container of three leaves, all hidden, compares 3
        // with 3 and is hidden. Items hidden by that pass are named again because the predicate
        // decides anew for each child.
        return child.hidden() || (child.expandable() && child.totalNumberOfItems() == child.totalNumberOfHiddenItems());
    });
    for (const OutlineItemPtr& child : container.visibleItems())
        if (child->expandable())
            hideEmptiedContainersBelow(*child);
}
} // namespace

void OutlineController::focusOnSelection() {
    // The order matters: unhiding first removes what an earlier focus hid, even inside selected
    // containers, which the leaf pass does not enter. Containers come last because they are judged
    // by their hidden contents.
    unhideAll();
    hideUnselectedLeavesBelow(*this);
    hideEmptiedContainersBelow(*this);
}

void OutlineController::unhideAll() { unhideBelow(*this); }

} // namespace wf

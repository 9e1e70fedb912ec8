/*
 * Keeps a tree of shared-owned items in which a container holds its children twice, as the full
 * list and as the shown list, and also totals of the leaves and hidden leaves below it. A
 * structural change checks its input, alters the lists and the child's back pointer, carries the
 * child's contribution up through the containers, and tells the root controller last. Leaving a
 * list also drops the selection first, while the child can still reach the controller through its
 * container. Index hints stored in the items speed up lookups, and a flag records when both lists
 * hold the same rows in the same order.
 */
#include "uikit/OutlineItem.h"

#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/store/ManagedObject.h"
#include "uikit/OutlineChildOrder.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineEnumerator.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace wf {

namespace {

// Lets visibleItems return a reference even for a leaf, which has no list of its own.
const OutlineItemList& emptyList() {
    static const OutlineItemList empty;
    return empty;
}

// Callers carry on as though control does not come back from here, so the raise must leave the
// function.
void raiseInconsistency(const QString& reason) {
    Exception::raise(ExceptionName::InternalInconsistency, reason + QStringLiteral(" (OutlineItem)"));
}

// A row leaving its list takes no selection with it: neither its own nor that of any row below it.
void deselectWithDescendants(const OutlineItemPtr& child) {
    // Runs before the child's container is cleared: setSelected climbs the containers to find the
    // controller, and a detached row would change only its own flag.
    if (child->expandable()) {
        OutlineEnumerator below(child, true);
        while (OutlineItemPtr next = below.nextObject())
            if (next->selected())
                next->setSelected(false);
    }
    // The walk does not return the item it starts from, so the child itself is handled here.
    if (child->selected())
        child->setSelected(false);
}

} // namespace

OutlineItem::OutlineItem(QVariant object) : m_object(std::move(object)) {}

OutlineItem::~OutlineItem() {
    // Children outlive their container only when someone else holds them: they must not point back.
    if (m_children) {
        for (const OutlineItemPtr& child : m_children->items) {
            if (child && child->m_container == this)
                child->m_container = nullptr;
        }
    }
}

// The two count keys are the same constants that the total setters announce, so a reader and an
// observer of a key agree on its name.
const KeyValueTable& OutlineItem::staticKeyTable() {
    static const KeyTable<OutlineItem> table =
        KeyTable<OutlineItem>(&Object::staticKeyTable())
            .property("object", [](const OutlineItem& i) { return i.object(); })
            .property(TotalNumberOfItemsKey, &OutlineItem::totalNumberOfItems)
            .property(TotalNumberOfHiddenItemsKey, &OutlineItem::totalNumberOfHiddenItems)
            .property("hidden", &OutlineItem::hidden)
            .property("selected", &OutlineItem::selected)
            .property("expandable", &OutlineItem::expandable);
    return table;
}

// Locking gives null for an item not held by a shared pointer. Raising here keeps a null from
// getting into a child list.
OutlineItemPtr OutlineItem::sharedSelf() {
    OutlineItemPtr self = weak_from_this().lock();
    if (!self)
        raiseInconsistency(QStringLiteral("An outline item must be shared-owned to take part in a tree"));
    return self;
}

// Attributes

quint32 OutlineItem::attributeKey(const QString& key) {
    // Keys are few (the panes' balance and figure names): each item stores a small number instead.
    static QHash<QString, quint32> keys;
    auto it = keys.constFind(key);
    if (it != keys.constEnd())
        return *it;
    // The size before the insertion is the next free number: 0 for the first key, 1 for the
    // second. Keys are not removed, so a number is not handed out twice. Numbers follow the order
    // of first use and mean nothing outside this run.
    const quint32 index = quint32(keys.size());
    keys.insert(key, index);
    return index;
}

QVariant OutlineItem::attributeValue(quint32 k) const {
    if (m_attributes) {
        for (const Attribute& a : *m_attributes) {
            if (a.key == k)
                return a.value;
        }
    }
    // An invalid value stands for an absent key, matching setAttributeValue, where storing an
    // invalid value removes the entry.
    return {};
}

void OutlineItem::setAttributeValue(const QVariant& value, quint32 k) {
    if (!m_attributes) {
        // Clearing a key on an item without attributes must not allocate a block for nothing.
        if (!value.isValid())
            return;
        m_attributes = std::make_unique<std::vector<Attribute>>();
    }
    auto& list = *m_attributes;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->key == k) {
            if (value.isValid())
                it->value = value;
            else
                list.erase(it);
            // None left: the item holds no block for them, as before its first.
            if (list.empty())
                m_attributes.reset();
            // The loop has to end here: the erase invalidates the iterator, and the reset may have
            // destroyed the list itself.
            return;
        }
    }
    if (!value.isValid())
        return;
    // Grown one at a time: an item holds a handful of figures, and doubling would waste most of the block.
    if (list.size() == list.capacity())
        list.reserve(list.size() + 1);
    list.push_back({k, value});
}

// Position

QList<OutlineItem*> OutlineItem::containers() const {
    // Prepending while climbing puts the outermost container first and the direct container last.
    QList<OutlineItem*> result;
    for (OutlineItem* c = m_container; c; c = c->m_container)
        result.prepend(c);
    return result;
}

OutlineController* OutlineItem::rootContainer() const {
    // The search starts at the item itself, so a controller finds itself. A tree that hangs below
    // no controller gives null, and callers then skip both sorting and notifications.
    for (const OutlineItem* i = this; i; i = i->m_container) {
        if (i->m_isController)
            return static_cast<OutlineController*>(const_cast<OutlineItem*>(i));
    }
    return nullptr;
}

int OutlineItem::nestingLevel() const {
    // Counts the containers above, the controller among them: a row directly in the controller is
    // at level 1, a detached item at level 0.
    int level = 0;
    for (OutlineItem* c = m_container; c; c = c->m_container)
        ++level;
    return level;
}

bool OutlineItem::containsItem(const OutlineItem* item) const {
    if (!item)
        return false;
    // Climbs from the item instead of searching the subtree, so the cost is the item's depth. It
    // begins at the item's container, hence an item does not contain itself and insertInItems
    // tests that case separately.
    for (OutlineItem* c = item->m_container; c; c = c->m_container) {
        if (c == this)
            return true;
    }
    return false;
}

// Child lists

void OutlineItem::setExpandable(bool expandable) {
    if (expandable == this->expandable())
        return;
    // The children go first, taking their own counts from the containers above.
    if (m_children && !m_children->items.isEmpty())
        setItems({});
    // Taken once the children are gone but before the block changes, since contribution depends on
    // whether the item is expandable.
    const auto before = contribution();
    m_children = expandable ? std::make_unique<Children>() : nullptr;
    // Covers a child that changes kind while in place; insertion and removal count the child as it
    // enters or leaves.
    if (m_container && m_container->m_children)
        m_container->m_children->expandableItems += expandable ? 1 : -1;
    setTotalNumberOfItems(0);
    setTotalNumberOfHiddenItems(0);
    // A leaf counts as one below its containers, an empty container as none.
    const auto after = contribution();
    // A shown leaf made a container goes from (1, 0) to (0, 0), so the containers above lose one
    // item; a hidden leaf goes from (1, 1) to (0, 0) and they lose one hidden item as well.
    if (m_container)
        adjustCounts(m_container, after.first - before.first, after.second - before.second);
}

qsizetype OutlineItem::numberOfItems() const { return m_children ? m_children->items.size() : 0; }

namespace {
// The item's index in the list, tried first at its hint; a found index becomes the hint.
qsizetype hintedIndex(const OutlineItemList& list, const OutlineItem* item, qint32& hint) {
    if (!item)
        return -1;
    // The hint is only a guess and is checked against the list before use, so a stale one costs a
    // scan but cannot give a wrong index. After an insertion at 0, the item hinted at 3 sits at 4:
    // the test fails, the scan finds 4 and stores it.
    if (hint >= 0 && hint < list.size() && list[hint].get() == item)
        return hint;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].get() == item) {
            hint = qint32(i);
            return i;
        }
    }
    return -1;
}
} // namespace

qsizetype OutlineItem::indexOfItem(const OutlineItem* item) const {
    if (!m_children || !item)
        return -1;
    // Even this const lookup may update the hint held in the item.
    return hintedIndex(m_children->items, item, item->m_indexHint);
}

OutlineItemPtr OutlineItem::itemAtIndex(qsizetype index) const {
    if (!m_children || index < 0 || index >= m_children->items.size())
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the children").arg(index));
    return m_children->items[index];
}

// Returns the list by value, so a caller can go through it while the children change.
OutlineItemList OutlineItem::items() const { return m_children ? m_children->items : OutlineItemList(); }

void OutlineItem::removeAllItems() {
    if (!m_children || m_children->items.isEmpty())
        return;
    OutlineController* root = rootContainer();
    // The lists are emptied before the rows are deselected, so whatever the controller does in
    // response finds the container already empty. The local list keeps the children alive until
    // the end.
    const OutlineItemList removed = std::exchange(m_children->items, {});
    m_children->visible.clear();
    m_children->sameOrder = true;
    m_children->expandableItems = 0;
    qint64 total = 0, hidden = 0;
    for (const OutlineItemPtr& child : removed) {
        deselectWithDescendants(child);
        child->m_container = nullptr;
        const auto [t, h] = child->contribution();
        total += t;
        hidden += h;
    }
    // One adjustment for the whole list: two shown leaves and a shown container of 5 leaves, 2 of
    // them hidden, take away 7 items and 2 hidden ones. The controller likewise gets one call with
    // the full list.
    adjustCounts(this, -total, -hidden);
    if (root)
        root->outlineItemDidRemoveAllItems(this, removed);
}

void OutlineItem::setItems(const OutlineItemList& items) {
    // The copy keeps the loop valid while the real list shrinks. Removing everything first also
    // frees a child that appears in both the old and the new list, as insertion rejects an item
    // that has a container.
    const OutlineItemList old = this->items();
    for (const OutlineItemPtr& child : old)
        removeFromItems(child.get());
    for (const OutlineItemPtr& child : items)
        insertInItems(child);
}

qsizetype OutlineItem::insertionIndexForItem(const OutlineItem& item, const OutlineItemList& list) const {
    return OutlineChildOrder(const_cast<OutlineItem&>(*this), rootContainer()).insertionIndex(item, list);
}

std::pair<qint64, qint64> OutlineItem::contribution() const {
    // Only leaves are counted, and a hidden container makes all of its leaves count as hidden.
    // With 5 leaves, 2 of them hidden, a container gives (5, 2) when shown and (5, 5) when hidden;
    // an empty one gives (0, 0).
    if (expandable())
        return {m_total, m_hidden ? m_total : m_totalHidden};
    return {1, m_hidden ? 1 : 0};
}

void OutlineItem::adjustCounts(OutlineItem* from, qint64 total, qint64 hidden) {
    // Stops as soon as there is nothing left to carry. Totals change from the bottom up, so an
    // observer of a lower container may run while those above still hold their old numbers.
    for (OutlineItem* a = from; a && (total != 0 || hidden != 0); a = a->m_container) {
        if (total != 0)
            a->setTotalNumberOfItems(a->m_total + total);
        if (hidden != 0)
            a->setTotalNumberOfHiddenItems(a->m_totalHidden + hidden);
        // Above a hidden container the hidden change equals the total change. Adding a shown leaf,
        // (1, 0), to a hidden container goes on as (1, 1); showing a leaf inside it, (0, -1),
        // becomes (0, 0) and the climb ends.
        if (a->m_hidden)
            hidden = total;
    }
}

void OutlineItem::insertInItems(const OutlineItemPtr& item, qsizetype index) { insertInItems(item, index, false); }

// sortedIndex says that the index already suits the sort order, or that a later sort will settle
// it. The shown list can then reuse the index without comparisons while both lists are alike.
void OutlineItem::insertInItems(const OutlineItemPtr& item, qsizetype index, bool sortedIndex) {
    WF_ASSERT(item);
    if (item.get() == this)
        raiseInconsistency(QStringLiteral("Illegal attempt to insert an OutlineItem in itself."));
    if (item->containsItem(this))
        raiseInconsistency(QStringLiteral("Illegal attempt to insert an OutlineItem in its own descendant."));
    // An item has one container at a time; moveToContainer takes it out of the old one before
    // coming here.
    if (item->m_container)
        raiseInconsistency(QStringLiteral("Illegal attempt to insert an OutlineItem that has a container."));
    const qsizetype count = numberOfItems();
    if (index < 0 || index > count)
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the children").arg(index));
    OutlineController* root = rootContainer();
    const bool sorted = root && !root->sortKeyPaths().isEmpty();
    // Everything that may raise (the comparisons) comes before the first change.
    qsizetype visibleIndex = -1;
    // Finds the place in the shown list, which may be shorter. Unsorted, the index is capped:
    // inserting at 5 with 3 rows shown puts the row at 3. A hidden item keeps -1 and does not
    // enter that list.
    if (!item->m_hidden) {
        const OutlineItemList& visible = m_children ? m_children->visible : emptyList();
        if (sorted && sortedIndex && m_children && m_children->sameOrder)
            visibleIndex = index;
        else
            visibleIndex = sorted ? insertionIndexForItem(*item, visible) : std::min(index, visible.size());
    }
    // A leaf that gets its first child stops counting as a leaf. The containers above lose one
    // here and get the new child's share below, so a single shown leaf leaves their totals as they
    // were.
    if (!m_children)
        setExpandable(true);
    m_children->items.insert(index, item);
    if (item->m_children)
        ++m_children->expandableItems;
    item->m_indexHint = qint32(index);
    item->m_container = this;
    if (item->m_hidden) {
        // Class and id only: a description may hold what the user typed.
        const Object* object = toObject(item->m_object);
        const auto* managed = dynamic_cast<const ManagedObject*>(object);
        QString what = object
                           ? object->className()
                           : QString::fromLatin1(item->m_object.isValid() ? item->m_object.metaType().name() : "nil");
        if (managed)
            what += QStringLiteral(" %1").arg(managed->serial());
        log::note(QStringLiteral("Inserted a hidden item of %1").arg(what));
        // The full list now has a row that the shown list lacks, so an index in one no longer
        // serves for the other.
        m_children->sameOrder = false;
    } else {
        m_children->visible.insert(visibleIndex, item);
        item->m_visibleIndexHint = qint32(visibleIndex);
        // The lists stay alike only if they were before and the row went to the same index in
        // both. Once lost, the flag comes back when the lists are emptied, rebuilt by
        // setChildrenHidden or taken over from a sort.
        m_children->sameOrder = m_children->sameOrder && visibleIndex == index;
    }
    const auto [total, hidden] = item->contribution();
    adjustCounts(this, total, hidden);
    // Told last, when lists, back pointer and counts agree, so the controller can read the tree
    // from within the call.
    if (root)
        root->outlineItemDidInsertItem(this, item, index);
}

void OutlineItem::removeFromItemsAtIndex(qsizetype index) {
    if (index < 0 || index >= numberOfItems())
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the children").arg(index));
    // Holds the child through the rest of the method, since the lists may have owned the last
    // reference.
    OutlineItemPtr child = m_children->items[index];
    OutlineController* root = rootContainer();
    // Must come before the container pointer is cleared, or the controller would not hear of the
    // deselection.
    deselectWithDescendants(child);
    if (!child->m_hidden)
        if (const qsizetype visible = indexOfVisibleItem(child.get()); visible >= 0)
            m_children->visible.removeAt(visible);
    child->m_container = nullptr;
    m_children->items.removeAt(index);
    if (child->m_children)
        --m_children->expandableItems;
    // The child's own totals are untouched by its removal, so this is the same amount it added to
    // the containers while it was here.
    const auto [total, hidden] = child->contribution();
    adjustCounts(this, -total, -hidden);
    if (root)
        root->outlineItemDidRemoveItem(this, child, index);
}

void OutlineItem::removeItems(const QSet<const OutlineItem*>& children) {
    if (!m_children || children.isEmpty())
        return;
    OutlineController* root = rootContainer();
    // Splits the list in one pass, instead of shifting the remaining children once for each one
    // removed.
    OutlineItemList kept, removed;
    QList<qsizetype> indexes;
    kept.reserve(m_children->items.size());
    for (qsizetype i = 0; i < m_children->items.size(); ++i) {
        const OutlineItemPtr& child = m_children->items[i];
        if (children.contains(child.get())) {
            removed.append(child);
            indexes.append(i);
        } else {
            kept.append(child);
        }
    }
    if (removed.isEmpty())
        return;
    OutlineItemList visible;
    visible.reserve(m_children->visible.size());
    for (const OutlineItemPtr& child : std::as_const(m_children->visible))
        if (!children.contains(child.get()))
            visible.append(child);
    // Positions have moved, so the hints are renewed in the same go and later lookups avoid a
    // scan.
    for (qsizetype i = 0; i < kept.size(); ++i)
        kept[i]->m_indexHint = qint32(i);
    for (qsizetype i = 0; i < visible.size(); ++i)
        visible[i]->m_visibleIndexHint = qint32(i);
    m_children->items = kept;
    m_children->visible = visible;
    // Both lists are already final when the first removal is reported. The reported indexes are
    // those from before the call: taking children 1 and 3 out of five reports 1 and 3, where
    // separate removals would report 1 and 2.
    for (qsizetype k = 0; k < removed.size(); ++k) {
        const OutlineItemPtr& child = removed[k];
        deselectWithDescendants(child);
        child->m_container = nullptr;
        if (child->m_children)
            --m_children->expandableItems;
        const auto [total, hidden] = child->contribution();
        adjustCounts(this, -total, -hidden);
        if (root)
            root->outlineItemDidRemoveItem(this, child, indexes[k]);
    }
}

void OutlineItem::replaceInItems(const OutlineItemPtr& item, qsizetype index) {
    // Removal first makes the index valid again even for the last child: replacing 2 in a list of
    // three leaves two children, and inserting at 2, the end, is allowed.
    removeFromItemsAtIndex(index);
    insertInItems(item, index);
}

void OutlineItem::insertInItems(const OutlineItemPtr& item) {
    WF_ASSERT(item);
    OutlineController* root = rootContainer();
    const bool sorted = root && !root->sortKeyPaths().isEmpty();
    if (sorted && root->isInsertingInBulk()) {
        // At the end for now: the bulk's end sorts the container once.
        root->noteBulkContainer(this);
        // Passing true spares the comparisons for the shown list too: while both lists are alike,
        // the row goes to the end of each.
        insertInItems(item, numberOfItems(), true);
        return;
    }
    // A container without children needs no search, as the end is the only place.
    if (sorted && m_children)
        insertInItems(item, insertionIndexForItem(*item, m_children->items), true);
    else
        insertInItems(item, numberOfItems(), false);
}

void OutlineItem::removeFromItems(const OutlineItem* item) {
    // An item that is not a child here is passed over, unlike an index out of range, which raises.
    const qsizetype index = indexOfItem(item);
    if (index >= 0)
        removeFromItemsAtIndex(index);
}

void OutlineItem::removeFromContainer() {
    // The container may hold the last reference, so nothing may touch this item after the call.
    if (m_container)
        m_container->removeFromItems(this);
}

void OutlineItem::moveToContainer(OutlineItem* container) {
    // Taken before the removal: it keeps the item alive while no container holds it, and it raises
    // before anything has changed if the item is not shared-owned. A null container just detaches
    // the item.
    OutlineItemPtr self = sharedSelf();
    removeFromContainer();
    if (container)
        container->insertInItems(self);
}

// Visible list

qsizetype OutlineItem::numberOfVisibleItems() const { return m_children ? m_children->visible.size() : 0; }

qsizetype OutlineItem::indexOfVisibleItem(const OutlineItem* item) const {
    if (!m_children || !item)
        return -1;
    return hintedIndex(m_children->visible, item, item->m_visibleIndexHint);
}

OutlineItemPtr OutlineItem::visibleItemAtIndex(qsizetype index) const {
    if (!m_children || index < 0 || index >= m_children->visible.size())
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the shown children").arg(index));
    return m_children->visible[index];
}

// This is the live list, not a copy; take a copy before a loop that shows or hides rows.
const OutlineItemList& OutlineItem::visibleItems() const { return m_children ? m_children->visible : emptyList(); }

void OutlineItem::insertInVisibleItems(const OutlineItemPtr& item, qsizetype index) {
    // The item has to be a child of this container, flagged hidden and absent from the shown list.
    // The flag and the list must agree, as the counts rely on the flag.
    if (!item || !m_children || !item->m_hidden || indexOfItem(item.get()) < 0 || indexOfVisibleItem(item.get()) >= 0)
        raiseInconsistency(QStringLiteral("Error: Illegal attempt to insert an already visible item."));
    if (index < 0 || index > m_children->visible.size())
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the shown children").arg(index));
    m_children->visible.insert(index, item);
    item->m_visibleIndexHint = qint32(index);
    // Cleared without comparing the lists, even if they now match; the next sorted insertion then
    // searches the shown list separately.
    m_children->sameOrder = false;
    // Counted before the flag changes, so that a container's own leaves stop counting hidden here.
    const auto before = item->contribution();
    item->m_hidden = false;
    const auto after = item->contribution();
    // The number of leaves stays the same and only the hidden share moves. Showing a container of
    // 4 leaves, 1 of them hidden inside it, goes from (4, 4) to (4, 1), a change of -3.
    adjustCounts(this, 0, after.second - before.second);
}

void OutlineItem::removeFromVisibleItemsAtIndex(qsizetype index) {
    if (!m_children || index < 0 || index >= m_children->visible.size())
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the shown children").arg(index));
    OutlineItemPtr item = m_children->visible[index];
    if (item->m_hidden)
        raiseInconsistency(QStringLiteral("Error: Illegal attempt to hide an already hidden item."));
    m_children->visible.removeAt(index);
    m_children->sameOrder = false;
    // The reverse of showing: the same container goes from (4, 1) to (4, 4), adding 3 hidden
    // leaves above. The selection is not touched here; setHidden drops it after this call.
    const auto before = item->contribution();
    item->m_hidden = true;
    const auto after = item->contribution();
    adjustCounts(this, 0, after.second - before.second);
}

void OutlineItem::insertInVisibleItems(const OutlineItemPtr& item) {
    if (!item || !m_children)
        raiseInconsistency(QStringLiteral("Error: Illegal attempt to insert an already visible item."));
    OutlineController* root = rootContainer();
    const bool sorted = root && !root->sortKeyPaths().isEmpty();
    insertInVisibleItems(item, sorted ? insertionIndexForItem(*item, m_children->visible) : m_children->visible.size());
}

void OutlineItem::removeFromVisibleItems(const OutlineItem* item) {
    const qsizetype index = indexOfVisibleItem(item);
    if (index < 0)
        raiseInconsistency(QStringLiteral("Error: Illegal attempt to hide an already hidden item."));
    removeFromVisibleItemsAtIndex(index);
}

void OutlineItem::setVisibleItems(const OutlineItemList& items) {
    // A copy, because visibleItems refers to the very list that the loop empties.
    const OutlineItemList shown = visibleItems();
    for (const OutlineItemPtr& child : shown)
        removeFromVisibleItems(child.get());
    // The shown list starts empty, so each item lands at its own position in the given order. An
    // item listed twice raises the second time, being shown by then.
    for (qsizetype i = 0; i < items.size(); ++i)
        insertInVisibleItems(items[i], std::min(i, numberOfVisibleItems()));
}

void OutlineItem::setChildrenHidden(const std::function<bool(const OutlineItem&)>& hidden) {
    if (!m_children)
        return;
    // Where no child changes and the shown list already holds the shown children in their order, it is kept: a
    // search shows or hides every row of a long list more than once, and most of them stay as they were.
    {
        const OutlineItemList& visible = m_children->visible;
        qsizetype at = 0;
        bool kept = true;
        for (const OutlineItemPtr& child : m_children->items) {
            if (hidden(*child) != child->m_hidden) {
                kept = false;
                break;
            }
            if (child->m_hidden)
                continue;
            if (at >= visible.size() || visible[at] != child) {
                kept = false;
                break;
            }
            // The hint is renewed in passing, since a kept list may still hold rows whose hints
            // are out of date.
            child->m_visibleIndexHint = qint32(at++);
        }
        // The length test catches rows left over at the end of the shown list after all children
        // have matched.
        if (kept && at == visible.size()) {
            m_children->sameOrder = visible.size() == m_children->items.size();
            return;
        }
    }
    // The pass starts again from the first child, so the predicate may be asked twice about the
    // same one and must answer alike both times.
    qint64 hiddenChange = 0;
    OutlineItemList shown;
    shown.reserve(m_children->items.size());
    for (const OutlineItemPtr& child : m_children->items) {
        const bool hide = hidden(*child);
        if (hide != child->m_hidden) {
            const auto before = child->contribution();
            child->m_hidden = hide;
            const auto after = child->contribution();
            // Summed here and carried up once at the end: hiding two leaves and showing one gives
            // 2 - 1 = 1 more hidden leaf.
            hiddenChange += after.second - before.second;
            if (hide && child->m_selected)
                child->setSelected(false);
        }
        if (!hide) {
            child->m_visibleIndexHint = qint32(shown.size());
            shown << child;
        }
    }
    // The shown rows were gathered in child order, so equal lengths mean that no child is hidden
    // and the lists are alike.
    m_children->sameOrder = shown.size() == m_children->items.size();
    m_children->visible = std::move(shown);
    adjustCounts(this, 0, hiddenChange);
}

void OutlineItem::setHidden(bool hidden) {
    if (hidden == m_hidden)
        return;
    // The flag is changed by the container's methods together with the shown list and the counts,
    // so it is not set here.
    if (hidden) {
        if (m_container)
            m_container->removeFromVisibleItems(this);
        setSelected(false);
    } else if (m_container) {
        m_container->insertInVisibleItems(sharedSelf());
    }
}

void OutlineItem::setTotalNumberOfItems(qint64 count) {
    if (count == m_total)
        return;
    // Asked once, so that the two announcements stay paired even if an observer comes or goes in
    // between. Without observers, nothing is announced.
    const bool observed = hasObservers();
    if (observed)
        willChangeValueForKey(TotalNumberOfItemsKey);
    m_total = count;
    if (observed)
        didChangeValueForKey(TotalNumberOfItemsKey);
}

void OutlineItem::setTotalNumberOfHiddenItems(qint64 count) {
    if (count == m_totalHidden)
        return;
    // Read once for the same pairing as in the setter for all items.
    const bool observed = hasObservers();
    if (observed)
        willChangeValueForKey(TotalNumberOfHiddenItemsKey);
    m_totalHidden = count;
    if (observed)
        didChangeValueForKey(TotalNumberOfHiddenItemsKey);
}

// Model objects

OutlineItemPtr OutlineItem::addObject(const QVariant& object, bool expandable) {
    OutlineItemPtr item = create(object);
    // Set before the insertion, so the item enters with its final share: nothing for an empty
    // container, one for a leaf.
    item->setExpandable(expandable);
    insertInItems(item);
    return item;
}

void OutlineItem::appendObjects(std::span<const QVariant> objects) {
    if (objects.empty())
        return;
    OutlineController* root = rootContainer();
    // A controller and a sorted tree take the ordinary path, object by object. The path below may
    // skip the insertion checks because its items are new and go at the end.
    if (m_isController || (root && !root->sortKeyPaths().isEmpty())) {
        for (const QVariant& object : objects)
            addObject(object);
        return;
    }
    if (!m_children)
        setExpandable(true);
    Children& children = *m_children;
    const qsizetype first = children.items.size();
    // Grown by half again at least, so that appending in chunks stays linear.
    auto makeRoom = [&](OutlineItemList& list) {
        // With 100 rows in a full block of 100, adding 10 needs 110 but reserves 150, so the next
        // few chunks fit without moving the list.
        const qsizetype needed = list.size() + qsizetype(objects.size());
        if (list.capacity() < needed)
            list.reserve(std::max(needed, list.capacity() + list.capacity() / 2));
    };
    makeRoom(children.items);
    makeRoom(children.visible);
    for (const QVariant& object : objects) {
        OutlineItemPtr item = create(object);
        item->m_container = this;
        item->m_indexHint = qint32(children.items.size());
        item->m_visibleIndexHint = qint32(children.visible.size());
        // Unsorted, a shown item goes at the end of both lists: the same place only while they are alike.
        children.sameOrder = children.sameOrder && children.visible.size() == children.items.size();
        children.items.append(item);
        children.visible.append(std::move(item));
    }
    // Each new item counts as one shown leaf, so the change is the number of objects and no hidden
    // ones; the count of expandable children stays as it is.
    adjustCounts(this, qint64(objects.size()), 0);
    // One call for the whole run: the new rows go from the first index to the end of the list.
    if (root)
        root->outlineItemDidAppendItems(this, first);
}

void OutlineItem::addObjectsFromArray(const QVariantList& objects) {
    for (const QVariant& object : objects)
        addObject(object);
}

void OutlineItem::addObjects(const QVariantList& objects) {
    log::write(log::Level::Warning, QStringLiteral("-[OutlineItem addObjects:] is obsolete."));
    addObjectsFromArray(objects);
}

OutlineItemList OutlineItem::itemsForObject(const QVariant& object) const {
    OutlineController* root = rootContainer();
    OutlineItemList result;
    // The lookup belongs to the controller, so a tree without one finds nothing, whatever its
    // items hold.
    if (!root)
        return result;
    // The qualified name picks the controller's own version without virtual dispatch. Its result
    // covers the whole tree and is then narrowed to the items below this one.
    for (const OutlineItemPtr& item : root->OutlineController::itemsForObject(object)) {
        if (containsItem(item.get()))
            result.append(item);
    }
    return result;
}

OutlineItemPtr OutlineItem::itemForObject(const QVariant& object) const {
    const OutlineItemList found = itemsForObject(object);
    return found.isEmpty() ? nullptr : found.last();
}

void OutlineItem::removeObject(const QVariant& object) {
    // Works on a returned list that holds the items, so removing one cannot destroy another still
    // to come. Every match below this item goes, at whatever depth.
    for (const OutlineItemPtr& item : itemsForObject(object)) {
        if (item->m_container)
            item->m_container->removeFromItems(item.get());
    }
}

void OutlineItem::reinsertObject(const QVariant& object) {
    // Matches are removed from the whole subtree, but the object returns once, as a new item
    // directly in this container and without the children of the old ones.
    removeObject(object);
    addObject(object);
}

// Order

int OutlineItem::compare(const OutlineItem& other, OutlineSortValues* otherValues) const {
    return OutlineChildOrder::compare(*this, other, otherValues);
}

void OutlineItem::sort() {
    if (!m_children)
        return;
    OutlineController* root = rootContainer();
    // Subtrees first: a group's sort value may come from the items below it.
    for (const OutlineItemPtr& child : m_children->items)
        child->sort();
    OutlineChildOrder(*this, root).sort();
}

void OutlineItem::takeSortedChildren(OutlineItemList sorted, qsizetype placesNoted) {
    // Zero or more means that the caller has already written both hints and counted the shown
    // children; a negative value has that done here. The list must hold the same children as
    // before, since counts and back pointers are not revised.
    const bool noted = placesNoted >= 0;
    qsizetype shown = noted ? placesNoted : 0;
    for (qsizetype i = 0; !noted && i < sorted.size(); ++i) {
        OutlineItem* child = sorted.at(i).get();
        child->m_indexHint = qint32(i);
        if (!child->m_hidden)
            child->m_visibleIndexHint = qint32(shown++);
    }
    // With every child shown, the shown list is the list itself, shared rather than copied child by child.
    OutlineItemList visible;
    // Of five children with the third hidden, four are shown, with shown hints 0, 1, 2 and 3, so
    // the shorter list has to be built.
    if (shown == sorted.size()) {
        visible = sorted;
    } else {
        visible.reserve(shown);
        for (const OutlineItemPtr& child : std::as_const(sorted))
            if (!child->m_hidden)
                visible.append(child);
    }
    m_children->sameOrder = visible.size() == sorted.size();
    m_children->items = std::move(sorted);
    m_children->visible = std::move(visible);
}

void OutlineItem::setSelected(bool selected) {
    // The flag is set before the controller is told, so the controller sees the new state. A
    // detached item changes only its flag, and a controller does not select itself as a row.
    m_selected = selected;
    if (OutlineController* root = rootContainer(); root && root != this) {
        if (selected)
            root->selectItem(this);
        else
            root->deselectItem(this);
    }
}

OutlineEnumerator OutlineItem::depthFirstEnumerator() { return OutlineEnumerator(pointer(), true); }

OutlineEnumerator OutlineItem::breadthFirstEnumerator() { return OutlineEnumerator(pointer(), false); }

OutlineItemPtr OutlineItem::pointer() {
    if (OutlineItemPtr self = weak_from_this().lock())
        return self;
    // A controller need not be shared-owned. This pointer refers to it without owning it, so an
    // enumerator made from it must not outlive the controller.
    if (m_isController)
        return OutlineItemPtr(OutlineItemPtr(), this);
    // Neither shared-owned nor a controller: this call raises.
    return sharedSelf();
}

std::shared_ptr<const OutlineItem> OutlineItem::pointer() const { return const_cast<OutlineItem*>(this)->pointer(); }

} // namespace wf

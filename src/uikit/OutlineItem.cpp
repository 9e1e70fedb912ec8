#include "uikit/OutlineItem.h"

#include "foundation/OutlineItemValueSource.h"
#include "foundation/Sorting.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/Log.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/ManagedObject.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineEnumerator.h"
#include "uikit/OutlineSort.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <typeinfo>
#include <utility>

namespace wf {

namespace {

const OutlineItemList& emptyList() {
    static const OutlineItemList empty;
    return empty;
}

void raiseInconsistency(const QString& reason) {
    Exception::raise(ExceptionName::InternalInconsistency, reason + QStringLiteral(" (OutlineItem)"));
}

// A row leaving its list takes no selection with it: neither its own nor that of any row below it.
void deselectWithDescendants(const OutlineItemPtr& child) {
    if (child->expandable()) {
        OutlineEnumerator below(child, true);
        while (OutlineItemPtr next = below.nextObject())
            if (next->selected())
                next->setSelected(false);
    }
    if (child->selected())
        child->setSelected(false);
}

bool isStringOrNumber(const QVariant& v) {
    const QMetaType type = v.metaType();
    // Rows are mostly model objects: answer those before trying every kind of number.
    if (type == QMetaType::fromType<Object*>())
        return false;
    return type == QMetaType::fromType<QString>() || isNumberVariant(v);
}

// Whether the object answers the key at all; asked once per class and key.
bool answersKey(const QVariant& object, const QString& key) {
    Object* o = toObject(object);
    if (!o)
        return object.metaType() == QMetaType::fromType<QVariantMap>() && object.toMap().contains(key);
    if (o->keyTable().find(key))
        return true;
    static QHash<QString, bool> cache;
    const QString cacheKey = o->className() + QLatin1Char('.') + key;
    if (auto it = cache.constFind(cacheKey); it != cache.constEnd())
        return *it;
    bool answers = true;
    try {
        o->valueForKey(key);
    } catch (const Exception&) {
        answers = false;
    }
    cache.insert(cacheKey, answers);
    return answers;
}

// Whether objects of the class may answer values from the items below them; asked once per class in a row.
bool mayBeValueSource(const Object* object) {
    thread_local const std::type_info* type = nullptr;
    thread_local bool answers = false;
    const std::type_info& t = typeid(*object);
    if (&t != type) {
        type = &t;
        answers = dynamic_cast<const OutlineItemValueSource*>(object) != nullptr;
    }
    return answers;
}

QVariant keyPathSortValue(const OutlineItem& item, const QString& keyPath) {
    const Object* object = toObject(item.object());
    if (const auto* source =
            object && mayBeValueSource(object) ? dynamic_cast<const OutlineItemValueSource*>(object) : nullptr) {
        OutlineItemPtr self = std::const_pointer_cast<OutlineItem>(item.pointer());
        auto walk = [self](const OutlineItemValueSource::Visitor& visit) {
            OutlineEnumerator below = self->depthFirstEnumerator();
            while (OutlineItemPtr next = below.nextObject()) {
                if (next->object().isValid() && !visit(next->object()))
                    return;
            }
        };
        return source->outlineItemValueForKeyPath(walk, keyPath);
    }
    return valueForKeyPath(item.object(), keyPath);
}

QVariant sortValue(const OutlineItem& item, const QString& keyPath, const OutlineController* root) {
    if (root && root->sortValueReader())
        return root->sortValueReader()(item, keyPath, [&] { return keyPathSortValue(item, keyPath); });
    return keyPathSortValue(item, keyPath);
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
    return {};
}

void OutlineItem::setAttributeValue(const QVariant& value, quint32 k) {
    if (!m_attributes) {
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
    QList<OutlineItem*> result;
    for (OutlineItem* c = m_container; c; c = c->m_container)
        result.prepend(c);
    return result;
}

OutlineController* OutlineItem::rootContainer() const {
    for (const OutlineItem* i = this; i; i = i->m_container) {
        if (i->m_isController)
            return static_cast<OutlineController*>(const_cast<OutlineItem*>(i));
    }
    return nullptr;
}

int OutlineItem::nestingLevel() const {
    int level = 0;
    for (OutlineItem* c = m_container; c; c = c->m_container)
        ++level;
    return level;
}

bool OutlineItem::containsItem(const OutlineItem* item) const {
    if (!item)
        return false;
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
    const auto before = contribution();
    if (m_children && !m_children->items.isEmpty())
        setItems({});
    m_children = expandable ? std::make_unique<Children>() : nullptr;
    setTotalNumberOfItems(0);
    setTotalNumberOfHiddenItems(0);
    // A leaf counts as one below its containers, an empty container as none.
    const auto after = contribution();
    if (m_container)
        adjustCounts(m_container, after.first - before.first, after.second - before.second);
}

qsizetype OutlineItem::numberOfItems() const { return m_children ? m_children->items.size() : 0; }

namespace {
// The item's index in the list, tried first at its hint; a found index becomes the hint.
qsizetype hintedIndex(const OutlineItemList& list, const OutlineItem* item, qint32& hint) {
    if (!item)
        return -1;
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
    return hintedIndex(m_children->items, item, item->m_indexHint);
}

OutlineItemPtr OutlineItem::itemAtIndex(qsizetype index) const {
    if (!m_children || index < 0 || index >= m_children->items.size())
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the children").arg(index));
    return m_children->items[index];
}

OutlineItemList OutlineItem::items() const { return m_children ? m_children->items : OutlineItemList(); }

void OutlineItem::removeAllItems() {
    if (!m_children || m_children->items.isEmpty())
        return;
    OutlineController* root = rootContainer();
    const OutlineItemList removed = std::exchange(m_children->items, {});
    m_children->visible.clear();
    m_children->sameOrder = true;
    qint64 total = 0, hidden = 0;
    for (const OutlineItemPtr& child : removed) {
        deselectWithDescendants(child);
        child->m_container = nullptr;
        const auto [t, h] = child->contribution();
        total += t;
        hidden += h;
    }
    adjustCounts(this, -total, -hidden);
    if (root)
        root->outlineItemDidRemoveAllItems(this, removed);
}

void OutlineItem::setItems(const OutlineItemList& items) {
    const OutlineItemList old = this->items();
    for (const OutlineItemPtr& child : old)
        removeFromItems(child.get());
    for (const OutlineItemPtr& child : items)
        insertInItems(child);
}

qsizetype OutlineItem::insertionIndexForItem(const OutlineItem& item, const OutlineItemList& list) const {
    // The item's values are kept as its own for the turn: it is compared again as the next one goes in.
    OutlineSortValues localValues;
    OutlineController* root = rootContainer();
    OutlineSortValues& itemValues = root ? *root->cachedSortValues(&item) : localValues;
    // Rows mostly come in their order. On the sorted list an item that the last element does not exceed goes
    // at the end, where the search below would end too. A last element that cannot be compared leaves the
    // question to the search, as before.
    if (!list.isEmpty()) {
        try {
            if (list.last()->compare(item, &itemValues) <= 0)
                return list.size();
        } catch (const Exception&) {
        }
    }
    qsizetype n = list.size(), low = 0, mid = 0;
    int r = 0;
    while (n > 0) {
        const qsizetype half = n / 2;
        mid = low + half;
        r = list[mid]->compare(item, &itemValues);
        if (r < 0) {
            low = (n % 2 == 1) ? mid + 1 : mid;
            n = half;
        } else if (r > 0) {
            n = half;
        } else {
            break;
        }
    }
    qsizetype position = mid + (r < 0 ? 1 : 0);
    while (position < list.size() && list[position]->compare(item, &itemValues) == 0)
        ++position;
    return position;
}

std::pair<qint64, qint64> OutlineItem::contribution() const {
    if (expandable())
        return {m_total, m_hidden ? m_total : m_totalHidden};
    return {1, m_hidden ? 1 : 0};
}

void OutlineItem::adjustCounts(OutlineItem* from, qint64 total, qint64 hidden) {
    for (OutlineItem* a = from; a && (total != 0 || hidden != 0); a = a->m_container) {
        if (total != 0)
            a->setTotalNumberOfItems(a->m_total + total);
        if (hidden != 0)
            a->setTotalNumberOfHiddenItems(a->m_totalHidden + hidden);
        if (a->m_hidden)
            hidden = total;
    }
}

void OutlineItem::insertInItems(const OutlineItemPtr& item, qsizetype index) { insertInItems(item, index, false); }

void OutlineItem::insertInItems(const OutlineItemPtr& item, qsizetype index, bool sortedIndex) {
    WF_ASSERT(item);
    if (item.get() == this)
        raiseInconsistency(QStringLiteral("Illegal attempt to insert an OutlineItem in itself."));
    if (item->containsItem(this))
        raiseInconsistency(QStringLiteral("Illegal attempt to insert an OutlineItem in its own descendant."));
    if (item->m_container)
        raiseInconsistency(QStringLiteral("Illegal attempt to insert an OutlineItem that has a container."));
    const qsizetype count = numberOfItems();
    if (index < 0 || index > count)
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the children").arg(index));
    OutlineController* root = rootContainer();
    const bool sorted = root && !root->sortKeyPaths().isEmpty();
    // Everything that may raise (the comparisons) comes before the first change.
    qsizetype visibleIndex = -1;
    if (!item->m_hidden) {
        const OutlineItemList& visible = m_children ? m_children->visible : emptyList();
        if (sorted && sortedIndex && m_children && m_children->sameOrder)
            visibleIndex = index;
        else
            visibleIndex = sorted ? insertionIndexForItem(*item, visible) : std::min(index, visible.size());
    }
    if (!m_children)
        setExpandable(true);
    m_children->items.insert(index, item);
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
        m_children->sameOrder = false;
    } else {
        m_children->visible.insert(visibleIndex, item);
        item->m_visibleIndexHint = qint32(visibleIndex);
        m_children->sameOrder = m_children->sameOrder && visibleIndex == index;
    }
    const auto [total, hidden] = item->contribution();
    adjustCounts(this, total, hidden);
    if (root)
        root->outlineItemDidInsertItem(this, item, index);
}

void OutlineItem::removeFromItemsAtIndex(qsizetype index) {
    if (index < 0 || index >= numberOfItems())
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the children").arg(index));
    OutlineItemPtr child = m_children->items[index];
    OutlineController* root = rootContainer();
    deselectWithDescendants(child);
    if (!child->m_hidden)
        if (const qsizetype visible = indexOfVisibleItem(child.get()); visible >= 0)
            m_children->visible.removeAt(visible);
    child->m_container = nullptr;
    m_children->items.removeAt(index);
    const auto [total, hidden] = child->contribution();
    adjustCounts(this, -total, -hidden);
    if (root)
        root->outlineItemDidRemoveItem(this, child, index);
}

void OutlineItem::removeItems(const QSet<const OutlineItem*>& children) {
    if (!m_children || children.isEmpty())
        return;
    OutlineController* root = rootContainer();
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
    for (qsizetype i = 0; i < kept.size(); ++i)
        kept[i]->m_indexHint = qint32(i);
    for (qsizetype i = 0; i < visible.size(); ++i)
        visible[i]->m_visibleIndexHint = qint32(i);
    m_children->items = kept;
    m_children->visible = visible;
    for (qsizetype k = 0; k < removed.size(); ++k) {
        const OutlineItemPtr& child = removed[k];
        deselectWithDescendants(child);
        child->m_container = nullptr;
        const auto [total, hidden] = child->contribution();
        adjustCounts(this, -total, -hidden);
        if (root)
            root->outlineItemDidRemoveItem(this, child, indexes[k]);
    }
}

void OutlineItem::replaceInItems(const OutlineItemPtr& item, qsizetype index) {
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
        insertInItems(item, numberOfItems(), true);
        return;
    }
    if (sorted && m_children)
        insertInItems(item, insertionIndexForItem(*item, m_children->items), true);
    else
        insertInItems(item, numberOfItems(), false);
}

void OutlineItem::removeFromItems(const OutlineItem* item) {
    const qsizetype index = indexOfItem(item);
    if (index >= 0)
        removeFromItemsAtIndex(index);
}

void OutlineItem::removeFromContainer() {
    if (m_container)
        m_container->removeFromItems(this);
}

void OutlineItem::moveToContainer(OutlineItem* container) {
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

const OutlineItemList& OutlineItem::visibleItems() const { return m_children ? m_children->visible : emptyList(); }

void OutlineItem::insertInVisibleItems(const OutlineItemPtr& item, qsizetype index) {
    if (!item || !m_children || !item->m_hidden || indexOfItem(item.get()) < 0 || indexOfVisibleItem(item.get()) >= 0)
        raiseInconsistency(QStringLiteral("Error: Illegal attempt to insert an already visible item."));
    if (index < 0 || index > m_children->visible.size())
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Index %1 beyond the shown children").arg(index));
    m_children->visible.insert(index, item);
    item->m_visibleIndexHint = qint32(index);
    m_children->sameOrder = false;
    // Counted before the flag changes, so that a container's own leaves stop counting hidden here.
    const auto before = item->contribution();
    item->m_hidden = false;
    const auto after = item->contribution();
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
    const OutlineItemList shown = visibleItems();
    for (const OutlineItemPtr& child : shown)
        removeFromVisibleItems(child.get());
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
            child->m_visibleIndexHint = qint32(at++);
        }
        if (kept && at == visible.size()) {
            m_children->sameOrder = visible.size() == m_children->items.size();
            return;
        }
    }
    qint64 hiddenChange = 0;
    OutlineItemList shown;
    shown.reserve(m_children->items.size());
    for (const OutlineItemPtr& child : m_children->items) {
        const bool hide = hidden(*child);
        if (hide != child->m_hidden) {
            const auto before = child->contribution();
            child->m_hidden = hide;
            const auto after = child->contribution();
            hiddenChange += after.second - before.second;
            if (hide && child->m_selected)
                child->setSelected(false);
        }
        if (!hide) {
            child->m_visibleIndexHint = qint32(shown.size());
            shown << child;
        }
    }
    m_children->sameOrder = shown.size() == m_children->items.size();
    m_children->visible = std::move(shown);
    adjustCounts(this, 0, hiddenChange);
}

void OutlineItem::setHidden(bool hidden) {
    if (hidden == m_hidden)
        return;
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
    item->setExpandable(expandable);
    insertInItems(item);
    return item;
}

void OutlineItem::appendObjects(std::span<const QVariant> objects) {
    if (objects.empty())
        return;
    OutlineController* root = rootContainer();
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
    adjustCounts(this, qint64(objects.size()), 0);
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
    if (!root)
        return result;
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
    for (const OutlineItemPtr& item : itemsForObject(object)) {
        if (item->m_container)
            item->m_container->removeFromItems(item.get());
    }
}

void OutlineItem::reinsertObject(const QVariant& object) {
    removeObject(object);
    addObject(object);
}

// Order

OutlineSortValue::OutlineSortValue(QVariant v, LocalInstants* instants) : value(std::move(v)) {
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        if (date.isValid()) {
            instant = instants ? instants->instantOf(date) : date.toMSecsSinceEpoch();
            isDate = true;
        }
    }
}

int compareSortValues(const OutlineSortValue& a, const OutlineSortValue& b) {
    if (a.value.isValid() && b.value.isValid()) {
        if (a.isDate && b.isDate) {
            if (a.instant != b.instant)
                return a.instant < b.instant ? -1 : 1;
            return 0;
        }
        return compareValues(a.value, b.value);
    }
    if (a.value.isValid())
        return -1;
    if (b.value.isValid())
        return 1;
    return 0;
}

const OutlineSortValue* OutlineItem::sortValueOf(const OutlineItem& item, const OutlineController* root,
                                                 qsizetype keyIndex, qsizetype keyCount, const QString& keyPath,
                                                 OutlineSortValues* cache, OutlineSortValue& scratch,
                                                 LocalInstants* instants) {
    if (!cache) {
        scratch = OutlineSortValue(sortValue(item, keyPath, root), instants);
        return &scratch;
    }
    // Room for every key path at once: the next ones are usually read next.
    if (qsizetype(cache->size()) <= keyIndex)
        cache->resize(std::max(keyIndex + 1, keyCount));
    std::optional<OutlineSortValue>& slot = (*cache)[keyIndex];
    if (!slot)
        slot = OutlineSortValue(sortValue(item, keyPath, root), instants);
    return &*slot;
}

namespace {
const QString& clearedKey() {
    static const QString key = QStringLiteral("cleared");
    return key;
}
const QString& clearedDateKey() {
    static const QString key = QStringLiteral("clearedDate");
    return key;
}
} // namespace

int OutlineItem::compare(const OutlineItem& other, OutlineSortValues* otherValues) const {
    if (isStringOrNumber(m_object))
        return compareValues(m_object, other.m_object);
    OutlineController* root = rootContainer();
    if (!root)
        return 0;
    return compare(other, root, root->cachedSortValues(this), otherValues);
}

int OutlineItem::compare(const OutlineItem& other, OutlineController* root, OutlineSortValues* ownValues,
                         OutlineSortValues* otherValues) const {
    if (isStringOrNumber(m_object))
        return compareValues(m_object, other.m_object);
    const QStringList& paths = root->sortKeyPaths();
    if (paths.isEmpty())
        return 0;
    LocalInstants* instants = root->localInstants();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // "cleared" orders cleared rows by the date they were cleared, read the same way on both sides.
        const bool byClearedDate = paths[i] == clearedKey() && answersKey(m_object, clearedDateKey());
        OutlineSortValue scratchA, scratchB;
        const OutlineSortValue* a = nullptr;
        const OutlineSortValue* b = nullptr;
        if (byClearedDate) {
            scratchA = OutlineSortValue(sortValue(*this, clearedDateKey(), root), instants);
            scratchB = OutlineSortValue(sortValue(other, clearedDateKey(), root), instants);
            a = &scratchA;
            b = &scratchB;
        } else {
            a = sortValueOf(*this, root, i, paths.size(), paths[i], ownValues, scratchA, instants);
            b = sortValueOf(other, root, i, paths.size(), paths[i], otherValues, scratchB, instants);
        }
        if (const int r = compareSortValues(*a, *b))
            return r;
    }
    return 0;
}

bool OutlineItem::sortChildrenByValues(OutlineController* root, bool stable, std::vector<QVariant>* gathered) {
    const OutlineItemList& children = m_children->items;
    const qsizetype count = children.size();
    if (!root || count < 2)
        return false;
    const QStringList& paths = root->sortKeyPaths();
    if (paths.isEmpty())
        return false;
    // Only where compare() is a consistent order: children that are all model objects reading "cleared" the
    // same way, and values of one kind per key path.
    const bool answersClearedDate = answersKey(children.first()->m_object, clearedDateKey());
    const bool byCleared = paths.contains(clearedKey());
    // The children's objects side by side, taken from the items in one pass (the caller's, where it walks them
    // anyway): the checks and the typed readers then pass over the objects alone, not over the items again.
    std::vector<QVariant> objects;
    if (gathered) {
        objects = std::move(*gathered);
    } else {
        objects.reserve(std::size_t(count));
        for (const OutlineItemPtr& child : children)
            objects.push_back(child->m_object);
    }
    for (const QVariant& object : objects) {
        if (isStringOrNumber(object))
            return false;
        if (byCleared && answersKey(object, clearedDateKey()) != answersClearedDate)
            return false;
    }
    LocalInstants* instants = root->localInstants();
    const qsizetype keys = paths.size();
    // The key path each key reads: "cleared" is read by its date, as compare() does.
    QStringList readPaths;
    for (const QString& path : paths)
        readPaths << (path == clearedKey() && answersClearedDate ? clearedDateKey() : path);
    // Each key's values in one block, read once each when first asked: a block per child would cost an allocation
    // per row. The blocks are the controller's, emptied afterwards and kept for the next sort. Keys with a typed
    // reader keep plain numbers and decimals instead, read without key-value coding, in blocks of this sort only.
    std::vector<OutlineController::SortValueBlock>& values = root->sortValueBlocks();
    if (qsizetype(values.size()) < keys)
        values.resize(std::size_t(keys));
    std::vector<OutlineController::TypedSortBlock> typedValues{std::size_t(keys)};
    struct Empty {
        std::vector<OutlineController::SortValueBlock>& blocks;
        ~Empty() {
            for (auto& block : blocks)
                block.clear();
        }
    } empty{values};
    std::vector<const OutlineController::TypedSortReader*> readers(std::size_t(keys), nullptr);
    bool typedFailed = false;
    std::vector<char> started(std::size_t(keys), 0);
    using Kind = OutlineController::TypedSortKind;
    // A child's typed value of a key, read once and kept in the key's block.
    const auto typedOf = [&](std::size_t k, qsizetype child) -> Kind {
        OutlineController::TypedSortBlock& block = typedValues[k];
        if (!started[k]) {
            started[k] = 1;
            block.kinds.assign(std::size_t(count), Kind::Unknown);
            block.integers.resize(std::size_t(count));
        }
        Kind& kind = block.kinds[std::size_t(child)];
        if (kind == Kind::Unknown) {
            Decimal decimal;
            kind = (*readers[k])(objects[std::size_t(child)], *instants, block.integers[std::size_t(child)], decimal);
            if (kind == Kind::Decimal) {
                if (block.decimals.size() < std::size_t(count))
                    block.decimals.resize(std::size_t(count));
                block.decimals[std::size_t(child)] = decimal;
            }
        }
        return kind;
    };
    const auto valueOf = [&](qsizetype child, qsizetype key) -> OutlineSort::Value {
        const std::size_t k = std::size_t(key);
        OutlineSort::Value read;
        if (readers[k]) {
            const OutlineController::TypedSortBlock& block = typedValues[k];
            const Kind kind = typedOf(k, child);
            switch (kind) {
            case Kind::Nil:
                read.typed = OutlineSort::Value::Nil;
                break;
            case Kind::Integer:
                read.typed = OutlineSort::Value::Integer;
                read.integer = block.integers[std::size_t(child)];
                break;
            case Kind::Decimal:
                read.typed = OutlineSort::Value::Decimal;
                read.decimal = &block.decimals[std::size_t(child)];
                break;
            case Kind::Unknown:
                typedFailed = true; // leaves read empty: the sort gives up and starts again untyped
                break;
            }
            return read;
        }
        auto& column = values[k];
        if (!started[k]) {
            started[k] = 1;
            column.clear();
            column.resize(std::size_t(count));
        }
        std::optional<OutlineSortValue>& slot = column[std::size_t(child)];
        if (!slot)
            slot.emplace(sortValue(*children[child], readPaths[key], root), instants);
        read.value = &*slot;
        return read;
    };

    // Typed integers of a stretch of children in one loop, as valueOf() gives them one by one.
    const auto integersOf = [&](qsizetype key, const qsizetype* which, qsizetype n, qint64* integers, char* none) {
        const std::size_t k = std::size_t(key);
        if (!readers[k])
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            const Kind kind = typedOf(k, which[i]);
            if (kind != Kind::Integer && kind != Kind::Nil)
                return false; // one by one: a decimal is kept, a row the reader does not know gives up
            integers[i] = typedValues[k].integers[std::size_t(which[i])];
            none[i] = kind == Kind::Nil ? 1 : 0;
        }
        return true;
    };

    for (qsizetype key = 0; key < keys; ++key)
        readers[std::size_t(key)] = root->typedSortReader(readPaths[key]);
    // Every typed key of every child read up front, child after child in the order the objects lie in memory
    // rather than in the order of the rows: each object is fetched once for all its keys, and fetched from near
    // the last one, instead of once per key from all over the book. The values read are the same, and reading a
    // key a child is never compared by changes nothing.
    if (std::any_of(readers.begin(), readers.end(), [](const auto* reader) { return reader != nullptr; })) {
        // By the cache line each object starts on, in two counting passes over 16 bits of the line's number:
        // nearness is all that counts, so bits above those are left out and nothing is compared.
        const std::size_t n = std::size_t(count);
        std::vector<quint32> lines(n);
        std::vector<qsizetype> byPlace(n), other(n);
        for (qsizetype i = 0; i < count; ++i) {
            lines[std::size_t(i)] = quint32(quintptr(toObject(objects[std::size_t(i)])) >> 6);
            byPlace[std::size_t(i)] = i;
        }
        std::vector<std::size_t> counts(std::size_t(1) << 16);
        for (const int shift : {0, 16}) {
            std::fill(counts.begin(), counts.end(), 0);
            for (const qsizetype child : byPlace)
                ++counts[(lines[std::size_t(child)] >> shift) & 0xffff];
            std::size_t at = 0;
            for (std::size_t& n : counts)
                at += std::exchange(n, at);
            for (const qsizetype child : byPlace)
                other[counts[(lines[std::size_t(child)] >> shift) & 0xffff]++] = child;
            byPlace.swap(other);
        }
        for (const qsizetype child : byPlace)
            for (std::size_t k = 0; k < readers.size(); ++k)
                if (readers[k])
                    typedOf(k, child);
    }
    std::optional<OutlineSort::Classes> classes = OutlineSort::classesByKeys(count, keys, valueOf, integersOf);
    if (!classes && typedFailed) {
        // A row the typed readers do not know: every key read through its key path.
        std::fill(readers.begin(), readers.end(), nullptr);
        std::fill(started.begin(), started.end(), 0);
        classes = OutlineSort::classesByKeys(count, keys, valueOf);
    }
    if (!classes)
        return false;
    OutlineItemList sorted;
    sorted.reserve(count);
    // The classes' positions keep the children's order within each class. Each child's places are noted as it
    // goes in, in the one pass over the items.
    qsizetype shown = 0;
    for (const qsizetype child : stable ? classes->positions : OutlineSort::insertionOrder(*classes)) {
        OutlineItem* item = children[child].get();
        item->m_indexHint = qint32(sorted.size());
        if (!item->m_hidden)
            item->m_visibleIndexHint = qint32(shown++);
        sorted.append(children[child]);
    }
    takeSortedChildren(std::move(sorted), shown);
    return true;
}

namespace {

// Whether the children from `from` on are each in order after the one before, by the typed readers of every sort
// key path; none where a key path has no reader, orders by "cleared", or a reader does not know a child.
std::optional<bool> typedInOrder(OutlineController* root, const OutlineItemList& children, qsizetype from) {
    using Kind = OutlineController::TypedSortKind;
    const QStringList& paths = root ? root->sortKeyPaths() : QStringList();
    if (paths.isEmpty())
        return std::nullopt;
    std::vector<const OutlineController::TypedSortReader*> readers;
    for (const QString& path : paths) {
        const OutlineController::TypedSortReader* reader = path == clearedKey() ? nullptr : root->typedSortReader(path);
        if (!reader)
            return std::nullopt;
        readers.push_back(reader);
    }
    struct Read {
        bool done = false;
        Kind kind = Kind::Unknown;
        qint64 integer = 0;
        Decimal decimal;
    };
    LocalInstants& instants = *root->localInstants();
    const auto read = [&](Read& r, const OutlineItem& item, std::size_t key) {
        if (!r.done) {
            r.kind = (*readers[key])(item.object(), instants, r.integer, r.decimal);
            r.done = true;
        }
        return r.kind != Kind::Unknown;
    };
    std::vector<Read> previous(readers.size()), next(readers.size());
    for (qsizetype i = std::max<qsizetype>(from, 1); i < children.size(); ++i) {
        int order = 0;
        for (std::size_t key = 0; key < readers.size() && order == 0; ++key) {
            Read& a = previous[key];
            Read& b = next[key];
            if (!read(a, *children[i - 1], key) || !read(b, *children[i], key))
                return std::nullopt;
            // As compareSortValues(): a value before none.
            if (a.kind == Kind::Nil || b.kind == Kind::Nil)
                order = a.kind == b.kind ? 0 : (a.kind == Kind::Nil ? 1 : -1);
            else if (a.kind != b.kind)
                return std::nullopt;
            else if (a.kind == Kind::Integer)
                order = a.integer == b.integer ? 0 : (a.integer < b.integer ? -1 : 1);
            else
                order = a.decimal.compare(b.decimal);
        }
        if (order > 0)
            return false;
        std::swap(previous, next);
        for (Read& r : next)
            r.done = false;
    }
    return true;
}

} // namespace

void OutlineItem::sortBulkChildren(OutlineController* root, qsizetype settled) {
    if (!m_children || settled >= m_children->items.size())
        return;
    // Rows mostly come in their order: then each one would have gone in after the last, and nothing moves. The
    // values are read here without keeping them per child.
    const OutlineItemList& children = m_children->items;
    bool inOrder = true;
    if (const std::optional<bool> typed = typedInOrder(root, children, settled)) {
        inOrder = *typed;
    } else {
        OutlineSortValues previous, next;
        try {
            for (qsizetype i = std::max<qsizetype>(settled, 1); i < children.size() && inOrder; ++i) {
                inOrder = children[i - 1]->compare(*children[i], root, &previous, &next) <= 0;
                std::swap(previous, next);
                next.clear();
            }
        } catch (const Exception&) {
            inOrder = false;
        }
    }
    if (inOrder)
        return;
    if (sortChildrenByValues(root, true))
        return;
    // Values that may not order consistently: the insertions themselves, in their order.
    OutlineItemList sorted = m_children->items.mid(0, settled);
    sorted.reserve(m_children->items.size());
    for (qsizetype i = settled; i < m_children->items.size(); ++i) {
        const OutlineItemPtr& child = m_children->items[i];
        sorted.insert(insertionIndexForItem(*child, sorted), child);
    }
    takeSortedChildren(std::move(sorted));
}

void OutlineItem::sort() {
    if (!m_children)
        return;
    OutlineController* root = rootContainer();
    // Subtrees first: a group's sort value may come from the items below it. The children's objects are taken
    // in the same pass over the items.
    std::vector<QVariant> objects;
    objects.reserve(std::size_t(m_children->items.size()));
    for (const OutlineItemPtr& child : m_children->items) {
        child->sort();
        objects.push_back(child->m_object);
    }
    if (sortChildrenByValues(root, false, &objects))
        return;
    // Sorted into new lists first: a comparison that raises leaves the tree as it was.
    OutlineItemList sorted;
    sorted.reserve(m_children->items.size());
    for (const OutlineItemPtr& child : m_children->items) {
        auto* childValues = root ? root->cachedSortValues(child.get()) : nullptr;
        qsizetype n = sorted.size(), low = 0, mid = 0;
        int r = 0;
        while (n > 0) {
            const qsizetype half = n / 2;
            mid = low + half;
            r = sorted[mid]->compare(*child, childValues);
            if (r < 0) {
                low = (n % 2 == 1) ? mid + 1 : mid;
                n = half;
            } else if (r > 0) {
                n = half;
            } else {
                break;
            }
        }
        sorted.insert(mid + (r < 0 ? 1 : 0), child);
    }
    takeSortedChildren(std::move(sorted));
}

void OutlineItem::takeSortedChildren(OutlineItemList sorted, qsizetype placesNoted) {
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
    if (m_isController)
        return OutlineItemPtr(OutlineItemPtr(), this);
    return sharedSelf();
}

std::shared_ptr<const OutlineItem> OutlineItem::pointer() const { return const_cast<OutlineItem*>(this)->pointer(); }

} // namespace wf

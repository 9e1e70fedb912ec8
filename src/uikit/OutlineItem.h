#pragma once

#include "platform/core/Object.h"
#include "uikit/OutlineSortValue.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace wf {

class OutlineChildOrder;
class OutlineController;
class OutlineEnumerator;
class OutlineItem;

using OutlineItemPtr = std::shared_ptr<OutlineItem>;

using OutlineItemList = QList<OutlineItemPtr>;

// A node of the tree behind every outline view: one model object, its children in two ordered lists (all, and
// the shown ones), the number of leaves below it and of those hidden, per-view values by key, and hidden and
// selected flags. Items are shared-owned (child lists, selection, walks and views hold them); an item
// never owns its container. The root of a tree is an OutlineController, which sorts, maps objects to items
// and keeps the selection; an item without one works as a plain tree.
class OutlineItem : public Object, public std::enable_shared_from_this<OutlineItem> {
public:
    static inline const QString TotalNumberOfItemsKey = QStringLiteral("totalNumberOfItems");
    static inline const QString TotalNumberOfHiddenItemsKey = QStringLiteral("totalNumberOfHiddenItems");

    explicit OutlineItem(QVariant object = {});
    ~OutlineItem() override;
    OutlineItem(const OutlineItem&) = delete;
    OutlineItem& operator=(const OutlineItem&) = delete;

    static OutlineItemPtr create(const QVariant& object = {}) { return std::make_shared<OutlineItem>(object); }

    const QVariant& object() const { return m_object; }

    // Per-view values (running balances, cached figures); a nil value removes the key.
    QVariant attributeValueForKey(const QString& key) const { return attributeValue(attributeKey(key)); }
    void setAttributeValue(const QVariant& value, const QString& key) { setAttributeValue(value, attributeKey(key)); }
    // The same by a key's number, for callers that touch many items under one key.
    static quint32 attributeKey(const QString& key);
    QVariant attributeValue(quint32 key) const;
    void setAttributeValue(const QVariant& value, quint32 key);
    bool hasAttributeValues() const { return m_attributes && !m_attributes->empty(); }

    // Position in the tree.
    OutlineItem* container() const { return m_container; }
    void setContainer(OutlineItem* container) { m_container = container; }
    // The ancestors, outermost first.
    QList<OutlineItem*> containers() const;
    // The nearest controller, starting with this item itself.
    OutlineController* rootContainer() const;
    int nestingLevel() const;
    // Whether this item is a strict ancestor of the item.
    bool containsItem(const OutlineItem* item) const;

    // Child lists exist exactly while the item is expandable.
    bool expandable() const { return m_children != nullptr; }
    // Whether any child is expandable, known without reading the children.
    bool hasExpandableItems() const { return m_children && m_children->expandableItems > 0; }
    void setExpandable(bool expandable);
    qsizetype numberOfItems() const;
    qsizetype indexOfItem(const OutlineItem* item) const;
    OutlineItemPtr itemAtIndex(qsizetype index) const;
    // A copy of the full list.
    OutlineItemList items() const;
    void setItems(const OutlineItemList& items);
    // Every child out in one pass.
    void removeAllItems();

    // Where the item goes in a list sorted by compare(): after every element that does not compare greater.
    qsizetype insertionIndexForItem(const OutlineItem& item, const OutlineItemList& list) const;

    // The two primitive changes. Inserting an item into itself, into its own descendant, or while
    // it has a container raises; a comparison that raises leaves the tree as it was.
    void insertInItems(const OutlineItemPtr& item, qsizetype index);
    void removeFromItemsAtIndex(qsizetype index);
    void replaceInItems(const OutlineItemPtr& item, qsizetype index);
    // At the sorted place when the root has sort key paths, else at the end.
    void insertInItems(const OutlineItemPtr& item);
    void removeFromItems(const OutlineItem* item);
    // Takes those of the children out in one pass over the lists.
    void removeItems(const QSet<const OutlineItem*>& children);
    void removeFromContainer();
    void moveToContainer(OutlineItem* container);

    // The shown children. visibleItems() is the live list: read it, never change it.
    qsizetype numberOfVisibleItems() const;
    qsizetype indexOfVisibleItem(const OutlineItem* item) const;
    OutlineItemPtr visibleItemAtIndex(qsizetype index) const;
    const OutlineItemList& visibleItems() const;
    void insertInVisibleItems(const OutlineItemPtr& item, qsizetype index);
    void removeFromVisibleItemsAtIndex(qsizetype index);
    void insertInVisibleItems(const OutlineItemPtr& item);
    void removeFromVisibleItems(const OutlineItem* item);
    void setVisibleItems(const OutlineItemList& items);

    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);
    // Hides or shows every child by the answer for it in one pass, without a search of the shown list per
    // child; the shown children keep the children's order. A hidden child is deselected. The answer may be asked
    // twice of a child, so it depends on the child alone.
    void setChildrenHidden(const std::function<bool(const OutlineItem& child)>& hidden);

    // Leaves below the item, and those of them hidden by themselves or by a container between.
    qint64 totalNumberOfItems() const { return m_total; }
    qint64 totalNumberOfHiddenItems() const { return m_totalHidden; }
    void setTotalNumberOfItems(qint64 count);
    void setTotalNumberOfHiddenItems(qint64 count);

    // Model objects.
    OutlineItemPtr addObject(const QVariant& object) { return addObject(object, false); }
    virtual OutlineItemPtr addObject(const QVariant& object, bool expandable);
    void addObjectsFromArray(const QVariantList& objects);
    // A leaf for each object at the end of the children, as addObject gives one by one, in one step: the lists
    // grow once and the tree restarts its running balances once. A sorted tree, or a controller, adds them one
    // by one.
    void appendObjects(std::span<const QVariant> objects);
    void addObjects(const QVariantList& objects);
    // The items of the object below this item (through the root's map); empty without a root.
    virtual OutlineItemList itemsForObject(const QVariant& object) const;
    OutlineItemPtr itemForObject(const QVariant& object) const;
    virtual void removeObject(const QVariant& object);
    void reinsertObject(const QVariant& object);

    // -1, 0 or 1 by the root's sort key paths (strings and numbers by themselves). May raise.
    int compare(const OutlineItem& other) const { return compare(other, nullptr); }
    // The same, with the other item's sort values kept in otherValues between calls (one per key path).
    int compare(const OutlineItem& other, OutlineSortValues* otherValues) const;
    // Re-sorts the subtree; changes no counts.
    virtual void sort();

    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    // Walks below the item (the item itself excluded).
    OutlineEnumerator depthFirstEnumerator();
    OutlineEnumerator breadthFirstEnumerator();

    // A shared pointer to this item; for a controller that nobody shares, one that owns nothing.
    OutlineItemPtr pointer();
    std::shared_ptr<const OutlineItem> pointer() const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    QString className() const override { return QStringLiteral("OutlineItem"); }

protected:
    // Set by the controller for itself, so rootContainer() needs no cast.
    bool m_isController = false;

private:
    friend class OutlineChildOrder;
    friend class OutlineController;
    friend class OutlineEnumerator;
    struct Children {
        OutlineItemList items;
        OutlineItemList visible;
        // The shown list is the full list itself (nothing hidden, same order): a sorted place in one is the
        // same place in the other.
        bool sameOrder = true;
        qsizetype expandableItems = 0; // children that are expandable themselves
    };
    struct Attribute {
        quint32 key;
        QVariant value;
    };

    // The children in their new order; the shown ones follow it. Where the caller noted each child's places in
    // the two lists already, placesNoted is the number shown.
    void takeSortedChildren(OutlineItemList sorted, qsizetype placesNoted = -1);

    OutlineItemPtr sharedSelf();
    void insertInItems(const OutlineItemPtr& item, qsizetype index, bool sortedIndex);
    // What this item adds to its container's two counts.
    std::pair<qint64, qint64> contribution() const;
    // Adds to the counts of the item and every item above it; below a hidden container every leaf counts hidden.
    static void adjustCounts(OutlineItem* from, qint64 total, qint64 hidden);

    OutlineItem* m_container = nullptr;
    QVariant m_object;
    std::unique_ptr<std::vector<Attribute>> m_attributes;
    std::unique_ptr<Children> m_children;
    qint64 m_total = 0;
    qint64 m_totalHidden = 0;
    bool m_hidden = false;
    bool m_selected = false;
    // Where the item last stood in its container's two lists: an index lookup tries it first, since most of them
    // follow a load, a sort or a search that placed every child at once (a miss searches the list).
    mutable qint32 m_indexHint = -1;
    mutable qint32 m_visibleIndexHint = -1;
    // This turn's sort values, kept by the controller (valid while the generation is its own).
    quint64 m_sortGeneration = 0;
    OutlineSortValues m_sortValues;
};

} // namespace wf

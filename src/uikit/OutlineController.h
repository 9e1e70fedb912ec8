#pragma once

#include "platform/core/Decimal.h"
#include "platform/core/LocalInstants.h"
#include "uikit/OutlineControllerSelection.h"
#include "uikit/OutlineItem.h"
#include "uikit/OutlineRunningBalances.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVarLengthArray>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace wf {

class OutlineEnumerator;
namespace OutlineSort {
struct Room;
}

// The root of an outline tree and what a pane talks to: places objects under containers made from their group
// values, maps objects to their items, keeps every child list sorted by the sort key paths, keeps the selection
// with its key-value proxy, and hides and shows the selection. Its running balances are walked by the
// OutlineRunningBalances it owns, restarted as the tree changes.
//
// The tree records no undo of its own: it is a view of the books, and its owner places rows again from the
// books' change notices, undo and redo included.
class OutlineController : public OutlineItem {
public:
    static inline const QString SelectedItemsKey = QStringLiteral("selectedItems");
    static inline const QString SelectionKey = QStringLiteral("selection");

    explicit OutlineController(const QVariant& object = {});
    ~OutlineController() override;

    static std::shared_ptr<OutlineController> create(const QVariant& object = {}) {
        return std::make_shared<OutlineController>(object);
    }

    // The item views show as their root: the controller itself unless set.
    OutlineItem* virtualRoot() const;
    void setVirtualRoot(const OutlineItemPtr& item);

    bool prunesEmptyContainers() const { return m_prunesEmptyContainers; }
    void setPrunesEmptyContainers(bool prunes) { m_prunesEmptyContainers = prunes; }
    const QStringList& groupKeyPaths() const { return m_groupKeyPaths; }
    void setGroupKeyPaths(const QStringList& keyPaths) { m_groupKeyPaths = keyPaths; }
    const QSet<QString>& recursiveKeyPaths() const { return m_recursiveKeyPaths; }
    void setRecursiveKeyPaths(const QSet<QString>& keyPaths) { m_recursiveKeyPaths = keyPaths; }
    // The tree is not re-sorted until sort().
    const QStringList& sortKeyPaths() const { return m_sortKeyPaths; }
    void setSortKeyPaths(const QStringList& keyPaths);
    // Read by the views only: the tree is always ascending.
    bool sortsInAscendingOrder() const { return m_ascending; }
    void setSortsInAscendingOrder(bool ascending) { m_ascending = ascending; }

    // The whole tree, then every running balance restarts.
    void sort() override;

    // Between the two calls a sorted insertion puts the item at the end of its container, and the end puts each
    // container that took items in the order that inserting them one by one would have given, comparing values read
    // once per item instead of a search per item. A load of many rows goes this way. Calls may not nest.
    void beginInsertingInBulk(qsizetype expectedItems = 0);
    // Room in the map of objects to items for that many more, so that a load does not grow it step by step.
    void reserveObjects(qsizetype expectedItems);
    void endInsertingInBulk();
    // Ends it with the items where they went, at the ends of their containers: for a caller that sorts the whole
    // tree next.
    void endInsertingInBulkUnsorted();
    bool isInsertingInBulk() const { return m_bulk; }
    // Told by a container that takes its first item in bulk: how many of its children were in order before.
    void noteBulkContainer(OutlineItem* container);

    // Objects
    using OutlineItem::addObject;
    OutlineItemPtr addObject(const QVariant& object, bool expandable) override;
    void removeObject(const QVariant& object) override;
    // The same for many objects, each container's list rebuilt once rather than once per item.
    void removeObjects(const QVariantList& objects);
    OutlineItem* makeContainersForObject(const QVariant& object, const QString& keyPath);
    // Every item of the object anywhere in the tree.
    OutlineItemList itemsForObject(const QVariant& object) const override;
    void mapItem(OutlineItem* item);
    void unmapItem(OutlineItem* item);

    // Sent by every insertion and removal in the tree.
    void outlineItemDidInsertItem(OutlineItem* container, const OutlineItemPtr& item, qsizetype index);
    void outlineItemDidRemoveItem(OutlineItem* container, const OutlineItemPtr& item, qsizetype index);
    // The leaves the container appended from first on, at once.
    void outlineItemDidAppendItems(OutlineItem* container, qsizetype first);
    // The same for every child of the container at once.
    void outlineItemDidRemoveAllItems(OutlineItem* container, const OutlineItemList& removed);
    // The sort values of an item of the tree, read once per turn of the event loop: a load or a sort compares each
    // item many times, and nothing else runs in between. Dropped at the next turn, by sort() (a sort value
    // changed) and when the item leaves the tree.
    OutlineSortValues* cachedSortValues(const OutlineItem* item);
    void discardCachedSortValues();
    // Instants of local dates for sort values, kept as long as the cached values.
    LocalInstants* localInstants() { return &m_localInstants; }
    // Blocks a sort of many children reads their values into, one per key path, kept between sorts: a sort of
    // 100,000 rows would otherwise take fresh memory for each.
    using SortValueBlock = std::vector<std::optional<OutlineSortValue>>;
    std::vector<SortValueBlock>& sortValueBlocks() { return m_sortValueBlocks; }
    // The room a sort of many children works in, kept between sorts for the same reason.
    OutlineSort::Room& sortRoom();

    // A sort key path's value read straight from a row's object, for sorts and order checks of many rows: what
    // its key path gives, without key-value coding or a QVariant. An integer orders as a number (a date is given
    // as its instant from the instants handed in), a decimal as a decimal. Unknown where the reader does not read
    // the object; the key path is then read through key-value coding for the whole sort.
    enum class TypedSortKind : quint8 { Unknown, Nil, Integer, Decimal };
    using TypedSortReader = std::function<TypedSortKind(const QVariant& object, LocalInstants& instants,
                                                        qint64& integer, Decimal& decimal)>;
    // One value a typed reader gave, with the order compareSortValues() gives: a value before none. Two values
    // compared are of one kind (or Nil).
    struct TypedSortValue {
        TypedSortKind kind = TypedSortKind::Unknown;
        qint64 integer = 0;
        Decimal decimal;

        int compare(const TypedSortValue& other) const {
            if (kind == TypedSortKind::Nil || other.kind == TypedSortKind::Nil)
                return kind == other.kind ? 0 : (kind == TypedSortKind::Nil ? 1 : -1);
            if (kind == TypedSortKind::Integer)
                return integer == other.integer ? 0 : (integer < other.integer ? -1 : 1);
            return decimal.compare(other.decimal);
        }
    };
    // The owner's readers by key path: none for a key path it has no reader for.
    void setTypedSortReaders(std::function<TypedSortReader(const QString& keyPath)> readers);
    const TypedSortReader* typedSortReader(const QString& keyPath);
    // A row's value for a sort key path as its owner reads it, where that is not simply the object's value at the
    // key path (a figure kept on the row, an object that sorts by one of its values, a key some rows do not
    // answer). readKeyPath reads the object's value at the key path (raising where the object does not answer
    // it). Without a reader the sorts read the key path.
    using SortValueReader = std::function<QVariant(const OutlineItem& item, const QString& keyPath,
                                                   const std::function<QVariant()>& readKeyPath)>;
    void setSortValueReader(SortValueReader reader) { m_sortValueReader = std::move(reader); }
    const SortValueReader& sortValueReader() const { return m_sortValueReader; }

    // Selection
    OutlineControllerSelection* selection() const { return m_selection.get(); }
    OutlineItemList selectedItems() const;
    bool isItemSelected(const OutlineItem* item) const { return m_selected.contains(item); }
    void setSelectedItems(const OutlineItemList& items);
    // The same change told once for the whole list: observers read the selection once, not once per item (a
    // search selecting thousands of rows).
    void replaceSelection(const OutlineItemList& items);
    void selectItem(OutlineItem* item);
    void deselectItem(OutlineItem* item);
    // The selected items without those that have a selected ancestor.
    OutlineItemList selectedItemsWithoutChildren() const;
    void hideSelection();
    void focusOnSelection();
    void unhideAll();

    // Running balances, as OutlineRunningBalances has them.
    OutlineRunningBalances& runningBalances() const { return *m_runningBalances; }
    OutlineControllerRunningBalanceDelegate* runningBalanceDelegate() const { return m_runningBalances->delegate(); }
    void setRunningBalanceDelegate(OutlineControllerRunningBalanceDelegate* delegate) {
        m_runningBalances->setDelegate(delegate);
    }
    void registerRunningBalance(const QString& key) { m_runningBalances->registerKey(key); }
    bool isRunningBalanceRegistered(const QString& key) const { return m_runningBalances->isRegistered(key); }
    void invalidateRunningBalance(const QString& key, OutlineItem* item = nullptr) {
        m_runningBalances->invalidate(key, item);
    }
    void invalidateAllRunningBalances(OutlineItem* item = nullptr) { m_runningBalances->invalidateAll(item); }
    bool isRunningBalanceWalking(const QString& key) const { return m_runningBalances->isWalking(key); }
    bool isRunningBalancePending(const QString& key, const OutlineItem& item) const {
        return m_runningBalances->isPending(key, item);
    }
    // One tick of the key's walk (the timer's work; public for tests that step walks by hand).
    void handleRunningBalanceTimer(const QString& key) { m_runningBalances->handleTimer(key); }

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    QString className() const override { return QStringLiteral("OutlineController"); }

private:
    using ItemSet = QVarLengthArray<OutlineItem*, 1>;

    static bool keyForObject(const QVariant& object, const void** identity, QString* value);
    ItemSet* itemSetForObject(const QVariant& object) const;
    void mapSubtree(const OutlineItemPtr& item, bool map);
    void announceSelectionChange(const std::function<void()>& change);

    struct BulkContainer {
        std::weak_ptr<OutlineItem> item; // the controller itself is held apart (nobody may share it)
        qsizetype settled = 0;           // children in order before the bulk began
    };
    bool m_bulk = false;
    // Items went in during the bulk: the walks restart once as it ends, not at every item.
    bool m_bulkInserted = false;
    bool m_bulkNotedSelf = false;
    QHash<const OutlineItem*, BulkContainer> m_bulkContainers;

    // Items keep their cached values themselves, valid while they carry this generation.
    quint64 m_sortGeneration = 0;
    LocalInstants m_localInstants;
    std::vector<SortValueBlock> m_sortValueBlocks;
    std::unique_ptr<OutlineSort::Room> m_sortRoom;
    std::function<TypedSortReader(const QString&)> m_typedSortReaders;
    SortValueReader m_sortValueReader;
    // An empty reader: none for the path. A map, whose entries stay where they are as others come.
    std::map<QString, TypedSortReader> m_typedSortReaderByPath;
    std::unique_ptr<QObject> m_turnContext; // ends the queued discard with the controller
    bool m_discardQueued = false;
    QHash<const void*, ItemSet> m_identityMap;
    QHash<QString, ItemSet> m_valueMap;
    OutlineItemPtr m_virtualRoot; // null: the controller itself
    QStringList m_groupKeyPaths;
    QString m_splitKeyPath; // the last group key path and its components
    QStringList m_splitComponents;
    QSet<QString> m_recursiveKeyPaths;
    bool m_prunesEmptyContainers = false;
    // Containers the removals left empty go too, and the groups above them that they leave empty.
    void pruneEmptied(const std::vector<OutlineItem*>& emptied);
    QHash<const OutlineItem*, OutlineItemPtr> m_selected;
    std::unique_ptr<OutlineControllerSelection> m_selection;
    QStringList m_sortKeyPaths;
    bool m_ascending = true;
    std::unique_ptr<OutlineRunningBalances> m_runningBalances;
};

} // namespace wf

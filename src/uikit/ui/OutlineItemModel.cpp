#include "uikit/ui/OutlineItemModel.h"

#include "foundation/Formatter.h"
#include "platform/core/EventGuard.h"
#include "platform/core/KeyValueCoding.h"
#include "uikit/ui/OutlineItemDataSource.h"

#include <QSet>

namespace wf {

OutlineItemModel::OutlineItemModel(std::shared_ptr<OutlineController> controller, QObject* parent)
    : QAbstractItemModel(parent), m_controller(std::move(controller)) {}

OutlineItemModel::~OutlineItemModel() = default;

void OutlineItemModel::setColumns(const QList<Column>& columns) {
    beginResetModel();
    m_columns = columns;
    m_held.clear();
    m_lastContainer = nullptr;
    m_lastList = nullptr;
    endResetModel();
}

int OutlineItemModel::columnForIdentifier(const QString& identifier) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].identifier == identifier)
            return i;
    }
    return -1;
}

OutlineItem* OutlineItemModel::itemForIndex(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? static_cast<OutlineItem*>(index.internalPointer()) : nullptr;
}

OutlineItem* OutlineItemModel::parentItem(const QModelIndex& parent) const {
    return parent.isValid() ? itemForIndex(parent) : m_controller->virtualRoot();
}

QModelIndex OutlineItemModel::handOut(int row, int column, OutlineItem* item) const {
    return handOut(row, column, item, item->container());
}

QModelIndex OutlineItemModel::handOut(int row, int column, OutlineItem* item, OutlineItem* container) const {
    // The row is in its container's shown list: holding that list holds the row. The list held last is the same
    // list as long as the tree has not changed it (a change gives it new data, since this model shares it).
    const OutlineItemList& shown = container->visibleItems();
    if (container != m_lastContainer || shown.constData() != m_lastList) {
        HeldLists& held = m_held[container];
        if (!held.container)
            held.container = container->pointer();
        if (held.current != shown.constData()) {
            held.lists.push_back(shown);
            held.current = shown.constData();
        }
        m_lastContainer = container;
        m_lastList = shown.constData();
    }
    return createIndex(row, column, item);
}

int OutlineItemModel::rowOf(const OutlineItem* item) const {
    const OutlineItem* container = item->container();
    if (!container)
        return -1;
    const qsizetype visible = container->indexOfVisibleItem(item);
    if (visible < 0)
        return -1;
    return int(m_controller->sortsInAscendingOrder() ? visible : container->numberOfVisibleItems() - 1 - visible);
}

QModelIndex OutlineItemModel::indexForItem(const OutlineItem* item, int column) const {
    const OutlineItem* root = m_controller->virtualRoot();
    if (!item || item == root || column < 0 || column >= columnCount())
        return {};
    const int row = rowOf(item);
    if (row < 0)
        return {};
    const OutlineItem* container = item->container();
    if (container != root && !indexForItem(container, 0).isValid())
        return {};
    return handOut(row, column, const_cast<OutlineItem*>(item));
}

std::shared_ptr<const void> OutlineItemModel::objectOfRow(const QModelIndex& index) const {
    OutlineItem* item = itemForIndex(index);
    return item ? item->pointer() : nullptr;
}

QModelIndex OutlineItemModel::rowOfObject(const void* object) const {
    return indexForItem(static_cast<const OutlineItem*>(object));
}

QModelIndex OutlineItemModel::index(int row, int column, const QModelIndex& parent) const {
    OutlineItem* container = parentItem(parent);
    if (!container || row < 0 || column < 0 || column >= columnCount() || row >= container->numberOfVisibleItems())
        return {};
    const qsizetype at = m_controller->sortsInAscendingOrder() ? row : container->numberOfVisibleItems() - 1 - row;
    // The container is known: the item is not read for it. A view laying out every row asks each one's index, and
    // after a re-sort the items lie in no order in memory.
    return handOut(row, column, container->visibleItems().at(at).get(), container);
}

QModelIndex OutlineItemModel::parent(const QModelIndex& index) const {
    OutlineItem* item = itemForIndex(index);
    if (!item)
        return {};
    OutlineItem* container = item->container();
    if (!container || container == m_controller->virtualRoot())
        return {};
    const int row = rowOf(container);
    return row < 0 ? QModelIndex() : handOut(row, 0, container);
}

int OutlineItemModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    OutlineItem* container = parentItem(parent);
    return container ? int(container->numberOfVisibleItems()) : 0;
}

int OutlineItemModel::columnCount(const QModelIndex&) const { return int(m_columns.size()); }

bool OutlineItemModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant OutlineItemModel::data(const QModelIndex& index, int role) const {
    OutlineItem* item = itemForIndex(index);
    if (!item || index.column() >= m_columns.size())
        return {};
    const Column& column = m_columns[index.column()];
    const QString& identifier = column.identifier;
    if (m_dataSource) {
        QVariant value = m_dataSource->objectValue(identifier, *item, role);
        if (role == Qt::TextAlignmentRole && !value.isValid())
            return QVariant::fromValue(column.alignment);
        if (role == Qt::DisplayRole && column.formatter && value.isValid() &&
            value.metaType() != QMetaType::fromType<QString>())
            return column.formatter->stringForObjectValue(value);
        return value;
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.alignment);
    if (role != Qt::DisplayRole)
        return {};
    QVariant value;
    guarded([&] { value = valueForKeyPath(item->object(), identifier); }, "outline cell");
    return value.toString();
}

bool OutlineItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    OutlineItem* item = itemForIndex(index);
    if (!item || !m_dataSource || (role != Qt::EditRole && role != Qt::CheckStateRole) ||
        index.column() >= m_columns.size())
        return false;
    // A clicked check box hands its new state over as a boolean.
    const QVariant newValue = role == Qt::CheckStateRole ? QVariant(value.toInt() == Qt::Checked) : value;
    bool taken = false;
    guarded([&] { taken = m_dataSource->setObjectValue(newValue, m_columns[index.column()].identifier, *item); },
            "outline cell edit");
    if (taken)
        emit dataChanged(index, index);
    return taken;
}

Qt::ItemFlags OutlineItemModel::flags(const QModelIndex& index) const {
    OutlineItem* item = itemForIndex(index);
    if (!item)
        return m_dataSource && !m_dataSource->dropTypes().isEmpty() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    const Column& column = m_columns[index.column()];
    // Laying out every row, the view asks a row's flags right after its index: where the list that index came from
    // holds the item at the row and its container has no expandable children, the row is a leaf without its item
    // being read (after a re-sort the items lie in no order in memory).
    if (m_layoutFlags && m_lastContainer && !m_lastContainer->hasExpandableItems()) {
        const OutlineItemList& shown = m_lastContainer->visibleItems();
        const qsizetype at =
            m_controller->sortsInAscendingOrder() ? index.row() : shown.size() - 1 - qsizetype(index.row());
        if (at >= 0 && at < shown.size() && shown[at].get() == item)
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    // A leaf says so: the view then asks it nothing about children or expansion as it lays out every row.
    const Qt::ItemFlags leaf = item->expandable() ? Qt::NoItemFlags : Qt::ItemNeverHasChildren;
    if (!m_dataSource || m_layoutFlags)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | leaf;
    Qt::ItemFlags flags = m_dataSource->flags(column.identifier, *item) | leaf;
    return column.editable ? flags : flags & ~Qt::ItemIsEditable;
}

QVariant OutlineItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns[section].headerAlignment);
    return {};
}

void OutlineItemModel::remap(const QList<QPersistentModelIndex>& parents) {
    // Rows move, columns never: Qt's selection then keeps whole rows together.
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    // Items held until now stay alive through the remap; afterwards only those still shown are kept.
    auto held = std::move(m_held);
    m_held.clear();
    m_lastContainer = nullptr;
    m_lastList = nullptr;
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(indexForItem(itemForIndex(index), index.column()));
    // An item's cell may be held twice: once at the row it had and once at the row it has, as the tree already
    // changed when views were told it would (Qt's selection takes a range's rows by number then). Two persistent
    // indexes at one place corrupt Qt's table of them, so the one that moves there gives way.
    QSet<QModelIndex> taken;
    taken.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i] == after[i])
            taken.insert(after[i]);
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i] == after[i] || !after[i].isValid())
            continue;
        if (taken.contains(after[i]))
            after[i] = QModelIndex();
        else
            taken.insert(after[i]);
    }
    changePersistentIndexList(before, after);
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

void OutlineItemModel::reloadData() { remap({}); }

void OutlineItemModel::reloadItem(OutlineItem* item, bool children) {
    const QModelIndex index = indexForItem(item);
    if (!children) {
        if (index.isValid())
            emit dataChanged(index, index.siblingAtColumn(columnCount() - 1));
        return;
    }
    if (!index.isValid())
        return reloadData();
    remap({QPersistentModelIndex(index)});
}

} // namespace wf

namespace wf {

OutlineDrop OutlineItemModel::dropFor(const QMimeData* data, int row, const QModelIndex& parent) const {
    OutlineDrop drop;
    drop.data = data;
    drop.source = m_dragSource;
    drop.modifiers = m_dragModifiers;
    drop.item = parent.isValid() ? itemForIndex(parent) : nullptr;
    drop.childIndex = row;
    return drop;
}

QStringList OutlineItemModel::mimeTypes() const { return m_dataSource ? m_dataSource->dropTypes() : QStringList(); }

QMimeData* OutlineItemModel::mimeData(const QModelIndexList& indexes) const {
    if (!m_dataSource)
        return nullptr;
    // One entry per row, top to bottom, whatever columns were selected.
    QModelIndexList rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.column() == 0)
            rows.append(index);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
        QList<int> pa, pb;
        for (QModelIndex i = a; i.isValid(); i = i.parent())
            pa.prepend(i.row());
        for (QModelIndex i = b; i.isValid(); i = i.parent())
            pb.prepend(i.row());
        return pa < pb;
    });
    QList<OutlineItem*> items;
    for (const QModelIndex& index : rows)
        if (OutlineItem* item = itemForIndex(index))
            items.append(item);
    QMimeData* data = nullptr;
    guarded([&] { data = m_dataSource->writeItems(items); }, "outline drag");
    return data;
}

bool OutlineItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                       const QModelIndex& parent) const {
    if (!m_dataSource)
        return false;
    OutlineDrop drop = dropFor(data, row, parent);
    Qt::DropAction action = Qt::IgnoreAction;
    guarded([&] { action = m_dataSource->validateDrop(drop); }, "outline drop validation");
    return action != Qt::IgnoreAction;
}

bool OutlineItemModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) {
    if (!m_dataSource)
        return false;
    bool accepted = false;
    guarded([&] { accepted = m_dataSource->acceptDrop(dropFor(data, row, parent)); }, "outline drop");
    return accepted;
}

} // namespace wf

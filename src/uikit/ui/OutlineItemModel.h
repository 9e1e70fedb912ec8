#pragma once

#include "uikit/KeptSelection.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/OutlineItemDataSource.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <unordered_map>

namespace wf {

class Formatter;
class OutlineItemDataSource;

// A Qt item model over an outline tree: the rows of an item are its shown children, reversed when the
// controller sorts descending; cells come from a data source by column identifier and item. The tree changes
// first and the model is told afterwards: reloadData() and reloadItem() are layout changes that remap the
// persistent indexes by item, so expansion and selection survive. Indexes point at items; the model keeps every
// item it handed out alive until the next remap, by holding a copy of each shown list it handed rows out of (an
// implicitly shared copy costs nothing until the tree changes that list). A row shows its item: a selection kept
// across a change of the tree (KeptSelection) follows the items.
class OutlineItemModel : public QAbstractItemModel, public RowObjects {
public:
    struct Column {
        QString identifier;
        QString title;
        bool editable = false; // cells may be edited when the data source also allows it
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        // Shows the data source's values as text (a value that is not text already).
        std::shared_ptr<const Formatter> formatter;
    };

    explicit OutlineItemModel(std::shared_ptr<OutlineController> controller, QObject* parent = nullptr);
    ~OutlineItemModel() override;

    OutlineController* controller() const { return m_controller.get(); }
    void setDataSource(OutlineItemDataSource* dataSource) { m_dataSource = dataSource; }
    OutlineItemDataSource* dataSource() const { return m_dataSource; }

    const QList<Column>& columns() const { return m_columns; }
    // A model reset: views restore what they keep (see OutlineViewAdditions::setTableColumns).
    void setColumns(const QList<Column>& columns);
    int columnForIdentifier(const QString& identifier) const;

    OutlineItem* itemForIndex(const QModelIndex& index) const;
    // Invalid for the virtual root, for an item outside it and for an item hidden on the way up.
    QModelIndex indexForItem(const OutlineItem* item, int column = 0) const;

    std::shared_ptr<const void> objectOfRow(const QModelIndex& index) const override;
    QModelIndex rowOfObject(const void* object) const override;

    void reloadData();
    // The item's row (and, with children, its subtree).
    void reloadItem(OutlineItem* item, bool children);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Drags and drops go to the data source. The view tells where the drag under way comes from and the keys
    // held, which Qt's drop calls do not carry.
    void setDragContext(QObject* source, Qt::KeyboardModifiers modifiers) {
        m_dragSource = source;
        m_dragModifiers = modifiers;
    }
    OutlineDrop dropFor(const QMimeData* data, int row, const QModelIndex& parent) const;
    // A view laying out its rows asks each row's flags only whether the row may have children, twice a row over
    // every row: while it does, the flags are a row's own (enabled, selectable, a leaf's never having children)
    // without those its cells add (editable, checkable), which the data source would work out row by row.
    void setAnswersLayoutFlags(bool answers) { m_layoutFlags = answers; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    OutlineItem* parentItem(const QModelIndex& parent) const;
    int rowOf(const OutlineItem* item) const;
    QModelIndex handOut(int row, int column, OutlineItem* item) const;
    QModelIndex handOut(int row, int column, OutlineItem* item, OutlineItem* container) const;
    void remap(const QList<QPersistentModelIndex>& parents);

    std::shared_ptr<OutlineController> m_controller;
    OutlineItemDataSource* m_dataSource = nullptr;
    QList<Column> m_columns;
    // The shown lists rows were handed out of, each version seen since the last remap, with their containers.
    struct HeldLists {
        OutlineItemPtr container;
        const void* current = nullptr; // the data of the last list held
        std::vector<OutlineItemList> lists;
    };
    mutable std::unordered_map<const OutlineItem*, HeldLists> m_held;
    mutable const OutlineItem* m_lastContainer = nullptr; // the container of the last row handed out
    mutable const void* m_lastList = nullptr;
    bool m_layoutFlags = false;
    QObject* m_dragSource = nullptr;
    Qt::KeyboardModifiers m_dragModifiers;
};

} // namespace wf

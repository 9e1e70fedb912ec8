#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>

class QMimeData;
class QObject;

namespace wf {

class OutlineItem;

// A drag over an outline: what it carries, the widget it started from (null from another program), the keys
// held, and where it would land: on the item (child index -1) or among its children; a null item is the top.
struct OutlineDrop {
    const QMimeData* data = nullptr;
    QObject* source = nullptr;
    Qt::KeyboardModifiers modifiers;
    OutlineItem* item = nullptr;
    int childIndex = -1;
};

// Where an outline model's cells come from: a value and an edit per column identifier and item.
class OutlineItemDataSource {
public:
    virtual ~OutlineItemDataSource() = default;
    // The value of a cell for a role (display, edit, alignment, ...); nil for none.
    virtual QVariant objectValue(const QString& columnIdentifier, OutlineItem& item, int role) = 0;
    // Writes an edited value; answers whether it was taken.
    virtual bool setObjectValue(const QVariant& value, const QString& columnIdentifier, OutlineItem& item) {
        return false;
    }
    virtual Qt::ItemFlags flags(const QString& columnIdentifier, OutlineItem& item) {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    // Drags and drops. The mime types a drop may carry; none: the outline takes no drops.
    virtual QStringList dropTypes() const { return {}; }
    // The drag data of the rows, owned by the caller; null starts no drag.
    virtual QMimeData* writeItems(const QList<OutlineItem*>& items) {
        Q_UNUSED(items);
        return nullptr;
    }
    // What the drop would do; it may move the drop's place (item and child index).
    virtual Qt::DropAction validateDrop(OutlineDrop& drop) {
        Q_UNUSED(drop);
        return Qt::IgnoreAction;
    }
    virtual bool acceptDrop(const OutlineDrop& drop) {
        Q_UNUSED(drop);
        return false;
    }
};

} // namespace wf

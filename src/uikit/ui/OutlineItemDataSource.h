#pragma once

#include <QString>
#include <QVariant>
#include <Qt>

namespace wf {

class OutlineItem;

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
};

} // namespace wf

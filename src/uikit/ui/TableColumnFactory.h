#pragma once

#include "uikit/TableColumnDefinition.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QList>

class QStyledItemDelegate;
class QTreeView;

namespace wf {

// Makes the columns of an outline view from their definitions: the model's columns (identifier, title,
// editability, alignments, formatter) and a cell for each column by the fixed registry of cell classes
// ("ImageAndTextCell", "EnumeratedTextFieldCell"; the text, button and image cells are the view's own).
class TableColumnFactory {
public:
    struct Made {
        OutlineItemModel::Column column;
        QStyledItemDelegate* delegate = nullptr; // null: the view's default cell
        double width = -1, minWidth = -1, maxWidth = -1;
    };

    static Made make(const TableColumnDefinition& definition, QObject* delegateParent);
    // Replaces the view's columns by the defined ones, keeping expansion and selection, then sets their cells
    // and widths (a width outside the column's limits is brought within them).
    static QList<Made> apply(QTreeView* view, OutlineItemModel* model, const QList<TableColumnDefinition>& definitions);

    static Qt::Alignment toQt(ColumnAlignment alignment);
};

} // namespace wf

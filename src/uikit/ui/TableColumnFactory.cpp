/*
 * Turns column definitions into model columns, cell delegates and widths for a tree view. make
 * translates one definition and fills in defaults for what it leaves out; apply does so for the
 * whole list, installs the columns, then sets each delegate and starting width by column position.
 */
#include "uikit/ui/TableColumnFactory.h"

#include "uikit/ColumnFormatterRegistry.h"
#include "uikit/ui/EnumeratedTextFieldDelegate.h"
#include "uikit/ui/ImageAndTextDelegate.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

namespace wf {

Qt::Alignment TableColumnFactory::toQt(ColumnAlignment alignment) {
    switch (alignment) {
    case ColumnAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnAlignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case ColumnAlignment::Natural:
        return Qt::AlignLeading | Qt::AlignVCenter;
    case ColumnAlignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

TableColumnFactory::Made TableColumnFactory::make(const TableColumnDefinition& d, QObject* delegateParent) {
    Made made;
    made.column.identifier = d.identifier.value_or(QString());
    made.column.title = d.title.value_or(QString());
    made.column.editable = d.editable.value_or(true);
    // A missing alignment leaves the column's own default in place.
    if (d.alignment)
        made.column.alignment = toQt(*d.alignment);
    if (d.headerAlignment)
        made.column.headerAlignment = toQt(*d.headerAlignment);
    if (d.formatter)
        made.column.formatter = ColumnFormatterRegistry::make(d.formatter->className, d.formatter->properties);
    if (d.dataCell) {
        if (d.dataCell->className == QStringLiteral("ImageAndTextCell")) {
            made.delegate = new ImageAndTextDelegate(delegateParent);
        } else if (d.dataCell->className == QStringLiteral("EnumeratedTextFieldCell")) {
            auto* cell = new EnumeratedTextFieldDelegate(delegateParent);
            // The delegate is still made when its properties give no list; it just gets no titles
            // loaded.
            if (auto list = EnumerationList::fromDictionary(d.dataCell->properties))
                cell->loadTitlesAndValues(*list);
            made.delegate = cell;
        }
    }
    // -1 stands for a width or limit that was not given; apply tests for >= 0.
    made.width = d.width.value_or(-1);
    made.minWidth = d.minWidth.value_or(-1);
    made.maxWidth = d.maxWidth.value_or(-1);
    return made;
}

QList<TableColumnFactory::Made> TableColumnFactory::apply(QTreeView* view, OutlineItemModel* model,
                                                          const QList<TableColumnDefinition>& definitions) {
    QList<Made> made;
    QList<OutlineItemModel::Column> columns;
    for (const TableColumnDefinition& d : definitions) {
        // The view is passed as the delegates' parent because setItemDelegateForColumn does not
        // take ownership.
        made.append(make(d, view));
        columns.append(made.last().column);
    }
    // The columns go in first, since resizeSection below needs the header sections to exist.
    OutlineViewAdditions::setTableColumns(view, model, columns);
    for (int i = 0; i < made.size(); ++i) {
        view->setItemDelegateForColumn(i, made[i].delegate);
        double width = made[i].width;
        if (width >= 0) {
            // The maximum is applied last and wins a conflict: width 50 with minimum 80 gives 80,
            // and a maximum of 60 then brings it to 60.
            if (made[i].minWidth >= 0)
                width = std::max(width, made[i].minWidth);
            if (made[i].maxWidth >= 0)
                width = std::min(width, made[i].maxWidth);
            view->header()->resizeSection(i, int(width));
        }
    }
    return made;
}

} // namespace wf

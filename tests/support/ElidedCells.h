#pragma once

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QStringList>
#include <QStyle>
#include <QTreeView>

namespace wf::test {

// The texts of the shown cells that the style would cut with an ellipsis: each text in its own font against its
// cell's width, less the margins the style keeps on both sides. Rows under collapsed parents are not shown.
inline QStringList elidedCells(const QTreeView& view) {
    QStringList cut;
    const QAbstractItemModel* model = view.model();
    if (!model)
        return cut;
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    for (QModelIndex row = model->index(0, 0); row.isValid(); row = view.indexBelow(row)) {
        for (int column = 0; column < model->columnCount(row.parent()); ++column) {
            if (view.isColumnHidden(column))
                continue;
            const QModelIndex cell = row.siblingAtColumn(column);
            const QString text = cell.data(Qt::DisplayRole).toString();
            const QVariant font = cell.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view.font());
            const int room = view.visualRect(cell).width() - 2 * margin;
            if (!text.isEmpty() && metrics.elidedText(text, Qt::ElideRight, room) != text)
                cut << QStringLiteral("%1 (column %2, %3 of %4 px)")
                           .arg(text)
                           .arg(column)
                           .arg(metrics.horizontalAdvance(text))
                           .arg(room);
        }
    }
    return cut;
}

} // namespace wf::test

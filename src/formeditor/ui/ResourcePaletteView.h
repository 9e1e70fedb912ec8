#pragma once

#include <QImage>
#include <QList>
#include <QVariant>
#include <QWidget>

class QMimeData;

namespace wf {

// Prototypes of form elements as cells on a grid; dragging a cell out carries its context, a palette entry
// (element type, properties, default button title), to the form editor, which makes the element where the image
// is dropped. The drag's hotspot is the image's centre, and the drop is told that offset.
class ResourcePaletteView : public QWidget {
public:
    static constexpr int MaximumContexts = 1000;

    struct Cell {
        QImage image;
        QImage alternateImage;
        int tag = 0;
        QString toolTip;
    };

    ResourcePaletteView(int rows, int columns, QSizeF cellSize, QWidget* parent = nullptr);

    void setCell(int row, int column, const Cell& cell);
    const Cell* cellAt(int row, int column) const;
    // The cell under a point of the widget, as (row, column), or nothing.
    std::optional<std::pair<int, int>> cellAtPoint(const QPointF& point) const;

    // Entry i is the context of the cell tagged i. Null for an index past the end or without a context.
    QVariant contextForCellAtIndex(int index) const;
    // Raises for an index of 1000 or more; the entries before it stay without a context.
    void setContext(const QVariant& context, int index);

    // What a drag of the cell carries, or null for a cell without a context; the caller owns it.
    QMimeData* mimeDataForCell(int row, int column) const;
    QImage dragImageForCell(int row, int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_rows;
    int m_columns;
    QSizeF m_cellSize;
    QSizeF m_spacing{1, 1};
    QList<Cell> m_cells;
    QList<QVariant> m_contexts;
    std::optional<std::pair<int, int>> m_pressedCell;
    QPointF m_pressPoint;
};

} // namespace wf

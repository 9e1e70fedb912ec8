#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <utility>

namespace wf {

// What printing needs of a list on screen, in the list's own coordinates: its bounds, the pitch and number of
// its rows (all of one height) and its shown columns in visual order.
struct ListGeometry {
    struct Column {
        int index = 0; // the model's column
        double x = 0;
        double width = 0;
        double right() const { return x + width; }
    };

    QSizeF bounds;
    double rowHeight = 0;
    double intercellHeight = 0;
    int rowCount = 0;
    QList<Column> columns;
    double headerHeight = 0; // the height of the column titles on screen

    double rowPitch() const { return rowHeight + intercellHeight; }
    // Rows can be printed only with a finite pitch of at least a point.
    bool hasPrintableRows() const;
    double rowsBottom() const { return hasPrintableRows() ? rowCount * rowPitch() : 0; }
    double columnsRight() const { return columns.isEmpty() ? 0 : columns.constLast().right(); }
    // The position in `columns` of the column holding x (its left edge in, its right edge out), or -1.
    int columnAt(double x) const;
    // The rows [first, last) and positions in `columns` [first, last) that a rectangle covers.
    std::pair<int, int> rowsIn(const QRectF& rect) const;
    std::pair<int, int> columnsIn(const QRectF& rect) const;
    // Titles take the row height times 1.4 plus 1, cut to a whole number.
    static double titleRowHeight(double rowHeight);
};

} // namespace wf

/*
 * Finds the cell to edit next and follows rows through a re-sort. nextCellForMovement picks a
 * search by the movement that ended the edit, and each search tries a position at most once, so it
 * ends even when nothing is editable. savedEditStateForRow must be called before the commit and
 * sortedRow after it, because the saved items link old row numbers to new ones.
 */
#include "uikit/CellNavigation.h"

namespace wf::CellNavigation {

int nextEditableRow(int row, int column, int rowCount, const Editable& editable) {
    if (rowCount <= 0 || column < 0)
        return -1;
    for (int step = 1; step <= rowCount; ++step) {
        // A negative row counts as -1, so the search begins at row 0. From row 1 of 3 the order is
        // 2, 0, 1.
        const int r = ((row < 0 ? -1 : row) + step) % rowCount;
        if (editable(r, column))
            return r;
    }
    return -1;
}

Cell nextEditableCell(Cell from, int rowCount, int columnCount, const Editable& editable) {
    const int cells = rowCount * columnCount;
    if (cells <= 0)
        return {};
    // Cells are numbered in reading order: with 3 columns, row 1 column 2 is 5. Without a starting
    // cell, -1 makes cell 0 the first one tried.
    const int start = from.row < 0 || from.column < 0 ? -1 : from.row * columnCount + from.column;
    for (int step = 1; step <= cells; ++step) {
        const int at = ((start + step) % cells + cells) % cells;
        if (editable(at / columnCount, at % columnCount))
            return {at / columnCount, at % columnCount};
    }
    return {};
}

Cell previousEditableCell(Cell from, int rowCount, int columnCount, const Editable& editable) {
    const int cells = rowCount * columnCount;
    if (cells <= 0)
        return {};
    // Without a starting cell, one past the end makes the last cell the first one tried.
    const int start = from.row < 0 || from.column < 0 ? cells : from.row * columnCount + from.column;
    for (int step = 1; step <= cells; ++step) {
        // In C++ the remainder of a negative number is not positive, hence the added count: from
        // cell 0 of 6, -1 becomes 5.
        const int at = ((start - step) % cells + cells) % cells;
        if (editable(at / columnCount, at % columnCount))
            return {at / columnCount, at % columnCount};
    }
    return {};
}

Cell nextCellForMovement(Cell from, int movement, int rowCount, int columnCount, const Editable& editable) {
    switch (movement) {
    case NoMovement:
        return {};
    case ReturnMovement:
        // When no row is found the column is still filled in, so check the row for -1 rather than
        // comparing with an empty Cell.
        return {nextEditableRow(from.row, from.column, rowCount, editable), from.column};
    case TabMovement:
        return nextEditableCell(from, rowCount, columnCount, editable);
    case BacktabMovement:
        return previousEditableCell(from, rowCount, columnCount, editable);
    default:
        return from;
    }
}

SavedEditState savedEditStateForRow(int row, int rowCount, const std::function<OutlineItemPtr(int)>& itemAtRow) {
    SavedEditState state;
    if (row < 0 || row >= rowCount)
        return state;
    state.valid = true;
    state.referenceRow = row;
    state.referenceItem = itemAtRow(row);
    if (row > 0)
        state.previousItem = itemAtRow(row - 1);
    if (row + 1 < rowCount)
        state.nextItem = itemAtRow(row + 1);
    return state;
}

int sortedRow(int row, const SavedEditState& state, const std::function<int(const OutlineItem*)>& rowForItem) {
    if (!state.valid)
        return row;
    // Stays null for a row that is not the edited one or next to it; such a row number is returned
    // unchanged, as is that of a neighbour that did not exist. With reference row 4, row 5 is
    // looked up through nextItem.
    const OutlineItemPtr* item = nullptr;
    if (row == state.referenceRow + 1)
        item = &state.nextItem;
    else if (row == state.referenceRow - 1)
        item = &state.previousItem;
    else if (row == state.referenceRow)
        item = &state.referenceItem;
    if (!item || !*item)
        return row;
    return rowForItem(item->get());
}

} // namespace wf::CellNavigation

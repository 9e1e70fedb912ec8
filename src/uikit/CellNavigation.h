#pragma once

#include "uikit/OutlineItem.h"

#include <functional>

namespace wf {

// How a table moves from cell to cell while editing (the register's rows, the currencies table), as pure
// functions of the row and column counts and an editability test, so the searches are tested without a view.
namespace CellNavigation {

// The text movements of an ended edit.
enum Movement { NoMovement = 0, ReturnMovement = 16, TabMovement = 17, BacktabMovement = 18 };

using Editable = std::function<bool(int row, int column)>;

struct Cell {
    int row = -1;
    int column = -1;
    bool operator==(const Cell&) const = default;
};

// The next row after row (wrapping, the row itself last) whose cell in the column may be edited; -1 for none.
int nextEditableRow(int row, int column, int rowCount, const Editable& editable);
// The next editable cell in reading order, wrapping, the given cell last; {-1, -1} for none.
Cell nextEditableCell(Cell from, int rowCount, int columnCount, const Editable& editable);
Cell previousEditableCell(Cell from, int rowCount, int columnCount, const Editable& editable);
// 0: none; Return: down the column; Tab and Backtab: across; any other movement: the same cell.
Cell nextCellForMovement(Cell from, int movement, int rowCount, int columnCount, const Editable& editable);

// The rows around an edited row, taken before a commit that may re-sort.
struct SavedEditState {
    bool valid = false;
    int referenceRow = -1;
    OutlineItemPtr referenceItem, previousItem, nextItem;
};
SavedEditState savedEditStateForRow(int row, int rowCount, const std::function<OutlineItemPtr(int)>& itemAtRow);
// A row number taken before the re-sort, mapped to where the same neighbour now is; -1 when it left.
int sortedRow(int row, const SavedEditState& state, const std::function<int(const OutlineItem*)>& rowForItem);

} // namespace CellNavigation
} // namespace wf

#include "uikit/CellNavigation.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::CellNavigation;

namespace {
// Three rows of four columns; column 1 is never editable.
bool editable(int, int column) { return column != 1; }
} // namespace

TEST(CellNavigation, ReturnTabAndBacktabWrap) {
    struct Case {
        Cell from;
        int movement;
        Cell expected;
    };
    const Case cases[] = {
        {{0, 2}, ReturnMovement, {1, 2}},
        {{2, 2}, ReturnMovement, {0, 2}},  // the last row wraps to the first
        {{0, 0}, TabMovement, {0, 2}},     // column 1 skipped
        {{0, 3}, TabMovement, {1, 0}},     // the row's last editable cell goes on in the next row
        {{2, 3}, TabMovement, {0, 0}},     // and the last row wraps
        {{1, 0}, BacktabMovement, {0, 3}}, // the first goes to the row above's last
        {{0, 0}, BacktabMovement, {2, 3}}, // on the first row it wraps to the last row
        {{1, 2}, NoMovement, {-1, -1}},    // an edit ended by a click edits nothing else
        {{1, 2}, 99, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.row << "," << c.from.column << " by " << c.movement);
        EXPECT_EQ(nextCellForMovement(c.from, c.movement, 3, 4, editable), c.expected);
    }
    // The only editable cell is edited again by every movement.
    auto only = [](int r, int c) { return r == 1 && c == 2; };
    for (int m : {ReturnMovement, TabMovement, BacktabMovement})
        EXPECT_EQ(nextCellForMovement({1, 2}, m, 3, 4, only), (Cell{1, 2}));
    EXPECT_EQ(nextCellForMovement({1, 2}, TabMovement, 3, 4, [](int, int) { return false; }), Cell{});
}

TEST(CellNavigation, RowsTakenBeforeAResortFollowTheirNeighbours) {
    QList<OutlineItemPtr> rows{OutlineItem::create(1), OutlineItem::create(2), OutlineItem::create(3),
                               OutlineItem::create(4)};
    const SavedEditState state = savedEditStateForRow(1, 4, [&](int r) { return rows[r]; });
    // The edited row (2) re-sorts to the end: 1, 3, 4, 2.
    const QList<OutlineItemPtr> after{rows[0], rows[2], rows[3], rows[1]};
    auto rowFor = [&](const OutlineItem* item) {
        for (int i = 0; i < after.size(); ++i)
            if (after[i].get() == item)
                return i;
        return -1;
    };
    EXPECT_EQ(sortedRow(2, state, rowFor), 1) << "Return continues in the row that was below";
    EXPECT_EQ(sortedRow(0, state, rowFor), 0);
    EXPECT_EQ(sortedRow(1, state, rowFor), 3);
    EXPECT_EQ(sortedRow(3, state, rowFor), 3) << "rows further away stay";
    EXPECT_EQ(sortedRow(2, SavedEditState{}, rowFor), 2);
    EXPECT_EQ(sortedRow(2, state, [](const OutlineItem*) { return -1; }), -1) << "a row that left edits nothing";
}

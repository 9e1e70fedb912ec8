#pragma once

#include <QRect>
#include <QSize>

namespace wf {

// Where the split-transaction panel goes, in the window's coordinates (y down), and which edge carries its arrow.
struct SplitTransactionFrame {
    QRect frame;
    int indicatorEdge = 3; // 1 the bottom edge, 3 the top edge
};

// The panel hangs below the row, its top at the row's middle and its arrow on top; when it would pass the bottom
// of the window's content it stands above the row, its bottom at the row's middle and its arrow below. It is
// centred on the row, whose rectangle spans the outline's visible width.
SplitTransactionFrame splitTransactionWindowFrame(const QRect& row, int rowHeight, const QSize& panel,
                                                  int contentBottom);

// The panel closes once its top-left corner leaves the outline's visible area: its row scrolled out of sight.
bool splitTransactionWindowLeftView(const QRect& frame, const QRect& visibleArea);

} // namespace wf

/*
 * Computes the split-transaction panel's rectangle beside its row, and whether scrolling has
 * carried it out of view.
 */
#include "register/SplitTransactionFrame.h"

#include <cmath>

namespace wf {

SplitTransactionFrame splitTransactionWindowFrame(const QRect& row, int rowHeight, const QSize& panel,
                                                  int contentBottom) {
    SplitTransactionFrame result;
    const double half = rowHeight * 0.5;
    // With a row at y 300, both heights 20, a panel 200 high and content ending at 500, top is
    // 310; 510 passes the end, so top becomes 110.
    double top = row.y() + row.height() - half;
    result.indicatorEdge = 3;
    if (top + panel.height() > contentBottom) {
        top = row.y() + half - panel.height();
        result.indicatorEdge = 1;
    }
    const double x = std::trunc(row.x() + (row.width() - panel.width()) * 0.5);
    result.frame = QRect(int(x), int(std::trunc(top)), panel.width(), panel.height());
    return result;
}

bool splitTransactionWindowLeftView(const QRect& frame, const QRect& visibleArea) {
    return !visibleArea.contains(frame.topLeft());
}

} // namespace wf

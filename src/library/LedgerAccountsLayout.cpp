/*
 * Computes the rectangles of the accounts summary page in one pass from measured sizes, going
 * downwards because each part's place depends on the bottom of the one above.
 */
#include "library/LedgerAccountsLayout.h"

#include <algorithm>

namespace wf {

LedgerAccountsLayout LedgerAccountsLayout::tile(const Sizes& s) {
    LedgerAccountsLayout l;
    const QRectF content = s.frame.adjusted(40, 20, -40, -20);
    const double left = s.frame.x() + 40, top = s.frame.y() + 20;
    l.title = QRectF(left, top, content.width(), s.titleHeight);
    double y0 = l.title.bottom();
    if (s.subtitleHeight >= 0) {
        l.subtitle = QRectF(left, l.title.bottom() + 4, content.width(), s.subtitleHeight);
        y0 = l.subtitle.bottom();
    }
    // With a heading of 17 this leaves 53 above each list.
    const double gap = s.headingHeight + 36;
    const double y1 = y0 + gap;
    // Leaves 24 between the columns: a frame 880 wide has 800 of content, so each column gets 388
    // and the right one starts 412 after the left.
    const double width = content.width() / 2 - 12;
    const double right = left + width + 24;
    l.assets = QRectF(left, y1, width, s.assetsHeight);
    l.liabilities = QRectF(left, y1 + s.assetsHeight + gap, width, s.liabilitiesHeight);
    l.equities = QRectF(right, y1, width, s.equitiesHeight);
    const double netY = l.liabilities.bottom() + 20;
    l.netWorthLabel = QRectF(QPointF(left + 20, netY), s.netWorthLabel);
    l.netWorthAmount = QRectF(QPointF(left + width - s.netWorthAmount.width(), netY), s.netWorthAmount);
    // Where the column is too narrow for both on one line, the figure goes under its caption, still on the right.
    if (l.netWorthAmount.left() < l.netWorthLabel.right() + NetWorthGap)
        l.netWorthAmount.moveTop(l.netWorthLabel.bottom() + NetWorthGap);
    // The longer column decides the height.
    l.height = std::max(l.equities.bottom(), l.netWorthAmount.bottom()) + 20 - s.frame.y();
    l.nameColumnWidth = width - BalanceColumnWidth - 2;
    // A heading starts 25 above its list and is 17 high, which leaves 8 between them.
    auto heading = [&](const QRectF& list) { return QRectF(list.x(), list.y() - 25, width, 17); };
    l.assetsHeading = heading(l.assets);
    l.liabilitiesHeading = heading(l.liabilities);
    l.equitiesHeading = heading(l.equities);
    return l;
}

} // namespace wf

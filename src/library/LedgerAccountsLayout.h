#pragma once

#include <QRectF>
#include <QSizeF>

namespace wf {

// Where the accounts summary page puts its parts, in the page's coordinates (y grows downwards): title and
// subtitle, two columns of lists under their headings (assets over liabilities on the left, income, expenses
// and equity on the right), and the net worth under the liabilities.
struct LedgerAccountsLayout {
    static constexpr double BalanceColumnWidth = 120;
    // The least room between the net worth's caption and its figure, across or down.
    static constexpr double NetWorthGap = 8;

    struct Sizes {
        QRectF frame; // the page's frame
        double titleHeight = 0;
        double subtitleHeight = -1; // negative: no subtitle
        double headingHeight = 17;  // the asset heading's current height
        double assetsHeight = 0, liabilitiesHeight = 0, equitiesHeight = 0;
        QSizeF netWorthLabel, netWorthAmount;
    };
    QRectF title, subtitle;
    QRectF assets, liabilities, equities;
    QRectF assetsHeading, liabilitiesHeading, equitiesHeading;
    QRectF netWorthLabel, netWorthAmount;
    double height = 0;          // the page's new height
    double nameColumnWidth = 0; // each list's "name" column

    static LedgerAccountsLayout tile(const Sizes& sizes);
    // Around a heading and the net worth: the frame inset by -4 across and -2 down.
    static QRectF boxAround(const QRectF& frame) { return frame.adjusted(-4, -2, 4, 2); }
};

} // namespace wf

/*
 * Walks the entries from last to first, stacking frames at a running height, then turns the result
 * back into list order.
 */
#include "library/ViewOptionsLayout.h"

#include <algorithm>

namespace wf {

ViewOptionsLayout ViewOptionsLayout::layOut(const QStringList& entries, double width) {
    ViewOptionsLayout layout;
    double y = 0;
    QList<Item> reversed;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (*it == QLatin1String("-")) {
            reversed.append({Item::Separator, {}, QRectF(0, y, width, 5)});
            y += 9;
        } else if (*it == QLatin1String(" ")) {
            y += 4;
        } else {
            reversed.append({Item::CheckBox, *it, QRectF(0, y, width, 18)});
            y += 22;
        }
    }
    std::reverse(reversed.begin(), reversed.end());
    layout.items = reversed;
    // Drops the gap above the topmost item: two check boxes give y = 44 and height 40.
    layout.height = std::max(0.0, y - 4);
    return layout;
}

} // namespace wf

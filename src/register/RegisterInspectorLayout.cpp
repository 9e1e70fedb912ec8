/*
 * Works out where the divider may stand and turns stored settings into usable ones, without
 * keeping any state. A stored width passes through the same limits as a drag.
 */
#include "register/RegisterInspectorLayout.h"

#include <algorithm>
#include <cmath>

namespace wf {

RegisterInspectorLayout::Limits RegisterInspectorLayout::dividerLimits(double splitWidth, bool inspectorShown,
                                                                       double inspectorMinWidth) {
    if (!inspectorShown)
        return {LeastRowsWidth, splitWidth};
    // With a minimum of 250, a split of 1200 allows 600 to 950, and one of 900 allows 400 to 650.
    return {std::max(LeastRowsWidth, splitWidth - GreatestInspectorWidth), splitWidth - inspectorMinWidth};
}

double RegisterInspectorLayout::constrainDivider(double proposed, const Limits& limits) {
    if (proposed < limits.least)
        return limits.least;
    if (proposed > limits.greatest)
        return limits.greatest;
    return proposed;
}

bool RegisterInspectorLayout::storedShown(const QVariant& stored) {
    return stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("YES");
}

std::optional<double> RegisterInspectorLayout::storedWidth(const QVariant& stored, double splitWidth,
                                                           double inspectorMinWidth) {
    if (!stored.isValid() || stored.typeId() == QMetaType::QString)
        return std::nullopt;
    bool ok = false;
    const double width = stored.toDouble(&ok);
    if (!ok || !std::isfinite(width))
        return std::nullopt;
    const Limits limits = dividerLimits(splitWidth, true, inspectorMinWidth);
    // The width is the split's width less the divider's position.
    const double least = splitWidth - limits.greatest, greatest = splitWidth - limits.least;
    // In a narrow split the limits cross: 500 with a minimum of 250 gives widths 250 and 100.
    // std::clamp needs its bounds in order, hence the min and max.
    return std::clamp(width, std::min(least, greatest), std::max(least, greatest));
}

double RegisterInspectorLayout::grabWidth(double drawnWidth, bool inspectorShown) {
    if (!inspectorShown)
        return 0;
    // Adds the same whole number on both sides: 1 point becomes 5, and 2 points become 6.
    return drawnWidth < LeastGrabWidth ? drawnWidth + 2 * std::ceil((LeastGrabWidth - drawnWidth) / 2) : drawnWidth;
}

} // namespace wf

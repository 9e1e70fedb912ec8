/*
 * Converts between grid sizes in points and the unit, subdivision and thickness choices that stand
 * for them. Nothing is stored, so the unit is worked out again from the major box's width.
 */
#include "uikit/GridSettings.h"

#include <algorithm>
#include <cmath>

namespace wf::GridSettings {

float unitPoints(int unitTag) { return unitTag == Centimetres ? CentimetrePoints : InchPoints; }

int maximumSubdivisions(int unitTag) { return unitTag == Centimetres ? 10 : 16; }

int unitForGrid(const QSizeF& boxSize, const QSizeF& spacing) {
    // Ten cells of 2.83 points make 28.3, so centimetres; eight of 9 make 72, so inches.
    const double major = boxSize.width() * spacing.width();
    if (!(std::isfinite(major) && major > 0))
        return Centimetres;
    return major > 30 ? Inches : Centimetres;
}

int clampedSubdivisions(int subdivisions, int unitTag) {
    return std::clamp(subdivisions, 1, maximumSubdivisions(unitTag));
}

int subdivisionsForGrid(const QSizeF& boxSize, int unitTag) {
    const double cells = boxSize.width();
    if (!std::isfinite(cells) || cells < 1)
        return 1;
    // Capped before the cast, since converting a double beyond int's range is undefined.
    return clampedSubdivisions(int(std::min(cells, 1000.0)), unitTag);
}

int thicknessTag(float thickness) {
    if (thickness == QuarterPoint)
        return 0;
    if (!std::isfinite(thickness) || thickness < 0)
        return 0;
    // The fraction is cut, so 0.5 gives tag 0, which reads back as a quarter point.
    return int(std::min(thickness, 1000.0f));
}

float thicknessForTag(int tag) { return tag == 0 ? QuarterPoint : float(tag); }

Grid gridFor(int unitTag, int subdivisions) {
    const int n = clampedSubdivisions(subdivisions, unitTag);
    // Eight subdivisions of an inch give a step of 9 points and a box of 8 by 8 cells.
    const double step = double(unitPoints(unitTag)) / n;
    return {QSizeF(step, step), QSizeF(n, n)};
}

} // namespace wf::GridSettings

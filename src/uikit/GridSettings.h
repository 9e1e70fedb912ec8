#pragma once

#include <QColor>
#include <QSizeF>

namespace wf {

// What the grid settings panel edits: the grid accessors of a form editor. Each setter redraws the view.
class GridSettingsTarget {
public:
    virtual ~GridSettingsTarget() = default;
    virtual QColor gridColour() const = 0;
    virtual void setGridColour(const QColor& colour) = 0;
    // Points between minor lines.
    virtual QSizeF gridSpacing() const = 0;
    virtual void setGridSpacing(const QSizeF& spacing) = 0;
    virtual float gridThickness() const = 0;
    virtual void setGridThickness(float points) = 0;
    // The major box, counted in minor cells.
    virtual QSizeF gridBoxSize() const = 0;
    virtual void setGridBoxSize(const QSizeF& cells) = 0;
};

// The panel's rules: a major unit of one centimetre or one inch split into subdivisions, thickness tags.
namespace GridSettings {

enum Unit { Centimetres = 1, Inches = 2 };
inline constexpr float CentimetrePoints = 72.0f / 2.54f;
inline constexpr float InchPoints = 72.0f;
inline constexpr float QuarterPoint = 0.25f;

// Any tag other than 1 is inches.
float unitPoints(int unitTag);
int maximumSubdivisions(int unitTag);
// Inches when the major box is wider than 30 points; centimetres otherwise, and for a box times spacing that
// is not a positive finite number.
int unitForGrid(const QSizeF& boxSize, const QSizeF& spacing);
// The slider's value for a box: its whole width in cells, within 1 and the unit's maximum.
int subdivisionsForGrid(const QSizeF& boxSize, int unitTag);
int clampedSubdivisions(int subdivisions, int unitTag);
// Tag 0 is a quarter point; any other tag n is n points (a thickness of 1.5 selects 1).
int thicknessTag(float thickness);
float thicknessForTag(int tag);

struct Grid {
    QSizeF spacing;
    QSizeF boxSize;
};
// Minor lines every unit / n points and a major box of exactly one unit; n is clamped first.
Grid gridFor(int unitTag, int subdivisions);

} // namespace GridSettings
} // namespace wf

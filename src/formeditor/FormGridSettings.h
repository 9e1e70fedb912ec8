#pragma once

#include "uikit/GridSettings.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <functional>

namespace wf {

// A form's grid: whether it shows and snaps, its colour, spacing, line thickness and major box, and the
// snapping of points to it. With an autosave name each setter stores its value in the user defaults under
// "<name> <key>" ("GridShown", "SnapsToGrid", "GridSpacingWidth", "GridSpacingHeight", "GridThickness",
// "GridWidth", "GridHeight", "GridColour"), and loadUserDefaults reads them back. The grid panel edits it as
// its target.
class FormGridSettings : public GridSettingsTarget {
public:
    // redraw: told when what the grid draws changed.
    explicit FormGridSettings(std::function<void()> redraw);

    bool gridShown() const { return m_gridShown; }
    void setGridShown(bool shown);
    bool snapsToGrid() const { return m_snapsToGrid; }
    void setSnapsToGrid(bool snaps);
    QColor gridColour() const override { return m_gridColour; }
    void setGridColour(const QColor& colour) override;
    QSizeF gridSpacing() const override { return m_gridSpacing; }
    // Keeps the old spacing, with a warning, for a value that is not finite or under 1 point.
    void setGridSpacing(const QSizeF& spacing) override;
    float gridThickness() const override { return m_gridThickness; }
    // Keeps the old thickness, with a warning, for a value that is not finite or not above 0.
    void setGridThickness(float thickness) override;
    QSizeF gridBoxSize() const override { return m_gridBoxSize; }
    void setGridBoxSize(const QSizeF& box) override;
    QPointF snapPointToGrid(const QPointF& point) const;

    QString autosaveName() const { return m_autosaveName; }
    void setAutosaveName(const QString& name) { m_autosaveName = name; }
    // Null without an autosave name.
    QString userDefaultsKeyForKey(const QString& key) const;
    void loadUserDefaults();

private:
    void storeDefault(const QString& key, const QVariant& value) const;

    std::function<void()> m_redraw;
    QString m_autosaveName;
    bool m_gridShown = true;
    bool m_snapsToGrid = false;
    QColor m_gridColour = QColor(0xcc, 0xcc, 0xcc);
    QSizeF m_gridSpacing{28.3, 28.3};
    float m_gridThickness = 1.0f;
    QSizeF m_gridBoxSize{10, 10};
};

} // namespace wf

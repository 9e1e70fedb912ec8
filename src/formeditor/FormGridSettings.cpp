/*
 * Holds the settings of the editor's grid, snaps points to it and keeps the settings in the user
 * defaults under an autosave name. The setters take the new value, call m_redraw (all but
 * setSnapsToGrid) and store it; loadUserDefaults reads stored values back through the same
 * setters, so they pass the same checks. m_redraw is called without a test, so the constructor
 * needs a function that can be called.
 */
#include "formeditor/FormGridSettings.h"

#include "foundation/ColourFormatter.h"
#include "foundation/Formatter.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"

#include <cmath>

namespace wf {

FormGridSettings::FormGridSettings(std::function<void()> redraw) : m_redraw(std::move(redraw)) {}

// The name keeps the settings of several editors apart: Invoice and GridShown give "Invoice
// GridShown". An empty name yields a null string, which storeDefault takes as the sign to store
// nothing.
QString FormGridSettings::userDefaultsKeyForKey(const QString& key) const {
    WF_ASSERT(!key.isNull());
    if (m_autosaveName.isEmpty())
        return {};
    return m_autosaveName + QLatin1Char(' ') + key;
}

void FormGridSettings::storeDefault(const QString& key, const QVariant& value) const {
    const QString stored = userDefaultsKeyForKey(key);
    if (!stored.isNull())
        UserDefaults::standard().setObject(value, stored);
}

void FormGridSettings::loadUserDefaults() {
    if (m_autosaveName.isEmpty())
        return;
    UserDefaults& defaults = UserDefaults::standard();
    auto stored = [&](const QString& key) { return defaults.objectForKey(userDefaultsKeyForKey(key)); };
    if (stored("GridShown").isValid())
        setGridShown(defaults.boolForKey(userDefaultsKeyForKey("GridShown")));
    if (stored("SnapsToGrid").isValid())
        setSnapsToGrid(defaults.boolForKey(userDefaultsKeyForKey("SnapsToGrid")));
    // Starts from the current spacing, so that a single stored side is combined with the other
    // side as it is now.
    QSizeF spacing = m_gridSpacing;
    if (stored("GridSpacingWidth").isValid())
        spacing.setWidth(defaults.doubleForKey(userDefaultsKeyForKey("GridSpacingWidth")));
    if (stored("GridSpacingHeight").isValid())
        spacing.setHeight(defaults.doubleForKey(userDefaultsKeyForKey("GridSpacingHeight")));
    setGridSpacing(spacing);
    if (stored("GridThickness").isValid()) {
        const double thickness = defaults.doubleForKey(userDefaultsKeyForKey("GridThickness"));
        // A stored 0 is passed over here, where setGridThickness would refuse it with a warning.
        if (thickness != 0)
            setGridThickness(float(thickness));
    }
    if (stored("GridWidth").isValid() && stored("GridHeight").isValid())
        setGridBoxSize(QSizeF(defaults.doubleForKey(userDefaultsKeyForKey("GridWidth")),
                              defaults.doubleForKey(userDefaultsKeyForKey("GridHeight"))));
    if (const QVariant text = stored("GridColour"); text.isValid()) {
        QVariant colour;
        QString description;
        if (ColourFormatter().getObjectValue(&colour, text.toString(), &description) &&
            colour.value<QColor>().isValid())
            setGridColour(colour.value<QColor>());
    }
}

void FormGridSettings::setSnapsToGrid(bool snaps) {
    m_snapsToGrid = snaps;
    storeDefault(QStringLiteral("SnapsToGrid"), snaps);
}

void FormGridSettings::setGridShown(bool shown) {
    m_gridShown = shown;
    m_redraw();
    storeDefault(QStringLiteral("GridShown"), shown);
}

void FormGridSettings::setGridColour(const QColor& colour) {
    if (!colour.isValid())
        return;
    m_gridColour = colour;
    m_redraw();
    storeDefault(QStringLiteral("GridColour"), ColourFormatter().stringForObjectValue(colour));
}

void FormGridSettings::setGridSpacing(const QSizeF& spacing) {
    // The old spacing stays when either side is under 1 or not finite; snapPointToGrid divides by
    // it.
    if (!std::isfinite(spacing.width()) || !std::isfinite(spacing.height()) || spacing.width() < 1 ||
        spacing.height() < 1) {
        log::warning(QStringLiteral("FormEditorView ignoring grid spacing (%1, %2): under one point.")
                         .arg(spacing.width())
                         .arg(spacing.height()));
        return;
    }
    m_gridSpacing = spacing;
    m_redraw();
    storeDefault(QStringLiteral("GridSpacingWidth"), spacing.width());
    storeDefault(QStringLiteral("GridSpacingHeight"), spacing.height());
}

void FormGridSettings::setGridThickness(float thickness) {
    if (!std::isfinite(thickness) || thickness <= 0) {
        log::warning(QStringLiteral("FormEditorView ignoring grid thickness %1.").arg(thickness));
        return;
    }
    m_gridThickness = thickness;
    m_redraw();
    storeDefault(QStringLiteral("GridThickness"), double(thickness));
}

void FormGridSettings::setGridBoxSize(const QSizeF& box) {
    // No lower limit applies here: FormGridLines reads a side under 1 as no major lines on that
    // axis.
    if (!std::isfinite(box.width()) || !std::isfinite(box.height()))
        return;
    m_gridBoxSize = box;
    m_redraw();
    storeDefault(QStringLiteral("GridWidth"), box.width());
    storeDefault(QStringLiteral("GridHeight"), box.height());
}

QPointF FormGridSettings::snapPointToGrid(const QPointF& point) const {
    auto snap = [](double v, double s) {
        if (s == 0 || !std::isfinite(s) || !std::isfinite(v))
            return v;
        // Rounds to the nearest multiple, halves upwards: with a spacing of 10, 27 and 25 become
        // 30 and -15 becomes -10. Should the result overflow, the value is returned unsnapped.
        const double snapped = std::floor(v / s + 0.5) * s;
        return std::isfinite(snapped) ? snapped : v;
    };
    return QPointF(snap(point.x(), m_gridSpacing.width()), snap(point.y(), m_gridSpacing.height()));
}

} // namespace wf

#pragma once

#include "platform/desktop/WindowController.h"

#include <QColor>
#include <QPointer>
#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QPushButton;
class QSlider;

namespace wf {

class GridSettingsTarget;

// The one floating panel that edits a form editor's grid: colour, unit (1 centimetres, 2 inches), line
// thickness and subdivisions of the unit. Each control applies its change to the target at once; with no
// target every control is disabled. The target is held weakly, so a closed editor is never touched.
class GridSettingsWindowController : public WindowController {
    Q_OBJECT
public:
    using ColourChooser = std::function<std::optional<QColor>(const QColor& current, QWidget* parent)>;

    static GridSettingsWindowController& sharedGridSettingsController();
    static bool sharedGridSettingsControllerLoaded();

    // A QObject that implements GridSettingsTarget, or null.
    QObject* targetView() const { return m_target; }
    void setTargetView(QObject* view);

    void applyGridColour(const QColor& colour);
    void applyGridSize();
    void applySubdivisions() { applyGridSize(); }
    void applyGridThickness();

    QPushButton* gridColourWell() { return m_colourWell; }
    QButtonGroup* gridSizeOutlet() { return m_unit; }
    QComboBox* gridThicknessOutlet() { return m_thickness; }
    QSlider* gridSubdivisionsOutlet() { return m_subdivisions; }
    QColor colour() const { return m_colour; }
    // The colour dialog; tests put their own answer here.
    void setColourChooser(ColourChooser chooser) { m_chooser = std::move(chooser); }

protected:
    QWidget* makeWindow() override;

private:
    GridSettingsWindowController();
    GridSettingsTarget* target() const;
    void showColour(const QColor& colour);
    void chooseColour();

    QPointer<QObject> m_target;
    QPushButton* m_colourWell = nullptr;
    QButtonGroup* m_unit = nullptr;
    QComboBox* m_thickness = nullptr;
    QSlider* m_subdivisions = nullptr;
    QColor m_colour;
    ColourChooser m_chooser;
};

} // namespace wf

/*
 * Keeps one shared panel that edits the grid of whichever view is its target. setTargetView()
 * copies the view's grid into the controls, and the apply methods carry a changed control back to
 * the view. makeWindow() creates the controls, so the methods call window() before they touch
 * them. The target is kept as a QObject and asked for its GridSettingsTarget side at each use;
 * without one, the controls are disabled.
 */
#include "reports/ui/GridSettingsWindowController.h"

#include "platform/core/EventGuard.h"
#include "uikit/GridSettings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace wf {

namespace {
// The QPointer turns null when the application object deletes its child, so a later call makes a
// new controller instead of returning a dead one.
QPointer<GridSettingsWindowController>& sharedInstance() {
    static QPointer<GridSettingsWindowController> instance;
    return instance;
}
} // namespace

GridSettingsWindowController::GridSettingsWindowController() : WindowController(qApp) {
    setPanel(true);
    setFrameAutosaveName(QStringLiteral("GridSettingsWindowController"));
    // A cancelled colour dialog returns an invalid colour, passed on as nullopt, and
    // chooseColour() then changes nothing.
    m_chooser = [](const QColor& current, QWidget* parent) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(current, parent, tr("Grid Colour"));
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };
}

GridSettingsWindowController& GridSettingsWindowController::sharedGridSettingsController() {
    if (!sharedInstance())
        sharedInstance() = new GridSettingsWindowController;
    return *sharedInstance();
}

// Tells whether the controller exists without creating it, unlike sharedGridSettingsController().
bool GridSettingsWindowController::sharedGridSettingsControllerLoaded() { return !sharedInstance().isNull(); }

QWidget* GridSettingsWindowController::makeWindow() {
    auto* panel = new QWidget(nullptr, Qt::Tool);
    panel->setObjectName(QStringLiteral("GridSettingsWindowController"));
    panel->setWindowTitle(tr("Grid Settings"));
    auto* form = new QFormLayout(panel);

    m_colourWell = new QPushButton(panel);
    m_colourWell->setObjectName(QStringLiteral("gridColourWell"));
    m_colourWell->setFixedSize(44, 22);
    connect(m_colourWell, &QPushButton::clicked, this,
            [this] { guarded([this] { chooseColour(); }, "applyGridColour:"); });
    form->addRow(tr("Colour:"), m_colourWell);

    auto* units = new QWidget(panel);
    auto* unitsRow = new QHBoxLayout(units);
    unitsRow->setContentsMargins(0, 0, 0, 0);
    m_unit = new QButtonGroup(panel);
    auto* cm = new QRadioButton(tr("Centimetres"), units);
    auto* in = new QRadioButton(tr("Inches"), units);
    // The button ids are the unit values themselves, so checkedId() can be compared with them
    // directly.
    m_unit->addButton(cm, GridSettings::Centimetres);
    m_unit->addButton(in, GridSettings::Inches);
    unitsRow->addWidget(cm);
    unitsRow->addWidget(in);
    // idClicked follows a click only, so setChecked() in setTargetView() does not write a grid
    // back to the view.
    connect(m_unit, &QButtonGroup::idClicked, this,
            [this](int) { guarded([this] { applyGridSize(); }, "applyGridSize:"); });
    form->addRow(tr("Unit:"), units);

    m_thickness = new QComboBox(panel);
    m_thickness->setObjectName(QStringLiteral("gridThickness"));
    // Each entry carries a tag: 0 for the quarter point, otherwise the number of points.
    // GridSettings translates between tag and thickness.
    m_thickness->addItem(tr("1/4 point"), 0);
    for (int points = 1; points <= 4; ++points)
        m_thickness->addItem(points == 1 ? tr("1 point") : tr("%1 points").arg(points), points);
    connect(m_thickness, &QComboBox::activated, this,
            [this](int) { guarded([this] { applyGridThickness(); }, "applyGridThickness:"); });
    form->addRow(tr("Thickness:"), m_thickness);

    m_subdivisions = new QSlider(Qt::Horizontal, panel);
    m_subdivisions->setObjectName(QStringLiteral("gridSubdivisions"));
    // The spacing divides by the slider's value.
    m_subdivisions->setMinimum(1);
    m_subdivisions->setMaximum(GridSettings::maximumSubdivisions(GridSettings::Centimetres));
    m_subdivisions->setTickPosition(QSlider::TicksBelow);
    m_subdivisions->setTickInterval(1);
    connect(m_subdivisions, &QSlider::valueChanged, this,
            [this](int) { guarded([this] { applySubdivisions(); }, "applySubdivisions:"); });
    form->addRow(tr("Subdivisions:"), m_subdivisions);
    return panel;
}

GridSettingsTarget* GridSettingsWindowController::target() const {
    return dynamic_cast<GridSettingsTarget*>(m_target.data());
}

void GridSettingsWindowController::showColour(const QColor& colour) {
    m_colour = colour;
    // An invalid colour shows as white, while m_colour keeps it as it was given.
    m_colourWell->setStyleSheet(QStringLiteral("background-color: %1").arg(colour.isValid() ? colour.name() : "white"));
}

void GridSettingsWindowController::setTargetView(QObject* view) {
    // An object that is no GridSettingsTarget counts as no target.
    m_target = dynamic_cast<GridSettingsTarget*>(view) ? view : nullptr;
    window();
    GridSettingsTarget* t = target();
    // Merely selecting a view must not change it: a moved slider would otherwise apply its rounded
    // subdivisions to the view's grid.
    const QSignalBlocker blockSlider(m_subdivisions);
    if (t) {
        showColour(t->gridColour());
        const int unit = GridSettings::unitForGrid(t->gridBoxSize(), t->gridSpacing());
        m_unit->button(unit)->setChecked(true);
        // The maximum goes first, as the slider cuts its value to the range in force. With 8 left
        // over from the other unit, a value of 10 would become 8.
        m_subdivisions->setMaximum(GridSettings::maximumSubdivisions(unit));
        m_subdivisions->setValue(GridSettings::subdivisionsForGrid(t->gridBoxSize(), unit));
        // A tag without an entry gives index -1, which leaves the pop-up with nothing selected.
        m_thickness->setCurrentIndex(m_thickness->findData(GridSettings::thicknessTag(t->gridThickness())));
    }
    const QList<QWidget*> controls{m_colourWell, m_unit->button(1), m_unit->button(2), m_thickness, m_subdivisions};
    for (QWidget* control : controls)
        control->setEnabled(t != nullptr);
}

void GridSettingsWindowController::chooseColour() {
    if (const std::optional<QColor> colour = m_chooser(m_colour, window()))
        applyGridColour(*colour);
}

// The well takes the colour even without a target, and the next colour dialog starts from it.
void GridSettingsWindowController::applyGridColour(const QColor& colour) {
    window();
    showColour(colour);
    if (GridSettingsTarget* t = target())
        t->setGridColour(colour);
}

void GridSettingsWindowController::applyGridSize() {
    window();
    // Anything but Centimetres counts as Inches, including -1 when neither button is checked.
    const int unit =
        m_unit->checkedId() == GridSettings::Centimetres ? GridSettings::Centimetres : GridSettings::Inches;
    const int maximum = GridSettings::maximumSubdivisions(unit);
    int n;
    {
        // Lowering the maximum can move the slider, whose signal would apply a change halfway
        // through this one. Blocked, a value of 10 under a new maximum of 8 simply becomes 8, and
        // the grid is set once below.
        const QSignalBlocker block(m_subdivisions);
        m_subdivisions->setMaximum(maximum);
        n = GridSettings::clampedSubdivisions(m_subdivisions->value(), unit);
        m_subdivisions->setValue(n);
    }
    if (GridSettingsTarget* t = target()) {
        // Spacing and box size come from one grid for the same unit and n, so they are set
        // together.
        const GridSettings::Grid grid = GridSettings::gridFor(unit, n);
        t->setGridSpacing(grid.spacing);
        t->setGridBoxSize(grid.boxSize);
    }
}

void GridSettingsWindowController::applyGridThickness() {
    window();
    if (GridSettingsTarget* t = target())
        t->setGridThickness(GridSettings::thicknessForTag(m_thickness->currentData().toInt()));
}

} // namespace wf

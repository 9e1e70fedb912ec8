/*
 * Keeps one panel for the whole program, made on first request, and remembers its geometry as four
 * integers in the user defaults. Loading the window restores the stored geometry and then starts
 * watching the window's events, so that later moves and resizes of the visible panel are written
 * back. Text that does not parse counts as no stored frame, and the window then keeps the geometry
 * it was loaded with.
 */
#include "uikit/ui/ViewOptionsWindowController.h"

#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace wf {

namespace {
// Does not own the panel: the application object does, as its parent.
ViewOptionsWindowController* sharedPanel = nullptr;
} // namespace

ViewOptionsWindowController::ViewOptionsWindowController(QObject* parent) : InspectorWindowController(parent) {
    // The frame is kept here as text, not by the base's autosave.
    setFrameAutosaveName(QString());
}

ViewOptionsWindowController::~ViewOptionsWindowController() {
    // Another instance may be destroyed without the shared pointer being lost.
    if (sharedPanel == this)
        sharedPanel = nullptr;
}

ViewOptionsWindowController& ViewOptionsWindowController::sharedWindowController() {
    if (!sharedPanel)
        sharedPanel = new ViewOptionsWindowController(qApp);
    return *sharedPanel;
}

bool ViewOptionsWindowController::isSharedPanelLoaded() { return sharedPanel && sharedPanel->isWindowLoaded(); }

bool ViewOptionsWindowController::isPanelVisible() const {
    return isWindowLoaded() && const_cast<ViewOptionsWindowController*>(this)->window()->isVisible();
}

QRect ViewOptionsWindowController::storedFrame() {
    const QStringList parts = UserDefaults::standard()
                                  .objectForKey(frameDefaultsKey(FrameName))
                                  .toString()
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Empty text splits into no parts and ends here too.
    if (parts.size() != 4)
        return {};
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return {};
    }
    // Negative positions are kept, as screens left of the primary have them: "-900 40 300 500"
    // passes, "10 40 0 500" does not.
    if (values[2] <= 0 || values[3] <= 0)
        return {};
    return QRect(values[0], values[1], values[2], values[3]);
}

void ViewOptionsWindowController::windowDidLoad() {
    InspectorWindowController::windowDidLoad();
    window()->setObjectName(QStringLiteral("ViewOptionsWindowController"));
    window()->setWindowTitle(tr("View Options"));
    const QRect frame = storedFrame();
    if (frame.isValid())
        window()->setGeometry(frame); // brought onto a screen as it is shown
    // Installed after setGeometry, so that restoring the frame does not save it again.
    window()->installEventFilter(this);
}

void ViewOptionsWindowController::saveFrameText() {
    if (!isWindowLoaded())
        return;
    // geometry() leaves out the title bar, as setGeometry() does, so the panel does not creep with
    // each save and restore.
    const QRect frame = window()->geometry();
    UserDefaults::standard().setObject(
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
        frameDefaultsKey(FrameName));
}

void ViewOptionsWindowController::floatOver(QWidget* mainWindow) {
    if (!mainWindow)
        return;
    QWidget* panel = window();
    // Native windows are made here so that the panel's can name the main window's as its owner.
    panel->winId();
    mainWindow->winId();
    if (QWindow* own = panel->windowHandle(); own && own->transientParent() != mainWindow->windowHandle())
        own->setTransientParent(mainWindow->windowHandle());
}

bool ViewOptionsWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The loaded check comes first, so that window() is not called before the panel has one.
    if (isWindowLoaded() && watched == window() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Hide) &&
        window()->isVisible())
        saveFrameText();
    return InspectorWindowController::eventFilter(watched, event);
}

} // namespace wf

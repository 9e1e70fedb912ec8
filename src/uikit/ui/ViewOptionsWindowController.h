#pragma once

#include "uikit/ui/InspectorWindowController.h"

#include <QRect>

namespace wf {

// The one floating View Options panel of the program: it shows the options of the current pane of the main window
// in front. Its frame is kept under "ViewOptions" as "x y w h", and comes back on the primary screen when it would
// lie off every screen.
class ViewOptionsWindowController : public InspectorWindowController {
    Q_OBJECT
public:
    static inline const QString FrameName = QStringLiteral("ViewOptions");

    explicit ViewOptionsWindowController(QObject* parent = nullptr);
    ~ViewOptionsWindowController() override;

    static ViewOptionsWindowController& sharedWindowController();
    // Whether the shared panel exists and has built its window (a panel never opened is never loaded).
    static bool isSharedPanelLoaded();

    bool isPanelVisible() const;
    // Floats over the main window: the desktop keeps the panel in front of that window.
    void floatOver(QWidget* mainWindow);
    // The stored frame, or an invalid one.
    static QRect storedFrame();

protected:
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrameText();
};

} // namespace wf

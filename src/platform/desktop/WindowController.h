#pragma once

#include "platform/desktop/Responder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace wf {

// Owns one window, built in code on first use. Answers actions for it in the responder chain; its next
// responder is normally the document's. The frame is kept in the user defaults under its autosave name.
class WindowController : public QObject, public Responder {
    Q_OBJECT
public:
    explicit WindowController(QObject* parent = nullptr);
    ~WindowController() override;

    // Builds the window when needed (makeWindow, then windowDidLoad).
    QWidget* window();
    bool isWindowLoaded() const { return !m_window.isNull(); }
    // Shows the window, brings it to the front and makes it key.
    virtual void showWindow();
    // Shows the window and brings it to the front, leaving the keyboard where it is (a panel that only tells).
    void showWindowWithoutActivating();
    void close();

    // The document the window shows, or null; not owned.
    QObject* document() const { return m_document; }
    void setDocument(QObject* document) { m_document = document; }

    // Frames are kept under "NSWindow Frame <name>"; an empty name keeps none.
    const QString& frameAutosaveName() const { return m_frameAutosaveName; }
    void setFrameAutosaveName(const QString& name);
    static QString frameDefaultsKey(const QString& name) { return QStringLiteral("NSWindow Frame ") + name; }

    // Asked when the user closes the window; false keeps it open.
    void setWindowShouldClose(std::function<bool()> shouldClose) { m_shouldClose = std::move(shouldClose); }

    bool isExcludedFromWindowsMenu() const { return m_excludedFromWindowsMenu; }
    void setExcludedFromWindowsMenu(bool excluded) { m_excludedFromWindowsMenu = excluded; }
    // A panel never becomes the main window; its responder chain goes on into the main window's.
    bool isPanel() const { return m_panel; }
    void setPanel(bool panel) { m_panel = panel; }
    // Escape that nothing in the window took closes it by the user's close road, which may ask first. A document's
    // own windows keep it: there Escape closes the panel in front of them instead.
    bool closesOnEscape() const { return m_closesOnEscape; }
    void setClosesOnEscape(bool closes) { m_closesOnEscape = closes; }

    // The controller of a window it built, or null.
    static WindowController* forWindow(const QWidget* window);
    // The document of the window the widget stands in, or of the window it hangs on, or null.
    static const QObject* documentOfWindow(const QWidget* widget);

signals:
    void windowWillClose();

protected:
    // The window itself; by default an empty top-level widget. The controller owns it.
    virtual QWidget* makeWindow();
    virtual void windowDidLoad() {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveFrame();
    bool escapePressed();

    QPointer<QWidget> m_window;
    QObject* m_document = nullptr;
    std::function<bool()> m_shouldClose;
    QString m_frameAutosaveName;
    bool m_excludedFromWindowsMenu = false;
    bool m_panel = false;
    bool m_closesOnEscape = true;
    quint64 m_shownOrder = 0; // when the window was last shown, among all controllers' windows
};

} // namespace wf

#include "platform/desktop/WindowController.h"

#include "platform/core/CommandNames.h"
#include "platform/core/EventGuard.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/WindowPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace wf {

namespace {
QHash<const QWidget*, WindowController*>& controllers() {
    static QHash<const QWidget*, WindowController*> table;
    return table;
}

quint64 lastShownOrder = 0;

// A part of a window that closes by Close of its own (a pop-up panel over a register) and is shown.
Responder* closingResponder(const QWidget* widget) {
    Responder* responder = ActionRouter::responderForWidget(widget);
    return responder && responder->respondsToAction(cmd::PerformClose) &&
                   responder->validateAction(cmd::PerformClose, {})
               ? responder
               : nullptr;
}
} // namespace

WindowController::WindowController(QObject* parent) : QObject(parent) {
    // Close closes this window only; a document's main window asks its document first (windowShouldClose).
    registerAction(
        cmd::PerformClose, [this](const ActionSender&) { close(); },
        [this](const ActionSender&) { return isWindowLoaded() && m_window->isVisible(); });
    // The Window menu's Minimize.
    registerAction(
        cmd::PerformMiniaturize, [this](const ActionSender&) { m_window->showMinimized(); },
        [this](const ActionSender&) { return m_window && m_window->isVisible() && !m_window->isMinimized(); });
}

WindowController::~WindowController() {
    if (m_window) {
        controllers().remove(m_window.data());
        m_window->removeEventFilter(this);
        delete m_window.data();
    }
}

WindowController* WindowController::forWindow(const QWidget* window) { return controllers().value(window); }

const QObject* WindowController::documentOfWindow(const QWidget* widget) {
    for (const QWidget* window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (WindowController* controller = forWindow(window))
            return controller->document();
    return nullptr;
}

QWidget* WindowController::window() {
    if (m_window)
        return m_window;
    QWidget* window = makeWindow();
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window = window;
    controllers().insert(window, this);
    QObject::connect(window, &QObject::destroyed, this, [window] { controllers().remove(window); });
    window->installEventFilter(this);
    if (!m_frameAutosaveName.isEmpty()) {
        const QByteArray frame =
            UserDefaults::standard().objectForKey(frameDefaultsKey(m_frameAutosaveName)).toByteArray();
        if (!frame.isEmpty())
            window->restoreGeometry(frame);
    }
    windowDidLoad();
    return window;
}

QWidget* WindowController::makeWindow() { return new QWidget(nullptr, Qt::Window); }

void WindowController::showWindow() {
    QWidget* w = window();
    w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    // Opens whole on the screen of the window it was asked from: centred on it the first time, else where it was.
    if (!w->isVisible())
        WindowPlacement::place(w, MainWindowTracker::shared().keyWindow());
    w->show();
    w->raise();
    w->activateWindow();
    MainWindowTracker::shared().noteWindowActivated(w);
}

void WindowController::showWindowWithoutActivating() {
    QWidget* w = window();
    // Also tells a window manager not to give the new window the focus.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    if (!w->isVisible())
        WindowPlacement::place(w, MainWindowTracker::shared().keyWindow());
    w->show();
    w->raise();
}

void WindowController::close() {
    if (m_window)
        m_window->close();
}

void WindowController::setFrameAutosaveName(const QString& name) { m_frameAutosaveName = name; }

void WindowController::saveFrame() {
    if (m_window && !m_frameAutosaveName.isEmpty())
        UserDefaults::standard().setObject(m_window->saveGeometry(), frameDefaultsKey(m_frameAutosaveName));
}

// Escape that no control of the window took: the nearest thing that can close does, by its own close road.
bool WindowController::escapePressed() {
    QWidget* focus = m_window->focusWidget();
    // A search field gives up what was typed first.
    if (auto* field = qobject_cast<QLineEdit*>(focus);
        field && field->isClearButtonEnabled() && !field->isReadOnly() && !field->text().isEmpty()) {
        field->clear();
        return true;
    }
    for (QWidget* w = focus; w && w != m_window; w = w->parentWidget())
        if (Responder* panel = closingResponder(w))
            return panel->performAction(cmd::PerformClose, {});
    if (m_closesOnEscape) {
        close();
        return true;
    }
    const QList<QWidget*> parts = m_window->findChildren<QWidget*>();
    for (QWidget* w : parts)
        if (Responder* panel = w->isVisible() ? closingResponder(w) : nullptr)
            return panel->performAction(cmd::PerformClose, {});
    if (m_panel)
        return false;
    // The panel in front, floating over a document's window.
    WindowController* front = nullptr;
    for (WindowController* controller : std::as_const(controllers()))
        if (controller->m_panel && controller->m_closesOnEscape && controller->m_window &&
            controller->m_window->isVisible() && (!front || controller->m_shownOrder > front->m_shownOrder))
            front = controller;
    if (!front)
        return false;
    front->close();
    return true;
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.data() && event->type() == QEvent::Show)
        m_shownOrder = ++lastShownOrder;
    // A dialog's own Escape rejects it.
    if (watched == m_window.data() && event->type() == QEvent::KeyPress && !qobject_cast<QDialog*>(m_window)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Held down, it closes no more than the first press did.
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            !key->isAutoRepeat()) {
            bool handled = false;
            guarded([&] { handled = escapePressed(); }, "WindowController::escape");
            if (handled)
                return true;
        }
    }
    // Return that no control took presses the window's default button, as a dialog's does.
    if (watched == m_window.data() && event->type() == QEvent::KeyPress && !qobject_cast<QDialog*>(m_window)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            for (QPushButton* button : m_window->findChildren<QPushButton*>()) {
                if (button->isDefault() && button->isVisible() && button->isEnabled() && button->window() == m_window) {
                    button->click();
                    return true;
                }
            }
        }
    }
    if (watched == m_window.data() && event->type() == QEvent::Close) {
        bool shouldClose = true;
        if (m_shouldClose)
            guarded([&] { shouldClose = m_shouldClose(); }, "WindowController::windowShouldClose");
        if (!shouldClose) {
            event->ignore();
            return true;
        }
        saveFrame();
        emit windowWillClose();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wf

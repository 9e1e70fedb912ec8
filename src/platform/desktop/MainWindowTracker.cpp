/*
 * Watches widget events through a filter on the application and keeps the controllers' windows in
 * order of activation. Activation moves a window to the end of the order and hiding takes it out;
 * after either, updateMain picks the last visible one and signals only a change. The application
 * object must exist before the first call of shared(), or the filter is not installed.
 */
#include "platform/desktop/MainWindowTracker.h"

#include "platform/desktop/WindowController.h"

#include <QApplication>
#include <QEvent>

namespace wf {

MainWindowTracker& MainWindowTracker::shared() {
    static MainWindowTracker* tracker = new MainWindowTracker; // lives as long as the application
    return *tracker;
}

MainWindowTracker::MainWindowTracker() {
    if (qApp)
        qApp->installEventFilter(this);
}

QWidget* MainWindowTracker::mainWindow() const { return m_main; }

QWidget* MainWindowTracker::keyWindow() const {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return m_main;
}

void MainWindowTracker::noteWindowActivated(QWidget* window) {
    WindowController* controller = WindowController::forWindow(window);
    if (!controller || controller->isPanel())
        return;
    // Removed first so that a window is listed once: A, B, C becomes B, C, A when A is activated.
    m_order.removeAll(window);
    m_order.append(window);
    updateMain();
}

void MainWindowTracker::forget(QWidget* window) {
    m_order.removeAll(window);
    updateMain();
}

void MainWindowTracker::updateMain() {
    // Entries of destroyed windows have turned null and must go before the loop dereferences them.
    m_order.removeAll(nullptr);
    QWidget* main = nullptr;
    for (auto it = m_order.crbegin(); it != m_order.crend(); ++it) {
        if ((*it)->isVisible()) {
            main = *it;
            break;
        }
    }
    if (main != m_main.data()) {
        m_main = main;
        emit mainWindowChanged(main);
    }
}

bool MainWindowTracker::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || !WindowController::forWindow(widget))
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        noteWindowActivated(widget);
        break;
    case QEvent::Show:
        emit windowShown(widget);
        break;
    case QEvent::WindowTitleChange:
        emit windowRetitled(widget);
        break;
    case QEvent::Hide:
        // Listeners hear of the closing before the main window changes. Panels are reported here
        // too, though they never enter the order.
        emit windowClosed(widget);
        if (m_order.contains(widget))
            forget(widget);
        break;
    default:
        break;
    }
    // The filter only observes: each event goes on to its receiver.
    return false;
}

} // namespace wf

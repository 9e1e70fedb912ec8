#include "platform/desktop/ModalInput.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace wf {

namespace {

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

ModalInput::ModalInput(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }

ModalInput::~ModalInput() { qApp->removeEventFilter(this); }

bool ModalInput::refuses(const QObject* receiver) const {
    const QWidget* widget = qobject_cast<const QWidget*>(receiver);
    if (!widget) {
        // A window's own events reach its widget next; a shortcut's go to its action, in the window of its parent.
        if (qobject_cast<const QWindow*>(receiver))
            return false;
        widget = receiver && receiver->parent() ? qobject_cast<const QWidget*>(receiver->parent()) : nullptr;
        if (!widget)
            return false;
    }
    if (!m_window)
        return false;
    // The given window and every window whose chain of parents reaches it.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == m_window)
            return false;
    return true;
}

bool ModalInput::eventFilter(QObject* watched, QEvent* event) {
    if (!isInput(event->type()) || !refuses(watched))
        return false;
    if (event->type() == QEvent::Close) {
        // Only windows the user closes: tool tips and pop-ups close as they always do.
        const auto* widget = qobject_cast<const QWidget*>(watched);
        const Qt::WindowType type = widget ? widget->windowType() : Qt::Widget;
        if (type != Qt::Window && type != Qt::Dialog)
            return false;
    }
    // A refused close leaves the window open; other input is swallowed.
    event->ignore();
    return true;
}

} // namespace wf

#pragma once

#include "support/EventLoop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace wf::test {

// Presses a key with its modifiers where the keyboard is, as a person's keys go: the focus widget, or the active
// window itself when nothing in it holds the focus; then lets the given turns pass.
inline void pressAtFocus(QKeyCombination key, const QString& text = {}, int turns = 0) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_TRUE(target);
    QKeyEvent down(QEvent::KeyPress, key.key(), key.keyboardModifiers(), text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key.key(), key.keyboardModifiers(), text);
    QApplication::sendEvent(target, &up);
    if (turns > 0)
        runTurns(turns);
}

inline void pressAtFocus(Qt::Key key, const QString& text = {}, int turns = 0) {
    pressAtFocus(QKeyCombination(key), text, turns);
}

// Types each character of a text where the keyboard is.
inline void typeAtFocus(const QString& text, int turns = 0) {
    for (QChar c : text)
        pressAtFocus(Qt::Key_unknown, QString(c), turns);
}

} // namespace wf::test

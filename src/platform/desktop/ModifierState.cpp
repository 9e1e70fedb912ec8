/*
 * Serves the modifier keys through one replaceable pointer: current() returns the installed state
 * while there is one, otherwise a built-in state that asks Qt afresh on each call.
 */
#include "platform/desktop/ModifierState.h"

#include <QGuiApplication>

namespace wf {

namespace {
ModifierState*& installed() {
    static ModifierState* state = nullptr;
    return state;
}
} // namespace

ModifierState& ModifierState::current() {
    static ModifierState system;
    return installed() ? *installed() : system;
}

ModifierState* ModifierState::install(ModifierState* state) {
    ModifierState* previous = installed();
    installed() = state;
    return previous;
}

Qt::KeyboardModifiers ModifierState::modifiers() const { return QGuiApplication::queryKeyboardModifiers(); }

} // namespace wf

#pragma once

#include <Qt>

namespace wf {

// The keyboard modifiers held now. Read from Qt; tests install a FixedModifierState.
class ModifierState {
public:
    virtual ~ModifierState() = default;
    static ModifierState& current();

    virtual Qt::KeyboardModifiers modifiers() const;
    // The Option key is Alt here.
    bool isOptionKeyDown() const { return modifiers().testFlag(Qt::AltModifier); }

private:
    friend class ScopedModifierState;
    static ModifierState* install(ModifierState* state);
};

class FixedModifierState : public ModifierState {
public:
    explicit FixedModifierState(Qt::KeyboardModifiers modifiers = Qt::NoModifier) : m_modifiers(modifiers) {}
    Qt::KeyboardModifiers modifiers() const override { return m_modifiers; }
    void setModifiers(Qt::KeyboardModifiers modifiers) { m_modifiers = modifiers; }

private:
    Qt::KeyboardModifiers m_modifiers;
};

// Makes a state current for its lifetime.
class ScopedModifierState {
public:
    explicit ScopedModifierState(ModifierState& state) : m_previous(ModifierState::install(&state)) {}
    ~ScopedModifierState() { ModifierState::install(m_previous); }
    ScopedModifierState(const ScopedModifierState&) = delete;
    ScopedModifierState& operator=(const ScopedModifierState&) = delete;

private:
    ModifierState* m_previous;
};

} // namespace wf

/*
 * Builds a table of states from a grammar map and walks it with tokens that a delegate supplies.
 * The dead end is added first and the grammar's states follow in order, and m_hot, m_info and
 * m_states are all indexed by that same position. A step asks the current state's tokenizer for a
 * token, gives it to the state's handler, looks up the next state and enters it, pushing or
 * popping where the entered state says so. The delegate has to be set before advancing, or no
 * tokenizer or handler runs.
 */
#include "translators/KXFiniteStateMachine.h"

#include "platform/core/Exception.h"
#include "platform/core/Log.h"

#include <algorithm>

namespace wf {

namespace {

// Lets a grammar spell whitespace characters as readable keys. Any other key, including the
// special ones such as __ANYTOKEN, comes back unchanged.
QString unescapedKey(const QString& key) {
    static const QHash<QString, QString> escapes = {{QStringLiteral("__NEWLINE"), QStringLiteral("\n")},
                                                    {QStringLiteral("__RETURN"), QStringLiteral("\r")},
                                                    {QStringLiteral("__TAB"), QStringLiteral("\t")},
                                                    {QStringLiteral("__SPACE"), QStringLiteral(" ")}};
    return escapes.value(key, key);
}

// Accepts the states as a list or as a map. From a map the values are taken in the order of its
// keys, which then decides the state indices.
QVariantList stateList(const QVariant& states) {
    if (states.typeId() == QMetaType::QVariantMap) {
        QVariantList list;
        const QVariantMap map = states.toMap();
        for (const QVariant& v : map)
            list << v;
        return list;
    }
    return states.toList();
}

} // namespace

// Works in passes: all states are added before any transition, so a transition may lead to a state
// further down the grammar, and the fast lookup tables are filled once the transitions are
// complete.
KXFiniteStateMachine::KXFiniteStateMachine(const QVariantMap& grammar) {
    const QVariantList states = stateList(grammar.value(QStringLiteral("states")));
    // Names are not valid UTF-16 here, so no grammar can name the dead end.
    m_deadEnd = m_table.addStateWithName(QStringLiteral("\xFFFF dead end"))->index;
    // Index 0 belongs to the dead end, so both vectors get a blank entry for it. Without these
    // every later state would read its neighbour's data.
    m_info.emplace_back();
    m_hot.emplace_back();
    for (const QVariant& entry : states) {
        const QVariantMap d = entry.toMap();
        FiniteState* state = m_table.addStateWithName(d.value(QStringLiteral("name")).toString());
        state->milestone = d.value(QStringLiteral("isMilestone")).toBool();
        StateInfo info;
        info.tokenizerName = d.value(QStringLiteral("tokenizer")).toString();
        m_info.push_back(std::move(info));
        const QString action = d.value(QStringLiteral("pushdownAction")).toString();
        m_hot.emplace_back().action = action == QStringLiteral("push")  ? PushdownAction::Push
                                      : action == QStringLiteral("pop") ? PushdownAction::Pop
                                                                        : PushdownAction::None;
    }
    for (int i = 0; i < states.size(); ++i) {
        // Relies on each grammar entry having added exactly one state after the dead end: entry 0
        // is state 1, entry 1 is state 2.
        FiniteState* state = m_table.stateAtIndex(unsigned(i + 1));
        const QVariantMap transitions = states[i].toMap().value(QStringLiteral("transitions")).toMap();
        for (auto it = transitions.cbegin(); it != transitions.cend(); ++it) {
            const QString targetName = it.value().toString();
            FiniteState* target = m_table.stateNamed(targetName);
            if (!target) {
                log::warning(QStringLiteral("Unknown transition: d(%1,%2) -> %3.")
                                 .arg(state->nameString(), it.key(), targetName));
                m_unknownTargets << targetName;
            }
            // The transition is added even when its target is unknown. Its token then ends the
            // machine instead of slipping through to __ANYTOKEN.
            FiniteStateTransition* t = m_table.newTransitionFromState(state);
            t->matcher = TransitionMatcher(unescapedKey(it.key()));
            t->target = target ? target->index : m_deadEnd;
        }
    }
    // Stores the index plus one so that 0 can mean no transition: a target with index 4 is kept as
    // 5. The index must stay below 65535, or the sum would wrap to 0 in 16 bits.
    const auto packed = [](const FiniteStateTransition* t) { return t ? uint16_t(t->target + 1) : uint16_t(0); };
    for (int i = 1; i < m_table.stateCount(); ++i) {
        const FiniteState* state = m_table.stateAtIndex(unsigned(i));
        Hot& hot = m_hot[size_t(i)];
        hot.any = packed(m_table.transitionFromState(state, AnyToken));
        hot.empty = packed(m_table.transitionFromState(state, EmptyToken));
        hot.bad = packed(m_table.transitionFromState(state, BadToken));
        std::vector<std::pair<char16_t, const FiniteStateTransition*>>& singles = m_info[size_t(i)].singles;
        for (const FiniteStateTransition& t : state->transitions) {
            const std::optional<QString>& literal = t.matcher.literal();
            if (!literal || literal->size() != 1)
                continue;
            const char16_t c = literal->front().unicode();
            if (c < hot.ofAscii.size()) {
                if (!hot.ofAscii[c])
                    hot.ofAscii[c] = packed(&t);
            } else if (std::none_of(singles.begin(), singles.end(), [c](const auto& s) { return s.first == c; })) {
                // The address of the transition is kept, so the state's transitions must stay in
                // place from here on.
                singles.emplace_back(c, &t);
            }
        }
    }
    for (int i = 0; i < m_table.stateCount(); ++i)
        m_states.push_back(m_table.stateAtIndex(unsigned(i)));
    // A missing or unknown start state leaves the machine terminal from the beginning.
    const QString start = grammar.value(QStringLiteral("startState")).toString();
    m_current = start.isEmpty() ? nullptr : m_table.stateNamed(start);
}

// Asks the delegate for its functions at once, during this call, and stores them by state index. A
// null delegate clears them all. The dead end is passed over, since it is never entered.
void KXFiniteStateMachine::setDelegate(KXFiniteStateMachineDelegate* delegate) {
    m_delegate = delegate;
    for (int i = 1; i < m_table.stateCount(); ++i) {
        StateInfo& info = m_info[size_t(i)];
        FiniteState* state = m_table.stateAtIndex(unsigned(i));
        info.tokenizer = delegate && !info.tokenizerName.isEmpty() ? delegate->tokenizerNamed(info.tokenizerName)
                                                                   : KXFiniteStateMachineDelegate::Tokenizer();
        info.handler = delegate ? delegate->handlerNamed(state->nameString()) : KXFiniteStateMachineDelegate::Handler();
    }
}

bool KXFiniteStateMachine::hasHandler(const FiniteState* state) const {
    return state && bool(m_info[state->index].handler);
}

bool KXFiniteStateMachine::hasTokenizer(const FiniteState* state) const {
    return state && bool(m_info[state->index].tokenizer);
}

QString KXFiniteStateMachine::tokenizerName(const FiniteState* state) const {
    return state ? m_info[state->index].tokenizerName : QString();
}

KXFiniteStateMachine::PushdownAction KXFiniteStateMachine::pushdownAction(const FiniteState* state) const {
    return state ? m_hot[state->index].action : PushdownAction::None;
}

FiniteState* KXFiniteStateMachine::follow(const FiniteStateTransition* transition) const {
    if (!transition || transition->target == m_deadEnd)
        return nullptr;
    return transition->target < m_states.size() ? m_states[transition->target] : nullptr;
}

// Looks for the exact token first and then for the special keys. A state with literals "A" and "B"
// and an __ANYTOKEN transition takes the literal for "A" and __ANYTOKEN for "C".
FiniteState* KXFiniteStateMachine::nextStateForInput(const FiniteState* state, const QString& token) const {
    if (!state)
        return nullptr;
    const Hot& hot = m_hot[state->index];
    // A null token means that nothing was cut, which differs from an empty one: here __EMPTYTOKEN
    // goes before __ANYTOKEN, while below the order is the reverse.
    if (token.isNull())
        return hot.empty ? stateOfTarget(hot.empty) : hot.any ? stateOfTarget(hot.any) : nullptr;
    const FiniteStateTransition* t = nullptr;
    if (token.size() == 1) {
        // Every transition here is a literal: a one-character token can only be one of the singles.
        const char16_t c = token.front().unicode();
        if (c < hot.ofAscii.size()) {
            // Most tokens are a field's letter.
            if (const uint16_t target = hot.ofAscii[c])
                return stateOfTarget(target);
        } else {
            for (const auto& [literal, transition] : m_info[state->index].singles)
                if (literal == c) {
                    t = transition;
                    break;
                }
        }
    } else {
        t = m_table.transitionFromState(state, token);
    }
    if (t)
        return follow(t);
    uint16_t target = hot.any;
    if (!target && (token.isEmpty() || (token.size() == 1 && token[0] == QChar(0))))
        target = hot.empty;
    if (!target)
        target = hot.bad;
    return target ? stateOfTarget(target) : nullptr;
}

// Entering a push state saves the state being left. Entering a pop state restores the saved one,
// and the pop state itself does not become current. From A, a push state P gives stack [A] and
// current P; a later step to a pop state Q makes A current again with an empty stack. A null state
// ends the machine and leaves the stack as it is.
void KXFiniteStateMachine::setCurrentState(FiniteState* state) {
    if (!state) {
        m_current = nullptr;
        return;
    }
    switch (m_hot[state->index].action) {
    case PushdownAction::Push:
        m_stack.push_back(m_current);
        m_current = state;
        break;
    case PushdownAction::Pop:
        if (m_stack.empty())
            Exception::raise(
                ExceptionName::InternalInconsistency,
                QStringLiteral("Illegal attempt to pop from an empty stack. (translators/KXFiniteStateMachine, "
                               "state \"%1\")")
                    .arg(state->nameString()));
        m_current = m_stack.back();
        m_stack.pop_back();
        break;
    case PushdownAction::None:
        m_current = state;
        break;
    }
}

QString KXFiniteStateMachine::nextToken() const {
    if (!m_current)
        return {};
    const auto& tokenizer = m_info[m_current->index].tokenizer;
    return tokenizer ? tokenizer() : QString();
}

// The handler runs before the move, so when it throws, the machine stays in the same state. The
// next state is looked up from m_current after the handler has returned.
void KXFiniteStateMachine::advanceWithToken(const QString& token) {
    if (!m_current)
        return;
    if (const auto& handler = m_info[m_current->index].handler)
        handler(token);
    setCurrentState(nextStateForInput(m_current, token));
}

void KXFiniteStateMachine::advance() {
    while (m_current) {
        // Read before the step, because the step replaces m_current. The milestone's own handler
        // has thus run and the machine already stands on the following state when advance returns.
        const bool milestone = m_current->milestone;
        advanceWithToken(nextToken());
        if (milestone)
            return;
    }
}

} // namespace wf

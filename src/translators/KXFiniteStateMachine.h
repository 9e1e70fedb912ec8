#pragma once

#include "foundation/FiniteStateMachine.h"

#include <QString>
#include <QVariantMap>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace wf {

// What a grammar calls on its reader: tokenizers cut the next token (a null QString when there is none) and
// handlers consume one (null when the state has no tokenizer). The reader answers by name; names are
// resolved once, when the delegate is set.
class KXFiniteStateMachineDelegate {
public:
    using Tokenizer = std::function<QString()>;
    using Handler = std::function<void(const QString& token)>;

    virtual ~KXFiniteStateMachineDelegate() = default;
    virtual Tokenizer tokenizerNamed(const QString& name) = 0;
    virtual Handler handlerNamed(const QString& name) = 0;
};

// The readers' push-down machine. A grammar {"startState", "states": [{"name", "tokenizer", "transitions",
// "isMilestone", "pushdownAction"}]} builds the state table of a FiniteStateMachine whose literal transitions
// serve the exact tokens and, looked up by name, the special keys "__ANYTOKEN", "__EMPTYTOKEN" and
// "__BADTOKEN". A state's handler is the delegate's method of the state's name. advance() runs up to and
// including the next milestone.
class KXFiniteStateMachine {
public:
    enum class PushdownAction { None, Push, Pop };

    static inline const QString AnyToken = QStringLiteral("__ANYTOKEN");
    static inline const QString EmptyToken = QStringLiteral("__EMPTYTOKEN");
    static inline const QString BadToken = QStringLiteral("__BADTOKEN");

    KXFiniteStateMachine() = default;
    // Transitions to unknown states are logged; taking one ends the machine.
    explicit KXFiniteStateMachine(const QVariantMap& grammar);
    KXFiniteStateMachine(const KXFiniteStateMachine&) = delete;
    KXFiniteStateMachine& operator=(const KXFiniteStateMachine&) = delete;

    // Null when terminal.
    FiniteState* currentState() const { return m_current; }
    void setCurrentState(FiniteState* state);
    bool isTerminal() const { return m_current == nullptr; }
    FiniteState* stateNamed(const QString& name) { return m_table.stateNamed(name); }
    int stateCount() const { return m_table.stateCount() - 1; }
    int stackDepth() const { return int(m_stack.size()); }

    // Not owned. Drops the tokenizers and handlers the delegate does not have.
    KXFiniteStateMachineDelegate* delegate() const { return m_delegate; }
    void setDelegate(KXFiniteStateMachineDelegate* delegate);
    bool hasHandler(const FiniteState* state) const;
    bool hasTokenizer(const FiniteState* state) const;
    QString tokenizerName(const FiniteState* state) const;
    PushdownAction pushdownAction(const FiniteState* state) const;
    // The names of transition targets that named no state (for grammar checks).
    const QStringList& unknownTargets() const { return m_unknownTargets; }

    // The state a token leads to: the exact token, else __ANYTOKEN, else __EMPTYTOKEN for an empty or NUL
    // token, else __BADTOKEN; without a token (null): __EMPTYTOKEN, else __ANYTOKEN. Null when none.
    FiniteState* nextStateForInput(const FiniteState* state, const QString& token) const;

    QString nextToken() const;
    // Runs the current state's handler with the token, then leaves it by the token.
    void advanceWithToken(const QString& token);
    void advance();

private:
    struct StateInfo {
        QString tokenizerName;
        KXFiniteStateMachineDelegate::Tokenizer tokenizer;
        KXFiniteStateMachineDelegate::Handler handler;
        // The literals of one character beyond ASCII, first first (those of ASCII are in the state's Hot).
        std::vector<std::pair<char16_t, const FiniteStateTransition*>> singles;
    };
    // What a step reads of a state, packed apart from the rest, which a long read would otherwise fetch from
    // memory again at every step: its pushdown action and the targets (1 + the state's index, 0 for no such
    // transition) of the special keys and of the first literal of each ASCII character.
    struct Hot {
        PushdownAction action = PushdownAction::None;
        uint16_t any = 0, empty = 0, bad = 0;
        std::array<uint16_t, 128> ofAscii{};
    };
    FiniteState* follow(const FiniteStateTransition* transition) const;
    // The state of a packed target, null for the dead end.
    FiniteState* stateOfTarget(uint16_t target) const {
        return target - 1 == m_deadEnd ? nullptr : m_states[size_t(target - 1)];
    }

    mutable FiniteStateMachine m_table;
    std::vector<Hot> m_hot;             // by state index
    std::vector<StateInfo> m_info;      // by state index
    std::vector<FiniteState*> m_states; // by state index: the table's are in a deque, found by two steps
    uint16_t m_deadEnd = 0;             // the hidden state unknown targets lead to
    FiniteState* m_current = nullptr;
    std::vector<FiniteState*> m_stack;
    KXFiniteStateMachineDelegate* m_delegate = nullptr;
    QStringList m_unknownTargets;
};

} // namespace wf

#pragma once

#include "foundation/RegularExpression.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wf {

class FiniteStateMachine;

// What a transition accepts: a regular expression (whole-token match) or a literal string.
class TransitionMatcher {
public:
    TransitionMatcher() = default;
    TransitionMatcher(std::shared_ptr<const RegularExpression> expression) : m_expression(std::move(expression)) {}
    TransitionMatcher(const QString& literal) : m_literal(literal) {}

    bool isNull() const { return !m_expression && !m_literal; }
    const RegularExpression* expression() const { return m_expression.get(); }
    const std::optional<QString>& literal() const { return m_literal; }
    // The expression matches the whole token; a literal equals it exactly, case-sensitively.
    bool acceptsToken(const QString& token) const;

private:
    std::shared_ptr<const RegularExpression> m_expression;
    std::optional<QString> m_literal;
};

struct FiniteStateTransition {
    TransitionMatcher matcher;
    uint16_t target = 0;  // index of the state entered
    bool ignored = false; // taken without telling the delegate
};

// One state. Records live at stable addresses for the machine's lifetime.
struct FiniteState {
    QByteArray name; // UTF-8
    std::vector<FiniteStateTransition> transitions;
    uint16_t index = 0;
    bool start = false;
    bool terminal = false;
    bool milestone = false;

    QString nameString() const { return QString::fromUtf8(name); }
};

// Told of the machine's steps; both calls default to doing nothing.
class FiniteStateMachineDelegate {
public:
    virtual ~FiniteStateMachineDelegate() = default;
    virtual void didTransition(FiniteStateMachine* fsm, FiniteState* from, FiniteState* to, const QString& token) {}
    virtual void transitionNotFound(FiniteStateMachine* fsm, FiniteState* state, const QString& token) {}
};

// A table-driven machine whose transitions are chosen by matching tokens.
class FiniteStateMachine {
public:
    // Transition targets are 15-bit indices.
    static constexpr int MaxStates = 0x7fff;
    // Macro expansion gives up after this many passes, or when the text grows past MaxExpandedLength.
    static constexpr int MaxExpansionPasses = 64;
    static constexpr int MaxExpandedLength = 1 << 16;

    using TokenMap = QMap<QString, std::shared_ptr<const RegularExpression>>;

    FiniteStateMachine() : FiniteStateMachine(127, 10) {}
    FiniteStateMachine(unsigned stateCapacity, unsigned transitionCapacity);
    // Builds the machine from its description: "States", "Transitions" and "TokenMap".
    // Raises on a malformed description or a pattern that does not compile.
    explicit FiniteStateMachine(const QVariantMap& description);
    virtual ~FiniteStateMachine() = default;
    FiniteStateMachine(const FiniteStateMachine&) = delete;
    FiniteStateMachine& operator=(const FiniteStateMachine&) = delete;

    FiniteStateMachineDelegate* delegate() const { return m_delegate; }
    void setDelegate(FiniteStateMachineDelegate* delegate) { m_delegate = delegate; }
    const QVariant& userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariant& userInfo) { m_userInfo = userInfo; }

    FiniteState* currentState() const { return m_currentState; }
    void setCurrentState(FiniteState* state) { m_currentState = state; }

    int stateCount() const { return int(m_states.size()); }
    FiniteState* stateNamed(const QString& name, bool create = false);
    FiniteState* addStateWithName(const QString& name);
    FiniteState* stateAtIndex(unsigned index);
    // Appends an empty transition for the caller to fill; valid until the state gets another one.
    FiniteStateTransition* newTransitionFromState(FiniteState* state);
    const FiniteStateTransition* transitionFromState(const FiniteState* state, const QString& token) const;
    void advanceWithToken(const QString& token);

    // One expansion of {name} macros, repeated until a pass inserts none. Raises
    // NSGenericException when the expansion does not end.
    static QString expandTokenMacro(const QString& text, const QMap<QString, QString>& tokenMap);
    static QString expandTokenMacro(const QString& text, const TokenMap& tokenMap);
    // Every entry expanded against the others and compiled with the default options.
    static TokenMap expandExpressionsInTokenMap(const QMap<QString, QString>& tokenMap);

protected:
    using MacroLookup = std::function<std::optional<QString>(const QString&)>;
    static QString expandTokenMacro(const QString& text, const MacroLookup& lookup);

private:
    std::deque<FiniteState> m_states;
    QHash<QByteArray, uint16_t> m_statesMap;
    FiniteState* m_currentState = nullptr;
    unsigned m_transitionsCapacity;
    FiniteStateMachineDelegate* m_delegate = nullptr;
    QVariant m_userInfo;
};

} // namespace wf

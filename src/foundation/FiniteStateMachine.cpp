/*
 * Builds a state machine from a description and steps it with string tokens. The constructor
 * creates the listed states, expands and compiles the token map, then adds transitions whose
 * patterns may name those macros. Each advance tries the current state's transitions in order,
 * moves to the target of the first match and tells the delegate. States sit in a deque and
 * transitions refer to them by index, with a hash from UTF-8 name to index beside them. Without a
 * current state, every token counts as not found.
 */
#include "foundation/FiniteStateMachine.h"

#include "platform/core/Exception.h"

#include <cstring>

namespace wf {

namespace {

const QString KeyStates = QStringLiteral("States");
const QString KeyTransitions = QStringLiteral("Transitions");
const QString KeyTokenMap = QStringLiteral("TokenMap");

QString abbreviated(const QString& text) {
    constexpr int limit = 80;
    return text.size() <= limit ? text : text.left(limit) + QStringLiteral("...");
}

} // namespace

// An expression takes precedence over a literal. A matcher with neither, as in a freshly appended
// transition, accepts nothing.
bool TransitionMatcher::acceptsToken(const QString& token) const {
    if (m_expression)
        return m_expression->matchesToken(token);
    if (!m_literal)
        return false;
    // Most tokens are one character, and a state tries several literals: telling them apart by their size and
    // first character here is far cheaper than the library's comparison, which answers the same.
    const QString& literal = *m_literal;
    const qsizetype size = literal.size();
    if (size != token.size())
        return false;
    // Two empty strings are equal, and front() below needs at least one character.
    if (size == 0)
        return true;
    if (literal.front() != token.front())
        return false;
    // The first characters already agree, so one-character tokens are done. Longer ones compare as
    // UTF-16 units: three units are six bytes.
    return size == 1 || std::memcmp(literal.constData(), token.constData(), size_t(size) * sizeof(QChar)) == 0;
}

FiniteStateMachine::FiniteStateMachine(unsigned stateCapacity, unsigned transitionCapacity)
    : m_transitionsCapacity(transitionCapacity) {
    // The cap keeps a huge requested capacity within int. Capacities only reserve room and do not
    // limit the machine.
    m_statesMap.reserve(int(qMin(stateCapacity, unsigned(MaxStates))));
}

FiniteStateMachine::FiniteStateMachine(const QVariantMap& description)
    : FiniteStateMachine(unsigned(description.value(KeyStates).toMap().size()),
                         unsigned(description.value(KeyTransitions).toMap().size())) {
    const QVariantMap states = description.value(KeyStates).toMap();
    FiniteState* start = nullptr;
    // The map iterates in key order. The first state is a fallback start, and each flagged state
    // replaces it: of A, B and C with only B flagged, B is chosen; with B and C flagged, C is. An
    // empty list leaves the current state null.
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        FiniteState* state = stateNamed(it.key(), true);
        const QVariantMap flags = it.value().toMap();
        state->start = flags.value(QStringLiteral("start")).toBool();
        state->terminal = flags.value(QStringLiteral("terminal")).toBool();
        state->milestone = flags.value(QStringLiteral("milestone")).toBool();
        if (state->start || !start)
            start = state;
    }
    m_currentState = start;

    QMap<QString, QString> texts;
    const QVariantMap tokenMap = description.value(KeyTokenMap).toMap();
    for (auto it = tokenMap.cbegin(); it != tokenMap.cend(); ++it)
        texts.insert(it.key(), it.value().toString());
    const TokenMap expressions = expandExpressionsInTokenMap(texts);

    const QVariantMap transitions = description.value(KeyTransitions).toMap();
    for (auto it = transitions.cbegin(); it != transitions.cend(); ++it) {
        // A source must exist by now, either from the states list or as a target created under an
        // earlier key. Targets below are created on demand with their flags false; a missing
        // "toState" gives a null name, which stateNamed() rejects.
        FiniteState* from = stateNamed(it.key());
        if (!from)
            Exception::raise(ExceptionName::InvalidArgument,
                             QStringLiteral("Transitions from the unknown state \"%1\".").arg(it.key()));
        const uint16_t fromIndex = from->index;
        for (const QVariant& entry : it.value().toList()) {
            const QVariantMap t = entry.toMap();
            FiniteState* target = stateNamed(t.value(QStringLiteral("toState")).toString(), true);
            const QString pattern = expandTokenMacro(t.value(QStringLiteral("expression")).toString(), expressions);
            FiniteStateTransition* transition = newTransitionFromState(&m_states[fromIndex]);
            transition->matcher = RegularExpression::make(pattern);
            transition->target = target->index;
            transition->ignored = t.value(QStringLiteral("ignored")).toBool();
        }
    }
}

FiniteState* FiniteStateMachine::stateNamed(const QString& name, bool create) {
    if (name.isNull())
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Invalid parameter not satisfying: %1").arg(QStringLiteral("aName")));
    const auto found = m_statesMap.constFind(name.toUtf8());
    if (found != m_statesMap.cend())
        return &m_states[*found];
    return create ? addStateWithName(name) : nullptr;
}

FiniteState* FiniteStateMachine::addStateWithName(const QString& name) {
    if (m_states.size() >= size_t(MaxStates))
        Exception::raise(ExceptionName::RangeError, QStringLiteral("Too many states in a state machine."));
    // Appending to a deque leaves existing elements in place, so m_currentState and state pointers
    // held by callers stay valid. A vector could move them.
    FiniteState& state = m_states.emplace_back();
    state.name = name.toUtf8();
    state.index = uint16_t(m_states.size() - 1);
    state.transitions.reserve(m_transitionsCapacity);
    // A repeated name keeps finding the first state of that name.
    if (!m_statesMap.contains(state.name))
        m_statesMap.insert(state.name, state.index);
    return &state;
}

FiniteState* FiniteStateMachine::stateAtIndex(unsigned index) {
    return index < m_states.size() ? &m_states[index] : nullptr;
}

FiniteStateTransition* FiniteStateMachine::newTransitionFromState(FiniteState* state) {
    WF_ASSERT(state);
    return &state->transitions.emplace_back();
}

const FiniteStateTransition* FiniteStateMachine::transitionFromState(const FiniteState* state,
                                                                     const QString& token) const {
    if (!state)
        return nullptr;
    // The first match wins, so an earlier broad pattern hides later ones.
    for (const FiniteStateTransition& t : state->transitions) {
        if (t.matcher.acceptsToken(token))
            return &t;
    }
    return nullptr;
}

void FiniteStateMachine::advanceWithToken(const QString& token) {
    FiniteState* from = m_currentState;
    const FiniteStateTransition* transition = transitionFromState(from, token);
    if (!transition) {
        if (m_delegate)
            m_delegate->transitionNotFound(this, from, token);
        return;
    }
    const bool ignored = transition->ignored;
    // The state changes before the delegate hears of it, and nothing is written after the call, so
    // a delegate that sets another current state has the last word. Ignored transitions move the
    // machine too.
    m_currentState = &m_states[transition->target];
    if (!ignored && m_delegate)
        m_delegate->didTransition(this, from, m_currentState, token);
}

// Each pass replaces the macros it finds and the next rescans the result, so macros may name
// others. With digit as "[0-9]" and number as "{digit}+|x", "{number}" becomes "({digit}+|x)",
// then "([0-9]+|x)"; a third pass inserts nothing and returns it.
QString FiniteStateMachine::expandTokenMacro(const QString& text, const MacroLookup& lookup) {
    QString current = text;
    for (int pass = 0;; ++pass) {
        // A macro that names itself inserts on every pass and would loop forever. One that names
        // itself twice doubles the text, which the length limit stops sooner.
        if (pass >= MaxExpansionPasses || current.size() > MaxExpandedLength)
            Exception::raise(ExceptionName::Generic,
                             QStringLiteral("Token macro expansion does not end: %1").arg(abbreviated(text)));
        QString result;
        result.reserve(current.size());
        QString name;
        bool collecting = false;
        bool inserted = false;
        const qsizetype n = current.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = current.at(i);
            QString& out = collecting ? name : result;
            if (c == QLatin1Char('\\')) {
                if (i + 1 >= n)
                    break;
                const QChar next = current.at(++i);
                switch (next.unicode()) {
                case 'n':
                    out += QLatin1Char('\n');
                    break;
                case 'r':
                    out += QLatin1Char('\r');
                    break;
                case 't':
                    out += QLatin1Char('\t');
                    break;
                case 'f':
                    out += QLatin1Char('\f');
                    break;
                default:
                    // Other escapes keep their backslash, so the expression still sees them and
                    // later passes again skip an escaped brace.
                    out += c;
                    out += next;
                    break;
                }
            } else if (c == QLatin1Char('{')) {
                if (collecting) // an earlier "{" that was never closed stays as text
                    result += QLatin1Char('{') + name;
                collecting = true;
                name.clear();
            } else if (c == QLatin1Char('}') && collecting) {
                collecting = false;
                if (const std::optional<QString> macro = lookup(name)) {
                    inserted = true;
                    // Parentheses confine the alternation: with m as "a|b", "x{m}y" becomes
                    // "x(a|b)y", not "xa|by".
                    if (macro->contains(QLatin1Char('|')))
                        result += QLatin1Char('(') + *macro + QLatin1Char(')');
                    else
                        result += *macro;
                } else {
                    // An unknown name goes back unchanged, which lets a quantifier such as "{2,3}"
                    // through.
                    result += QLatin1Char('{') + name + QLatin1Char('}');
                }
            } else {
                out += c;
            }
        }
        current = result;
        if (!inserted)
            return current;
    }
}

QString FiniteStateMachine::expandTokenMacro(const QString& text, const QMap<QString, QString>& tokenMap) {
    return expandTokenMacro(text, [&tokenMap](const QString& name) -> std::optional<QString> {
        const auto it = tokenMap.constFind(name);
        return it == tokenMap.cend() ? std::nullopt : std::optional<QString>(*it);
    });
}

QString FiniteStateMachine::expandTokenMacro(const QString& text, const TokenMap& tokenMap) {
    return expandTokenMacro(text, [&tokenMap](const QString& name) -> std::optional<QString> {
        const auto it = tokenMap.constFind(name);
        // A null expression counts as unknown, so its name stays in the text.
        return it == tokenMap.cend() || !*it ? std::nullopt : std::optional<QString>((*it)->stringValue());
    });
}

FiniteStateMachine::TokenMap FiniteStateMachine::expandExpressionsInTokenMap(const QMap<QString, QString>& tokenMap) {
    TokenMap result;
    // Entries expand against the original texts, not the results so far, so key order does not
    // matter.
    for (auto it = tokenMap.cbegin(); it != tokenMap.cend(); ++it)
        result.insert(it.key(), RegularExpression::make(expandTokenMacro(it.value(), tokenMap)));
    return result;
}

} // namespace wf

/*
 * Builds a state machine from a grammar written as text, and cuts input text into the tokens that
 * drive such a machine. internaliseGrammar runs a second ContextFreeGrammar, made from a bundled
 * meta-grammar, over the rules with this object as its delegate; didTransition then calls the
 * action named after the state that the meta-parser entered. The actions share the from states,
 * the current matcher and the transition groups, so their order matters: the state names come
 * first, then a matcher, then its target. The finished machine reads its own text through
 * advance().
 */
#include "foundation/ContextFreeGrammar.h"

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

#include <QHash>

namespace wf {

namespace {

// The ":/" prefix is a Qt resource path, so the file has to be built into the program.
const QString MetaGrammarPath = QStringLiteral(":/grammars/ContextFreeGrammar.plist");

// Being noreturn, it lets callers use the result of a lookup straight after the check that guards
// it.
[[noreturn]] void assertionFailure(const QString& reason) {
    Exception::raise(ExceptionName::InternalInconsistency, reason);
}

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

// Deliberately narrower than QChar::isLetter(): accented and other letters do not start an
// identifier in a grammar.
bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isIdentifierCharacter(QChar c) {
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

using Action = void (ContextFreeGrammar::*)(const QString&);

// The keys are state names of the meta-grammar and must match them exactly; entering a state
// without an entry here does nothing. A new action needs both a state in the meta-grammar and a
// line in this table.
const QHash<QByteArray, Action>& actions() {
    static const QHash<QByteArray, Action> table{
        {"scope_begin", &ContextFreeGrammar::scope_begin},
        {"scope_end", &ContextFreeGrammar::scope_end},
        {"state_name", &ContextFreeGrammar::state_name},
        {"state_options_value", &ContextFreeGrammar::state_options_value},
        {"ignore_token", &ContextFreeGrammar::ignore_token},
        {"ignore_multitoken", &ContextFreeGrammar::ignore_multitoken},
        {"transition_expression", &ContextFreeGrammar::transition_expression},
        {"transition_literal", &ContextFreeGrammar::transition_literal},
        {"transition_value", &ContextFreeGrammar::transition_value},
        {"transition_join", &ContextFreeGrammar::transition_join},
    };
    return table;
}

} // namespace

ContextFreeGrammar::ContextFreeGrammar(unsigned stateCapacity, unsigned transitionCapacity)
    : FiniteStateMachine(stateCapacity, transitionCapacity) {
    // These sizes only save reallocations; none of them is a limit.
    m_transitionStack.reserve(16);
    m_fromStates.reserve(127);
    m_transitionsForJoining.reserve(256);
    m_previousTransitionGroup.reserve(256);
}

ContextFreeGrammar::ContextFreeGrammar(const QVariantMap& description) : FiniteStateMachine(description) {}

const QVariantMap& ContextFreeGrammar::metaGrammarDescription() {
    // The file is read once, on first use. A failed read leaves an empty map that is kept as well,
    // so each later call raises again without another try at the file.
    static const QVariantMap description = [] {
        Error error;
        const QVariant plist = PropertyList::readFile(MetaGrammarPath, &error);
        if (plist.metaType() != QMetaType::fromType<QVariantMap>())
            return QVariantMap();
        return plist.toMap();
    }();
    if (description.isEmpty())
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Unable to read the meta-grammar %1.").arg(MetaGrammarPath));
    return description;
}

void ContextFreeGrammar::internaliseGrammar(const QString& grammar) {
    // The meta-parser holds the position in the text, while the states and transitions are created
    // in this object, its delegate.
    ContextFreeGrammar metaParser(metaGrammarDescription());
    metaParser.setDelegate(this);
    metaParser.setGrammar(grammar);

    // The first "%%" splits the text: token definitions before it, production rules after it.
    const qsizetype separator = grammar.indexOf(QStringLiteral("%%"));
    if (separator < 0)
        assertionFailure(QStringLiteral("Error: Missing %% in CFG grammar."));

    // The definitions must be in m_tokenMap before the first rule is read, because the actions
    // look up token names as they meet them. A name that is already there gets the new expression.
    const TokenMap definitions = metaParser.parseTokenDefinitions(grammar.left(separator));
    for (auto it = definitions.cbegin(); it != definitions.cend(); ++it)
        m_tokenMap.insert(it.key(), it.value());

    metaParser.setNextCharacterIndex(separator + 2);
    // The breaks in the definitions are counted in, so that line numbers in error messages refer
    // to the whole grammar text and not just to its rules.
    metaParser.setCurrentLine(unsigned(numberOfLineBreaksInString(grammar.left(separator + 2))));
    // Without a current state the meta-parser has nowhere to start, and no rule is read.
    if (!metaParser.currentState())
        return;
    while (const std::optional<QString> token = metaParser.getNextGrammarRuleToken())
        metaParser.advanceWithToken(*token);
}

// Hands tokens to the machine until one leaves it in a milestone state, then returns true; the
// next call goes on behind that token. False means that the text is used up.
bool ContextFreeGrammar::advance() {
    while (const std::optional<QString> token = getNextToken()) {
        advanceWithToken(*token);
        if (currentState() && currentState()->milestone)
            return true;
    }
    return false;
}

// Finds a long match by growing the buffer one character at a time and testing it against the
// transitions of the current state. The last accepted length is remembered, and up to three misses
// in a row are tolerated before the buffer is cut back to it. If "1" and "1.5" are accepted but
// "1." is not, the single miss does not end the token and "1.5" is returned.
std::optional<QString> ContextFreeGrammar::getNextToken() {
    const qsizetype length = m_grammar.size();
    const qsizetype start = m_nextCharacterIndex;
    if (start >= length)
        return std::nullopt;
    m_tokenBuffer.clear();
    m_tokenBufferUtf8.clear();
    // Gives the reference below something to bind to when the machine has no current state.
    static const std::vector<FiniteStateTransition> noCandidates;
    const std::vector<FiniteStateTransition>& candidates = currentState() ? currentState()->transitions : noCandidates;

    qsizetype position = start;
    // Expressions are matched against UTF-8 and literals against UTF-16, so two buffers grow side
    // by side and each needs its own accepted length: "é" is one unit in one and two bytes in the
    // other.
    qsizetype acceptedLength = 0, acceptedUtf8Length = 0;
    qsizetype sinceAcceptance = 0;
    int misses = 0;
    bool accepted = false;
    // Takes both buffers and the position back to the last accepted match. It must leave misses
    // alone, since the handling of the end of the text counts on that.
    const auto cutBack = [&] {
        m_tokenBuffer.truncate(acceptedLength);
        m_tokenBufferUtf8.truncate(acceptedUtf8Length);
        position -= sinceAcceptance;
        sinceAcceptance = 0;
    };

    while (position < length) {
        // A surrogate pair is one character, so the buffer always holds valid text.
        const QChar c = m_grammar.at(position);
        const qsizetype width =
            c.isHighSurrogate() && position + 1 < length && m_grammar.at(position + 1).isLowSurrogate() ? 2 : 1;
        m_tokenBuffer.append(m_grammar.constData() + position, width);
        if (c.unicode() < 0x80)
            m_tokenBufferUtf8.append(char(c.unicode()));
        else
            m_tokenBufferUtf8.append(QStringView(m_grammar).mid(position, width).toUtf8());
        position += width;
        sinceAcceptance += width;

        bool accepts = false;
        for (const FiniteStateTransition& candidate : candidates) {
            const TransitionMatcher& matcher = candidate.matcher;
            if (matcher.isNull())
                assertionFailure(QStringLiteral("Error: Finite State Transition expressions cannot be nil."));
            // A literal accepts while the buffer is a beginning of it, so "<" already counts for
            // the literal "<=" and the buffer goes on growing.
            accepts = matcher.expression() ? matcher.expression()->matchesToken(m_tokenBufferUtf8.constData(),
                                                                                size_t(m_tokenBufferUtf8.size()))
                                           : matcher.literal()->startsWith(m_tokenBuffer);
            // One accepting transition is enough here; which transition is taken is decided later,
            // when the machine gets the token.
            if (accepts)
                break;
        }

        if (accepts) {
            acceptedLength = m_tokenBuffer.size();
            acceptedUtf8Length = m_tokenBufferUtf8.size();
            sinceAcceptance = 0;
            misses = 0;
            accepted = true;
        } else if (misses < 3) {
            ++misses;
            // There is no break here, so the loop reads the tail once more. As misses keeps its
            // count, the fourth miss reaches the next branch, which cuts back again and leaves the
            // loop.
            if (position >= length && accepted)
                cutBack();
        } else if (accepted) {
            cutBack();
            break;
        } else if ((c == QLatin1Char('\n') || c == QLatin1Char('\r')) && position < length &&
                   !m_tokenBuffer.startsWith(QStringLiteral("/*")) && !m_tokenBuffer.startsWith(QLatin1Char('"')) &&
                   !m_tokenBuffer.startsWith(QLatin1Char('\''))) {
            // Nothing has matched so far and the line is over. Comments and quoted strings are let
            // through because they may span lines; other text stops here, reported with the line
            // on which the token began.
            Exception::raise(
                ExceptionName::Generic,
                QStringLiteral("CFG syntax error at line %1 (%2).").arg(QString::number(m_currentLine), m_tokenBuffer));
        }
    }

    // The breaks are counted only after the cut, so those in characters handed back are left for
    // the next token.
    m_currentLine += unsigned(numberOfLineBreaksInString(m_tokenBuffer));
    m_nextCharacterIndex = start + m_tokenBuffer.size();
    return m_tokenBuffer;
}

// Splits the rules of a grammar by the first character of each token, without asking the machine.
// Blanks and comments come out as tokens of their own; what to do with them is left to the machine
// that receives them.
std::optional<QString> ContextFreeGrammar::getNextGrammarRuleToken() {
    const qsizetype length = m_grammar.size();
    const qsizetype index = m_nextCharacterIndex;
    if (index >= length)
        return std::nullopt;
    QString token;
    const QChar c = m_grammar.at(index);
    qsizetype next = index + 1;
    // The last character is a token by itself. This guarantees the branches below at least one
    // more character, so the two-character operators cannot run past the end.
    if (index == length - 1) {
        token = c;
    } else if (c == QLatin1Char('%')) {
        next = index + 1;
        // Takes a directive such as "%IGNORE" whole; a "%" without a name after it is a token by
        // itself.
        while (next < length && isIdentifierCharacter(m_grammar.at(next)))
            ++next;
        token = m_grammar.mid(index, next - index);
    } else if (c == QLatin1Char('=') || c == QLatin1Char('|')) {
        // These operators are two characters wide, and the second is taken whatever it is.
        next = index + 2;
        token = m_grammar.mid(index, 2);
    } else if (isAsciiLetter(c)) {
        next = parseIdentifierTokenAtIndex(index, &token);
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        next = parseStringTokenAtIndex(index, &token, c);
    } else if (c == QLatin1Char('/')) {
        next = parseCommentTokenAtIndex(index, &token);
    } else if (c.isSpace()) {
        while (next < length && m_grammar.at(next).isSpace())
            ++next;
        token = m_grammar.mid(index, next - index);
    } else {
        token = c;
    }
    m_nextCharacterIndex = next;
    // Keeps the line on which the token starts for the message in transitionNotFound, before
    // m_currentLine moves past the token.
    m_tokenLine = m_currentLine;
    // Counts in the source and not in the token, because dropped backslashes can make the token
    // shorter than the text it came from.
    m_currentLine += unsigned(numberOfLineBreaksInString(m_grammar.mid(index, next - index)));
    return token;
}

qsizetype ContextFreeGrammar::parseIdentifierTokenAtIndex(qsizetype index, QString* into) const {
    qsizetype next = index + 1;
    while (next < m_grammar.size() && isIdentifierCharacter(m_grammar.at(next)))
        ++next;
    *into = m_grammar.mid(index, next - index);
    return next;
}

// Appends to the text passed in, which must therefore arrive empty, and returns the index behind
// the string. The quotes stay in the token, and transition_literal removes them. A string without
// a closing quote runs to the end of the grammar.
qsizetype ContextFreeGrammar::parseStringTokenAtIndex(qsizetype index, QString* into, QChar quote) const {
    const qsizetype length = m_grammar.size();
    into->append(quote);
    qsizetype i = index + 1;
    while (i < length) {
        const QChar c = m_grammar.at(i++);
        if (c == QLatin1Char('\\')) {
            // The backslash is dropped and the character after it is kept without being compared
            // with the quote, so an escaped quote does not end the string.
            if (i < length)
                into->append(m_grammar.at(i++));
            continue;
        }
        into->append(c);
        if (c == quote)
            break;
    }
    return i;
}

qsizetype ContextFreeGrammar::parseCommentTokenAtIndex(qsizetype index, QString* into) const {
    const qsizetype length = m_grammar.size();
    into->append(QLatin1Char('/'));
    qsizetype i = index + 1;
    while (i < length) {
        const QChar c = m_grammar.at(i++);
        // An escaped character is added without the closing test below, so "*\/" does not end the
        // comment. A comment that is never closed runs to the end of the grammar.
        if (c == QLatin1Char('\\')) {
            if (i < length)
                into->append(m_grammar.at(i++));
            continue;
        }
        into->append(c);
        // The "*" of the opening "/*" does not close it.
        if (c == QLatin1Char('/') && into->size() >= 4 && into->at(into->size() - 2) == QLatin1Char('*'))
            break;
    }
    return i;
}

// Works in two passes. The first collects the text of all definitions, the second compiles them,
// so a definition may use a macro that is defined further down. If a name is defined twice, the
// later line wins.
FiniteStateMachine::TokenMap ContextFreeGrammar::parseTokenDefinitions(const QString& definitions) const {
    QMap<QString, QString> texts;
    qsizetype lineStart = 0;
    const qsizetype length = definitions.size();
    while (lineStart < length) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < length && !isLineBreak(definitions.at(lineEnd)))
            ++lineEnd;
        const QStringView line = QStringView(definitions).mid(lineStart, lineEnd - lineStart);
        // Steps over one break character. A CR LF pair thus yields an empty line in between, which
        // the check for a gap of 0 skips.
        lineStart = lineEnd + 1;

        qsizetype gap = 0;
        while (gap < line.size() && !line.at(gap).isSpace())
            ++gap;
        // A line that starts with a blank, or has no blank at all, is not a definition.
        if (gap == 0 || gap == line.size())
            continue;
        qsizetype patternStart = gap;
        while (patternStart < line.size() && line.at(patternStart).isSpace())
            ++patternStart;
        // Trailing blanks are invisible in the file; they never belong to the pattern.
        const QString pattern = line.mid(patternStart).trimmed().toString();
        if (pattern.isEmpty())
            continue;
        texts.insert(line.left(gap).toString(), pattern);
    }

    TokenMap tokens;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        // Only names that begin with a capital become tokens; the others serve as macros to be
        // expanded in patterns.
        if (it.key().at(0).isUpper())
            tokens.insert(it.key(), RegularExpression::make(expandTokenMacro(it.value(), texts)));
    }
    return tokens;
}

int ContextFreeGrammar::numberOfLineBreaksInString(const QString& string) {
    int count = 0;
    const qsizetype length = string.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = string.at(i);
        // CR LF counts as one break and a lone CR as one too: "a\r\nb\rc" has two.
        if (c == QLatin1Char('\r')) {
            ++count;
            if (i + 1 < length && string.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029)) {
            ++count;
        }
    }
    return count;
}

void ContextFreeGrammar::addFromState(FiniteState* state) {
    WF_ASSERT(state);
    // Each state is listed once, because transition_value and ignore_token add a transition for
    // every entry and would otherwise add it twice. The current state is set even for a repeated
    // name, so options go to the state named last.
    if (std::find(m_fromStates.begin(), m_fromStates.end(), state->index) == m_fromStates.end())
        m_fromStates.push_back(state->index);
    m_currentFromState = state;
}

void ContextFreeGrammar::clearFromStates() {
    m_fromStates.clear();
    m_currentFromState = nullptr;
}

void ContextFreeGrammar::beginTransitionGroup() { m_transitionStack.emplace_back(); }

void ContextFreeGrammar::endTransitionGroup() {
    // A surplus end is ignored.
    if (m_transitionStack.empty())
        return;
    m_transitionStack.pop_back();
    // Closing the outermost group ends the rule, and the next rule must not add transitions to the
    // states of this one.
    if (m_transitionStack.empty())
        clearFromStates();
}

void ContextFreeGrammar::pushTransition(const FiniteStateTransition& transition) {
    // The group keeps a copy, which stays valid when the state's own list of transitions grows.
    // Outside a group nothing is recorded.
    if (!m_transitionStack.empty())
        m_transitionStack.back().push_back(transition);
}

void ContextFreeGrammar::pushTransitions(const TransitionGroup& transitions) {
    for (const FiniteStateTransition& t : transitions)
        pushTransition(t);
}

// Lets two alternatives follow each other in either order. If the waiting transition reads A into
// state X and the new one reads B into state Y, then X gets B to Y and Y gets A to X, so both "A
// B" and "B A" can be read.
void ContextFreeGrammar::joinTransitions(const TransitionGroup& waiting, const FiniteStateTransition& transition) {
    for (const FiniteStateTransition& w : waiting) {
        FiniteStateTransition* forward = newTransitionFromState(stateAtIndex(w.target));
        forward->matcher = transition.matcher;
        forward->target = transition.target;
        forward->ignored = transition.ignored;
        // The forward transition is filled in before this call because, when both targets are the
        // same state, adding another transition may move the stored ones and leave the first
        // pointer dangling.
        FiniteStateTransition* backward = newTransitionFromState(stateAtIndex(transition.target));
        backward->matcher = w.matcher;
        backward->target = w.target;
        backward->ignored = w.ignored;
    }
}

void ContextFreeGrammar::joinTransitions(const TransitionGroup& waiting, const TransitionGroup& group) {
    for (const FiniteStateTransition& t : group)
        joinTransitions(waiting, t);
}

void ContextFreeGrammar::scope_begin(const QString&) {
    beginTransitionGroup();
    // Groups closed before this scope can no longer be joined. Transitions already waiting for a
    // join are kept, since the scope now opening is the one they wait for.
    m_previousTransitionGroup.clear();
}

void ContextFreeGrammar::scope_end(const QString&) {
    // This is the scope of the rule itself, so joins still waiting lapse with it.
    if (m_transitionStack.size() <= 1) {
        m_transitionsForJoining.clear();
        m_previousTransitionGroup.clear();
        endTransitionGroup();
        return;
    }
    // A copy is needed because endTransitionGroup removes the original from the stack.
    const TransitionGroup group = m_transitionStack.back();
    if (m_transitionsForJoining.empty()) {
        m_previousTransitionGroup = group;
    } else {
        joinTransitions(m_transitionsForJoining, group);
        // The joined groups are pooled so that a chain works: after A and B are joined, a further
        // join makes both wait, and C is then connected with A as well as with B.
        m_previousTransitionGroup = m_transitionsForJoining;
        m_previousTransitionGroup.insert(m_previousTransitionGroup.end(), group.begin(), group.end());
        m_transitionsForJoining.clear();
    }
    endTransitionGroup();
}

void ContextFreeGrammar::state_name(const QString& token) {
    // An open group here means that the rule before was not closed; its transitions would mix with
    // those of the new rule.
    if (!m_transitionStack.empty())
        Exception::raise(ExceptionName::Generic, QStringLiteral("Error: CFG: Unbalanced production rules."));
    addFromState(stateNamed(token, true));
}

void ContextFreeGrammar::state_options_value(const QString& token) {
    // Options apply to the state named last. Words other than the three below have no effect.
    if (!m_currentFromState)
        return;
    if (token == QLatin1String("start"))
        m_currentFromState->start = true;
    else if (token == QLatin1String("terminal"))
        m_currentFromState->terminal = true;
    else if (token == QLatin1String("milestone"))
        m_currentFromState->milestone = true;
}

void ContextFreeGrammar::ignore_token(const QString& token) {
    const auto found = m_tokenMap.constFind(token);
    // Only names with a capital first letter get into the map from the definitions, so a macro
    // name fails here too.
    if (found == m_tokenMap.cend())
        assertionFailure(QStringLiteral("Error: Undefined token in %IGNORE directive: %1.").arg(token));
    for (const uint16_t index : m_fromStates) {
        FiniteStateTransition* t = newTransitionFromState(stateAtIndex(index));
        t->matcher = *found;
        // The transition leads back to its own state, so the token is consumed without moving the
        // machine. It is not recorded in a group, and joins therefore do not copy it.
        t->target = index;
        t->ignored = true;
    }
}

void ContextFreeGrammar::ignore_multitoken(const QString& token) { ignore_token(token); }

void ContextFreeGrammar::transition_expression(const QString& token) {
    const auto found = m_tokenMap.constFind(token);
    if (found == m_tokenMap.cend())
        assertionFailure(QStringLiteral("Error: Undefined token: %1").arg(token));
    // The matcher stays in force for the targets that follow, until another expression or literal
    // replaces it.
    m_inputExpression = *found;
}

void ContextFreeGrammar::transition_literal(const QString& token) {
    // Takes off the quotes that the tokeniser left on: '==' in quotes becomes ==. A lone quote at
    // the very end of the grammar gives an empty literal.
    m_inputExpression = token.size() >= 2 ? token.mid(1, token.size() - 2) : QString();
}

void ContextFreeGrammar::transition_value(const QString& token) {
    const uint16_t target = stateNamed(token, true)->index;
    // Every state named for the rule gets its own transition to the target, so two names and one
    // target make two transitions, and all of them are recorded for a later join.
    for (const uint16_t index : m_fromStates) {
        FiniteStateTransition* t = newTransitionFromState(stateAtIndex(index));
        t->matcher = m_inputExpression;
        t->target = target;
        t->ignored = false;
        pushTransition(*t);
    }
}

void ContextFreeGrammar::transition_join(const QString&) {
    // Moves the group closed last into waiting; the next inner scope_end connects it with its own
    // group. With no such group, nothing waits and that scope_end joins nothing.
    m_transitionsForJoining = m_previousTransitionGroup;
    m_previousTransitionGroup.clear();
}

// Receives the transitions of the meta-parser during internaliseGrammar, and runs the action on
// this object, the grammar being built.
void ContextFreeGrammar::didTransition(FiniteStateMachine*, FiniteState*, FiniteState* to, const QString& token) {
    const auto action = actions().constFind(to->name);
    if (action != actions().cend())
        (this->**action)(token);
}

void ContextFreeGrammar::transitionNotFound(FiniteStateMachine* fsm, FiniteState* state, const QString& token) {
    const QString stateName = state ? state->nameString() : QString();
    log::error(QStringLiteral("Unable to find transition from state \"%1\" for token \"%2\".").arg(stateName, token));
    // A rule the meta-parser cannot read would leave a half-built grammar: stop at the line.
    const auto* metaParser = dynamic_cast<ContextFreeGrammar*>(fsm);
    // Uses the line on which the token started, as the current line of the meta-parser has already
    // moved past it. A sender of another type has no line, and 0 is reported.
    const unsigned line = metaParser ? metaParser->m_tokenLine : 0;
    Exception::raise(ExceptionName::Generic,
                     QStringLiteral("CFG syntax error at line %1 (%2).").arg(QString::number(line), token));
}

} // namespace wf

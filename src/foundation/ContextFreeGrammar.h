#pragma once

#include "foundation/FiniteStateMachine.h"

#include <QString>
#include <optional>
#include <vector>

namespace wf {

// A grammar built from a text of token definitions and rules, separated by "%%"; once built it is
// its own lexer and cuts input text into the tokens its current state can take.
//
// The rules are read by a meta-parser described by the resource ":/grammars/ContextFreeGrammar.plist"
// (see the comment at its top for the rule syntax). Building raises on a malformed grammar:
// NSInternalInconsistencyException for a missing "%%" or an undefined token, NSGenericException
// "CFG syntax error at line %i (%@)." for rules the meta-parser cannot read.
class ContextFreeGrammar : public FiniteStateMachine, public FiniteStateMachineDelegate {
public:
    using TransitionGroup = std::vector<FiniteStateTransition>;

    ContextFreeGrammar() : ContextFreeGrammar(127, 10) {}
    ContextFreeGrammar(unsigned stateCapacity, unsigned transitionCapacity);
    explicit ContextFreeGrammar(const QVariantMap& description);

    // The meta-grammar's description, read once from the resources. Raises when it cannot be read.
    static const QVariantMap& metaGrammarDescription();

    void internaliseGrammar(const QString& grammar);

    const QString& grammar() const { return m_grammar; }
    void setGrammar(const QString& grammar) { m_grammar = grammar; }
    const TokenMap& tokenMap() const { return m_tokenMap; }
    qsizetype nextCharacterIndex() const { return m_nextCharacterIndex; }
    void setNextCharacterIndex(qsizetype index) { m_nextCharacterIndex = index; }
    unsigned currentLine() const { return m_currentLine; }
    void setCurrentLine(unsigned line) { m_currentLine = line; }

    // Lexes and steps until a milestone state is entered (true) or the text runs out (false).
    bool advance();
    // The next token of the input text, or nullopt at its end. Raises the syntax error when input
    // that nothing accepts reaches a line break.
    std::optional<QString> getNextToken();
    std::optional<QString> getNextGrammarRuleToken();
    TokenMap parseTokenDefinitions(const QString& definitions) const;
    static int numberOfLineBreaksInString(const QString& string);

    // The grammar under construction.
    void addFromState(FiniteState* state);
    void clearFromStates();
    const std::vector<uint16_t>& fromStates() const { return m_fromStates; }
    FiniteState* currentFromState() const { return m_currentFromState; }
    void beginTransitionGroup();
    void endTransitionGroup();
    void pushTransition(const FiniteStateTransition& transition);
    void pushTransitions(const TransitionGroup& transitions);
    const std::vector<TransitionGroup>& transitionStack() const { return m_transitionStack; }
    const TransitionMatcher& inputExpression() const { return m_inputExpression; }
    void setInputExpression(const TransitionMatcher& matcher) { m_inputExpression = matcher; }
    void joinTransitions(const TransitionGroup& waiting, const FiniteStateTransition& transition);
    void joinTransitions(const TransitionGroup& waiting, const TransitionGroup& group);

    // The actions the meta-parser triggers, named after its states.
    void scope_begin(const QString& token);
    void scope_end(const QString& token);
    void state_name(const QString& token);
    void state_options_value(const QString& token);
    void ignore_token(const QString& token);
    void ignore_multitoken(const QString& token);
    void transition_expression(const QString& token);
    void transition_literal(const QString& token);
    void transition_value(const QString& token);
    void transition_join(const QString& token);

    // As the meta-parser's delegate.
    void didTransition(FiniteStateMachine* fsm, FiniteState* from, FiniteState* to, const QString& token) override;
    void transitionNotFound(FiniteStateMachine* fsm, FiniteState* state, const QString& token) override;

private:
    qsizetype parseIdentifierTokenAtIndex(qsizetype index, QString* into) const;
    qsizetype parseStringTokenAtIndex(qsizetype index, QString* into, QChar quote) const;
    qsizetype parseCommentTokenAtIndex(qsizetype index, QString* into) const;

    QString m_grammar;
    TokenMap m_tokenMap;
    qsizetype m_nextCharacterIndex = 0;
    unsigned m_currentLine = 0;
    unsigned m_tokenLine = 0; // line where the last rule token began, for syntax errors
    QString m_tokenBuffer;
    QByteArray m_tokenBufferUtf8;
    std::vector<TransitionGroup> m_transitionStack;
    std::vector<uint16_t> m_fromStates;
    FiniteState* m_currentFromState = nullptr;
    TransitionMatcher m_inputExpression;
    TransitionGroup m_transitionsForJoining;
    TransitionGroup m_previousTransitionGroup;
};

} // namespace wf

#pragma once

#include "foundation/ArithmeticOperator.h"
#include "foundation/FiniteStateMachine.h"
#include "platform/core/Decimal.h"

#include <QString>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace wf {

class ContextFreeGrammar;

// Evaluates arithmetic typed into amount fields ("12.50*3", "200+10%", "(40-5)/2") into a decimal.
// The grammar ":/grammars/ArithmeticExpression.cfg" cuts the text into tokens and triggers the
// actions below; the operators are ordered by priority into a postfix queue, which is then computed.
class ArithmeticExpression : public FiniteStateMachineDelegate {
public:
    using Token = std::variant<Decimal, ArithmeticOperator>;

    // Longer texts are refused before reading: no amount needs more, and lexing a long token
    // costs time quadratic in its length.
    static constexpr int MaxExpressionLength = 1000;

    // The user's separators as the grammar uses them. One that a number pattern cannot hold
    // (not a single character, or one of the digits, operators and pattern characters) is
    // replaced: the thousands separator by none, the decimal separator by ".".
    struct Separators {
        QString thousands;
        QString decimal;
        bool operator==(const Separators&) const = default;
    };
    static Separators userSeparators();
    static Separators usableSeparators(const QString& thousands, const QString& decimal);

    ArithmeticExpression() = default;
    explicit ArithmeticExpression(const QString& expression) : m_expression(expression) {}

    const QString& expression() const { return m_expression; }
    void setExpression(const QString& expression);
    std::vector<Token> tokens() const { return m_tokens; }

    // The value of the expression; nullopt for an empty text. Raises NSGenericException when the text
    // is not one complete expression ("5+", "12x3", "(1", "1,5"), the grammar's syntax error, and the
    // decimal exceptions of division by zero and overflow.
    std::optional<Decimal> evaluate();
    static std::optional<Decimal> evaluateExpression(const QString& expression);

    // A new grammar built from the resource for the user's current separators. Evaluation reuses
    // one grammar per thread for as long as the separators stay the same.
    static std::unique_ptr<ContextFreeGrammar> contextFreeGrammar();
    static std::unique_ptr<ContextFreeGrammar> contextFreeGrammar(const Separators& separators);

    // A number written with the separators: grouping only in its proper places ("1,234.50", not
    // "1,5" nor "1,"), an optional sign. nullopt when the text is not such a number.
    static std::optional<Decimal> numberFromString(const QString& text, const Separators& separators);

    void pushOperatorToken(const ArithmeticOperator& op);
    // One binary step on the top two operands (the top is the right one). With fewer than two,
    // pushes zero, takes nothing and answers false.
    static bool simplifyBinaryOperands(std::vector<Decimal>& operands, DecimalOperation operation);

    // The actions the grammar triggers.
    void number(const QString& token);
    void subexpression_begin(const QString& token);
    void subexpression_end(const QString& token);
    void addition_operator(const QString& token);
    void subtraction_operator(const QString& token);
    void unary_minus_operator(const QString& token);
    void percentage_operator(const QString& token);
    void multiplication_operator(const QString& token);
    void division_operator(const QString& token);

    void didTransition(FiniteStateMachine* fsm, FiniteState* from, FiniteState* to, const QString& token) override;
    void transitionNotFound(FiniteStateMachine* fsm, FiniteState* state, const QString& token) override;

private:
    [[noreturn]] void raiseInvalid() const;
    std::optional<Decimal> compute();

    QString m_expression;
    std::vector<Token> m_tokens;                  // the output queue, in postfix order
    std::vector<ArithmeticOperator> m_tokenStack; // the operator stack, top last
    Separators m_separators;
    int m_openParentheses = 0;
    bool m_malformed = false;
};

} // namespace wf

#pragma once

#include "platform/store/Expression.h"
#include "platform/store/Predicate.h"

#include <QString>
#include <QVariantList>

namespace wf {

// Reads the predicate format language (see Predicate.h) into a predicate tree. Arguments are
// taken one by one as the format names them and become constants or key paths, never text to
// be read; nesting is bounded, so hostile input fails with an exception instead of a deep stack.
class PredicateParser {
public:
    PredicateParser(const QString& format, const QVariantList& arguments);
    // Raises NSInvalidArgumentException "Unable to parse the format string …".
    Predicate parse();

private:
    enum class TokenType {
        End,
        Name, // a key path or keyword
        Number,
        String,
        Variable,    // $NAME
        Argument,    // %@, %d, …: value holds the argument
        KeyArgument, // %K: text holds the key path
        Operator,    // ==, !=, <, &&, ||, !, …
        Options,     // [c], [d], [cd]
        LeftParen,
        RightParen,
        LeftBrace,
        RightBrace,
        Comma,
        Minus,
    };
    struct Token {
        TokenType type = TokenType::End;
        QString text;
        QVariant value;
        bool escaped = false; // a "#" before the name: never a keyword
        qsizetype position = 0;
    };

    Predicate parseOr(int depth);
    Predicate parseAnd(int depth);
    Predicate parseUnary(int depth);
    Predicate parseComparison(int depth);
    Expression parseExpression(int depth);
    Expression parseCast();

    const Token& peek();
    Token next();
    bool peekKeyword(const char* keyword);
    bool peekOperator(const char* op);
    Token lex();
    Token lexName(qsizetype start);
    Token lexNumber(qsizetype start);
    Token lexString(qsizetype start);
    Token lexArgument(qsizetype start);
    QVariant takeArgument(qsizetype position);
    void checkDepth(int depth, qsizetype position);
    [[noreturn]] void fail(const QString& detail, qsizetype position) const;

    QString m_format;
    QVariantList m_arguments;
    qsizetype m_argumentIndex = 0;
    qsizetype m_pos = 0;
    Token m_peeked;
    bool m_hasPeeked = false;
};

} // namespace wf

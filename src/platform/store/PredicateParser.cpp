/*
 * Turns format text and its arguments into a Predicate by recursive descent. Each grammar level
 * calls the next tighter one, from OR through AND and NOT down to comparisons and expressions, and
 * builds its result with the Predicate and Expression factories. The levels pull tokens through a
 * lookahead of one, filled by the lexer on demand. Reading position and argument index only move
 * forward, so a parser object serves a single parse() call. Errors at any level end in fail(),
 * which raises with the text and the position.
 */
#include "platform/store/PredicateParser.h"

#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"

#include <QDateTime>
#include <cmath>

namespace wf {

namespace {

constexpr qint64 ReferenceDateOffset = 978307200; // 2001-01-01 UTC in Unix seconds
constexpr qsizetype MaxQuotedFormat = 200;

// Letters are those of Unicode, so key paths are not limited to ASCII.
bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
// ASCII only, unlike isNameChar(), which accepts other scripts' digits inside a name.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

struct OperatorSpelling {
    const char* text;
    PredicateOperator op;
};

// Longest spellings first.
const OperatorSpelling operatorSpellings[] = {
    {"==", PredicateOperator::EqualTo},
    {"!=", PredicateOperator::NotEqualTo},
    {"<>", PredicateOperator::NotEqualTo},
    {"<=", PredicateOperator::LessThanOrEqualTo},
    {"=<", PredicateOperator::LessThanOrEqualTo},
    {">=", PredicateOperator::GreaterThanOrEqualTo},
    {"=>", PredicateOperator::GreaterThanOrEqualTo},
    {"=", PredicateOperator::EqualTo},
    {"<", PredicateOperator::LessThan},
    {">", PredicateOperator::GreaterThan},
};

// Word operators reach the parser as Name tokens and are compared without regard to case, whereas
// the symbols above arrive as Operator tokens.
const OperatorSpelling keywordOperators[] = {
    {"IN", PredicateOperator::In},
    {"CONTAINS", PredicateOperator::Contains},
    {"BEGINSWITH", PredicateOperator::BeginsWith},
    {"ENDSWITH", PredicateOperator::EndsWith},
    {"LIKE", PredicateOperator::Like},
    {"MATCHES", PredicateOperator::Matches},
    {"BETWEEN", PredicateOperator::Between},
};

bool isList(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<QVariantList>() || v.metaType() == QMetaType::fromType<QStringList>();
}

} // namespace

PredicateParser::PredicateParser(const QString& format, const QVariantList& arguments)
    : m_format(format), m_arguments(arguments) {}

// The checks at both ends make the predicate cover the whole text. In "a == 1 b" the grammar stops
// after 1, and the leftover "b" raises.
Predicate PredicateParser::parse() {
    if (peek().type == TokenType::End)
        fail(QStringLiteral("empty predicate"), 0);
    Predicate predicate = parseOr(0);
    if (peek().type != TokenType::End)
        fail(QStringLiteral("unexpected text after the predicate"), peek().position);
    return predicate;
}

// OR binds loosest: "a == 1 OR b == 2 AND c == 3" becomes an OR of the first comparison and an AND
// of the other two.
Predicate PredicateParser::parseOr(int depth) {
    QList<Predicate> operands{parseAnd(depth)};
    while (peekKeyword("OR") || peekOperator("||")) {
        next();
        operands.append(parseAnd(depth));
    }
    // A lone operand is returned as it is, so a simple comparison is not wrapped in an OR. Several
    // operands in a row form one flat node rather than nested pairs.
    return operands.size() == 1 ? operands.first() : Predicate::orPredicate(operands);
}

Predicate PredicateParser::parseAnd(int depth) {
    QList<Predicate> operands{parseUnary(depth)};
    while (peekKeyword("AND") || peekOperator("&&")) {
        next();
        operands.append(parseUnary(depth));
    }
    return operands.size() == 1 ? operands.first() : Predicate::andPredicate(operands);
}

// NOT applies to the next unary item only, so "NOT a == 1 AND b == 2" negates just the first
// comparison. Prefixes can be stacked, each adding one level of depth.
Predicate PredicateParser::parseUnary(int depth) {
    if (peekKeyword("NOT") || peekOperator("!")) {
        const Token token = next();
        // Checked before recursing, which bounds the call stack for hostile or generated input:
        // 200 levels pass, the next one raises.
        checkDepth(depth + 1, token.position);
        return Predicate::notPredicate(parseUnary(depth + 1));
    }
    // A parenthesis here opens a predicate, not an operand. "(a) == 1" therefore raises, because
    // the inner comparison finds ")" where its operator should be.
    if (peek().type == TokenType::LeftParen) {
        const Token token = next();
        checkDepth(depth + 1, token.position);
        Predicate inner = parseOr(depth + 1);
        if (peek().type != TokenType::RightParen)
            fail(QStringLiteral("missing \")\""), peek().position);
        next();
        return inner;
    }
    if (peekKeyword("TRUEPREDICATE")) {
        next();
        return Predicate::truePredicate();
    }
    if (peekKeyword("FALSEPREDICATE")) {
        next();
        return Predicate::falsePredicate();
    }
    return parseComparison(depth);
}

// Reads an optional modifier, the left side, the operator, optional flags in brackets, and the
// right side, in that order.
Predicate PredicateParser::parseComparison(int depth) {
    ComparisonModifier modifier = ComparisonModifier::Direct;
    bool none = false;
    if (peekKeyword("ANY") || peekKeyword("SOME")) {
        next();
        modifier = ComparisonModifier::Any;
    } else if (peekKeyword("ALL")) {
        next();
        modifier = ComparisonModifier::All;
    } else if (peekKeyword("NONE")) {
        next();
        // NONE is parsed as ANY and negated at the end. Over an empty collection ANY is false, so
        // NONE is true.
        modifier = ComparisonModifier::Any;
        none = true;
    }

    const Expression left = parseExpression(depth);

    const Token opToken = next();
    std::optional<PredicateOperator> op;
    // The lexer also emits "!", "&&" and "||" as Operator tokens. They are not in the table, so op
    // stays empty and the next check raises.
    if (opToken.type == TokenType::Operator) {
        for (const OperatorSpelling& s : operatorSpellings)
            if (opToken.text == QLatin1String(s.text))
                op = s.op;
    } else if (opToken.type == TokenType::Name && !opToken.escaped) {
        for (const OperatorSpelling& s : keywordOperators)
            if (opToken.text.compare(QLatin1String(s.text), Qt::CaseInsensitive) == 0)
                op = s.op;
    }
    if (!op)
        fail(QStringLiteral("expected a comparison operator"), opToken.position);

    StringComparisons options;
    if (peek().type == TokenType::Options) {
        const Token optionsToken = next();
        // Flags may come in either order and either case. They are accepted after any operator,
        // not just the string ones.
        for (QChar c : optionsToken.text) {
            if (c.toLower() == QLatin1Char('c'))
                options |= StringComparison::CaseInsensitive;
            else if (c.toLower() == QLatin1Char('d'))
                options |= StringComparison::DiacriticInsensitive;
            else if (c.toLower() != QLatin1Char('n')) // normalized: our comparisons always normalize
                fail(QStringLiteral("unknown comparison option"), optionsToken.position);
        }
    }

    // Noted before the operand is consumed, so that an error about the bounds points to where they
    // begin.
    const qsizetype rightPosition = peek().position;
    const Expression right = parseExpression(depth);
    // Wrong bounds are caught here as long as their shape is known: braces with two elements or a
    // list argument of size two. A variable has no value yet, so it passes, and evaluation gives
    // false if it turns out not to be a pair. A key path is refused.
    if (*op == PredicateOperator::Between) {
        const bool pair = (right.type() == Expression::Type::Aggregate && right.collection().size() == 2) ||
                          (right.type() == Expression::Type::ConstantValue && isList(right.constantValue()) &&
                           right.constantValue().toList().size() == 2) ||
                          right.type() == Expression::Type::Variable;
        if (!pair)
            fail(QStringLiteral("BETWEEN needs two bounds"), rightPosition);
    }

    const Predicate comparison = Predicate::comparison(left, *op, right, modifier, options);
    return none ? Predicate::notPredicate(comparison) : comparison;
}

// Reads one operand. The depth is that of the surrounding predicate, so braces inside parentheses
// count towards the same limit.
Expression PredicateParser::parseExpression(int depth) {
    const Token token = next();
    switch (token.type) {
    case TokenType::Number:
    case TokenType::String:
    case TokenType::Argument:
        return Expression::constantValue(token.value);
    // The lexer gives the sign as a token of its own, and only a number literal may follow it, so
    // "-%d" raises.
    case TokenType::Minus: {
        const Token number = next();
        if (number.type != TokenType::Number)
            fail(QStringLiteral("expected a number after \"-\""), number.position);
        const QVariant v = number.value;
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return Expression::constantValue(QVariant::fromValue(v.value<Decimal>().negated()));
        // Negation cannot overflow: the literal was read without a sign, so it is at most the
        // largest 64-bit integer. Larger literals arrive as Decimal or double.
        if (v.typeId() == QMetaType::LongLong)
            return Expression::constantValue(-v.toLongLong());
        return Expression::constantValue(-v.toDouble());
    }
    case TokenType::KeyArgument:
        return Expression::keyPath(token.text);
    case TokenType::Variable:
        return Expression::variable(token.text);
    case TokenType::LeftBrace: {
        checkDepth(depth + 1, token.position);
        QList<Expression> elements;
        if (peek().type == TokenType::RightBrace) {
            next();
            return Expression::aggregate(elements);
        }
        // After a comma another element has to follow, so "{1, 2}" gives two elements and "{1,}"
        // raises. Elements are full expressions and may be key paths, variables or further braces.
        for (;;) {
            elements.append(parseExpression(depth + 1));
            const Token separator = next();
            if (separator.type == TokenType::RightBrace)
                return Expression::aggregate(elements);
            if (separator.type != TokenType::Comma)
                fail(QStringLiteral("expected \",\" or \"}\""), separator.position);
        }
    }
    case TokenType::Name: {
        const qsizetype dot = token.text.indexOf(QLatin1Char('.'));
        const QString first = dot < 0 ? token.text : token.text.left(dot);
        // A leading SELF is dropped from a path: "SELF.name" becomes the key path "name", and SELF
        // alone the object itself. Written as "#SELF" it is an ordinary key.
        if (!token.escaped && first.compare(QLatin1String("SELF"), Qt::CaseInsensitive) == 0)
            return dot < 0 ? Expression::evaluatedObject() : Expression::keyPath(token.text.mid(dot + 1));
        // Reserved words count only when they stand alone and unescaped; "#null" and "null.x" are
        // key paths.
        if (!token.escaped && dot < 0 && Expression::isReservedWord(token.text)) {
            const QString word = token.text.toUpper();
            if (word == QLatin1String("YES") || word == QLatin1String("TRUE"))
                return Expression::constantValue(true);
            if (word == QLatin1String("NO") || word == QLatin1String("FALSE"))
                return Expression::constantValue(false);
            if (word == QLatin1String("NIL") || word == QLatin1String("NULL"))
                return Expression::constantValue(QVariant());
            if (word == QLatin1String("CAST"))
                return parseCast();
            // Words such as operators cannot stand as operands, so a misplaced keyword raises here
            // instead of turning into a key path.
            fail(QStringLiteral("unexpected keyword %1").arg(word), token.position);
        }
        return Expression::keyPath(token.text);
    }
    // Covers whatever cannot begin an operand, the end of the text included.
    default:
        fail(QStringLiteral("expected an expression"), token.position);
    }
}

// CAST(value, "type") gives the literal forms of dates and of numbers without one.
Expression PredicateParser::parseCast() {
    // The word CAST has already been consumed by the caller.
    if (next().type != TokenType::LeftParen)
        fail(QStringLiteral("expected \"(\" after CAST"), m_pos);
    Token value = next();
    // The sign is kept apart and applied after conversion. It can be set only for a number
    // literal, so the branches for text need not handle it.
    bool negative = false;
    if (value.type == TokenType::Minus) {
        negative = true;
        value = next();
        if (value.type != TokenType::Number)
            fail(QStringLiteral("expected a number after \"-\""), value.position);
    }
    if (value.type != TokenType::Number && value.type != TokenType::String && value.type != TokenType::Argument)
        fail(QStringLiteral("expected a value to cast"), value.position);
    if (next().type != TokenType::Comma)
        fail(QStringLiteral("expected \",\" in CAST"), m_pos);
    const Token type = next();
    if (type.type != TokenType::String)
        fail(QStringLiteral("expected a type name in CAST"), type.position);
    if (next().type != TokenType::RightParen)
        fail(QStringLiteral("expected \")\" after CAST"), m_pos);

    const QVariant v = value.value;
    const bool number = ValueComparison::isNumber(v);
    // Decimal is unpacked by its own method, other numbers by QVariant, and the sign is applied
    // last.
    const auto asDouble = [&]() {
        const double d = v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>().toDouble() : v.toDouble();
        return negative ? -d : d;
    };
    const QString typeName = type.value.toString();
    if (typeName == QLatin1String("NSDate")) {
        // A date passed as an argument is taken unchanged.
        if (v.typeId() == QMetaType::QDateTime)
            return Expression::constantValue(v);
        // NaN and infinities are refused before the arithmetic, as they could not be rounded to an
        // integer below.
        if (!number || !std::isfinite(asDouble()))
            fail(QStringLiteral("CAST to NSDate needs seconds"), value.position);
        // Seconds count from the reference date, so the offset moves them to the Unix epoch.
        // CAST(86400, "NSDate") gives (86400 + 978307200) * 1000 = 978393600000 milliseconds,
        // which is 2001-01-02 UTC.
        const double msecs = (asDouble() + double(ReferenceDateOffset)) * 1000.0;
        // The limit keeps the value well inside the 64-bit range, so the rounding below has a
        // defined result.
        if (std::fabs(msecs) > 1e17)
            fail(QStringLiteral("date out of range"), value.position);
        return Expression::constantValue(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(msecs)), Qt::UTC));
    }
    if (typeName == QLatin1String("NSNumber")) {
        if (number)
            return Expression::constantValue(asDouble());
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        // Text that does not convert raises, except "NaN" in any case, which is a valid value
        // here.
        if (!ok && v.toString().trimmed().compare(QLatin1String("NaN"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("not a number"), value.position);
        return Expression::constantValue(ok ? d : std::nan(""));
    }
    if (typeName == QLatin1String("NSDecimalNumber")) {
        // Numbers go through their text form and are read again as Decimal, so numbers and strings
        // share one path and one error.
        const QString text = number ? Expression::formatConstant(v) : v.toString().trimmed();
        if (text.compare(QLatin1String("NaN"), Qt::CaseInsensitive) == 0)
            return Expression::constantValue(QVariant::fromValue(Decimal::notANumber()));
        const std::optional<Decimal> decimal = Decimal::fromString(text);
        if (!decimal)
            fail(QStringLiteral("not a decimal number"), value.position);
        return Expression::constantValue(QVariant::fromValue(negative ? decimal->negated() : *decimal));
    }
    if (typeName == QLatin1String("NSString")) {
        const QString text = number ? Expression::formatConstant(v) : v.toString();
        return Expression::constantValue(negative ? QLatin1Char('-') + text : text);
    }
    // Type names are compared exactly, so "nsdate" ends up here.
    fail(QStringLiteral("unknown CAST type"), type.position);
}

// Lexes only when no token is held. This matters beyond speed: lexing "%@" takes an argument from
// the list, so lexing the same place twice would shift the arguments that follow. The reference
// holds good until the next token is taken.
const PredicateParser::Token& PredicateParser::peek() {
    if (!m_hasPeeked) {
        m_peeked = lex();
        m_hasPeeked = true;
    }
    return m_peeked;
}

PredicateParser::Token PredicateParser::next() {
    // Makes sure a token is there to take. The moved-from member is not read again, because
    // clearing the flag makes the next peek() overwrite it.
    peek();
    m_hasPeeked = false;
    return std::move(m_peeked);
}

// A key path's text is the whole path, so "not.x" is no match for NOT, and neither is the escaped
// "#not".
bool PredicateParser::peekKeyword(const char* keyword) {
    const Token& t = peek();
    return t.type == TokenType::Name && !t.escaped && t.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

bool PredicateParser::peekOperator(const char* op) {
    const Token& t = peek();
    return t.type == TokenType::Operator && t.text == QLatin1String(op);
}

// Produces one token and leaves m_pos behind it. Each branch either advances or raises, so the
// parser cannot stall at one place.
PredicateParser::Token PredicateParser::lex() {
    while (m_pos < m_format.size() && m_format.at(m_pos).isSpace())
        ++m_pos;
    const qsizetype start = m_pos;
    Token token;
    token.position = start;
    // At the end of the text the token is returned with its initial type, which parse() tests for
    // as End.
    if (m_pos >= m_format.size())
        return token;

    const QChar c = m_format.at(m_pos);
    const QChar following = m_pos + 1 < m_format.size() ? m_format.at(m_pos + 1) : QChar();
    const auto single = [&](TokenType type) {
        ++m_pos;
        token.type = type;
        return token;
    };
    switch (c.unicode()) {
    case '(':
        return single(TokenType::LeftParen);
    case ')':
        return single(TokenType::RightParen);
    case '{':
        return single(TokenType::LeftBrace);
    case '}':
        return single(TokenType::RightBrace);
    case ',':
        return single(TokenType::Comma);
    case '-':
        return single(TokenType::Minus);
    case '%':
        return lexArgument(start);
    case '"':
    case '\'':
        return lexString(start);
    case '[': {
        // Takes everything up to the next "]" as it stands; parseComparison() checks the letters.
        const qsizetype close = m_format.indexOf(QLatin1Char(']'), m_pos);
        if (close < 0)
            fail(QStringLiteral("missing \"]\""), start);
        token.type = TokenType::Options;
        token.text = m_format.mid(m_pos + 1, close - m_pos - 1);
        m_pos = close + 1;
        return token;
    }
    case '$': {
        ++m_pos;
        // Consumes name characters first and checks the first one afterwards, so both a bare "$"
        // and "$1" raise.
        while (m_pos < m_format.size() && isNameChar(m_format.at(m_pos)))
            ++m_pos;
        token.type = TokenType::Variable;
        token.text = m_format.mid(start + 1, m_pos - start - 1);
        if (token.text.isEmpty() || !isNameStart(token.text.front()))
            fail(QStringLiteral("expected a variable name after \"$\""), start);
        return token;
    }
    default:
        break;
    }
    // ".5" is a number, while a "." without a digit behind it falls through to the error at the
    // end.
    if (isDigit(c) || (c == QLatin1Char('.') && isDigit(following)))
        return lexNumber(start);
    if (isNameStart(c) || c == QLatin1Char('#') || c == QLatin1Char('@'))
        return lexName(start);
    for (const char* op : {"&&", "||"}) {
        if (QStringView(m_format).mid(m_pos).startsWith(QLatin1String(op))) {
            m_pos += 2;
            token.type = TokenType::Operator;
            token.text = QLatin1String(op);
            return token;
        }
    }
    // Takes the first entry that fits, so the table order matters: with "<" ahead of "<=", the
    // text "<=" would split into two tokens.
    for (const OperatorSpelling& s : operatorSpellings) {
        const QLatin1String spelling(s.text);
        if (QStringView(m_format).mid(m_pos).startsWith(spelling)) {
            m_pos += spelling.size();
            token.type = TokenType::Operator;
            token.text = spelling;
            return token;
        }
    }
    // Tried after the table, so that "!=" is not cut into "!" and "=".
    if (c == QLatin1Char('!')) {
        ++m_pos;
        token.type = TokenType::Operator;
        token.text = QStringLiteral("!");
        return token;
    }
    fail(QStringLiteral("unexpected character"), start);
}

// A name or key path: components joined by ".", each optionally "#"-escaped or an "@" operator.
PredicateParser::Token PredicateParser::lexName(qsizetype start) {
    // Called with m_pos on the first character of the name. Keywords are lexed here too, and the
    // parser tells them apart by context.
    Token token;
    token.type = TokenType::Name;
    token.position = start;
    QStringList components;
    for (;;) {
        bool escaped = false;
        if (m_pos < m_format.size() && m_format.at(m_pos) == QLatin1Char('#')) {
            escaped = true;
            ++m_pos;
        }
        // Set behind the "#" but before the "@", so the escape is dropped and the operator sign
        // stays: "a.#and.@count" yields "a.and.@count".
        const qsizetype componentStart = m_pos;
        if (m_pos < m_format.size() && m_format.at(m_pos) == QLatin1Char('@'))
            ++m_pos;
        if (m_pos >= m_format.size() || !isNameStart(m_format.at(m_pos)))
            fail(QStringLiteral("expected a key"), m_pos);
        while (m_pos < m_format.size() && isNameChar(m_format.at(m_pos)))
            ++m_pos;
        // Only the first component's escape is recorded, since that is where a keyword or SELF
        // could be mistaken for a key.
        if (components.isEmpty())
            token.escaped = escaped;
        components.append(m_format.mid(componentStart, m_pos - componentStart));
        if (m_pos + 1 < m_format.size() && m_format.at(m_pos) == QLatin1Char('.')) {
            const QChar after = m_format.at(m_pos + 1);
            // A dot belongs to the path only if another component can begin behind it. In "a." it
            // is left for the next token, which raises there.
            if (isNameStart(after) || after == QLatin1Char('#') || after == QLatin1Char('@')) {
                ++m_pos;
                continue;
            }
        }
        break;
    }
    token.text = components.join(QLatin1Char('.'));
    return token;
}

PredicateParser::Token PredicateParser::lexNumber(qsizetype start) {
    Token token;
    token.type = TokenType::Number;
    token.position = start;
    bool fractional = false;
    while (m_pos < m_format.size() && isDigit(m_format.at(m_pos)))
        ++m_pos;
    if (m_pos < m_format.size() && m_format.at(m_pos) == QLatin1Char('.')) {
        fractional = true;
        ++m_pos;
        while (m_pos < m_format.size() && isDigit(m_format.at(m_pos)))
            ++m_pos;
    }
    if (m_pos < m_format.size() && (m_format.at(m_pos) == QLatin1Char('e') || m_format.at(m_pos) == QLatin1Char('E'))) {
        // Looks ahead before committing to an exponent: "2e5" is one number, but "2e" is the
        // number 2 followed by the name "e".
        qsizetype p = m_pos + 1;
        if (p < m_format.size() && (m_format.at(p) == QLatin1Char('+') || m_format.at(p) == QLatin1Char('-')))
            ++p;
        if (p < m_format.size() && isDigit(m_format.at(p))) {
            fractional = true;
            m_pos = p;
            while (m_pos < m_format.size() && isDigit(m_format.at(m_pos)))
                ++m_pos;
        }
    }
    const QString text = m_format.mid(start, m_pos - start);
    const std::optional<Decimal> decimal = Decimal::fromString(text);
    // Whole numbers become 64-bit integers where they fit. 9223372036854775808 is one too large,
    // so it becomes a Decimal, or a double if Decimal cannot read it.
    if (!fractional) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        if (ok)
            token.value = v;
        else if (decimal)
            token.value = QVariant::fromValue(*decimal);
        else
            token.value = text.toDouble();
        return token;
    }
    // A double, as usual, unless it would not hold the digits as written.
    const double d = text.toDouble();
    // Compares the digits as written with those the double gives back. A literal of 25 significant
    // digits exceeds what a double can hold, so it stays a Decimal when Decimal can read it. The
    // finite check keeps an overflowed value out of fromDouble().
    if (decimal && std::isfinite(d) && Decimal::fromDouble(d) != *decimal)
        token.value = QVariant::fromValue(*decimal);
    else
        token.value = d;
    return token;
}

// Either quote may open a string, and only the same one closes it, so the other kind can stand
// inside unescaped.
PredicateParser::Token PredicateParser::lexString(qsizetype start) {
    Token token;
    token.type = TokenType::String;
    token.position = start;
    const QChar quote = m_format.at(m_pos++);
    QString value;
    for (;;) {
        if (m_pos >= m_format.size())
            fail(QStringLiteral("unterminated string"), start);
        const QChar c = m_format.at(m_pos++);
        if (c == quote)
            break;
        if (c != QLatin1Char('\\')) {
            value += c;
            continue;
        }
        // A backslash was the last character of the text, so there is no escape to read.
        if (m_pos >= m_format.size())
            fail(QStringLiteral("unterminated string"), start);
        const QChar e = m_format.at(m_pos++);
        // Both "\*" and "\\*" in the format reach LIKE as "\*", a literal star: the first is kept
        // as written, the second has its doubled backslash reduced to one.
        switch (e.unicode()) {
        case 'n':
            value += QLatin1Char('\n');
            break;
        case 'r':
            value += QLatin1Char('\r');
            break;
        case 't':
            value += QLatin1Char('\t');
            break;
        case '"':
        case '\'':
        case '\\':
            value += e;
            break;
        case 'u': {
            bool ok = false;
            const uint code = m_format.mid(m_pos, 4).toUInt(&ok, 16);
            // The length check is needed because mid() returns fewer than four characters near the
            // end, and those might still convert.
            if (!ok || m_pos + 4 > m_format.size())
                fail(QStringLiteral("bad \\u escape"), m_pos);
            m_pos += 4;
            value += QChar(char16_t(code));
            break;
        }
        default:
            // Kept as written, so LIKE and MATCHES patterns see their own escapes.
            value += QLatin1Char('\\');
            value += e;
        }
    }
    token.value = value;
    return token;
}

PredicateParser::Token PredicateParser::lexArgument(qsizetype start) {
    Token token;
    token.position = start;
    ++m_pos;
    // Length modifiers are skipped without effect: %d, %ld and %lld read an argument in the same
    // way.
    while (m_pos < m_format.size() &&
           (m_format.at(m_pos) == QLatin1Char('l') || m_format.at(m_pos) == QLatin1Char('q')))
        ++m_pos;
    if (m_pos >= m_format.size())
        fail(QStringLiteral("incomplete conversion"), start);
    const QChar conversion = m_format.at(m_pos++);
    switch (conversion.unicode()) {
    case '@':
        token.type = TokenType::Argument;
        // The value becomes one finished token. Text inside an argument is not lexed, so it cannot
        // add operators or keywords to the predicate.
        token.value = takeArgument(start);
        return token;
    case 'K': {
        const QVariant key = takeArgument(start);
        // A key path does become part of the structure, so it must be a string in valid key path
        // form, or the parse stops.
        if (key.typeId() != QMetaType::QString || !Expression::isValidKeyPath(key.toString()))
            fail(QStringLiteral("the argument for %K is not a key path"), start);
        token.type = TokenType::KeyArgument;
        token.text = key.toString();
        return token;
    }
    case 'd':
    case 'i':
    case 'u':
    case 'f': {
        const QVariant v = takeArgument(start);
        if (!ValueComparison::isNumber(v))
            fail(QStringLiteral("the argument for %%%1 is not a number").arg(conversion), start);
        // Decimal values are converted by their own methods. Apart from %f, the conversions give a
        // signed 64-bit integer, %u included.
        const bool decimal = v.metaType() == QMetaType::fromType<Decimal>();
        token.type = TokenType::Argument;
        if (conversion == QLatin1Char('f'))
            token.value = decimal ? v.value<Decimal>().toDouble() : v.toDouble();
        else
            token.value = decimal ? qlonglong(v.value<Decimal>().toInt64()) : v.toLongLong();
        return token;
    }
    default:
        fail(QStringLiteral("unknown conversion"), start);
    }
}

// Hands out arguments in the order their conversions appear in the text. Too few raise at the
// conversion that finds none; leftover ones cause no error.
QVariant PredicateParser::takeArgument(qsizetype position) {
    if (m_argumentIndex >= m_arguments.size())
        fail(QStringLiteral("missing argument"), position);
    return m_arguments.at(m_argumentIndex++);
}

// Parentheses, NOT and braces share this limit, each passing the depth it is about to enter.
void PredicateParser::checkDepth(int depth, qsizetype position) {
    if (depth > Predicate::MaxNestingDepth)
        fail(QStringLiteral("nested too deeply"), position);
}

// Callers rely on this not returning: parseComparison(), for one, reads its operator right after
// the check that may end here. The position is a zero-based index into the format.
void PredicateParser::fail(const QString& detail, qsizetype position) const {
    // A long format is cut to 200 characters plus an ellipsis to keep the message readable.
    const QString shown = m_format.size() > MaxQuotedFormat ? m_format.left(MaxQuotedFormat) + QChar(0x2026) : m_format;
    // The three texts are inserted by one arg() call because the quoted format may itself contain
    // "%1" or "%2". Chained calls would replace those as well.
    Exception::raise(ExceptionName::InvalidArgument,
                     QStringLiteral("Unable to parse the format string \"%1\" (%2 at %3)")
                         .arg(shown, detail, QString::number(position)));
}

} // namespace wf

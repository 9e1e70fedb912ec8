/*
 * Builds the operands of predicates as small trees, evaluates them against an object and writes
 * them as text. The factory functions check names and fill a node, which is not changed after
 * that, so copies of an expression can share it. Evaluation, the search for variables,
 * substitution and formatting each go down the elements of an aggregate by recursion. Substitution
 * gives a new expression and leaves the old one as it was. The text is written with care for
 * reading back: numbers keep their kind, strings are escaped, and keys that look like keywords are
 * marked.
 */
#include "platform/store/Expression.h"

#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Object.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <charconv>
#include <cmath>

namespace wf {

// The type decides which field is filled; the others stay empty. Code relies on this, for example
// when it walks values without asking for the type. A node left as made is a constant holding nil.
struct Expression::Node {
    Type type = Type::ConstantValue;
    QVariant value;           // ConstantValue
    QString name;             // KeyPath, Variable
    QList<Expression> values; // Aggregate
};

namespace {

// Seconds between the Unix epoch and the reference date of the CAST date literal (2001-01-01 UTC).
constexpr qint64 ReferenceDateOffset = 978307200;

bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// One leading "@" is allowed, so "count" and "@count" pass, while "@", "@@count", "1st" and an
// empty component fail.
bool isValidComponent(QStringView component) {
    if (component.startsWith(QLatin1Char('@')))
        component = component.mid(1);
    if (component.isEmpty() || !isNameStart(component.front()))
        return false;
    for (QChar c : component)
        if (!isNameChar(c))
            return false;
    return true;
}

// The backslash must be escaped as well as the quote, or a string ending in one would swallow the
// closing quote.
QString quotedString(const QString& s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Without a precision, to_chars gives the shortest digits that identify the double, so 0.1 stays
// "0.1"; 3 comes out as "3" and leaves here as "3.0". Callers deal with NaN and infinity first,
// since those do not come out as digits.
QString shortestDouble(double d) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // The plain form of a large double spells out its binary tail (12345678901234567168 for
    // 1.2345678901234567e19), which reads back as a decimal of those digits, not as this double: the scientific
    // form keeps the shortest digits, which read back as the double again.
    if (!text.contains(QLatin1Char('e'))) {
        const std::optional<Decimal> plain = Decimal::fromString(text);
        // Text that cannot be read as a decimal counts as a mismatch too and gets the scientific
        // form.
        if (!plain || *plain != Decimal::fromDouble(d)) {
            result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
            text = QString::fromLatin1(buffer, result.ptr - buffer);
        }
    }
    // Keep it a floating-point literal when read back.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

// The value is put in as it is, so a caller that means a string must bring its own quotes, as the
// NaN cases do.
QString castLiteral(const QString& value, const char* type) {
    return QStringLiteral("CAST(%1, \"%2\")").arg(value, QLatin1String(type));
}

} // namespace

Expression::Expression() : d(std::make_shared<Node>()) {}

Expression::Expression(std::shared_ptr<const Node> node) : d(std::move(node)) {}

// For a null object the node keeps its invalid value, so the expression evaluates to nil and is
// formatted as "nil".
Expression Expression::constantValue(const QVariant& value) {
    auto node = std::make_shared<Node>();
    // A null object reference is nil.
    if (!(value.metaType() == QMetaType::fromType<Object*>() && !toObject(value)))
        node->value = value;
    return Expression(std::move(node));
}

Expression Expression::evaluatedObject() {
    auto node = std::make_shared<Node>();
    node->type = Type::EvaluatedObject;
    return Expression(std::move(node));
}

// The path is checked here, when the expression is made, and not at each evaluation; the message
// quotes and escapes it, so odd characters show.
Expression Expression::keyPath(const QString& keyPath) {
    if (!isValidKeyPath(keyPath))
        Exception::raise(ExceptionName::InvalidArgument,
                         QStringLiteral("Invalid key path: %1").arg(quotedString(keyPath)));
    auto node = std::make_shared<Node>();
    node->type = Type::KeyPath;
    node->name = keyPath;
    return Expression(std::move(node));
}

Expression Expression::variable(const QString& name) {
    // The test for "@" is needed because isValidComponent() lets one through for key paths. The
    // name is given without its "$", which format() adds.
    if (name.isEmpty() || !isValidComponent(name) || name.startsWith(QLatin1Char('@')))
        Exception::raise(ExceptionName::InvalidArgument,
                         QStringLiteral("Invalid variable name: %1").arg(quotedString(name)));
    auto node = std::make_shared<Node>();
    node->type = Type::Variable;
    node->name = name;
    return Expression(std::move(node));
}

Expression Expression::aggregate(const QList<Expression>& elements) {
    auto node = std::make_shared<Node>();
    node->type = Type::Aggregate;
    node->values = elements;
    return Expression(std::move(node));
}

Expression::Type Expression::type() const { return d->type; }
// Asking for a part that the type does not have gives an empty result, not an error: an invalid
// value, an empty string or an empty list.
QVariant Expression::constantValue() const { return d->value; }
QString Expression::keyPath() const { return d->type == Type::KeyPath ? d->name : QString(); }
QString Expression::variable() const { return d->type == Type::Variable ? d->name : QString(); }
QList<Expression> Expression::collection() const { return d->values; }

QVariant Expression::valueWithObject(const QVariant& object, const QVariantMap* variables) const {
    switch (d->type) {
    case Type::ConstantValue:
        return d->value;
    case Type::EvaluatedObject:
        return object;
    case Type::KeyPath:
        return valueForKeyPath(object, d->name);
    case Type::Variable: {
        // Presence is tested, not the value, so a variable bound to an invalid value is accepted
        // and evaluates to nil.
        if (!variables || !variables->contains(d->name))
            Exception::raise(ExceptionName::InvalidArgument,
                             QStringLiteral("Can't get value for variable $%1: no substitution given.").arg(d->name));
        return variables->value(d->name);
    }
    case Type::Aggregate: {
        // Each element is evaluated against the same object and variables: {1, $x} with x bound to
        // 2 gives the list 1, 2. An aggregate inside another gives a list inside the list.
        QVariantList values;
        values.reserve(d->values.size());
        for (const Expression& e : d->values)
            values.append(e.valueWithObject(object, variables));
        return values;
    }
    }
    return {};
}

bool Expression::hasVariables() const {
    if (d->type == Type::Variable)
        return true;
    // Only aggregates have elements, so for the other types the loop does not run.
    for (const Expression& e : d->values)
        if (e.hasVariables())
            return true;
    return false;
}

Expression Expression::substitutingVariables(const QVariantMap& variables) const {
    // A variable without a binding falls through and is returned unchanged, so the variables can
    // be filled in over several calls.
    if (d->type == Type::Variable && variables.contains(d->name))
        return constantValue(variables.value(d->name));
    // An aggregate without variables is returned as it is, sharing its node instead of being
    // rebuilt.
    if (d->type == Type::Aggregate && hasVariables()) {
        QList<Expression> values;
        for (const Expression& e : d->values)
            values.append(e.substitutingVariables(variables));
        return aggregate(values);
    }
    return *this;
}

QString Expression::format() const {
    switch (d->type) {
    case Type::ConstantValue:
        return formatConstant(d->value);
    case Type::EvaluatedObject:
        return QStringLiteral("SELF");
    case Type::KeyPath: {
        // "#" lets a key named like a keyword read back as a key.
        QStringList components = d->name.split(QLatin1Char('.'));
        // Each component is tested by itself and without regard to case: "any.name" becomes
        // "#any.name".
        for (QString& c : components)
            if (isReservedWord(c))
                c.prepend(QLatin1Char('#'));
        return components.join(QLatin1Char('.'));
    }
    case Type::Variable:
        return QLatin1Char('$') + d->name;
    case Type::Aggregate: {
        QStringList parts;
        for (const Expression& e : d->values)
            parts.append(e.format());
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

// The order of the tests matters: nil, objects and decimals are dealt with before the switch,
// which knows only built-in types and would send the others to its default.
QString Expression::formatConstant(const QVariant& value) {
    if (!value.isValid())
        return QStringLiteral("nil");
    if (const Object* object = toObject(value))
        return QStringLiteral("<%1 0x%2>").arg(object->className(), QString::number(quintptr(object), 16));
    if (value.metaType() == QMetaType::fromType<Decimal>()) {
        const Decimal decimal = value.value<Decimal>();
        // A decimal NaN has no digits to write, so it is put as a cast of the string "NaN", with a
        // type name that tells it from the NaN of a double.
        return decimal.isNaN() ? castLiteral(QStringLiteral("\"NaN\""), "NSDecimalNumber") : decimal.toString();
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    // Unsigned types are kept apart because a value above 9223372036854775807 does not fit the
    // signed conversion.
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return castLiteral(QStringLiteral("\"NaN\""), "NSNumber");
        // 1e999 lies beyond the largest double, about 1.8e308, and so stands for infinity.
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("1e999") : QStringLiteral("-1e999");
        return shortestDouble(d);
    }
    case QMetaType::QString:
        return quotedString(value.toString());
    case QMetaType::QDateTime: {
        const qint64 msecs = value.toDateTime().toMSecsSinceEpoch();
        // The offset is taken off in whole milliseconds before the division, so no precision is
        // lost in the subtraction. One and a half seconds after the reference date gives 1500,
        // then 1.5, and so CAST(1.5, "NSDate").
        const double seconds = double(msecs - ReferenceDateOffset * 1000) / 1000.0;
        return castLiteral(shortestDouble(seconds), "NSDate");
    }
    case QMetaType::QDate: {
        // A date without a time counts as midnight UTC, whatever the local time zone: 2 January
        // 2001 becomes CAST(86400.0, "NSDate").
        const QDateTime start = value.toDate().startOfDay(Qt::UTC);
        return formatConstant(start);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        // Elements are formatted by the same rules, so strings are quoted and inner lists get
        // their own braces; an empty list gives {}.
        for (const QVariant& v : value.toList())
            parts.append(formatConstant(v));
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    default:
        // Any other type is shown only by its name, such as <QByteArray>, and its value is not
        // written.
        return QStringLiteral("<%1>").arg(QLatin1String(value.metaType().name()));
    }
}

bool Expression::isValidKeyPath(const QString& keyPath) {
    if (keyPath.isEmpty())
        return false;
    // The split keeps empty parts, so a path with a dot at either end or two in a row, such as
    // "a..b", is refused.
    for (QStringView component : QStringView(keyPath).split(QLatin1Char('.')))
        if (!isValidComponent(component))
            return false;
    return true;
}

bool Expression::isReservedWord(const QString& word) {
    static const QSet<QString> words = {
        QStringLiteral("AND"),
        QStringLiteral("OR"),
        QStringLiteral("NOT"),
        QStringLiteral("IN"),
        QStringLiteral("CONTAINS"),
        QStringLiteral("BEGINSWITH"),
        QStringLiteral("ENDSWITH"),
        QStringLiteral("LIKE"),
        QStringLiteral("MATCHES"),
        QStringLiteral("BETWEEN"),
        QStringLiteral("ANY"),
        QStringLiteral("ALL"),
        QStringLiteral("NONE"),
        QStringLiteral("SOME"),
        QStringLiteral("TRUEPREDICATE"),
        QStringLiteral("FALSEPREDICATE"),
        QStringLiteral("SELF"),
        QStringLiteral("YES"),
        QStringLiteral("NO"),
        QStringLiteral("TRUE"),
        QStringLiteral("FALSE"),
        QStringLiteral("NIL"),
        QStringLiteral("NULL"),
        QStringLiteral("CAST"),
    };
    // The word is put in upper case before the lookup, so entries added to the set must be in
    // upper case or they will not match.
    return words.contains(word.toUpper());
}

} // namespace wf

/*
 * Builds, evaluates, rewrites and prints condition trees. A Predicate is a handle to a shared
 * constant Node, which the factory functions fill before handing it over, so larger trees can
 * reuse smaller ones without copying their nodes. Evaluation walks the tree: compound nodes
 * combine the results of their operands, while a comparison resolves its two expressions against
 * the object and leaves the verdict to PredicateOperation. Substitution and printing follow the
 * same recursion, one giving a predicate without variables, the other format text. Text input
 * comes in through PredicateParser, which calls back into the factories here.
 */
#include "platform/store/Predicate.h"

#include "platform/core/Exception.h"
#include "platform/core/Object.h"
#include "platform/store/PredicateOperation.h"
#include "platform/store/PredicateParser.h"

#include <QStringList>
#include <functional>

namespace wf {

// Which fields count depends on the type: a comparison reads the expressions, operator, modifier
// and options, while AND, OR and NOT read only the subpredicates. Unused fields keep their
// defaults.
struct Predicate::Node {
    // The default constructor leaves this as it is, so another initial value would change what
    // Predicate() and truePredicate() mean.
    Type type = Type::True;
    Expression left, right;
    PredicateOperator op = PredicateOperator::EqualTo;
    ComparisonModifier modifier = ComparisonModifier::Direct;
    StringComparisons options;
    QList<Predicate> subpredicates;
    // Mutable because evaluation sees the node as const yet has to store the compiled MATCHES
    // pattern. Copies of a predicate point to one node and so share this entry.
    mutable PredicateOperation::RegexCache regexCache;
};

namespace {

QString operatorText(PredicateOperator op) {
    switch (op) {
    case PredicateOperator::EqualTo:
        return QStringLiteral("==");
    case PredicateOperator::NotEqualTo:
        return QStringLiteral("!=");
    case PredicateOperator::LessThan:
        return QStringLiteral("<");
    case PredicateOperator::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case PredicateOperator::GreaterThan:
        return QStringLiteral(">");
    case PredicateOperator::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    case PredicateOperator::Matches:
        return QStringLiteral("MATCHES");
    case PredicateOperator::Like:
        return QStringLiteral("LIKE");
    case PredicateOperator::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case PredicateOperator::EndsWith:
        return QStringLiteral("ENDSWITH");
    case PredicateOperator::In:
        return QStringLiteral("IN");
    case PredicateOperator::Contains:
        return QStringLiteral("CONTAINS");
    case PredicateOperator::Between:
        return QStringLiteral("BETWEEN");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// Gives the suffix that the parser reads back: both flags yield "[cd]", one flag "[c]" or "[d]",
// and no flag an empty text without brackets.
QString optionsText(StringComparisons options) {
    QString text;
    if (options.testFlag(StringComparison::CaseInsensitive))
        text += QLatin1Char('c');
    if (options.testFlag(StringComparison::DiacriticInsensitive))
        text += QLatin1Char('d');
    return text.isEmpty() ? text : QLatin1Char('[') + text + QLatin1Char(']');
}

bool isCompound(const Predicate& p) { return p.type() == Predicate::Type::And || p.type() == Predicate::Type::Or; }

// Puts AND and OR operands in parentheses whatever the parent is, because the parser binds NOT
// tighter than AND, and AND tighter than OR. An OR printed bare under an AND would be read back
// with a different grouping.
QString formatOperand(const Predicate& p) {
    return isCompound(p) ? QLatin1Char('(') + p.format() + QLatin1Char(')') : p.format();
}

} // namespace

Predicate::Predicate() : d(std::make_shared<Node>()) {}

Predicate::Predicate(std::shared_ptr<const Node> node) : d(std::move(node)) {}

Predicate Predicate::withFormat(const QString& format, const QVariantList& arguments) {
    return PredicateParser(format, arguments).parse();
}

Predicate Predicate::truePredicate() { return Predicate(); }

Predicate Predicate::falsePredicate() {
    auto node = std::make_shared<Node>();
    node->type = Type::False;
    return Predicate(std::move(node));
}

Predicate Predicate::comparison(const Expression& left, PredicateOperator op, const Expression& right,
                                ComparisonModifier modifier, StringComparisons options) {
    auto node = std::make_shared<Node>();
    node->type = Type::Comparison;
    node->left = left;
    node->right = right;
    node->op = op;
    node->modifier = modifier;
    // Localized collation is for sorting; predicates know case and diacritics only.
    node->options = options & ~StringComparisons(StringComparison::Localized);
    return Predicate(std::move(node));
}

// The value goes in as a constant expression and does not pass through the format parser, so
// quotes or keywords inside it have no special meaning.
Predicate Predicate::comparison(const QString& keyPath, PredicateOperator op, const QVariant& value,
                                StringComparisons options) {
    return comparison(Expression::keyPath(keyPath), op, Expression::constantValue(value), ComparisonModifier::Direct,
                      options);
}

Predicate Predicate::andPredicate(const QList<Predicate>& subpredicates) {
    auto node = std::make_shared<Node>();
    node->type = Type::And;
    node->subpredicates = subpredicates;
    return Predicate(std::move(node));
}

Predicate Predicate::orPredicate(const QList<Predicate>& subpredicates) {
    auto node = std::make_shared<Node>();
    node->type = Type::Or;
    node->subpredicates = subpredicates;
    return Predicate(std::move(node));
}

Predicate Predicate::notPredicate(const Predicate& predicate) {
    auto node = std::make_shared<Node>();
    node->type = Type::Not;
    node->subpredicates = {predicate};
    return Predicate(std::move(node));
}

Predicate::Type Predicate::type() const { return d->type; }
// For a predicate of another type the comparison getters raise nothing and return the Node
// defaults, such as EqualTo and Direct.
Expression Predicate::leftExpression() const { return d->left; }
Expression Predicate::rightExpression() const { return d->right; }
PredicateOperator Predicate::predicateOperator() const { return d->op; }
ComparisonModifier Predicate::modifier() const { return d->modifier; }
StringComparisons Predicate::options() const { return d->options; }
QList<Predicate> Predicate::subpredicates() const { return d->subpredicates; }

// A null pointer stands for "no variables given", which stays distinct from an empty map.
bool Predicate::evaluateWithObject(const QVariant& object) const { return evaluate(object, nullptr); }

bool Predicate::evaluateWithObject(const QVariant& object, const QVariantMap& variables) const {
    return evaluate(object, &variables);
}

bool Predicate::evaluate(Object* object) const { return evaluate(objectValue(object), nullptr); }

QVariantList Predicate::filteredArray(const QVariantList& objects) const {
    QVariantList result;
    for (const QVariant& object : objects)
        if (evaluate(object, nullptr))
            result.append(object);
    return result;
}

bool Predicate::evaluate(const QVariant& object, const QVariantMap* variables) const {
    switch (d->type) {
    case Type::True:
        return true;
    case Type::False:
        return false;
    case Type::And:
        // Stops at the first false operand, so later operands are not evaluated and cannot raise.
        // OR does the same at its first true operand.
        for (const Predicate& p : d->subpredicates)
            if (!p.evaluate(object, variables))
                return false;
        return true;
    case Type::Or:
        for (const Predicate& p : d->subpredicates)
            if (p.evaluate(object, variables))
                return true;
        return false;
    case Type::Not:
        // A NOT without an operand counts as true, and format() prints it as TRUEPREDICATE to
        // agree.
        return d->subpredicates.isEmpty() || !d->subpredicates.first().evaluate(object, variables);
    case Type::Comparison:
        break;
    }
    // Both sides are resolved once, before the modifier is looked at. Under ANY and ALL the same
    // right value serves each element, so a MATCHES pattern need not be compiled again within the
    // loop.
    const QVariant left = d->left.valueWithObject(object, variables);
    const QVariant right = d->right.valueWithObject(object, variables);
    if (d->modifier == ComparisonModifier::Direct)
        return PredicateOperation::evaluate(d->op, left, right, d->options, &d->regexCache);

    // ANY/ALL over a to-many value; nil is an empty collection.
    QVariantList elements;
    // A map contributes its values, not its keys. An invalid variant or a null Object pointer
    // leaves the list empty; a plain value such as a number raises instead of counting as a
    // collection of one.
    if (left.metaType() == QMetaType::fromType<QVariantList>() || left.metaType() == QMetaType::fromType<QStringList>())
        elements = left.toList();
    else if (left.metaType() == QMetaType::fromType<QVariantMap>())
        elements = left.toMap().values();
    else if (left.isValid() && !(left.metaType() == QMetaType::fromType<Object*>() && !toObject(left)))
        Exception::raise(
            ExceptionName::InvalidArgument,
            QStringLiteral("The left hand side of ANY or ALL must be a collection: %1").arg(d->left.format()));
    const bool any = d->modifier == ComparisonModifier::Any;
    // One loop serves both modifiers by looking for the result that decides: true for ANY, false
    // for ALL. For the elements 1 and 5 tested with > 3, ANY passes over 1 and returns true at 5,
    // while ALL returns false at 1. With no elements nothing decides, so ANY gives false and ALL
    // gives true.
    for (const QVariant& element : elements) {
        if (PredicateOperation::evaluate(d->op, element, right, d->options, &d->regexCache) == any)
            return any;
    }
    return !any;
}

Predicate Predicate::substituting(const QVariantMap& variables) const {
    switch (d->type) {
    case Type::True:
    case Type::False:
        return *this;
    case Type::Comparison: {
        // Missing variables are searched for before anything is replaced, so the error can name
        // the variable. The search descends through collection(), which also finds a variable
        // inside nested braces.
        for (const Expression& e : {d->left, d->right}) {
            if (e.hasVariables()) {
                // Held in a std::function because the lambda has to call itself by name.
                std::function<void(const Expression&)> check;
                check = [&](const Expression& x) {
                    if (x.type() == Expression::Type::Variable && !variables.contains(x.variable()))
                        Exception::raise(ExceptionName::InvalidArgument,
                                         QStringLiteral("Can't get value for variable $%1: no substitution given.")
                                             .arg(x.variable()));
                    for (const Expression& y : x.collection())
                        check(y);
                };
                check(e);
            }
        }
        return comparison(d->left.substitutingVariables(variables), d->op, d->right.substitutingVariables(variables),
                          d->modifier, d->options);
    }
    case Type::And:
    case Type::Or:
    case Type::Not: {
        QList<Predicate> subs;
        for (const Predicate& p : d->subpredicates)
            subs.append(p.substituting(variables));
        // Compound nodes are rebuilt with the same type and the substituted operands. The original
        // tree stays unchanged, as other predicates may share its nodes.
        auto node = std::make_shared<Node>();
        node->type = d->type;
        node->subpredicates = subs;
        return Predicate(std::move(node));
    }
    }
    return *this;
}

Predicate Predicate::predicateWithSubstitutionVariables(const QVariantMap& variables) const {
    return substituting(variables);
}

QString Predicate::format() const {
    switch (d->type) {
    case Type::True:
        return QStringLiteral("TRUEPREDICATE");
    case Type::False:
        return QStringLiteral("FALSEPREDICATE");
    case Type::Not:
        return d->subpredicates.isEmpty() ? QStringLiteral("TRUEPREDICATE")
                                          : QStringLiteral("NOT ") + formatOperand(d->subpredicates.first());
    case Type::And:
    case Type::Or: {
        // Prints the constant that evaluate() would return, since joining no parts would give an
        // empty text, which the parser refuses.
        if (d->subpredicates.isEmpty())
            return d->type == Type::And ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
        QStringList parts;
        for (const Predicate& p : d->subpredicates)
            parts.append(formatOperand(p));
        return parts.join(d->type == Type::And ? QLatin1String(" AND ") : QLatin1String(" OR "));
    }
    case Type::Comparison:
        break;
    }
    QString prefix;
    if (d->modifier == ComparisonModifier::Any)
        prefix = QStringLiteral("ANY ");
    else if (d->modifier == ComparisonModifier::All)
        prefix = QStringLiteral("ALL ");
    // The options follow the operator without a space. Any, BeginsWith and both flags give "ANY ",
    // the left side, "BEGINSWITH[cd]" and the right side.
    return prefix + d->left.format() + QLatin1Char(' ') + operatorText(d->op) + optionsText(d->options) +
           QLatin1Char(' ') + d->right.format();
}

} // namespace wf

#pragma once

#include "platform/store/Expression.h"
#include "platform/store/ValueComparison.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace wf {

class Object;

enum class PredicateOperator {
    EqualTo,
    NotEqualTo,
    LessThan,
    LessThanOrEqualTo,
    GreaterThan,
    GreaterThanOrEqualTo,
    Matches,
    Like,
    BeginsWith,
    EndsWith,
    In,
    Contains,
    Between,
};

// How the left side of a comparison is taken: as one value, or element by element of a to-many
// value (ANY/SOME: one element satisfies; ALL: every element does). NONE is NOT ANY.
enum class ComparisonModifier { Direct, Any, All };

// A condition on an object value, immutable and cheap to copy.
//
//   Predicate::withFormat("account == %@ AND amount > %@", {objectValue(account), 0})
//
// The format language: comparisons ==, =, !=, <>, <, <=, =<, >, >=, =>, BETWEEN, IN, CONTAINS,
// BEGINSWITH, ENDSWITH, LIKE (* and ?, backslash escapes), MATCHES (a whole-string regular
// expression), each string comparison optionally followed by [c], [d] or [cd]; AND/&&, OR/||,
// NOT/!, parentheses; TRUEPREDICATE, FALSEPREDICATE; ANY/SOME/ALL/NONE before a to-many key path;
// SELF; key paths (a #-prefix makes a keyword a key); $VARIABLES; literals: numbers, "strings",
// 'strings', YES/NO/TRUE/FALSE, NIL/NULL, {a, b}, CAST(seconds, "NSDate"). Arguments: %@ (any
// value, a list for IN), %K (a key path), %d/%i/%u/%ld/%lld (integers) and %f (double). Arguments are
// taken as values only, never read as format text.
//
// Comparisons follow ValueComparison: numbers by value across kinds, nil equal only to nil and
// never ordered, values of different kinds unequal and unordered (so < between them is false).
class Predicate {
public:
    enum class Type { True, False, Comparison, And, Or, Not };

    // TRUEPREDICATE.
    Predicate();

    // Raises NSInvalidArgumentException "Unable to parse the format string …" on a syntax error,
    // and for a missing or mistyped argument. A list argument must be wrapped, or the braces copy
    // it as the argument list: withFormat("SELF IN %@", {QVariant(list)}).
    static Predicate withFormat(const QString& format, const QVariantList& arguments = {});

    static Predicate truePredicate();
    static Predicate falsePredicate();
    static Predicate comparison(const Expression& left, PredicateOperator op, const Expression& right,
                                ComparisonModifier modifier = ComparisonModifier::Direct,
                                StringComparisons options = {});
    // Shorthand for "keyPath op value".
    static Predicate comparison(const QString& keyPath, PredicateOperator op, const QVariant& value,
                                StringComparisons options = {});
    // Empty AND is true, empty OR is false.
    static Predicate andPredicate(const QList<Predicate>& subpredicates);
    static Predicate orPredicate(const QList<Predicate>& subpredicates);
    static Predicate notPredicate(const Predicate& predicate);

    Type type() const;
    // Comparison parts (meaningful when type() is Comparison).
    Expression leftExpression() const;
    Expression rightExpression() const;
    PredicateOperator predicateOperator() const;
    ComparisonModifier modifier() const;
    StringComparisons options() const;
    // Compound parts: the operands of AND and OR, the single operand of NOT.
    QList<Predicate> subpredicates() const;

    bool evaluateWithObject(const QVariant& object) const;
    bool evaluateWithObject(const QVariant& object, const QVariantMap& variables) const;
    bool evaluate(Object* object) const;
    // The elements that satisfy the predicate, in order.
    QVariantList filteredArray(const QVariantList& objects) const;

    // Each $VARIABLE replaced by its value; raises NSInvalidArgumentException for a variable the
    // map does not hold.
    Predicate predicateWithSubstitutionVariables(const QVariantMap& variables) const;

    // The predicate in the format language; withFormat(format()) is equivalent to it, except
    // for object references and other values that have no literal form.
    QString format() const;

    // The greatest nesting of parentheses, NOT and {…} that withFormat accepts.
    static constexpr int MaxNestingDepth = 200;

private:
    struct Node;
    explicit Predicate(std::shared_ptr<const Node> node);
    bool evaluate(const QVariant& object, const QVariantMap* variables) const;
    Predicate substituting(const QVariantMap& variables) const;
    std::shared_ptr<const Node> d;
};

} // namespace wf

#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

namespace wf {

// One side of a predicate comparison: an immutable value, cheap to copy.
class Expression {
public:
    enum class Type {
        ConstantValue,   // a literal or bound argument
        EvaluatedObject, // SELF
        KeyPath,         // a key path read from the evaluated object
        Variable,        // $NAME, replaced before evaluation
        Aggregate,       // {a, b, ...}
    };

    // The constant nil.
    Expression();

    static Expression constantValue(const QVariant& value);
    static Expression evaluatedObject();
    // Raises NSInvalidArgumentException when the text is not a key path (see isValidKeyPath).
    static Expression keyPath(const QString& keyPath);
    static Expression variable(const QString& name);
    static Expression aggregate(const QList<Expression>& elements);

    Type type() const;
    QVariant constantValue() const;
    QString keyPath() const;
    QString variable() const;
    QList<Expression> collection() const;

    // The value for the object; a variable takes its value from `variables` and raises
    // NSInvalidArgumentException when it has none there.
    QVariant valueWithObject(const QVariant& object, const QVariantMap* variables = nullptr) const;
    // Each variable found in `variables` becomes a constant; the others stay.
    Expression substitutingVariables(const QVariantMap& variables) const;
    bool hasVariables() const;

    // The expression in the predicate format language. Constants that have no literal form
    // (object references, dictionaries) are written as a description that does not parse.
    QString format() const;

    // Components joined by ".", each a name of letters, digits and "_" not starting with a digit,
    // or "@" and such a name (a collection operator).
    static bool isValidKeyPath(const QString& keyPath);
    // The predicate language's keywords, matched without regard to case.
    static bool isReservedWord(const QString& word);
    static QString formatConstant(const QVariant& value);

private:
    struct Node;
    explicit Expression(std::shared_ptr<const Node> node);
    std::shared_ptr<const Node> d;
};

} // namespace wf

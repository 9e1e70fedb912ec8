#pragma once

#include "foundation/ArithmeticExpression.h"
#include "foundation/Formatter.h"

#include <optional>

namespace wf {

// A number formatter that reads arithmetic: "12.50*3" reads as 37.50. Values are Decimals.
class ArithmeticFormatter : public Formatter {
public:
    ArithmeticFormatter() = default;

    bool evaluatesExpressions() const { return m_evaluatesExpressions; }
    void setEvaluatesExpressions(bool evaluates) { m_evaluatesExpressions = evaluates; }

    // The separators numbers are read with: the user's, read from the defaults at each reading, unless held
    // (a reader of many amounts holds them for its run; none lets go).
    void holdSeparators(std::optional<ArithmeticExpression::Separators> separators) {
        m_heldSeparators = std::move(separators);
    }
    ArithmeticExpression::Separators separators() const {
        return m_heldSeparators ? *m_heldSeparators : ArithmeticExpression::userSeparators();
    }

    // The plain number with the user's decimal separator; a null string for a value that is not a number.
    QString stringForObjectValue(const QVariant& value) const override;

protected:
    // Evaluates the text, or reads a plain number when expressions are not evaluated. A failed
    // evaluation is logged and described by the exception's reason.
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;
    // The number formatter's own reading: one number with the user's separators.
    virtual bool readNumber(QVariant* value, const QString& text, QString* errorDescription) const;

private:
    mutable ArithmeticExpression m_expressionEvaluator; // reading is const; the evaluator is scratch state
    bool m_evaluatesExpressions = true;
    std::optional<ArithmeticExpression::Separators> m_heldSeparators;
};

} // namespace wf

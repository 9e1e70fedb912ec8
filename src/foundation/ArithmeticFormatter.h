#pragma once

#include "foundation/ArithmeticExpression.h"
#include "foundation/Formatter.h"

namespace wf {

// A number formatter that reads arithmetic: "12.50*3" reads as 37.50. Values are Decimals.
class ArithmeticFormatter : public Formatter {
public:
    ArithmeticFormatter() = default;

    bool evaluatesExpressions() const { return m_evaluatesExpressions; }
    void setEvaluatesExpressions(bool evaluates) { m_evaluatesExpressions = evaluates; }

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
};

} // namespace wf

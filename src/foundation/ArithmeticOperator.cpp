/*
 * Ranks the operators for the ordering in ArithmeticExpression, where a higher priority binds more
 * tightly.
 */
#include "foundation/ArithmeticOperator.h"

namespace wf {

int ArithmeticOperator::priority() const {
    switch (m_type) {
    case Addition:
    case Subtraction:
        return 0;
    case Multiplication:
    case Division:
    // Ranks above + and -, so in "200+10%" it is computed before the addition that uses its
    // result.
    case PercentageOfLeftOperand:
        return 1;
    case UnaryMinus:
    case Percentage:
        return 2;
    case OpeningParenthesis:
        return -1;
    default:
        return 0;
    }
}

int ArithmeticOperator::comparePriority(const ArithmeticOperator& other) const {
    const int mine = priority(), theirs = other.priority();
    return mine > theirs ? 1 : mine < theirs ? -1 : 0;
}

} // namespace wf

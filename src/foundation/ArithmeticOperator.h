#pragma once

namespace wf {

// One operator token of an arithmetic expression.
class ArithmeticOperator {
public:
    enum Type {
        Addition = 1,
        Subtraction = 2,
        Multiplication = 3,
        Division = 4,
        UnaryMinus = 6,
        Percentage = 7,              // of the operand alone: 50% is 0.5
        PercentageOfLeftOperand = 8, // after + or -: a + b% is a + a × b ÷ 100
        OpeningParenthesis = 9,
    };

    explicit ArithmeticOperator(int type) : m_type(type) {}

    int type() const { return m_type; }
    int priority() const;
    // 1 when this operator binds more tightly than other, -1 when less, 0 when equally.
    int comparePriority(const ArithmeticOperator& other) const;

    bool operator==(const ArithmeticOperator& other) const { return m_type == other.m_type; }

private:
    int m_type;
};

} // namespace wf

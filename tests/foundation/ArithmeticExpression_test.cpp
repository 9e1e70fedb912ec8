/*
 * Evaluates arithmetic typed as text and checks the result, the postfix tokens behind it and the
 * errors for malformed input. Text is split into tokens by a grammar built for a pair of
 * separators, ordered by operator priority and computed as Decimal. Null text gives no value, a
 * faulty expression raises an Exception, and faults of Decimal itself pass through. The
 * parameterised suites pair a small case type with one test body, so a new case is one more entry
 * in a list.
 */
#include "foundation/ArithmeticExpression.h"
#include "foundation/ContextFreeGrammar.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "support/Values.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

struct ValueCase {
    const char* expression;
    const char* value;
};

class ArithmeticValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ArithmeticValue, Evaluates) {
    const ValueCase& c = GetParam();
    const std::optional<Decimal> value = ArithmeticExpression::evaluateExpression(QString::fromUtf8(c.expression));
    ASSERT_TRUE(value.has_value()) << c.expression;
    // Compared as text, so the form of the result counts too: 1234.50 has to come out as 1234.5,
    // without the trailing zero.
    EXPECT_EQ(value->toString(), dec(c.value).toString()) << c.expression;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArithmeticValue,
    ::testing::Values(ValueCase{"2+3*4", "14"}, ValueCase{"(2+3)*4", "20"}, ValueCase{"10-2-3", "5"},
                      ValueCase{"8/2/2", "2"}, ValueCase{"200+10%", "220"}, ValueCase{"200-10%", "180"},
                      ValueCase{"200*10%", "20"}, ValueCase{"50%", "0.5"}, ValueCase{"1,234.50*2", "2469"},
                      ValueCase{"1,234.50", "1234.5"}, ValueCase{"1234.50", "1234.5"}, ValueCase{".5", "0.5"},
                      ValueCase{"-5", "-5"}, ValueCase{"-(2+3)", "-5"}, ValueCase{"2*-3", "-6"}, ValueCase{"2--3", "5"},
                      ValueCase{"5-3", "2"}, ValueCase{" 12.50 * 3 ", "37.5"}, ValueCase{"(40-5)/2", "17.5"},
                      ValueCase{"1/4*4", "1"}, ValueCase{"((1))", "1"}, ValueCase{"0.1+0.2", "0.3"},
                      ValueCase{"1,234,567", "1234567"}, ValueCase{"12.50\n", "12.5"}));

// Texts that are not one complete expression fail instead of yielding a number.
class ArithmeticInvalid : public ::testing::TestWithParam<const char*> {};

TEST_P(ArithmeticInvalid, Raises) {
    // Failed parses write to the log; the capture collects that output for the length of the test.
    log::Capture capture;
    try {
        const auto value = ArithmeticExpression::evaluateExpression(QString::fromUtf8(GetParam()));
        // Reached only when nothing was raised. An empty result counts as a failure here as well,
        // since only a null text may give one.
        ADD_FAILURE() << GetParam() << " gave " << (value ? value->toString().toStdString() : "nothing");
    } catch (const Exception& e) {
        EXPECT_FALSE(e.reason().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArithmeticInvalid,
                         ::testing::Values("5+", "12x3", "1,5", "1,", "12,34.5", "(1", "1)", "()", "+", "*2", "2**3",
                                           "5%%", " ", "1.2.3", "abc", "1 2", "--(3)", "١٢٣", "12\n+x"));

TEST(ArithmeticExpression, TokensAreInPostfixOrder) {
    ArithmeticExpression expression(QStringLiteral("1+2*3"));
    // The tokens exist only after evaluate(), so this call has to come first.
    ASSERT_EQ(expression.evaluate(), Decimal(7));
    const auto tokens = expression.tokens();
    ASSERT_EQ(tokens.size(), 5u);
    // 1+2*3 becomes 1 2 3 * +, which puts the 3 at index 2 and the multiplication before the
    // addition.
    EXPECT_EQ(std::get<Decimal>(tokens[2]), Decimal(3));
    EXPECT_EQ(std::get<ArithmeticOperator>(tokens[3]).type(), ArithmeticOperator::Multiplication);
    EXPECT_EQ(std::get<ArithmeticOperator>(tokens[4]).type(), ArithmeticOperator::Addition);
    expression.setExpression(QStringLiteral("2"));
    // A new text drops the old tokens at once, so they can never describe another expression than
    // the current one.
    EXPECT_TRUE(expression.tokens().empty());
    EXPECT_EQ(ArithmeticExpression::evaluateExpression(QString()), std::nullopt);
}

TEST(ArithmeticExpression, PercentTypeDependsOnThePendingOperator) {
    ArithmeticExpression sum(QStringLiteral("200+10%"));
    sum.evaluate();
    ArithmeticExpression product(QStringLiteral("200*10%"));
    product.evaluate();
    // In postfix order the percent sign follows both numbers, at index 2, and the pending operator
    // comes after it.
    EXPECT_EQ(std::get<ArithmeticOperator>(sum.tokens()[2]).type(), ArithmeticOperator::PercentageOfLeftOperand);
    EXPECT_EQ(std::get<ArithmeticOperator>(product.tokens()[2]).type(), ArithmeticOperator::Percentage);
}

TEST(ArithmeticExpression, DecimalFaultsPassToTheCaller) {
    EXPECT_THROW(ArithmeticExpression::evaluateExpression(QStringLiteral("5/0")), Exception);
    // Ten factors of twenty nines make a product near 10 to the power of 200, more than a Decimal
    // can hold.
    QStringList factors;
    for (int i = 0; i < 10; ++i)
        factors << QString(20, QLatin1Char('9'));
    EXPECT_THROW(ArithmeticExpression::evaluateExpression(factors.join(QLatin1Char('*'))), Exception);
}

TEST(ArithmeticOperator, PrioritiesOrderTheOperators) {
    const ArithmeticOperator plus(ArithmeticOperator::Addition), times(ArithmeticOperator::Multiplication),
        minus(ArithmeticOperator::UnaryMinus), paren(ArithmeticOperator::OpeningParenthesis),
        percentOfLeft(ArithmeticOperator::PercentageOfLeftOperand);
    // 1 means the left side binds tighter, -1 looser, 0 equally.
    EXPECT_EQ(times.comparePriority(plus), 1);
    EXPECT_EQ(plus.comparePriority(times), -1);
    EXPECT_EQ(percentOfLeft.comparePriority(times), 0);
    EXPECT_EQ(minus.comparePriority(times), 1);
    // An opening parenthesis ranks below every operator it is compared with here. In a conversion
    // to postfix with a stack, that keeps an operator inside the parentheses from popping it.
    EXPECT_EQ(paren.comparePriority(plus), -1);
}

struct NumberCase {
    const char* text;
    const char* thousands;
    const char* decimal;
    const char* value; // nullptr: refused
};

class ArithmeticNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ArithmeticNumber, GroupingOnlyInItsPlaces) {
    const NumberCase& c = GetParam();
    // The separators pass through usableSeparators before use, so the last three cases test its
    // fallbacks as well as the reading.
    const auto separators =
        ArithmeticExpression::usableSeparators(QString::fromUtf8(c.thousands), QString::fromUtf8(c.decimal));
    const auto value = ArithmeticExpression::numberFromString(QString::fromUtf8(c.text), separators);
    if (!c.value)
        EXPECT_FALSE(value.has_value()) << c.text;
    else
        EXPECT_EQ(value, std::optional<Decimal>(dec(c.value))) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ArithmeticNumber,
                         ::testing::Values(NumberCase{"1,234.50", ",", ".", "1234.5"},
                                           NumberCase{"1,5", ",", ".", nullptr},
                                           NumberCase{"1234,567", ",", ".", nullptr},
                                           NumberCase{",123", ",", ".", nullptr},
                                           NumberCase{"1.234,5", ".", ",", "1234.5"},
                                           NumberCase{"1,5", ".", ",", "1.5"}, NumberCase{"1.5", ".", ",", nullptr},
                                           NumberCase{"-1 234,5", " ", ",", "-1234.5"}, NumberCase{"+7", ",", ".", "7"},
                                           NumberCase{"1.", ",", ".", nullptr}, NumberCase{"1,234", "", ".", nullptr},
                                           // A separator a pattern cannot hold falls back to none, or to ".".
                                           NumberCase{"1]234", "]", ".", nullptr}, NumberCase{"1.5", ",", "ab", "1.5"},
                                           NumberCase{"1,5", ",", ",", "1.5"}));

TEST(ArithmeticExpression, OtherSeparatorsBuildTheirOwnGrammar) {
    const auto grammar = ArithmeticExpression::contextFreeGrammar({QStringLiteral("."), QStringLiteral(",")});
    // The map gives null for an unknown token name, which the assertion catches before the pointer
    // is used.
    const auto number = grammar->tokenMap().value(QStringLiteral("NUMBER"));
    ASSERT_TRUE(number);
    EXPECT_TRUE(number->matchesToken(QStringLiteral("1.234,50")));
    EXPECT_FALSE(number->matchesToken(QStringLiteral("1,234.50")));
}

// Hostile input ends in an error or a value, never in a crash or a hang.
TEST(ArithmeticExpression, HostileInputFailsCleanly) {
    log::Capture capture;
    // Position matters: the fourth entry is used again below by index, so add new texts after it.
    const QList<QString> inputs{
        QString(10000, QLatin1Char('(')),
        QString(10000, QLatin1Char('(')) + QStringLiteral("1") + QString(10000, QLatin1Char(')')),
        QString(1 << 20, QLatin1Char('9')),
        QString(400, QLatin1Char('(')) + QStringLiteral("1") + QString(400, QLatin1Char(')')),
        QStringLiteral(")))((("),
        QStringLiteral("1/0"),
        QString::fromUtf8("１２３"),
        QString::fromUtf8("12\xF0\x9F\x98\x80"),
        QString(QChar(0)) + QStringLiteral("1"),
        QStringLiteral("1\r\n\r\n+2"),
        QStringLiteral("\"1\n2\""),
    };
    for (const QString& input : inputs) {
        // Either outcome is accepted, but only Exception is caught; any other type fails the test.
        try {
            ArithmeticExpression::evaluateExpression(input);
        } catch (const Exception&) {
        }
    }
    // 400 levels are within the length bound and evaluate.
    EXPECT_EQ(ArithmeticExpression::evaluateExpression(inputs[3]), Decimal(1));
}

} // namespace

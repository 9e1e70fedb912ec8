/*
 * Reads text into values through a formatter that wraps the arithmetic evaluation, and turns what
 * the evaluation raises into a failed reading with an error text. Each read yields a success flag,
 * a value and an error; on failure the value is invalid. The separators come from the user
 * defaults, which the whole process shares, so the test that changes them has to put them back.
 */
#include "foundation/ArithmeticFormatter.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "support/FormatterReading.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

TEST(ArithmeticFormatter, ReadsArithmeticAsDecimals) {
    ArithmeticFormatter formatter;
    EXPECT_TRUE(formatter.evaluatesExpressions());
    const Reading r = read(formatter, QStringLiteral("1,234.50*2+10%"));
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    // The percentage applies to the whole sum on its left: 1234.50 × 2 = 2469, plus 246.9, is
    // 2715.9, written here as 27159 × 10⁻¹.
    EXPECT_EQ(r.value.value<Decimal>(), Decimal(27159, -1, false));
    const Reading empty = read(formatter, QString());
    // An empty text is a valid reading with no value, which lets a user clear a field.
    EXPECT_TRUE(empty.ok);
    EXPECT_FALSE(empty.value.isValid());
}

TEST(ArithmeticFormatter, WithoutEvaluationReadsOnlyNumbers) {
    ArithmeticFormatter formatter;
    formatter.setEvaluatesExpressions(false);
    // Switching evaluation off refuses operators but keeps grouping, so the number below still
    // reads as 1234.5.
    EXPECT_FALSE(read(formatter, QStringLiteral("12*3")).ok);
    const Reading r = read(formatter, QStringLiteral("1,234.50"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.value<Decimal>(), Decimal(12345, -1, false));
}

TEST(ArithmeticFormatter, FailuresBecomeErrorDescriptions) {
    // The expected wording is taken from Decimal itself, so the test survives a change of the
    // message. If dividing did not raise, the assertion below would stop the test before it
    // compared with an empty text.
    QString divideByZeroReason;
    try {
        Decimal(5).dividing(Decimal(0));
    } catch (const Exception& e) {
        divideByZeroReason = e.reason();
    }
    ASSERT_FALSE(divideByZeroReason.isEmpty());

    // Must exist before the first reading, as the log is searched for the reason afterwards.
    log::Capture capture;
    ArithmeticFormatter formatter;
    const Reading byZero = read(formatter, QStringLiteral("5/0"));
    EXPECT_FALSE(byZero.ok);
    EXPECT_FALSE(byZero.value.isValid());
    EXPECT_EQ(byZero.error, divideByZeroReason);
    EXPECT_TRUE(capture.contains(divideByZeroReason));

    for (const QString& text : {QStringLiteral("5+"), QStringLiteral("12x3"), QStringLiteral("1,5")}) {
        const Reading r = read(formatter, text);
        EXPECT_FALSE(r.ok) << qPrintable(text);
        EXPECT_FALSE(r.value.isValid()) << qPrintable(text);
        // Syntax errors all get this one message with the typed text in it, unlike the division,
        // which keeps Decimal's own reason.
        EXPECT_EQ(r.error, QStringLiteral("Invalid arithmetic expression \"%1\".").arg(text));
    }
}

// Hostile text of any length and any characters never raises out of a reading.
TEST(ArithmeticFormatter, NeverRaisesWhileReading) {
    log::Capture capture;
    ArithmeticFormatter formatter;
    const QList<QString> inputs{
        QString(10000, QLatin1Char('(')),
        QStringLiteral("((1)"),
        QStringLiteral("1))"),
        QString(1 << 20, QLatin1Char('1')),
        QStringLiteral("1/0"),
        QStringLiteral("0/0"),
        QString::fromUtf8("٣+٤"),
        QString::fromUtf8("１２３"),
        QStringLiteral("1\nabcdef\n2"),
        QString(QChar(0xD800)),
        QString(QChar(0)),
        QStringLiteral("%IGNORE"),
        QStringLiteral("{NUMBER}"),
    };
    for (const QString& input : inputs) {
        Reading r;
        // The message is cut to 20 characters because one input has more than a million.
        EXPECT_NO_THROW(r = read(formatter, input)) << qPrintable(input.left(20));
        EXPECT_FALSE(r.ok) << qPrintable(input.left(20));
        EXPECT_FALSE(r.error.isEmpty());
    }
}

TEST(ArithmeticFormatter, FollowsTheUserSeparators) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(QStringLiteral("."), GlobalDefaultKey::ThousandsSeparator);
    defaults.setObject(QStringLiteral(","), GlobalDefaultKey::DecimalSeparator);
    ArithmeticFormatter formatter;
    const Reading german = read(formatter, QStringLiteral("1.234,5*2"));
    const QString shown = formatter.stringForObjectValue(QVariant::fromValue(Decimal(25, -1, false)));
    // Both results are stored before the defaults are removed, and the first assertion comes after
    // that; a failed one would otherwise return early and leave these separators to later tests.
    defaults.removeObject(GlobalDefaultKey::ThousandsSeparator);
    defaults.removeObject(GlobalDefaultKey::DecimalSeparator);
    ASSERT_TRUE(german.ok) << qPrintable(german.error);
    EXPECT_EQ(german.value.value<Decimal>(), Decimal(2469));
    EXPECT_EQ(shown, QStringLiteral("2,5"));
    // Back to en-US, the same formatter reads with the other grammar.
    const Reading english = read(formatter, QStringLiteral("1,234.5*2"));
    ASSERT_TRUE(english.ok) << qPrintable(english.error);
    EXPECT_EQ(english.value.value<Decimal>(), Decimal(2469));
    EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(Decimal(25, -1, false))), QStringLiteral("2.5"));
    // A value that is not a number has no text form.
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("text")), QString());
}

} // namespace

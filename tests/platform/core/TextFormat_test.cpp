/*
 * Checks formatText against tables of format, arguments and expected text. One table covers
 * directives that have their argument, the other missing arguments and percent signs that form no
 * directive. Arguments travel as variants, so one directive is tried with several types, including
 * Decimal values built by dec.
 */
#include "platform/core/Decimal.h"
#include "platform/core/TextFormat.h"

#include <gtest/gtest.h>

using namespace wf;

// Has to be in the global namespace, where QString lives, so that gtest finds it by
// argument-dependent lookup and prints readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {
QVariant dec(const char* text) { return QVariant::fromValue(*Decimal::fromString(std::string_view(text))); }
} // namespace

// The decimal 2.675 rounds to 2.68, whereas the nearest double lies just below 2.675 and would
// give 2.67. An integer directive cuts the fraction off, so -7.9 becomes -7.
TEST(TextFormat, FillsDirectivesFromArguments) {
    struct Case {
        const char* format;
        QVariantList args;
        const char* expected;
    } cases[] = {
        {"%@ Backup", {QStringLiteral("Budget")}, "Budget Backup"},
        {"%@ %@", {QStringLiteral("Domain"), QStringLiteral("Key")}, "Domain Key"},
        {"%@/%@", {QStringLiteral("Type"), 3}, "Type/3"},
        {"Invalid format %i", {42}, "Invalid format 42"},
        {"%d and %ld and %lld", {-1, qint64(1) << 40, 7u}, "-1 and 1099511627776 and 7"},
        {"state \"%s\"", {QStringLiteral("start")}, "state \"start\""},
        {"%.2f", {2.5}, "2.50"},
        {"%.6f", {1.0 / 3.0}, "0.333333"},
        {"%f", {1.5}, "1.500000"},
        {"%.0f", {2.0}, "2"},
        {"%.2f", {dec("2.675")}, "2.68"},
        {"%.2f", {dec("-3")}, "-3.00"},
        {"%.2f", {dec("1e-5")}, "0.00"},
        {"%@", {dec("1.50")}, "1.5"},
        {"%i", {dec("-7.9")}, "-7"},
        {"%@ and %@", {QVariant(), 1.25}, "(null) and 1.25"},
        {"%@", {true}, "1"},
        {"100%%", {}, "100%"},
        {"%2$@ before %1$@", {QStringLiteral("a"), QStringLiteral("b")}, "b before a"},
        {"%03d|%-4d|%4d", {7, 7, 7}, "007|7   |   7"},
        {"%i minutes", {QStringLiteral("12")}, "12 minutes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}

// A missing argument gives empty text, unlike a null one, which prints "(null)". In "%d%%%" the %d
// vanishes, %% gives one percent sign and the stray last one stays, hence "%%".
TEST(TextFormat, MissingArgumentsAndStrayPercentsNeverCrash) {
    struct Case {
        const char* format;
        QVariantList args;
        const char* expected;
    } cases[] = {
        {"%@ and %@", {QStringLiteral("one")}, "one and "},
        {"%5$@!", {1}, "!"},
        {"%d%%%", {}, "%%"},
        {"50%", {}, "50%"},
        {"%.2", {1.0}, "%.2"},
        {"%k stays", {1}, "%k stays"},
        {"", {1, 2}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}

// Inserted text must not be scanned again, so even its "%%" stays doubled.
TEST(TextFormat, ArgumentTextIsNeverReadAsFormat) {
    EXPECT_EQ(formatText(QStringLiteral("Error: %@"), {QStringLiteral("%@ %s %n %d %%")}),
              QStringLiteral("Error: %@ %s %n %d %%"));
}

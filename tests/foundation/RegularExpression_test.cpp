/*
 * Pins a regular expression wrapper that matches a whole token, not a part of it, and ignores case
 * unless told otherwise. A parameterised table covers the matching rules, and the single tests
 * cover tokens with a NUL inside, patterns that do not compile, explicit options and the archive
 * form. The pattern is compiled on construction, so a bad one raises there, and decoding an
 * archive yields an expression that is ready to match.
 */
#include "foundation/RegularExpression.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

struct MatchCase {
    const char* pattern;
    const char* token;
    bool matches;
};

// Holds no state; it lets gtest run and report every MatchCase as a test of its own.
class RegularExpressionMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegularExpressionMatch, MatchesWholeTokensOnlyIgnoringCase) {
    const MatchCase& c = GetParam();
    const RegularExpression expression(QString::fromUtf8(c.pattern));
    EXPECT_EQ(expression.matchesToken(QString::fromUtf8(c.token)), c.matches) << c.pattern << " / " << c.token;
}

// Both ends of the token must be reached: "123 " fails on its last space, and "ab" fails "a|b"
// because either branch covers just one of its two characters.
INSTANTIATE_TEST_SUITE_P(Cases, RegularExpressionMatch,
                         ::testing::Values(MatchCase{"[0-9]+", "123", true}, MatchCase{"[0-9]+", "12a", false},
                                           MatchCase{"[0-9]+", "123 ", false}, MatchCase{"[0-9]+", "a123", false},
                                           MatchCase{"abc", "ABC", true}, MatchCase{"a|b", "ab", false},
                                           MatchCase{"a|b", "b", true},
                                           // Without newline mode a line break is an ordinary character:
                                           // a two-line token is not one token of the pattern.
                                           MatchCase{"[0-9]+", "12\n34", false},
                                           MatchCase{"[0-9]+(\n[0-9]+)?", "12\n34", true},
                                           MatchCase{".*", "a\nb", true},
                                           // Multi-byte characters follow the UTF-8 locale.
                                           MatchCase{"caf.", "café", true}, MatchCase{"[éè]+", "ÉÈ", true}));

TEST(RegularExpression, NulInsideTokenDoesNotEndIt) {
    const RegularExpression digits(QStringLiteral("[0-9]+"));
    // The length is given because the literal holds a NUL. Measured as a C string it would end
    // after "12", which does match the digits, and the test would prove nothing.
    const QByteArray token("12\0ab", 5);
    EXPECT_FALSE(digits.matchesToken(token.constData(), size_t(token.size())));
    EXPECT_FALSE(digits.matchesToken(QString::fromLatin1(token)));
}

TEST(RegularExpression, PatternThatDoesNotCompileRaisesWithLibraryText) {
    // An open bracket, a repeat whose minimum of 2 exceeds its maximum of 1, and an open group.
    for (const char* pattern : {"[0-9", "a{2,1}", "(ab"}) {
        try {
            RegularExpression expression(QString::fromUtf8(pattern));
            ADD_FAILURE() << pattern << " compiled";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), QStringLiteral("NSMallocException")) << pattern;
            EXPECT_FALSE(e.reason().isEmpty()) << pattern;
        }
    }
}

TEST(RegularExpression, OptionsAreOursNotTheLibrarys) {
    // Options passed in replace the defaults instead of adding to them, so Extended alone makes
    // case count.
    const RegularExpression caseSensitive(QStringLiteral("abc"), RegularExpression::Extended);
    EXPECT_FALSE(caseSensitive.matchesToken(QStringLiteral("ABC")));
    const RegularExpression withSubMatches(QStringLiteral("a+"),
                                           RegularExpression::Extended | RegularExpression::IgnoreCase);
    EXPECT_TRUE(withSubMatches.matchesToken(QStringLiteral("AA")));
    // The number itself is pinned because the archive stores the options as an integer; with other
    // bit values, archives already written would be read with a different meaning.
    EXPECT_EQ(RegularExpression::DefaultOptions, 7);
}

TEST(RegularExpression, ArchiveRoundTripCompilesAgain) {
    const RegularExpression original(QStringLiteral("[a-c]{2}"));
    const QVariantMap archive = original.encode();
    EXPECT_EQ(archive.value(QStringLiteral("stringValue")).toString(), QStringLiteral("[a-c]{2}"));
    EXPECT_EQ(archive.value(QStringLiteral("options")).toInt(), 7);
    const auto decoded = RegularExpression::decode(archive);
    // Two letters in the other case match, so both the pattern and the ignoring of case came
    // through the archive. "cab" is one letter too long for {2}.
    EXPECT_TRUE(decoded->matchesToken(QStringLiteral("CA")));
    EXPECT_FALSE(decoded->matchesToken(QStringLiteral("cab")));
}

} // namespace

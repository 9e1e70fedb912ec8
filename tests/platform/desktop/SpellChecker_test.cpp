/*
 * Looks for the next misspelled word from a given position, with the US English dictionary and
 * with none. A find is a start and a length in characters; nullopt means nothing to mark.
 */
#include "platform/desktop/SpellChecker.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

TEST(SpellChecker, FindsTheNextMisspelledWordOfTheInstalledDictionary) {
    const SpellChecker checker(QStringLiteral("en_US"));
    ASSERT_TRUE(checker.isAvailable()) << "the US English dictionary is installed with the program's packages";
    struct Case {
        const char* text;
        int from;
        std::optional<std::pair<int, int>> expected;
    };
    // In "first  recieve, then" the two spaces put the word at 7, and its length of 7 leaves out
    // the comma. Starting at 9 in a text of four characters finds nothing.
    const Case cases[] = {
        {"Pay to the order of", 0, std::nullopt},
        {"Pay teh order", 0, std::make_pair(4, 3)},
        {"Pay teh order", 5, std::nullopt},          // starts inside the word: the next one is spelt right
        {"Invoice 2026 A7X total", 0, std::nullopt}, // words with digits are never marked
        {"first  recieve, then", 0, std::make_pair(7, 7)},
        {"", 0, std::nullopt},
        {"word", 9, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checker.nextMisspelledWord(QString::fromUtf8(c.text), c.from), c.expected) << c.text << " " << c.from;
}

TEST(SpellChecker, WithoutADictionaryNothingIsMarked) {
    QTemporaryDir empty;
    // The empty folder is given as the place to search, so no dictionary turns up.
    const SpellChecker checker(QStringLiteral("en_US"), {empty.path()});
    EXPECT_FALSE(checker.isAvailable());
    EXPECT_EQ(checker.nextMisspelledWord(QStringLiteral("Pay teh order"), 0), std::nullopt);
}

/*
 * Calls the scanner's tokenizers in sequence on one text, so each result depends on where the call
 * before it left the position and the line count. The static token checks at the end need no
 * scanner.
 */
#include "translators/QIFScanner.h"

#include <gtest/gtest.h>

using namespace wf;

TEST(QIFScannerTokens, TokenizersScanByIndexAndCountLines) {
    QIFScanner scanner;
    scanner.setText(QStringLiteral("  A\r\n\r\nB\n  value  \n   \n"));
    EXPECT_EQ(scanner.nextCharacterToken(), QStringLiteral("A"));
    EXPECT_EQ(scanner.line(), 0u);
    EXPECT_EQ(scanner.nextCharacterToken(), QStringLiteral("B")); // "\r\n" is one line end
    EXPECT_EQ(scanner.line(), 2u);
    EXPECT_EQ(scanner.nextLineToken(), QString(""));
    EXPECT_EQ(scanner.nextEnumeratedValueToken(), QStringLiteral("VALUE"));
    EXPECT_EQ(scanner.nextEnumeratedValueToken(), QString(""));
    // The text is used up here, and that is reported as a null string.
    EXPECT_TRUE(scanner.nextEnumeratedValueToken().isNull());
    EXPECT_TRUE(scanner.nextCharacterToken().isNull());
    EXPECT_EQ(scanner.reverseCharacterToken(), QStringLiteral("\n"));
    // The text has five line ends, CR LF counting once; stepping back over the last one takes the
    // count from 5 to 4.
    EXPECT_EQ(scanner.line(), 4u);

    QIFScanner other;
    other.setText(QStringLiteral(" !Type:Bank\n^\nIBM,12.5,1/2/09\n"));
    EXPECT_TRUE(other.nextHeaderCharacterToken().isNull()); // the blank is not skipped
    EXPECT_EQ(other.nextLineToken(), QStringLiteral(" !Type:Bank"));
    EXPECT_EQ(other.nextPriceEntryToken(), QStringLiteral("^"));
    EXPECT_EQ(other.nextPriceEntryToken(), QString("")); // the rest of the "^" line
    EXPECT_EQ(other.nextPriceEntryToken(), QStringLiteral("IBM,12.5,1/2/09"));

    EXPECT_TRUE(QIFScanner::isTransferAccountToken(QStringLiteral("[Savings]")));
    EXPECT_FALSE(QIFScanner::isTransferAccountToken(QStringLiteral("[")));
    EXPECT_TRUE(QIFScanner::isEndOfFileToken(QString(QChar(0))));
    EXPECT_TRUE(QIFScanner::isWhitespaceToken(QString()));
    EXPECT_TRUE(QIFScanner::isLineEndingToken(QStringLiteral("a\u2028")));
}

/*
 * Checks that each type in allTypes has a title that is not empty, not shaped like a code and not
 * shared with another type, then compares a few titles word for word.
 */
#include "foundation/FourCharCodeFormatting.h"
#include "model/TransactionType.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace wf;

TEST(TransactionTypeTitles, EveryTypeReadsAsItsMeaningNeverItsCode) {
    QSet<QString> seen;
    for (FourCharCode code : TransactionType::allTypes()) {
        const QString title = TransactionType::title(code);
        EXPECT_FALSE(title.isEmpty());
        // A code is shown only where it happens to be the word itself ("Cash", "Fee").
        if (title == stringWithFourCharCode(code).trimmed())
            EXPECT_TRUE(title == QStringLiteral("Cash") || title == QStringLiteral("Fee")) << title.toStdString();
        // Catches text of alternating case such as "AbCd"; an ordinary word such as "Cash" does
        // not match.
        EXPECT_FALSE(title.contains(QRegularExpression(QStringLiteral("^[A-Z][a-z][A-Z][a-z]$"))))
            << title.toStdString();
        EXPECT_FALSE(seen.contains(title)) << "two types read the same: " << title.toStdString();
        seen.insert(title);
    }
    // The last row is a code without a title of its own, which must read as Other and not come
    // back empty.
    const struct {
        FourCharCode code;
        const char* title;
    } named[] = {{TransactionType::General, "General"},
                 {TransactionType::Cheque, "Cheque"},
                 {TransactionType::TradeShares, "Buy or Sell Shares"},
                 {TransactionType::CashMachine, "Cash Machine"},
                 {fourCC("Zz9?"), "Other"}};
    for (const auto& n : named)
        EXPECT_EQ(TransactionType::title(n.code), QString::fromUtf8(n.title));
}

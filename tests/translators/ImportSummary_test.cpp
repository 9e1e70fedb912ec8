#include "translators/ImportSummary.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "translators/ImportController.h"
#include "translators/Translator.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

std::unique_ptr<AccountingDocument> summaryDocument() {
    return AccountingDocument::makeUntitled(Document::BinaryTypeName);
}

void addLeg(AccountingDocument& document, LedgerAccount* account, double amount, bool cleared,
            QDate day = QDate(2026, 3, 1)) {
    ObjectContext& context = *document.managedObjectContext();
    auto* entry = context.insert<JournalEntry>(JournalEntry::EntityName);
    entry->setDate(QDateTime(day, QTime(12, 0)));
    entry->setJournal(document.accountingLibrary()->generalJournal());
    auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
    leg->setAccount(account);
    entry->addTransactionsObject(leg);
    leg->setAmount(amount);
    if (cleared)
        leg->setClearedDate(QDateTime(day.addDays(1), QTime(12, 0)));
}

} // namespace

// The books' balance on the statement's date beside the statement's: legs count whether or not they are cleared
// (the bank's balance holds what the user never marked), and legs after the statement's date do not.
TEST(ImportSummaryRows, BookBalancesOnTheStatementDateBesideStatementBalancesByName) {
    auto books = summaryDocument();
    const Currency* home = books->accountingLibrary()->homeCurrency();
    LedgerAccount* checking = test::addAccount(*books, QStringLiteral("Checking"), AccountType::Bank);
    for (int i = 0; i < 10; ++i)
        addLeg(*books, checking, 0.1, true); // ten tenths are one, added as decimals
    addLeg(*books, checking, 500, false);
    addLeg(*books, checking, -75, false, QDate(2026, 3, 31)); // on the statement's day
    addLeg(*books, checking, -40, true, QDate(2026, 4, 1));   // after it
    const QDateTime asOf(QDate(2026, 3, 31), QTime(0, 0));
    EXPECT_EQ(ImportSummary::balanceForAccount(checking, asOf, home), Decimal(426));
    EXPECT_EQ(ImportSummary::balanceForAccount(checking, QDateTime(), home), Decimal(386));
    EXPECT_EQ(ImportSummary::balanceForAccount(nullptr, asOf, home), Decimal());

    auto imported = summaryDocument();
    LedgerAccount* statement = test::addAccount(*imported, QStringLiteral("CHK 1234"), AccountType::Bank);
    LedgerAccount* unmatched = test::addAccount(*imported, QStringLiteral("Brokerage"), AccountType::Bank);
    test::addAccount(*imported, QStringLiteral("No balance"), AccountType::Bank);
    auto reader = Translator::make(Translator::OFX, Translator::Read);
    reader->setDocument(imported.get());
    reader->setExpectedBalance(Decimal(426), statement, asOf);
    reader->setExpectedBalance(Decimal(40), unmatched);

    auto controller = ImportController::create();
    controller->setDocument(books.get());
    controller->setImportedDocument(imported.get());
    controller->setSelectedMatch(checking, statement);

    const QList<ImportSummaryRow> rows = ImportSummary::reconciliationRows(*reader, *controller, *imported, home);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].accountName, QStringLiteral("Brokerage"));
    EXPECT_EQ(rows[0].actualBalance, Decimal());
    EXPECT_EQ(rows[0].difference, Decimal(-40));
    EXPECT_EQ(rows[0].currency, home);
    EXPECT_EQ(rows[1].accountName, QStringLiteral("Checking"));
    EXPECT_EQ(rows[1].account, statement);
    EXPECT_EQ(rows[1].actualBalance, Decimal(426));
    EXPECT_EQ(rows[1].expectedBalance, Decimal(426));
    EXPECT_TRUE(rows[1].difference.isZero());

    // A later statement of the same account without a date compares the whole account.
    reader->setExpectedBalance(Decimal(426), statement);
    EXPECT_FALSE(reader->expectedBalanceDateForAccount(statement).isValid());
    EXPECT_EQ(ImportSummary::reconciliationRows(*reader, *controller, *imported, home)[1].difference, Decimal(-40));
}

// The summary's figures through a money formatter in the account's currency.
TEST(ImportSummaryRows, AmountsShowInTheAccountsCurrency) {
    auto books = summaryDocument();
    Currency* dollars = books->accountingLibrary()->homeCurrency();
    ASSERT_NE(dollars, nullptr);
    ASSERT_EQ(dollars->currencySymbol(), QStringLiteral("$"));
    auto* yen = books->managedObjectContext()->insert<Currency>(Currency::EntityName);
    yen->setCurrencyCode(QStringLiteral("JPY"));
    yen->setCurrencySymbol(QStringLiteral("¥"));
    yen->setDecimalPlaces(0);
    yen->setCurrencySymbolPosition(fourCC("Rght"));
    const struct {
        Decimal amount;
        const Currency* currency;
        const char* shown;
    } cases[] = {
        {*Decimal::fromString(std::string_view("40189.17")), dollars, "$40,189.17"},
        {Decimal(1500), dollars, "$1,500.00"},
        // Zero in its currency's format like the amounts beside it, not a bare "0.00" or the "-" of other columns.
        {Decimal(), dollars, "$0.00"},
        {Decimal(125000), yen, "125,000¥"},
        {Decimal(), yen, "0¥"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportSummary::formattedAmount(c.amount, c.currency), QString::fromUtf8(c.shown));
    // A negative difference is told as one, in the user's negative format.
    const QString negative =
        ImportSummary::formattedAmount(*Decimal::fromString(std::string_view("-38750.97")), dollars);
    EXPECT_TRUE(negative.contains(QStringLiteral("38,750.97")) && (negative.contains(u'-') || negative.contains(u'(')))
        << negative.toStdString();
}

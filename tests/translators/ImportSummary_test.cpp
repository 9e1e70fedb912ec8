#include "translators/ImportSummary.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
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

void addLeg(AccountingDocument& document, LedgerAccount* account, double amount, bool cleared) {
    ObjectContext& context = *document.managedObjectContext();
    auto* entry = context.insert<JournalEntry>(JournalEntry::EntityName);
    entry->setDate(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    entry->setJournal(document.accountingLibrary()->generalJournal());
    auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
    leg->setAccount(account);
    entry->addTransactionsObject(leg);
    leg->setAmount(amount);
    if (cleared)
        leg->setClearedDate(QDateTime(QDate(2026, 3, 2), QTime(12, 0)));
}

} // namespace

TEST(ImportSummaryRows, ClearedBalancesBesideStatementBalancesByName) {
    auto books = summaryDocument();
    const Currency* home = books->accountingLibrary()->homeCurrency();
    LedgerAccount* checking = test::addAccount(*books, QStringLiteral("Checking"), AccountType::Bank);
    for (int i = 0; i < 10; ++i)
        addLeg(*books, checking, 0.1, true); // ten tenths are one, added as decimals
    addLeg(*books, checking, 500, false);    // not cleared: not counted
    EXPECT_EQ(ImportSummary::clearedBalanceForAccount(checking, home), Decimal(1));
    EXPECT_EQ(ImportSummary::clearedBalanceForAccount(nullptr, home), Decimal());

    auto imported = summaryDocument();
    LedgerAccount* statement = test::addAccount(*imported, QStringLiteral("CHK 1234"), AccountType::Bank);
    LedgerAccount* unmatched = test::addAccount(*imported, QStringLiteral("Brokerage"), AccountType::Bank);
    test::addAccount(*imported, QStringLiteral("No balance"), AccountType::Bank);
    auto reader = Translator::make(Translator::OFX, Translator::Read);
    reader->setDocument(imported.get());
    reader->setExpectedBalance(Decimal(125, -2, false), statement);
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
    EXPECT_EQ(rows[1].accountName, QStringLiteral("Checking"));
    EXPECT_EQ(rows[1].account, statement);
    EXPECT_EQ(rows[1].actualBalance, Decimal(1));
    EXPECT_EQ(rows[1].expectedBalance, Decimal(125, -2, false));
    EXPECT_EQ(rows[1].difference, Decimal(25, -2, true));
}

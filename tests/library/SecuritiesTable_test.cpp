/*
 * Checks the table of securities as a model over a real document: adding, deleting and editing
 * rows, and how each action can be undone. SecuritiesBooks supplies the document and fills it
 * directly, while the actions under test go through SecuritiesTable. Before acting, the tests
 * empty the undo stack, so an undo meets the table's own steps and not the preparation. After an
 * undo they call processPendingChanges() before reading the rows again.
 */
#include "document/AccountingDocument.h"
#include "library/SecuritiesTable.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/InvestmentTransaction.h"
#include "model/Security.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// The document must stay the first member: context and library are initialised from it, in the
// order of declaration.
struct SecuritiesBooks {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();

    Security* security(const QString& name, int transactions) {
        Security* s = Security::insertNew(context, Security::Kind::Stock);
        s->setName(name);
        s->setCurrency(library->homeCurrency());
        s->setLibrary(library);
        // The transactions carry nothing but their link to the security, which is enough for
        // counting and deleting them.
        for (int i = 0; i < transactions; ++i) {
            auto* t = context->insert<InvestmentTransaction>(InvestmentTransaction::EntityName);
            t->setSecurity(s);
        }
        return s;
    }
    Currency* currency(const QString& name, bool enabled) {
        auto* c = context->insert<Currency>(Currency::EntityName);
        c->setName(name);
        c->setEnabled(enabled);
        library->addCurrenciesObject(c);
        return c;
    }
    QStringList names(const SecuritiesTable& table) const {
        QStringList list;
        for (int row = 0; row < table.rowCount(); ++row)
            list << table.index(row, SecuritiesTable::NameColumn).data().toString();
        return list;
    }
};

} // namespace

TEST(SecuritiesTableTest, AddsUniqueNamesSortedEachOneUndoStep) {
    SecuritiesBooks books;
    books.context->undoManager()->removeAllActions();
    SecuritiesTable table(books.context, books.library);
    EXPECT_EQ(table.rowCount(), 0);
    for (int i = 0; i < 3; ++i)
        table.addSecurity();
    EXPECT_EQ(books.names(table), (QStringList{"untitled security", "untitled security2", "untitled security3"}));
    EXPECT_EQ(table.securityAt(0)->currency(), books.library->homeCurrency());
    EXPECT_EQ(books.context->undoManager()->undoActionName(), "Add Security");
    // One undo takes back the third security only, which shows that each addition is a step of its
    // own.
    books.context->undoManager()->undo();
    books.context->processPendingChanges();
    EXPECT_EQ(books.names(table), (QStringList{"untitled security", "untitled security2"}));
    // Brings "untitled security3" back, so that renaming row 1 leaves a hole in the middle: the
    // plain name and number 3 are taken, and 2 is free again.
    table.addSecurity();
    // A gap is filled first; unnamed securities are skipped.
    table.securityAt(1)->setName("Acme");
    books.security(QString(), 0);
    EXPECT_EQ(table.nextUniqueSecurityName(), "untitled security2");
}

TEST(SecuritiesTableTest, DeletesWithInvestmentTransactionsAndUndoBringsThemBack) {
    SecuritiesBooks books;
    Security* first = books.security("Bonds", 3);
    Security* second = books.security("Acme", 4);
    books.security("Spare", 0);
    books.context->processPendingChanges();
    books.context->undoManager()->removeAllActions();
    SecuritiesTable table(books.context, books.library);
    EXPECT_EQ(books.names(table), (QStringList{"Acme", "Bonds", "Spare"}));
    // The count is the sum over the securities given, 3 + 4 = 7. Row 2 below is "Spare", since the
    // rows are sorted by name and not by creation.
    EXPECT_EQ(SecuritiesTable::investmentTransactionCount({first, second}), 7);
    EXPECT_EQ(SecuritiesTable::investmentTransactionCount({table.securityAt(2)}), 0);
    // Collected before the deletion, so that each transaction can still be checked once its
    // security is gone.
    const QList<InvestmentTransaction*> trades = first->investmentTransactions() + second->investmentTransactions();
    table.deleteSecurities({first, second});
    EXPECT_EQ(books.names(table), QStringList{"Spare"});
    for (InvestmentTransaction* trade : trades)
        EXPECT_TRUE(trade->isDeleted());
    // A single undo has to restore both securities together with their seven transactions, so the
    // whole deletion is one step. The same pointers are used again afterwards.
    books.context->undoManager()->undo();
    books.context->processPendingChanges();
    EXPECT_EQ(books.names(table), (QStringList{"Acme", "Bonds", "Spare"}));
    EXPECT_EQ(SecuritiesTable::investmentTransactionCount({first, second}), 7);
}

TEST(SecuritiesTableTest, CellEditsCommitNamedStepsAndRefuseUnknownCurrencies) {
    SecuritiesBooks books;
    Currency* euro = books.currency("Euro", true);
    Currency* off = books.currency("Zloty", false);
    books.security("Acme", 0);
    books.context->processPendingChanges();
    books.context->undoManager()->removeAllActions();
    SecuritiesTable table(books.context, books.library);
    EXPECT_TRUE(table.enabledCurrencies().contains(euro));
    EXPECT_FALSE(table.enabledCurrencies().contains(off));

    const QModelIndex symbol = table.index(0, SecuritiesTable::SymbolColumn);
    EXPECT_TRUE(table.setData(symbol, "ACM"));
    EXPECT_EQ(symbol.data().toString(), "ACM");
    // The step's name contains the column and the new value, in curly quotes.
    EXPECT_EQ(books.context->undoManager()->undoActionName(), QString("Symbol \u201CACM\u201D"));

    const QModelIndex currency = table.index(0, SecuritiesTable::CurrencyColumn);
    Currency* before = table.securityAt(0)->currency();
    // The cell's own currency stays offered even when it is not enabled.
    ASSERT_TRUE(before);
    // Disables the currency the security already uses, so that it can be in the choices only
    // because the cell holds it. Zloty, disabled and unused here, stays out.
    before->setEnabled(false);
    EXPECT_EQ(table.currencyChoices(table.securityAt(0)), (QList<Currency*>{before, euro}));
    // Refused although Zloty exists, because it is not enabled; the next name matches no currency
    // at all. Both return false and leave the security's currency alone.
    EXPECT_FALSE(table.setData(currency, "Zloty"));
    EXPECT_FALSE(table.setData(currency, "No such money"));
    EXPECT_EQ(table.securityAt(0)->currency(), before);
    EXPECT_TRUE(table.setData(currency, "Euro"));
    EXPECT_EQ(table.securityAt(0)->currency(), euro);

    // Takes back the change to Euro and restores the earlier currency, even though that one has
    // been disabled in the meantime.
    books.context->undoManager()->undo();
    books.context->processPendingChanges();
    EXPECT_EQ(table.securityAt(0)->currency(), before);
    EXPECT_EQ(currency.data().toString(), before->name());
}

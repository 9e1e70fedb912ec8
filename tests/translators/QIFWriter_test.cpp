/*
 * Builds small sets of books in memory, exports chosen accounts and legs as QIF and compares the
 * resulting text. Books supplies accounts, entries and a write helper that runs a writer on a
 * temporary file and returns its content, or a marker when the export does not succeed.
 * CurrencyBooks extends it with yen and dinar accounts, and the last test sends its text back
 * through the reader to see that the imported entries balance. That test processes the pending
 * gains before it exports.
 */
#include "translators/QIFWriter.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

struct Books {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    ObjectContext& context() { return *document->managedObjectContext(); }

    LedgerAccount* account(const QString& name, FourCharCode type) { return test::addAccount(*document, name, type); }
    // An entry of legs {account, amount, memo}; answers the first leg.
    LedgerTransaction* entry(const QDate& day, const QList<std::tuple<LedgerAccount*, int, QString>>& legs) {
        auto* e = context().insert<JournalEntry>(JournalEntry::EntityName);
        e->setDate(QDateTime(day, QTime(12, 0)));
        e->setJournal(document->accountingLibrary()->generalJournal());
        LedgerTransaction* first = nullptr;
        for (const auto& [account, cents, memo] : legs) {
            auto* t = context().insert<LedgerTransaction>(LedgerTransaction::EntityName);
            t->setAccount(account);
            e->addTransactionsObject(t);
            // Amounts come in cents: -2550 becomes the magnitude 2550 with exponent -2 and the
            // negative flag, that is -25.50. The sign is passed apart because the magnitude is
            // unsigned.
            t->setAmount(Decimal(uint64_t(std::abs(cents)), -2, cents < 0).toDouble());
            t->setMemo(memo);
            if (!first)
                first = t;
        }
        return first;
    }

    QString write(const QVariantList& segments) {
        QTemporaryDir dir;
        auto writer = std::static_pointer_cast<QIFWriter>(Translator::make(Translator::QIF, Translator::Write));
        writer->setDocument(document.get());
        writer->setExportFile(dir.filePath(QStringLiteral("out.qif")));
        int status = 0;
        // Observed before the export starts, so a finish posted during the call itself is not
        // missed. Status stays 0 until a notification from this writer arrives, so 0 can stand for
        // not finished.
        NotificationObservation finish(Translator::DidFinishNotification, writer.get(), [&](const Notification& n) {
            status = n.userInfo.value(Translator::StatusKey).toInt();
        });
        writer->externaliseSegments(segments);
        // The wait ends when a status arrives or the loop helper gives up. Any outcome but status
        // 1 turns into a text that no expectation matches, so a failed export shows up as a failed
        // comparison.
        if (!runEventLoopUntil([&] { return status != 0; }) || status != 1)
            return QStringLiteral("<failed>");
        // Read while dir is still in scope, since QTemporaryDir removes the directory and the file
        // when it is destroyed.
        QFile file(writer->exportFile());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
};

} // namespace

// The accounts are handed over out of order to show that the writer sorts them: by type first,
// then by name, so Alpha precedes beta among the banks although beta was added first. A receivable
// is written as Oth A, a credit line as CCard and equity as Oth L.
TEST(QIFWriterText, AccountsAndCategoriesInTypeOrderWithTheirWords) {
    Books books;
    QList<Object*> accounts;
    for (const auto& [name, type] : QList<std::pair<QString, FourCharCode>>{{"beta", AccountType::Bank},
                                                                            {"Wallet", AccountType::Cash},
                                                                            {"Alpha", AccountType::Bank},
                                                                            {"Line", AccountType::CreditLine},
                                                                            {"Owed", AccountType::Receivable},
                                                                            {"Equity", AccountType::Equity},
                                                                            {"Car", AccountType::Loan}})
        accounts << books.account(name, type);
    // Food is passed first but Salary is written first, income coming before expense. The account
    // number goes to the R line and the description to the D line, and a line is left out where
    // its value is not set.
    LedgerAccount* food = books.account(QStringLiteral("Food"), AccountType::Expense);
    food->setAccountNumber(QStringLiteral("Sched C"));
    LedgerAccount* salary = books.account(QStringLiteral("Salary"), AccountType::Income);
    salary->setAccountDescription(QStringLiteral("Wages"));
    EXPECT_EQ(books.write({QIFWriter::segment(QIFWriter::AccountsSegment, accounts),
                           QIFWriter::segment(QIFWriter::CategoriesSegment, {food, salary}),
                           QIFWriter::segment(QStringLiteral("Other"), {food})}),
              QStringLiteral("!Account\nNWallet\nTCash\n^\nNAlpha\nTBank\n^\nNbeta\nTBank\n^\nNOwed\nTOth A\n^\n"
                             "NLine\nTCCard\n^\nNCar\nTLoan\n^\nNEquity\nTOth L\n^\n"
                             "!Type:Cat\nNSalary\nDWages\nI\n^\nNFood\nE\nRSched C\n^\n"));
}

TEST(QIFWriterText, TransactionsByDateWithCategoryAndSplitLines) {
    Books books;
    LedgerAccount* alpha = books.account(QStringLiteral("Alpha"), AccountType::Bank);
    LedgerAccount* beta = books.account(QStringLiteral("beta"), AccountType::Bank);
    LedgerAccount* food = books.account(QStringLiteral("Food"), AccountType::Expense);
    LedgerAccount* home = books.account(QStringLiteral("Home"), AccountType::Expense);
    // A single other leg without a memo is named on the L line alone. The line feed inside the
    // memo becomes a blank, since a line feed ends a field in QIF.
    LedgerTransaction* shop =
        books.entry(QDate(2009, 1, 2), {{alpha, -2550, QStringLiteral("line1\nline2")}, {food, 2550, QString()}});
    shop->setName(QStringLiteral("Shop"));
    shop->setChequeNumber(QStringLiteral("12"));
    shop->setClearedDate(QDateTime(QDate(2009, 1, 2), QTime(12, 0)));
    // Here the other leg has a memo, which the L line cannot carry, so an S, M and $ group follows
    // it. The beta leg is -100.00 but appears as $100.00, because a split is stated with the sign
    // of its effect on alpha.
    LedgerTransaction* transfer =
        books.entry(QDate(2009, 1, 1), {{alpha, 10000, QString()}, {beta, -10000, QStringLiteral("from b")}});
    // The memo of the Food line holds a record end and a category header. It has to come out on
    // one M line, as ^forged !Type:Cat.
    LedgerTransaction* split = books.entry(
        QDate(2009, 1, 3),
        {{alpha, -5000, QString()}, {food, 3000, QStringLiteral("^forged\n!Type:Cat")}, {home, 2000, QString()}});
    const QString text = books.write({QIFWriter::segment(QIFWriter::TransactionsSegment, {split, shop, transfer})});
    const QString head = QStringLiteral("!Account\nNAlpha\nTBank\n^\n!Type:Bank\n"
                                        "D01/01/09\nT100.00\nU100.00\nL[beta]\nS[beta]\nMfrom b\n$100.00\n^\n"
                                        "D01/02/09\nT-25.50\nU-25.50\nCX\nN12\nPShop\nMline1 line2\nLFood\n^\n"
                                        "D01/03/09\nT-50.00\nU-50.00\n");
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    // The splits, in no particular order; no value can start a line of its own.
    EXPECT_TRUE(text.contains(QStringLiteral("SFood\nM^forged !Type:Cat\n$-30.00\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SHome\nM\n$-20.00\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("^\n")));
    // The text opens with !Account, which no line feed precedes, so the one match is !Type:Bank. A
    // second match would mean that a memo had become a header.
    EXPECT_EQ(text.count(QStringLiteral("\n!")), 1);
}

TEST(QIFWriterText, StrictModeShortensAccountNamesOnly) {
    Books books;
    // Strict names replace the colon by # and are cut: these 35 characters come out as the 30 of
    // Travel#Europe, Asia and Africa.
    LedgerAccount* trips = books.account(QStringLiteral("Travel:Europe, Asia and Africa 2009"), AccountType::Bank);
    LedgerAccount* cafe = books.account(QStringLiteral("Caf\u00E9"), AccountType::Cash);
    LedgerAccount* sub = books.account(QStringLiteral("Auto:Fuel"), AccountType::Expense);
    LedgerTransaction* leg = books.entry(QDate(2009, 1, 1), {{cafe, -100, QString()}, {trips, 100, QString()}});
    books.entry(QDate(2009, 1, 2), {{cafe, -100, QString()}, {sub, 100, QString()}});
    // The defaults are shared within the process, so the key is removed right after the write; the
    // mode would otherwise carry over into later exports.
    UserDefaults::standard().setObject(QStringLiteral("Strict"), QIFWriter::CompatibilityModeKey);
    const QString text = books.write({QIFWriter::segment(QIFWriter::AccountsSegment, {trips}),
                                      QIFWriter::segment(QIFWriter::TransactionsSegment, {leg})});
    UserDefaults::standard().removeObject(QIFWriter::CompatibilityModeKey);
    EXPECT_EQ(text, QStringLiteral("!Account\nNTravel#Europe, Asia and Africa\nTBank\n^\n"
                                   "!Account\nNCafe\nTCash\n^\n!Type:Cash\n"
                                   "D01/01/09\nT-1.00\nU-1.00\nL[Travel#Europe, Asia and Africa]\n^\n"));
    EXPECT_EQ(QIFWriter::strictAccountNameForName(QStringLiteral("Auto:Fuel")), QStringLiteral("Auto#Fuel"));
}

namespace {

// Books in the home currency with accounts in yen (no places) and dinars (three), beside two home accounts.
struct CurrencyBooks : Books {
    // Members are initialised in the order they are declared: the base with its document, then
    // library, which foreignAccount uses while yens and dinars are set up. Moving library below
    // them would make it read an uninitialised pointer.
    AccountingLibrary* library = document->accountingLibrary();
    LedgerAccount* checking = account(QStringLiteral("Checking"), AccountType::Bank);
    LedgerAccount* savings = account(QStringLiteral("Savings"), AccountType::Bank);
    LedgerAccount* yens = foreignAccount(QStringLiteral("Yen"), QStringLiteral("JPY"), 0, 0.0102917);
    LedgerAccount* dinars = foreignAccount(QStringLiteral("Dinar"), QStringLiteral("KWD"), 3, 3.2474);

    // The rate is home currency per unit, so one yen counts 0.0102917 and one dinar 3.2474.
    LedgerAccount* foreignAccount(const QString& name, const QString& code, int places, double rate) {
        auto* c = context().insert<Currency>(Currency::EntityName);
        c->setName(name);
        c->setCurrencyCode(code);
        c->setDecimalPlaces(places);
        c->setExchangeRate(rate);
        library->addCurrenciesObject(c);
        LedgerAccount* a = account(name, AccountType::Bank);
        a->setCurrency(c);
        return a;
    }
    // Hides the entry helper of Books, which takes cents; entries made here start empty and are
    // filled through leg.
    JournalEntry* entry(int day) {
        auto* e = context().insert<JournalEntry>(JournalEntry::EntityName);
        e->setDate(QDateTime(QDate(2026, 3, day), QTime(12, 0)));
        e->setJournal(library->generalJournal());
        return e;
    }
    // States both values of the leg: amount in the account's own currency and base in the home
    // currency, as in 200 dinars worth 640. For the home accounts the two are equal.
    LedgerTransaction* leg(JournalEntry* e, LedgerAccount* account, double amount, double base) {
        auto* t = context().insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(t);
        t->setAccount(account);
        t->setAmount(amount);
        t->setBaseCurrencyAmount(base);
        return t;
    }
    // 30,000 yen from the dinars, whose leg the entry balances at the currencies' rates; the dinars were bought
    // at another rate, so that leg carries a gain.
    void yenFromDinars(const QString& memo) {
        // The dinars cost 640 / 200 = 3.2 each, against a current rate of 3.2474. Paying for
        // 30,000 yen, about 308.75 in home currency or 95.076 dinars, therefore realises a gain.
        JournalEntry* opening = entry(1);
        leg(opening, dinars, 200, 640);
        leg(opening, checking, -640, -640);
        JournalEntry* e = entry(5);
        auto* in = context().insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(in);
        in->setAccount(yens);
        in->setAmount(30000);
        // The dinars leg is not inserted here: it comes from setting the transfer account, and the
        // loop below looks it up by its account to give it the memo.
        in->setTransferAccount(dinars);
        for (LedgerTransaction* t : e->transactions())
            if (t->account() == dinars)
                t->setMemo(memo);
    }
    // 30,001 yen at two home cents the yen, paid half from each home account: each half is 15,000.5 yen.
    void yenFromTwoHomeAccounts() {
        // Rounding both halves the same way would give 30,000 or 30,002 yen, so one has to be
        // written as 15,000 and the other as 15,001.
        JournalEntry* e = entry(5);
        leg(e, yens, 30001, 600.02);
        leg(e, checking, -300.01, -300.01)->setMemo(QStringLiteral("half"));
        leg(e, savings, -300.01, -300.01);
    }
    QVariantList everyAccountsTransactions() {
        QVariantList segments;
        // Gives one segment for each account with legs, apart from income and expense. An entry
        // between two such accounts is thus written from both sides.
        for (LedgerAccount* a : library->accounts()) {
            if (a->type() == AccountType::Income || a->type() == AccountType::Expense || a->transactions().isEmpty())
                continue;
            QList<Object*> legs;
            for (LedgerTransaction* t : a->transactions())
                legs << t;
            segments << QIFWriter::segment(QIFWriter::TransactionsSegment, legs);
        }
        return segments;
    }
};

// The unbalanced entries of a QIF text read by the program's own reader into a new document.
QStringList unbalancedEntriesRead(const QString& text) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.qif"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    file.close();
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto reader = Translator::make(Translator::QIF, Translator::Read);
    int status = 0;
    NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [&](const Notification& n) {
        status = n.userInfo.value(Translator::StatusKey).toInt();
    });
    reader->setDocument(document.get());
    reader->setImportFiles({path});
    reader->internaliseInBackground(false);
    if (!runEventLoopUntil([&] { return status != 0; }) || status != 1)
        return {QStringLiteral("<not read>")};
    QStringList unbalanced;
    int entries = 0;
    for (ManagedObject* o : document->managedObjectContext()->executeFetch(FetchRequest(JournalEntry::EntityName))) {
        auto* entry = static_cast<JournalEntry*>(o);
        ++entries;
        LedgerTransaction* first = entry->transactions().value(0);
        if (first && first->balanced() && first->unassignedAmount() == 0.0)
            continue;
        QStringList legs;
        for (LedgerTransaction* t : entry->transactions())
            legs << QStringLiteral("%1 %2").arg(t->account() ? t->account()->name() : QStringLiteral("-"),
                                                t->amountValue().toString());
        unbalanced << legs.join(QStringLiteral(" | "));
    }
    // Without this, an import that produced nothing would look the same as one whose entries all
    // balance.
    if (entries == 0)
        unbalanced << QStringLiteral("<no entries>");
    return unbalanced;
}

} // namespace

// A record of an entry with legs in other currencies names those legs as its own leg sees them, in its currency
// and places, so that its splits add up to its amount: read back by the program's own reader, every entry
// balances. Figures rounded one by one that would miss the amount by their rounding are made to meet it.
TEST(QIFWriterText, RecordsOfEntriesInSeveralCurrenciesAddUpToTheirAmounts) {
    const struct {
        const char* name;
        void (*build)(CurrencyBooks&);
        // Yen amounts carry no decimal places, so $15,000 directly followed by a line end is a yen
        // split. For the dinars the memo decides the form: with one the leg needs an S group,
        // without one the L line names it.
        const char* yenRecordHas;
        bool withGain;
    } cases[] = {
        {"yen from dinars with a gain, the dinars' leg with a memo",
         [](CurrencyBooks& b) { b.yenFromDinars(QStringLiteral("exchange")); }, "S[Dinar]\nMexchange\n$30,000\n", true},
        {"yen from dinars with a gain", [](CurrencyBooks& b) { b.yenFromDinars(QString()); }, "L[Dinar]\n^\n", true},
        {"yen from two home accounts at half a yen each", [](CurrencyBooks& b) { b.yenFromTwoHomeAccounts(); },
         "$15,000\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurrencyBooks books;
        c.build(books);
        // Pending gains are worked out before the legs are examined and exported; the check below
        // relies on this to find realizedGain set.
        CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
        bool gain = false;
        for (LedgerTransaction* t : books.dinars->transactions())
            gain = gain || t->realizedGain() != 0.0;
        // Confirms that the books hold the situation the case is named for, before its text is
        // judged.
        EXPECT_EQ(gain, c.withGain);
        const QString text = books.write(books.everyAccountsTransactions());
        EXPECT_TRUE(text.contains(QLatin1String(c.yenRecordHas))) << text.toStdString();
        EXPECT_EQ(unbalancedEntriesRead(text).join(QLatin1Char('\n')).toStdString(), "") << text.toStdString();
    }
}

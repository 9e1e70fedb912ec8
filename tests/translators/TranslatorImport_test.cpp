/*
 * Checks the import code that readers share, by handing legs directly to
 * addJournalEntryForTransaction instead of parsing a file. A call files one leg with its siblings
 * as an entry; the siblings stand as placeholders for the other accounts' sides. When such a side
 * is read later with the same account, day and rounded amount, it takes the placeholder's place
 * instead of making a second entry. The tests compare the resulting entries as sorted text, and
 * also cover legs without an account and the expected balances kept for each account.
 */
#include "translators/Translator.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Log.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"

#include <gtest/gtest.h>

using namespace wf;
using wf::test::addAccount;

namespace {

// A translator that parses nothing: it is only configured as a QIF reader, so that the tests can
// play the part of the parser.
class Reader : public Translator {
public:
    Reader() { configure(Translator::QIF, Translator::Read); }
};

const QDateTime Day(QDate(2009, 4, 1), QTime(12, 0));

struct Books {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    std::shared_ptr<Reader> reader = std::make_shared<Reader>();
    QHash<QString, LedgerAccount*> accounts;

    Books() { reader->setDocument(document.get()); }
    ObjectContext& context() { return *document->managedObjectContext(); }

    // Creates the account on first use and gives the same one afterwards, so that legs naming it
    // in different reads can be linked. A test may put an account of another type into the map
    // beforehand.
    LedgerAccount* account(const QString& name) {
        if (LedgerAccount* a = accounts.value(name))
            return a;
        return accounts[name] = addAccount(*document, name);
    }
    // Makes a leg that belongs to no entry yet. An empty account name leaves it without an
    // account, and the amount must be valid decimal text.
    LedgerTransaction* leg(const QString& account, const char* amount, const QString& memo = QString()) {
        auto* t = context().insert<LedgerTransaction>(LedgerTransaction::EntityName);
        if (!account.isEmpty())
            t->setAccount(this->account(account));
        t->setAmount(Decimal::fromString(std::string_view(amount))->toDouble());
        t->setMemo(memo);
        return t;
    }
    // Every entry as "Account:amount" per leg ("*" marks a subordinate leg), legs and entries sorted.
    QStringList entries() {
        QStringList out;
        for (ManagedObject* o : context().executeFetch(FetchRequest(JournalEntry::EntityName))) {
            QStringList legs;
            for (LedgerTransaction* t : static_cast<JournalEntry*>(o)->transactions())
                legs << QStringLiteral("%1:%2%3").arg(t->account() ? t->account()->name() : QStringLiteral("-"),
                                                      t->amountValue().toString(),
                                                      t->subordinate() ? QStringLiteral("*") : QString());
            legs.sort();
            out << legs.join(QLatin1Char(' '));
        }
        out.sort();
        return out;
    }
    qsizetype legCount() { return context().executeFetch(FetchRequest(LedgerTransaction::EntityName)).size(); }
};

struct Sibling {
    const char* account;
    const char* amount;
    const char* memo = "";
};
// One call as a reader would make it: the leg of the account being read, its date as days after
// Day, and the other sides as siblings.
struct Read {
    const char* account;
    const char* amount;
    int day;
    std::vector<Sibling> siblings;
};

} // namespace

// Each case reads transactions as the readers hand them over and checks the entries that result.
TEST(TranslatorImport, TransfersReadFromBothSidesBecomeOneEntry) {
    struct Case {
        const char* name;
        std::vector<Read> reads;
        QStringList entries;
    };
    // Where a link is expected, a later read finds the placeholder of an earlier one. 100.001 and
    // 100 link because both round to 100, whereas a day's difference prevents it. Split lines for
    // one account are merged: 25 + 35 gives K1:60*. If the transfer K1 60 was filed first and A's
    // split of -100 then names K1 60, the earlier entry is absorbed into the split one. Of the
    // three equal B reads, two claim the waiting placeholders and the third files its own entry.
    const Case cases[] = {
        {"transfer read from both sides",
         {{"A", "-100", 0, {{"B", "100"}}}, {"B", "100", 0, {{"A", "-100"}}}},
         {"A:-100 B:100"}},
        {"far side a day later: no link",
         {{"A", "-100", 0, {{"B", "100"}}}, {"B", "100", 1, {{"A", "-100"}}}},
         {"A:-100 B:100", "A:-100 B:100"}},
        {"amounts that round alike link",
         {{"A", "-100", 0, {{"B", "100.001"}}}, {"B", "100", 0, {{"A", "-100"}}}},
         {"A:-100 B:100"}},
        {"split of three lines into two accounts",
         {{"A", "-100", 0, {{"K1", "25", "first"}, {"K1", "35", "second"}, {"K2", "40"}}}},
         {"A:-100 K1:60* K2:40*"}},
        {"split line whose far side came first as a transfer",
         {{"K1", "60", 0, {{"A", "-60"}}}, {"A", "-100", 0, {{"K1", "60"}, {"K2", "40"}}}},
         {"A:-100 K1:60* K2:40*"}},
        {"transfer whose far side came first as a split line",
         {{"A", "-100", 0, {{"K1", "60"}, {"K2", "40"}}}, {"K1", "60", 0, {{"A", "-60"}}}},
         {"A:-100 K1:60* K2:40*"}},
        {"two equal placeholders are claimed in order",
         {{"A", "-5", 0, {{"B", "5"}}},
          {"A", "-5", 0, {{"B", "5"}}},
          {"B", "5", 0, {{"A", "-5"}}},
          {"B", "5", 0, {{"A", "-5"}}},
          {"B", "5", 0, {{"A", "-5"}}}},
         {"A:-5 B:5", "A:-5 B:5", "A:-5 B:5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Books books;
        for (const Read& r : c.reads) {
            LedgerTransaction* leg = books.leg(QString::fromLatin1(r.account), r.amount);
            leg->setName(QStringLiteral("Payee"));
            QList<LedgerTransaction*> siblings;
            for (const Sibling& s : r.siblings)
                siblings << books.leg(QString::fromLatin1(s.account), s.amount, QString::fromLatin1(s.memo));
            books.reader->addJournalEntryForTransaction(leg, Day.addDays(r.day), QStringLiteral("Transfer"), siblings);
        }
        EXPECT_EQ(books.entries(), c.entries);
        // No leg outside an entry is left behind.
        qsizetype inEntries = 0;
        // Counts the legs by the blanks between them, three for A:-100 K1:60* K2:40*; this needs
        // account names without blanks.
        for (const QString& e : c.entries)
            inEntries += e.count(QLatin1Char(' ')) + 1;
        // Merged split lines and claimed placeholders must be deleted, not just taken out of their
        // entry, or the fetch would still count them.
        EXPECT_EQ(books.legCount(), inEntries);
    }
}

// A category's legs wait without a key until a leg of a category looks for its far side; then each is found as
// one of an account would be, before and after that first search.
TEST(TranslatorImport, CategoryLegsAwaitingTheirFarSideLinkWhenTheCategoryIsRead) {
    struct Case {
        const char* name;
        std::vector<Read> reads;
        QStringList entries;
    };
    // In the fourth case, reading Fuel 20 is the first search: Food 10, Fuel 20 and Food 30 were
    // filed before it and Fuel 40 after it, and the eight reads must still give four entries. In
    // the last case the match is on Food 60, one line of a split, although the Bank leg there is
    // -100 and not -60.
    const Case cases[] = {
        {"the category's own side",
         {{"Bank", "-100", 0, {{"Food", "100"}}}, {"Food", "100", 0, {{"Bank", "-100"}}}},
         {"Bank:-100 Food:100"}},
        {"another day: no link",
         {{"Bank", "-100", 0, {{"Food", "100"}}}, {"Food", "100", 1, {{"Bank", "-100"}}}},
         {"Bank:-100 Food:100", "Bank:-100 Food:100"}},
        {"amounts that round alike",
         {{"Bank", "-100", 0, {{"Food", "100.001"}}}, {"Food", "100", 0, {{"Bank", "-100"}}}},
         {"Bank:-100 Food:100"}},
        {"each category its own, read before and after the first search",
         {{"Bank", "-10", 0, {{"Food", "10"}}},
          {"Bank", "-20", 0, {{"Fuel", "20"}}},
          {"Bank", "-30", 0, {{"Food", "30"}}},
          {"Fuel", "20", 0, {{"Bank", "-20"}}},
          {"Bank", "-40", 0, {{"Fuel", "40"}}},
          {"Food", "30", 0, {{"Bank", "-30"}}},
          {"Fuel", "40", 0, {{"Bank", "-40"}}},
          {"Food", "10", 0, {{"Bank", "-10"}}}},
         {"Bank:-10 Food:10", "Bank:-20 Fuel:20", "Bank:-30 Food:30", "Bank:-40 Fuel:40"}},
        {"a split line in a category",
         {{"Bank", "-100", 0, {{"Food", "60"}, {"Fuel", "40"}}}, {"Food", "60", 0, {{"Bank", "-60"}}}},
         {"Bank:-100 Food:60* Fuel:40*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Books books;
        // Put into the map as expense accounts before any leg is made, so that account finds them
        // there instead of creating them with addAccount's default type.
        for (const QString& name : {QStringLiteral("Food"), QStringLiteral("Fuel")})
            books.accounts[name] = addAccount(*books.document, name, AccountType::Expense);
        for (const Read& r : c.reads) {
            LedgerTransaction* leg = books.leg(QString::fromLatin1(r.account), r.amount);
            QList<LedgerTransaction*> siblings;
            for (const Sibling& s : r.siblings)
                siblings << books.leg(QString::fromLatin1(s.account), s.amount);
            books.reader->addJournalEntryForTransaction(leg, Day.addDays(r.day), QString(), siblings);
        }
        EXPECT_EQ(books.entries(), c.entries);
    }
}

TEST(TranslatorImport, SplitLinesCarryTheLastMemoAndThePayee) {
    Books books;
    LedgerTransaction* leg = books.leg(QStringLiteral("A"), "-100");
    leg->setName(QStringLiteral("Grocer"));
    books.reader->addJournalEntryForTransaction(leg, Day, QStringLiteral("Week"),
                                                {books.leg(QStringLiteral("K1"), "25", QStringLiteral("bread")),
                                                 books.leg(QStringLiteral("K1"), "35", QStringLiteral("milk")),
                                                 books.leg(QStringLiteral("K1"), "40")});
    JournalEntry* entry = leg->journalEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->explanation(), QStringLiteral("Week"));
    EXPECT_EQ(entry->date(), Day);
    // The third K1 line has no memo, so the last one with text, milk, is kept. The payee was set
    // on leg alone and must be passed on to the other side.
    for (LedgerTransaction* t : entry->transactions()) {
        if (t == leg)
            continue;
        EXPECT_EQ(t->memo(), QStringLiteral("milk"));
        EXPECT_EQ(t->name(), QStringLiteral("Grocer"));
    }
}

namespace {

// Every stored value of every live leg and entry (to-ones by account name), sorted.
QStringList storedValues(Books& books) {
    QStringList out;
    for (const QString& entity : {LedgerTransaction::EntityName, JournalEntry::EntityName})
        for (ManagedObject* o : books.context().executeFetch(FetchRequest(entity))) {
            QStringList fields{entity};
            for (const AttributeDescription* a : o->entity()->attributes()) {
                // Nil apart from an empty text.
                const QVariant value = o->primitiveValueForKey(a->name());
                fields << a->name() + QLatin1Char('=') + (value.isValid() ? value.toString() : QStringLiteral("-"));
            }
            // The attributes leave out relations, so a leg's account and the size of its entry are
            // added by hand; 0 marks a leg in no entry.
            if (auto* leg = dynamic_cast<LedgerTransaction*>(o))
                fields << (leg->account() ? leg->account()->name() : QStringLiteral("-"))
                       << QString::number(leg->journalEntry() ? leg->journalEntry()->transactionsCount() : 0);
            out << fields.join(QLatin1Char(' '));
        }
    out.sort();
    return out;
}

} // namespace

// A reader's split lines held in its own entry may stand as the filed lines themselves: the books must be what
// lines made afresh give, and a later transfer must find the same placeholders.
TEST(TranslatorImport, SplitLinesAsReadFileAsLinesMadeAfresh) {
    struct Line {
        const char* account; // empty: none
        const char* amount;
        const char* memo = nullptr; // null: never set
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
    };
    // The lines of each case add up to 100, the opposite of Bank's -100, so the holding entry
    // balances.
    const Case cases[] = {
        {"one account each", {{"Food", "60", "bread"}, {"Fuel", "30.5"}, {"Rent", "9.5", "may"}}},
        {"an account twice", {{"Food", "60", "bread"}, {"Food", "30"}, {"Rent", "10"}}},
        {"an empty memo", {{"Food", "99.99", ""}, {"Fuel", "0.01", "x"}}},
        {"a far side awaited", {{"Food", "70"}, {"Savings", "30"}}},
        {"no account", {{"Food", "70"}, {"", "30"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList filed[2];
        // Runs the same input twice, each time in new books: false asks for lines made afresh,
        // true lets the lines stand as read. The flag also serves as the index into filed.
        for (const bool asRead : {false, true}) {
            Books books;
            // Savings read first, with its transfer to Bank: Bank's split line for Savings could take its place.
            books.reader->addJournalEntryForTransaction(books.leg(QStringLiteral("Savings"), "30"), Day, QString(),
                                                        {books.leg(QStringLiteral("Bank"), "-30")});
            ObjectContext& context = books.context();
            LedgerTransaction* leg = books.leg(QStringLiteral("Bank"), "-100");
            leg->setName(QStringLiteral("Grocer"));
            // Holds the leg and its lines as a reader does that builds the entry while it parses.
            // It is passed along with them and may itself become the filed entry.
            auto* holding = context.insert<JournalEntry>(JournalEntry::EntityName);
            holding->addTransactionsObject(leg);
            QList<LedgerTransaction*> siblings;
            for (const Line& s : c.lines) {
                // Built by hand and not with books.leg, because that helper always calls setMemo,
                // and storedValues tells a memo never set from an empty one.
                auto* line = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
                holding->addTransactionsObject(line);
                if (*s.account)
                    line->setAccount(books.account(QString::fromLatin1(s.account)));
                if (s.memo)
                    line->setMemo(QString::fromLatin1(s.memo));
                line->setAmount(Decimal::fromString(std::string_view(s.amount))->toDouble());
                siblings << line;
            }
            holding->setDate(Day);
            // False means that the holding entry is not the one filed. It is deleted here, as
            // storedValues would otherwise list it among the entries.
            if (!books.reader->addJournalEntryForTransaction(leg, Day, QString(), siblings, holding, asRead))
                context.deleteObject(holding);
            // The category's side read later, as a transfer back to the bank.
            books.reader->addJournalEntryForTransaction(books.leg(QStringLiteral("Food"), "-60"), Day, QString(),
                                                        {books.leg(QStringLiteral("Bank"), "60")});
            // Run before the values are collected, so that the line read without an account in the
            // last case is compared after it has been given one.
            books.reader->fixOrphanedTransactions();
            // The stored values cover each object by itself, and the entries added to them show
            // which legs stand together.
            filed[asRead] = storedValues(books) + books.entries();
        }
        EXPECT_EQ(filed[true], filed[false]);
    }
}

TEST(TranslatorImport, NoCurrencyToRoundByWarnsAndLinksNothing) {
    Books books;
    // Both the accounts' own currencies and the home currency have to go, so that nothing is left
    // to round by.
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")})
        books.account(name)->setCurrency(nullptr);
    books.document->accountingLibrary()->setHomeCurrency(nullptr);
    ASSERT_EQ(books.document->accountingLibrary()->homeCurrency(), nullptr);
    // Has to exist before the calls below, since it is what the warning is looked up in
    // afterwards.
    log::Capture capture;
    // The two calls are the two sides of one transfer, which would become a single entry if the
    // amounts could be rounded for comparison.
    books.reader->addJournalEntryForTransaction(books.leg(QStringLiteral("A"), "-1"), Day, QString(),
                                                {books.leg(QStringLiteral("B"), "1")});
    books.reader->addJournalEntryForTransaction(books.leg(QStringLiteral("B"), "1"), Day, QString(),
                                                {books.leg(QStringLiteral("A"), "-1")});
    EXPECT_TRUE(capture.contains(QStringLiteral("Warning: Translator is unable to determine home currency for "
                                                "document. Transaction linking may not perform correctly.")));
    EXPECT_EQ(books.entries().size(), 2);
}

TEST(TranslatorImport, OrphansShareOneUntitledAccountAndBalancesAreKeptByAccount) {
    Books books;
    LedgerTransaction* a = books.leg(QString(), "1");
    LedgerTransaction* b = books.leg(QString(), "2");
    books.reader->fixOrphanedTransactions();
    ASSERT_NE(a->account(), nullptr);
    EXPECT_EQ(a->account(), b->account());
    EXPECT_EQ(a->account()->name(), QStringLiteral("untitled account"));
    EXPECT_EQ(a->account()->ledger(), books.document->accountingLibrary()->generalLedger());

    LedgerAccount* bank = books.account(QStringLiteral("Bank"));
    // An absent balance stores nothing, and a second balance replaces the first: after 10 and then
    // 12, one entry remains and holds 12.
    books.reader->setExpectedBalance(std::nullopt, bank);
    EXPECT_FALSE(books.reader->expectedBalanceForAccount(bank));
    books.reader->setExpectedBalance(Decimal(10), bank);
    books.reader->setExpectedBalance(Decimal(12), bank);
    EXPECT_EQ(books.reader->expectedBalanceForAccount(bank), Decimal(12));
    EXPECT_EQ(books.reader->accountBalances().size(), 1);
    books.reader->removeExpectedBalanceForAccount(bank);
    EXPECT_TRUE(books.reader->accountBalances().isEmpty());
}

/*
 * Builds small archives of the KX classes in memory, writes them as typed streams, imports them
 * into fresh untitled documents and checks the ledger that comes out. Household holds the object
 * graph, and its write() adds the root and encodes the whole, so a test changes the graph's
 * objects before that call. Imported runs the import in its constructor and keeps the document,
 * the error and the warnings for the checks. The tests cover both byte orders, linked objects read
 * in either order, damaged input, investments and gain legs, and the limit on kept warnings.
 */
#include "document/VarnelUnarchiver.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/Log.h"
#include "platform/core/TypedStreamCodable.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/LegacyArchives.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace wf;

namespace {

using test::Archive;
using test::ArchiveObject;
using test::code;

// Noon on a day of June 2003, so d runs from 1 to 30. The same helper gives the dates written and
// the dates expected, so they can be compared exactly.
QDateTime day(int d) { return QDateTime(QDate(2003, 6, d), QTime(12, 0)); }

// A household book: dollars at home, a euro account, four accounts of older and newer versions, two entries.
struct Household {
    // Has to stay the first member: members are initialised in the order of their declaration, and
    // the initialisers below call a.make() and refer to objects made above them.
    Archive a;
    // A stream records one version per class: these currencies are of version 0, each followed by an object.
    ArchiveObject* usd = a.make("KXCurrency", 0,
                                {{"currencyCode", "USD"},
                                 {"currencySymbol", "$"},
                                 {"currentRate", 1.0},
                                 {"decimalPlaces", 2},
                                 {"isEnabled", true},
                                 {"name", "US dollar"}});
    ArchiveObject* eur = a.make("KXCurrency", 0,
                                {{"currencyCode", "EUR"},
                                 {"currencySymbol", "€"},
                                 {"currentRate", 1.5},
                                 {"decimalPlaces", 2},
                                 {"isEnabled", true},
                                 {"name", "Euro"}});
    ArchiveObject* checking = a.make("KXAccount", 1,
                                     {{"name", "Checking"},
                                      {"type", code("Asst")},
                                      {"longDescription", "Everyday"},
                                      {"currency", Archive::ref(usd)}});
    // Names no currency, unlike the other accounts: the import is expected to give it the home
    // currency, USD.
    ArchiveObject* rent = a.make("KXAccount", 1, {{"name", "Rent"}, {"type", code("Expn")}});
    ArchiveObject* salary =
        a.make("KXAccount", 1, {{"name", "Salary"}, {"type", code("Rvnu")}, {"currency", Archive::ref(usd)}});
    ArchiveObject* card =
        a.make("KXAccount", 1, {{"name", "Card"}, {"type", code("Lblt")}, {"currency", Archive::ref(usd)}});
    // No entry of the basic book touches this account, so its balance is 0 until a test adds a
    // leg.
    ArchiveObject* euros =
        a.make("KXAccount", 1, {{"name", "Euro Savings"}, {"type", code("Asst")}, {"currency", Archive::ref(eur)}});
    ArchiveObject* pay = a.make("KXJournalTransaction", 1, {{"explanation", "Pay"}, {"date", day(2)}});
    // Amounts are positive here and the type carries the sign: 2500 as "Dbit" on Checking comes in
    // as +2500, 2500 as "Crdt" on Salary as -2500, and the two legs add up to zero.
    ArchiveObject* payIn = entry(pay, checking, 2500, "Dbit");
    ArchiveObject* payOut = entry(pay, salary, 2500, "Crdt");
    // Carries a status and a memo, which pay lacks; the first test looks for their effect on the
    // Rent leg.
    ArchiveObject* rentTx = a.make("KXJournalTransaction", 1,
                                   {{"explanation", "June rent"}, {"date", day(5)}, {"status", 1}, {"memo", "flat"}});
    ArchiveObject* rentIn = entry(rentTx, rent, 900, "Dbit");
    ArchiveObject* rentOut = entry(rentTx, card, 900, "Crdt");
    ArchiveObject* content = nullptr;

    // Makes a leg and links it both ways: the leg names its owner, and the owner's
    // "accountingEntries" gains the leg. It does not join the root's "entries", whose four legs
    // are listed in write(); a test that wants its own leg there passes a list of its own.
    ArchiveObject* entry(ArchiveObject* owner, ArchiveObject* account, double amount, const char* type) {
        ArchiveObject* e = a.make("KXAccountingEntry", 2,
                                  {{"owner", Archive::ref(owner)},
                                   {"account", Archive::ref(account)},
                                   {"amount", amount},
                                   {"type", code(type)}});
        // The map holds the list by value, so it is read, extended and put back. A missing key
        // reads as an empty list, which is how an owner gets its first leg.
        QVariantList list = owner->properties.value("accountingEntries").toList();
        list << Archive::ref(e);
        owner->properties.insert("accountingEntries", list);
        return e;
    }
    // Adds the root object and encodes all that it refers to. A key in more replaces the root's
    // whole value for that key and is not merged with it: a test that passes "entries" has to
    // repeat the four standard legs.
    QByteArray write(ByteOrder order, QVariantMap more = {}) {
        // One currency is followed by a text and the other by a dictionary, so the import has to
        // pass over trailing objects of either kind and still read what comes after them.
        usd->extra = {QStringLiteral("dropped")};
        eur->extra = {QVariantMap{{"also", "dropped"}}};
        QVariantMap properties{
            {"homeCurrency", Archive::ref(usd)},
            {"currencies", QVariantList{Archive::ref(usd), Archive::ref(eur)}},
            {"accounts", QVariantList{Archive::ref(checking), Archive::ref(rent), Archive::ref(salary),
                                      Archive::ref(card), Archive::ref(euros)}},
            {"journals", QVariantList{Archive::ref(pay), Archive::ref(rentTx)}},
            {"entries",
             QVariantList{Archive::ref(payIn), Archive::ref(payOut), Archive::ref(rentIn), Archive::ref(rentOut)}}};
        for (auto it = more.begin(); it != more.end(); ++it)
            properties.insert(it.key(), it.value());
        content = a.make("KXContent", 2, properties);
        return TypedStreamWriter::archive(Archive::ref(content), order);
    }
};

// The unarchiver lives only inside the constructor, so the warnings are copied out of it, while
// the document stays with this struct. A failed import still constructs: ok is false and error
// tells why, so a test checks ok before it looks at the document.
struct Imported {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    Error error;
    QStringList warnings;
    bool ok = false;
    explicit Imported(const QByteArray& data) {
        VarnelUnarchiver unarchiver(data, *document);
        ok = unarchiver.decodeRoot(&error);
        warnings = unarchiver.warnings();
    }
    // Finds the first account of that name in the general ledger, or null, so callers check the
    // result before they use it.
    LedgerAccount* account(const QString& name) {
        for (LedgerAccount* a : document->accountingLibrary()->generalLedger()->accounts())
            if (a->name() == name)
                return a;
        return nullptr;
    }
    // Adds up the legs of the whole context whose account has this name, passing over legs without
    // an account. An unknown name gives 0, just like an account without legs, so a balance of 0
    // proves nothing unless the account is also known to exist.
    double balance(const QString& name) {
        double sum = 0;
        for (ManagedObject* o :
             document->managedObjectContext()->executeFetch(FetchRequest(LedgerTransaction::EntityName)))
            if (auto* leg = static_cast<LedgerTransaction*>(o); leg->account() && leg->account()->name() == name)
                sum += leg->amount();
        return sum;
    }
};

} // namespace

TEST(VarnelUnarchiver, AHouseholdBookImportsInEitherByteOrder) {
    for (ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        Household book;
        const QByteArray data = book.write(order);
        EXPECT_TRUE(VarnelUnarchiver::isPreviousGenerationArchive(data));
        Imported imported(data);
        ASSERT_TRUE(imported.ok) << imported.error.localizedDescription().toStdString();
        AccountingLibrary* library = imported.document->accountingLibrary();
        ASSERT_TRUE(library->homeCurrency());
        EXPECT_EQ(library->homeCurrency()->currencyCode(), "USD");
        // Compares pointers: the ledger has to use the library's own home currency object, not
        // another one with the same code.
        EXPECT_EQ(library->generalLedger()->baseCurrency(), library->homeCurrency());
        QStringList codes;
        for (Currency* c : library->currencies())
            codes << c->currencyCode();
        // Sorted so that the check does not depend on the order in which the library lists its
        // currencies; comparing the whole list also catches one too many.
        codes.sort();
        EXPECT_EQ(codes, (QStringList{"EUR", "USD"})) << "the document's first home currency is gone";

        struct Expected {
            const char* name;
            FourCharCode type;
            double balance;
            const char* currency;
        };
        // The archive's codes map to account types: "Asst" to OtherAsset, "Rvnu" to Income, "Expn"
        // to Expense and "Lblt" to OtherLiability. The balances add up to zero, 2500 - 2500 + 900
        // - 900 + 0.
        const Expected accounts[] = {{"Checking", AccountType::OtherAsset, 2500, "USD"},
                                     {"Salary", AccountType::Income, -2500, "USD"},
                                     {"Rent", AccountType::Expense, 900, "USD"},
                                     {"Card", AccountType::OtherLiability, -900, "USD"},
                                     {"Euro Savings", AccountType::OtherAsset, 0, "EUR"}};
        for (const Expected& e : accounts) {
            LedgerAccount* account = imported.account(e.name);
            ASSERT_TRUE(account) << e.name;
            EXPECT_EQ(account->type(), e.type) << e.name;
            EXPECT_DOUBLE_EQ(imported.balance(e.name), e.balance) << e.name;
            EXPECT_EQ(account->currency()->currencyCode(), e.currency) << e.name;
        }
        EXPECT_EQ(imported.account("Checking")->accountDescription(), "Everyday") << "version 1: longDescription";
        // A version 1 journal transaction with a status clears its legs on its own date and names them.
        LedgerTransaction* rentLeg = nullptr;
        // Rent has a single leg in this book, so it does not matter that the loop would keep the
        // last match.
        for (ManagedObject* o :
             imported.document->managedObjectContext()->executeFetch(FetchRequest("LedgerTransaction")))
            if (static_cast<LedgerTransaction*>(o)->account() == imported.account("Rent"))
                rentLeg = static_cast<LedgerTransaction*>(o);
        ASSERT_TRUE(rentLeg);
        EXPECT_EQ(rentLeg->clearedDate(), day(5));
        EXPECT_EQ(rentLeg->name(), "June rent");
        EXPECT_EQ(rentLeg->memo(), "flat");
        EXPECT_EQ(rentLeg->journalEntry()->date(), day(5));
    }
}

TEST(VarnelUnarchiver, AnEntryAndItsTranslationCommitOnceWhicheverIsReadFirst) {
    // A debit in the euro account whose translation sells 100 euros at 1.5: the negative amount is made positive.
    for (bool translationFirst : {false, true}) {
        // A new book for each pass, since the lines below add to its graph.
        Household book;
        ArchiveObject* buy = book.a.make("KXJournalTransaction", 1, {{"date", day(9)}});
        // The leg's own amount is 0, so the balance of 100 checked below can come only from the
        // translation.
        ArchiveObject* leg = book.entry(buy, book.euros, 0, "Dbit");
        ArchiveObject* translation =
            book.a.make("KXCurrencyTranslation", 1,
                        {{"owner", Archive::ref(leg)}, {"units", 100.0}, {"unitPrice", 1.5}, {"type", code("Sell")}});
        // Leg and translation now refer to each other, so the import can reach either one through
        // the other.
        leg->properties.insert("currencyTranslation", Archive::ref(translation));
        // "calendarEvents" is read before "entries": there the translation comes first.
        QVariantMap more{
            {"journals", QVariantList{Archive::ref(book.pay), Archive::ref(book.rentTx), Archive::ref(buy)}}};
        // The new leg is not listed in "entries" in either pass; it is reached through buy's
        // "accountingEntries" or as the owner of the translation.
        if (translationFirst)
            more.insert("calendarEvents", QVariantList{Archive::ref(translation)});
        Imported imported(book.write(ByteOrder::Big, more));
        ASSERT_TRUE(imported.ok) << imported.error.localizedDescription().toStdString();
        // The balance is in the account's own currency: 100 euros, not the 150 dollars that 100 at
        // 1.5 comes to.
        EXPECT_DOUBLE_EQ(imported.balance("Euro Savings"), 100.0) << translationFirst;
        int negated = 0;
        // contains() counts as 0 or 1, so this is the number of warnings about a negated amount.
        // Committing the pair a second time would show here as a second one.
        for (const QString& w : imported.warnings)
            negated += w.contains("needs to be negated");
        EXPECT_EQ(negated, 1) << "committed once; " << imported.warnings.join('\n').toStdString();
    }
}

TEST(VarnelUnarchiver, HostileArchivesEndInAClearErrorAndNeverACrash) {
    Household book;
    const QByteArray good = book.write(ByteOrder::Big);

    // A class the import does not know.
    Archive other;
    ArchiveObject* stranger = other.make("KXSpaceship", 1, {{"name", "x"}});
    Imported unknown(TypedStreamWriter::archive(
        Archive::ref(other.make("KXContent", 2, {{"accounts", QVariantList{Archive::ref(stranger)}}}))));
    EXPECT_FALSE(unknown.ok);
    // The code is checked as well, so that the failure is known to be the refusal of the class and
    // not some other error in reading.
    EXPECT_EQ(unknown.error.code, int(TypedStreamError::ClassNotAllowed));

    // No KXContent at the root.
    Imported noRoot(TypedStreamWriter::archive(QVariantMap{{"a", 1}}));
    EXPECT_FALSE(noRoot.ok);
    EXPECT_FALSE(VarnelUnarchiver::isPreviousGenerationArchive(TypedStreamWriter::archive(QVariantMap{{"a", 1}})));

    // A value of the wrong type for its key is skipped with a warning.
    Household typed;
    typed.checking->properties.insert("name", 42);
    Imported wrongType(typed.write(ByteOrder::Little));
    EXPECT_TRUE(wrongType.ok);
    EXPECT_TRUE(wrongType.warnings.join('\n').contains("\"name\" is not text"));

    // Every cut of a good archive fails cleanly.
    for (qsizetype n = 0; n < good.size(); n += 7) {
        Imported cut(good.left(n));
        EXPECT_FALSE(cut.ok) << n;
    }
    // Flipped bytes: whatever happens, it is an answer.
    for (qsizetype n = 0; n < good.size(); n += 11) {
        QByteArray flipped = good;
        // Inverts all eight bits of one byte, 0x04 becoming 0xFB, in a fresh copy each time. The
        // result is not checked, because a change inside a text, say, can leave an archive that
        // still reads; the constructor only has to return.
        flipped[n] = char(~flipped[n]);
        Imported broken(flipped);
        (void)broken.ok;
    }
}

TEST(VarnelUnarchiver, GainLegsInTheHomeCurrencyGoAndInvestmentsBecomeSecurities) {
    Household book;
    // A realised-gain leg the older program made itself: in the home currency it is dropped, to be made anew.
    ArchiveObject* gain = book.entry(book.pay, book.salary, 0, "Crdt");
    gain->properties.insert("isEditable", false);
    // Not listed under "accounts": the import meets it only as the fund's "marketAccount", and
    // that role turns its type from "Asst" into Investment.
    ArchiveObject* broker = book.a.make("KXAccount", 1, {{"name", "Broker"}, {"type", code("Asst")}});
    ArchiveObject* fund = book.a.make(
        "KXInvestmentJournal", 2,
        {{"name", "Index Fund"}, {"marketAccount", Archive::ref(broker)}, {"currency", Archive::ref(book.usd)}});
    // Has an owner but no transaction, so it should yield a warning and neither a leg nor a
    // security.
    ArchiveObject* order = book.a.make("KXInvestmentOrder", 1, {{"owner", Archive::ref(fund)}});
    QVariantList entries{Archive::ref(book.payIn), Archive::ref(book.payOut), Archive::ref(book.rentIn),
                         Archive::ref(book.rentOut), Archive::ref(gain)};
    Imported imported(
        book.write(ByteOrder::Big,
                   {{"entries", entries}, {"investments", QVariantList{Archive::ref(fund), Archive::ref(order)}}}));
    ASSERT_TRUE(imported.ok) << imported.error.localizedDescription().toStdString();
    // Five legs go in and four come out, the gain leg being the one dropped.
    EXPECT_EQ(imported.document->managedObjectContext()->executeFetch(FetchRequest("LedgerTransaction")).size(), 4);
    QStringList securities;
    for (Security* s : imported.document->accountingLibrary()->securities())
        securities << s->name() + " " + s->currency()->currencyCode();
    EXPECT_EQ(securities, (QStringList{"Index Fund USD"}));
    ASSERT_TRUE(imported.account("Broker"));
    EXPECT_EQ(imported.account("Broker")->type(), AccountType::Investment);
    EXPECT_TRUE(imported.warnings.join('\n').contains("1 investment orders name no transaction"));
}

// A list of thousands of values of the wrong class: the book is read, the first warnings are kept and logged, the
// rest only counted and told in one line.
TEST(VarnelUnarchiver, WarningsPastTheFirstHundredAreCountedNotKept) {
    // The same book without the bad elements gives the baseline for the number of warnings and of
    // legs.
    Imported plain(Household().write(ByteOrder::Little));
    ASSERT_TRUE(plain.ok);
    Household book;
    QVariantList entries{Archive::ref(book.payIn), Archive::ref(book.payOut), Archive::ref(book.rentIn),
                         Archive::ref(book.rentOut)};
    for (int i = 0; i < 5000; ++i)
        entries << i;
    const QByteArray data = book.write(ByteOrder::Little, {{"entries", entries}});
    log::Capture logged;
    // Imported is not used here because the test needs warningCount() from the unarchiver itself,
    // which Imported does not keep.
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    VarnelUnarchiver unarchiver(data, *document);
    Error error;
    ASSERT_TRUE(unarchiver.decodeRoot(&error)) << error.localizedDescription().toStdString();
    // Each of the 5000 numbers adds one warning to those of the plain book. If the plain book gave
    // 3 and the limit were 100, the count would be 5003, with 100 kept and 4903 named in the
    // closing line.
    const qsizetype expected = plain.warnings.size() + 5000;
    EXPECT_EQ(unarchiver.warningCount(), expected);
    EXPECT_EQ(unarchiver.warnings().size(), VarnelUnarchiver::KeptWarnings);
    EXPECT_TRUE(unarchiver.warnings().join('\n').contains("an element of \"entries\" is not a KXAccountingEntry"));
    // At most one line for each kept warning and one for the summary.
    EXPECT_LE(logged.lines().size(), VarnelUnarchiver::KeptWarnings + 1);
    EXPECT_TRUE(logged.contains(
        QStringLiteral("%1 more values of the archive were skipped").arg(expected - VarnelUnarchiver::KeptWarnings)));
    // The skipped elements leave nothing behind: there are as many legs as in the plain book.
    EXPECT_EQ(document->managedObjectContext()->executeFetch(FetchRequest("LedgerTransaction")).size(),
              plain.document->managedObjectContext()->executeFetch(FetchRequest("LedgerTransaction")).size());
}

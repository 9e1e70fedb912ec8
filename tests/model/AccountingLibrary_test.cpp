/*
 * Exercises how an accounting library picks out one home currency, one general ledger and one
 * general journal among its members, and what happens to them on moving, replacing, removing,
 * undoing, saving and deleting. Moving the home currency also rescales the exchange rates, so many
 * checks compare rates before and after. The plain getters for the general ledger and journal
 * create a missing one, while the find methods and key-value reads do not, and several tests
 * depend on which kind is called first. The last tests cover the names of constants and how far a
 * deletion spreads.
 */
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/UndoManager.h"
#include "support/LedgerBooks.h"
#include "support/TemporaryDocument.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using test::LedgerBooks;
using test::onlyObject;
using test::TemporaryDocument;

// GoogleTest builds a new fixture for each test, so a test can move, clear or remove currencies
// without restoring them. The expected numbers in the tests all follow from the three rates set
// here.
class HomeCurrency : public ::testing::Test {
protected:
    // A is home; one B is worth 0.5 A, one C 1.5 A.
    void SetUp() override {
        a = books.currency(QStringLiteral("AAA"), 1.0);
        b = books.currency(QStringLiteral("BBB"), 0.5);
        c = books.currency(QStringLiteral("CCC"), 1.5);
        // The home currency is set once all three rates are in place. There is no previous home to
        // rebase from at this point, so the rates stay at 1.0, 0.5 and 1.5.
        books.library->setHomeCurrency(a);
        general = books.ledger(QStringLiteral("General Ledger"), a);
        books.library->setGeneralLedger(general);
        // Based on c rather than a, so its base rate starts at 1.5 while the general ledger's is
        // 1.0. A rebase that missed one of the ledgers would then show.
        subsidiary = books.ledger(QStringLiteral("Euro books"), c);
    }

    LedgerBooks books;
    Currency* a = nullptr;
    Currency* b = nullptr;
    Currency* c = nullptr;
    Ledger* general = nullptr;
    Ledger* subsidiary = nullptr;
};

TEST_F(HomeCurrency, MovingRebasesEveryRateAndTheLedgersBaseRates) {
    EXPECT_DOUBLE_EQ(subsidiary->baseExchangeRate(), 1.5);
    // Moving divides each rate by the rate the new home had before the move, here 0.5: a becomes
    // 1.0 / 0.5 = 2.0, b becomes 0.5 / 0.5 = 1.0 and c becomes 1.5 / 0.5 = 3.0.
    books.library->setHomeCurrency(b);
    EXPECT_EQ(books.library->homeCurrency(), b);
    EXPECT_FALSE(a->isHomeCurrency());
    EXPECT_TRUE(b->isHomeCurrency());
    EXPECT_DOUBLE_EQ(a->exchangeRate(), 2.0);
    EXPECT_DOUBLE_EQ(b->exchangeRate(), 1.0);
    EXPECT_DOUBLE_EQ(c->exchangeRate(), 3.0);
    // One unit of each ledger's base currency in the new home currency.
    EXPECT_DOUBLE_EQ(general->baseExchangeRate(), 2.0);
    // The ledger keeps c as its base currency, so its rate follows c from 1.5 to 3.0.
    EXPECT_DOUBLE_EQ(subsidiary->baseExchangeRate(), 3.0);
}

TEST_F(HomeCurrency, MovingTwiceAndBackRestoresEveryRate) {
    books.library->setHomeCurrency(b);
    // The second move starts from the rebased rates 2.0, 1.0 and 3.0 and divides them by 3.0. The
    // result, 2/3, 1/3 and 1, equals the original rates divided by 1.5, so no step depends on the
    // path taken.
    books.library->setHomeCurrency(c);
    EXPECT_DOUBLE_EQ(a->exchangeRate(), 1.0 / 1.5);
    EXPECT_DOUBLE_EQ(b->exchangeRate(), 0.5 / 1.5);
    EXPECT_DOUBLE_EQ(c->exchangeRate(), 1.0);
    EXPECT_DOUBLE_EQ(subsidiary->baseExchangeRate(), 1.0);
    // Dividing by a's current rate of 2/3 brings back 1.0, 0.5 and 1.5. The comparisons allow a
    // few units in the last place, which the repeated divisions may use up.
    books.library->setHomeCurrency(a);
    EXPECT_DOUBLE_EQ(a->exchangeRate(), 1.0);
    EXPECT_DOUBLE_EQ(b->exchangeRate(), 0.5);
    EXPECT_DOUBLE_EQ(c->exchangeRate(), 1.5);
    EXPECT_DOUBLE_EQ(general->baseExchangeRate(), 1.0);
    EXPECT_DOUBLE_EQ(subsidiary->baseExchangeRate(), 1.5);
    // Each flag adds 0 or 1, so the sum shows that the earlier homes b and c lost their flags when
    // the home moved on.
    int flagged = 0;
    for (Currency* currency : books.library->currencies())
        flagged += currency->isHomeCurrency();
    EXPECT_EQ(flagged, 1);
}

TEST_F(HomeCurrency, SettingTheSameAgainChangesNoRate) {
    // Old and new home are the same object here, so clearing the old flag after setting the new
    // one would leave no home currency at all.
    books.library->setHomeCurrency(a);
    EXPECT_TRUE(a->isHomeCurrency());
    EXPECT_DOUBLE_EQ(a->exchangeRate(), 1.0);
    EXPECT_DOUBLE_EQ(b->exchangeRate(), 0.5);
    EXPECT_DOUBLE_EQ(c->exchangeRate(), 1.5);
}

TEST_F(HomeCurrency, NewHomeWithoutRateMovesOnlyTheFlag) {
    Currency* unrated = books.currency(QStringLiteral("ZZZ"), 0.0);
    // A rate of 0.0 cannot serve as a divisor, so the rates must stay finite and unchanged, and
    // the new home keeps its 0.0.
    books.library->setHomeCurrency(unrated);
    EXPECT_EQ(books.library->homeCurrency(), unrated);
    EXPECT_FALSE(a->isHomeCurrency());
    EXPECT_DOUBLE_EQ(unrated->exchangeRate(), 0.0);
    EXPECT_DOUBLE_EQ(a->exchangeRate(), 1.0);
    EXPECT_DOUBLE_EQ(b->exchangeRate(), 0.5);
}

TEST_F(HomeCurrency, NilClearsTheFlagAndRebasesNothing) {
    books.library->setHomeCurrency(nullptr);
    EXPECT_EQ(books.library->homeCurrency(), nullptr);
    EXPECT_FALSE(a->isHomeCurrency());
    // With no previous home currency the next one is only flagged.
    books.library->setHomeCurrency(b);
    EXPECT_TRUE(b->isHomeCurrency());
    EXPECT_DOUBLE_EQ(a->exchangeRate(), 1.0);
    // b is home now but still has its rate of 0.5, so code must not take for granted that the home
    // currency's rate is 1.0.
    EXPECT_DOUBLE_EQ(b->exchangeRate(), 0.5);
}

TEST_F(HomeCurrency, ObserversSeeTheRebasedRates) {
    // Starts at a value that is neither the old rate 1.0 nor the new rate 2.0, so a callback that
    // never ran can be told from one that ran before the rebase.
    double rateOfASeen = 0.0;
    auto token = books.library->addObserver(QStringLiteral("homeCurrency"),
                                            [&](const KeyValueChange&) { rateOfASeen = a->exchangeRate(); });
    // The observer reads a's rate during the notification. It gets 2.0 only if the rates are
    // rebased before observers of the home currency are told.
    books.library->setHomeCurrency(b);
    EXPECT_DOUBLE_EQ(rateOfASeen, 2.0);
}

TEST_F(HomeCurrency, ReplacingOrRemovingCurrenciesClearsTheHomeCurrency) {
    // The new set holds the very same currencies, yet replacing it still drops the home currency.
    // A caller that replaces the set has to choose the home again.
    books.library->setCurrencies({a, b, c});
    EXPECT_FALSE(a->isHomeCurrency());
    EXPECT_EQ(books.library->homeCurrency(), nullptr);

    books.library->setHomeCurrency(b);
    // Removing a currency that is not home leaves the home alone; only the removal of b itself,
    // below, clears it.
    books.library->removeCurrenciesObject(c);
    EXPECT_EQ(books.library->homeCurrency(), b);
    books.library->removeCurrenciesObject(b);
    EXPECT_FALSE(b->isHomeCurrency());
    EXPECT_EQ(books.library->homeCurrency(), nullptr);
}

TEST_F(HomeCurrency, KeyValueReplacementRunsTheSameSideEffects) {
    // Goes through the key instead of the setter. a is still in the new set but must lose its
    // flag, just as with setCurrencies.
    books.library->setValueForKey(QVariantList{objectValue(a), objectValue(b)}, QStringLiteral("currencies"));
    EXPECT_EQ(books.library->currencies().size(), 2);
    EXPECT_FALSE(a->isHomeCurrency());
    // A missing home currency reads as an invalid QVariant, not as one that wraps a null pointer.
    EXPECT_EQ(books.library->valueForKey(QStringLiteral("homeCurrency")), QVariant());
}

TEST(LibraryHomeCurrency, WithoutFlaggedCurrencyIsNilAndCreatesNothing) {
    LedgerBooks books;
    books.currency(QStringLiteral("AAA"), 1.0);
    const qsizetype before = books.context->registeredObjectCount();
    // Asked twice, so that an object created by either the first or a repeated request would raise
    // the count checked below.
    EXPECT_EQ(books.library->homeCurrency(), nullptr);
    EXPECT_EQ(books.library->homeCurrency(), nullptr);
    EXPECT_EQ(books.context->registeredObjectCount(), before);
}

TEST(LibraryGeneralJournal, IsCreatedOnceWhenMissing) {
    LedgerBooks books;
    // Unlike homeCurrency, this getter inserts the missing object. The second call below must
    // return the same pointer and leave one journal in the set.
    Journal* made = books.library->generalJournal();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->journalType(), Journal::GeneralJournal);
    EXPECT_EQ(made->library(), books.library);
    EXPECT_EQ(books.library->generalJournal(), made);
    EXPECT_EQ(books.library->journals().size(), 1);
}

TEST(LibraryGeneralBooks, KeyValueReadsCreateNothing) {
    LedgerBooks books;
    // Pending changes are processed before the undo stack is emptied, so that the setup's own
    // changes do not turn up there later and make canUndo true.
    books.context->processPendingChanges();
    books.context->undoManager()->removeAllActions();
    const qsizetype before = books.context->registeredObjectCount();
    // Reading through a pointer to const limits the calls to const methods, which keeps the
    // creating getters out of this part of the test.
    const AccountingLibrary* reader = books.library;
    for (const QString& key : {AccountingLibrary::Key::generalJournal, AccountingLibrary::Key::generalLedger})
        EXPECT_EQ(objectAs<ManagedObject>(reader->valueForKey(key)), nullptr) << key.toStdString();
    EXPECT_EQ(reader->findGeneralJournal(), nullptr);
    EXPECT_EQ(reader->findGeneralLedger(), nullptr);
    EXPECT_EQ(books.context->registeredObjectCount(), before);
    // An object created behind a read would also leave something to undo, so this check backs up
    // the object count.
    EXPECT_FALSE(books.context->undoManager()->canUndo());

    // Once made (as a new document does), reads find them.
    Journal* journal = books.library->generalJournal();
    Ledger* ledger = books.library->generalLedger();
    EXPECT_EQ(objectAs<Journal>(reader->valueForKey(AccountingLibrary::Key::generalJournal)), journal);
    EXPECT_EQ(objectAs<Ledger>(reader->valueForKey(AccountingLibrary::Key::generalLedger)), ledger);
}

TEST(LibraryGeneralLedger, ReplacingTheSetDemotesTheGeneralOneEvenWhenItStays) {
    LedgerBooks books;
    Ledger* first = books.library->generalLedger();
    Ledger* other = books.ledger(QStringLiteral("Other"), nullptr);
    // first is in the new set as well, but the replacement demotes it. No general ledger is left,
    // so the generalLedger() call below has to make a third one.
    books.library->setLedgers({first, other});
    EXPECT_EQ(first->ledgerType(), Ledger::SubsidiaryLedger);
    Ledger* next = books.library->generalLedger();
    EXPECT_NE(next, first);
    EXPECT_NE(next, other);
    EXPECT_EQ(books.library->ledgers().size(), 3);

    // Unless another member of the new set is general.
    other->setLedgerType(Ledger::GeneralLedger);
    // The general ledger until now, next, is not in this set, while other was marked directly
    // through its type. The getter must find that mark instead of creating another ledger.
    books.library->setLedgers({first, other});
    EXPECT_EQ(books.library->generalLedger(), other);
}

TEST(LibraryGeneralJournal, RemovingDecidesByWhetherTheJournalIsGeneral) {
    LedgerBooks books;
    Journal* general = books.library->generalJournal();
    auto* side = books.context->insert<Journal>(QStringLiteral("Journal"));
    books.library->addJournalsObject(side);
    // side is not the general journal, so taking it out must neither demote general nor make the
    // library lose track of it.
    books.library->removeJournalsObject(side);
    EXPECT_EQ(books.library->generalJournal(), general);
    EXPECT_EQ(general->journalType(), Journal::GeneralJournal);

    books.library->removeJournalsObject(general);
    EXPECT_EQ(general->journalType(), Journal::SubsidiaryJournal);
    // Both journals have been removed by now. The library must not hand out the removed one again,
    // even though the test still holds a valid pointer to it.
    EXPECT_NE(books.library->generalJournal(), general);
}

TEST(LibraryGeneralJournal, MakingOneGeneralDemotesTheOthers) {
    LedgerBooks books;
    Journal* first = books.library->generalJournal();
    auto* second = books.context->insert<Journal>(QStringLiteral("Journal"));
    books.library->addJournalsObject(second);
    books.library->setGeneralJournal(second);
    EXPECT_EQ(first->journalType(), Journal::SubsidiaryJournal);
    EXPECT_EQ(second->journalType(), Journal::GeneralJournal);
    // Setting the current general journal again must not demote it, which is what would happen if
    // the previous one were demoted last.
    books.library->setGeneralJournal(second);
    EXPECT_EQ(second->journalType(), Journal::GeneralJournal);
    // Null demotes the current general journal without putting another in its place.
    books.library->setGeneralJournal(nullptr);
    EXPECT_EQ(second->journalType(), Journal::SubsidiaryJournal);
}

TEST(LibraryAfterOpening, FindsItsMarkedMembersAndKeepsOneGeneral) {
    TemporaryDocument file;
    {
        // The books live in an inner scope and are gone before the file is opened again, so the
        // checks below see what was read from the file, not objects still in memory.
        LedgerBooks books;
        Currency* cad = books.currency(QStringLiteral("CAD"), 1.0);
        books.currency(QStringLiteral("USD"), 1.25);
        books.library->setHomeCurrency(cad);
        Ledger* general = books.ledger(QStringLiteral("General Ledger"), cad);
        books.library->setGeneralLedger(general);
        books.library->generalJournal()->setName(QStringLiteral("General Journal"));
        ASSERT_TRUE(file.save(*books.context));
    }
    const auto reopened = file.reopen(LedgerBooks::model());
    ASSERT_TRUE(reopened);
    auto* library = onlyObject<AccountingLibrary>(*reopened, AccountingLibrary::EntityName);
    ASSERT_TRUE(library);
    // A fatal check, because the next line reads through this pointer and would crash on null.
    ASSERT_NE(library->homeCurrency(), nullptr);
    EXPECT_EQ(library->homeCurrency()->currencyCode(), QStringLiteral("CAD"));
    EXPECT_EQ(library->generalLedger()->name(), QStringLiteral("General Ledger"));
    Journal* general = library->generalJournal();
    EXPECT_EQ(general->name(), QStringLiteral("General Journal"));

    // A journal made general before the old one was ever asked for must not leave two general journals.
    auto* fresh = reopened->insert<Journal>(QStringLiteral("Journal"));
    library->addJournalsObject(fresh);
    library->setGeneralJournal(fresh);
    int generals = 0;
    for (Journal* journal : library->journals())
        generals += journal->journalType() == Journal::GeneralJournal;
    EXPECT_EQ(generals, 1);
}

TEST(LibraryAfterOpening, UnheldGeneralJournalIsDemotedWhenAnotherIsMadeGeneral) {
    LedgerBooks books;
    auto* old = books.context->insert<Journal>(QStringLiteral("Journal"));
    old->setJournalType(Journal::GeneralJournal);
    books.library->addJournalsObject(old); // as loaded: marked but never held
    auto* fresh = books.context->insert<Journal>(QStringLiteral("Journal"));
    books.library->addJournalsObject(fresh);
    // The library was not asked for its general journal before this call, so it holds no pointer
    // to old. Demoting it needs a look at the types of the journals in the set.
    books.library->setGeneralJournal(fresh);
    EXPECT_EQ(old->journalType(), Journal::SubsidiaryJournal);
    EXPECT_EQ(books.library->generalJournal(), fresh);
}

TEST(LibraryHolders, FollowUndo) {
    LedgerBooks books;
    Currency* a = books.currency(QStringLiteral("AAA"), 1.0);
    Currency* b = books.currency(QStringLiteral("BBB"), 2.0);
    books.library->setHomeCurrency(a);
    // Clears the setup from the undo stack, so the single undo below can take back only the
    // grouped move.
    books.context->processPendingChanges();
    books.context->undoManager()->removeAllActions();
    books.context->undoManager()->beginUndoGrouping();
    // Moves the flag and also rebases: a goes from 1.0 to 0.5 and b from 2.0 to 1.0. The group
    // makes one undo cover both kinds of change.
    books.library->setHomeCurrency(b);
    books.context->undoManager()->endUndoGrouping();
    books.context->undoManager()->undo();
    EXPECT_TRUE(a->isHomeCurrency());
    // The getter has to agree with the restored flag. A pointer to b kept from before the undo
    // would be stale here.
    EXPECT_EQ(books.library->homeCurrency(), a);
    EXPECT_DOUBLE_EQ(b->exchangeRate(), 2.0);
}

TEST(LibraryConstants, NamesComeFromTheStringsTableOrTheDecimalText) {
    EXPECT_EQ(AccountingLibrary::localisedStringForConstantValue(qint32(AccountType::Cash)), QStringLiteral("Cash"));
    // The lookup goes by value, so a plain integer must get the same name as the enum constant
    // above.
    EXPECT_EQ(AccountingLibrary::localisedStringForConstantValue(1130460008), QStringLiteral("Cash"));
    // A value that is not in the strings table comes back as its signed decimal text, so a caller
    // gets a readable string for unknown constants too, negative ones included.
    EXPECT_EQ(AccountingLibrary::localisedStringForConstantValue(qint32(fourCC("Zzzz"))),
              QString::number(qint32(fourCC("Zzzz"))));
    EXPECT_EQ(AccountingLibrary::localisedStringForConstantValue(-7), QStringLiteral("-7"));
    for (const AccountType::Info& info : AccountType::table())
        EXPECT_EQ(AccountingLibrary::localisedStringForConstantValue(qint32(info.type)),
                  QString::fromLatin1(info.title));
}

TEST(LibraryDeleteRules, CascadeDownTheBooksAndNullifyAcross) {
    LedgerBooks books;
    Currency* cad = books.currency(QStringLiteral("CAD"), 1.0);
    books.library->setHomeCurrency(cad);
    Ledger* ledger = books.ledger(QStringLiteral("General Ledger"), cad);
    LedgerAccount* bank = books.account(ledger, QStringLiteral("Bank"), AccountType::Bank);
    LedgerAccount* food = books.account(ledger, QStringLiteral("Food"), AccountType::Expense);
    bank->setDefaultValue(true, QStringLiteral("Flag"), QStringLiteral("System"));
    UserDefaultsValue* accountSetting = bank->defaultValues().first();
    JournalEntry* entry = books.entry({{bank, -10.0}, {food, 10.0}});
    LedgerTransaction* leg = entry->transactions().first();

    // An account goes with its ledger, and its legs with their whole entries: none is left without an account.
    books.context->deleteObject(ledger);
    EXPECT_TRUE(bank->isDeleted());
    EXPECT_TRUE(accountSetting->isDeleted());
    EXPECT_TRUE(leg->isDeleted());
    EXPECT_TRUE(entry->isDeleted());
    // The ledger and the account refer to the currency but do not own it, so it outlives them.
    EXPECT_FALSE(cad->isDeleted());

    // The library takes everything it holds.
    ManagedObjectUserDefaults::setUserDefaultsValue(books.library, 1, QStringLiteral("k"), QString());
    UserDefaultsValue* librarySetting = books.library->defaultValues().first();
    Journal* journal = books.library->generalJournal();
    // By now the ledger, its accounts and the entry are deleted already. The currency, the journal
    // and the library's own setting are what this deletion newly takes along.
    books.context->deleteObject(books.library);
    EXPECT_TRUE(cad->isDeleted());
    EXPECT_TRUE(journal->isDeleted());
    EXPECT_TRUE(entry->isDeleted());
    EXPECT_TRUE(librarySetting->isDeleted());
}

TEST(LibraryDeleteRules, DeletingACurrencyLeavesAccountsWithoutIt) {
    LedgerBooks books;
    Currency* usd = books.currency(QStringLiteral("USD"), 1.3);
    Ledger* ledger = books.ledger(QStringLiteral("L"), nullptr);
    LedgerAccount* account = books.account(ledger, QStringLiteral("US Bank"), AccountType::Bank, usd);
    // The account loses its reference instead of being deleted, and the library's set drops the
    // currency too. Code that reads an account's currency must therefore cope with null.
    books.context->deleteObject(usd);
    EXPECT_FALSE(account->isDeleted());
    EXPECT_EQ(account->currency(), nullptr);
    EXPECT_TRUE(books.library->currencies().isEmpty());
}

} // namespace
} // namespace wf

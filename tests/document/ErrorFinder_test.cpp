#include "document/ErrorFinder.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/store/GraphConsistency.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/Validation.h"
#include "support/DocumentBooks.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// A book with one of each kind of damage beside a sound entry.
struct DamagedBook {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext& context = *document->managedObjectContext();
    LedgerAccount* cash = test::addAccount(*document, "Cash", AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, "Food", AccountType::Expense);

    JournalEntry* entry(const QList<std::pair<LedgerAccount*, int>>& legs) {
        auto* e = context.insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
        for (auto [account, amount] : legs) {
            auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(account);
            leg->setAmount(amount);
        }
        return e;
    }

    JournalEntry* sound = entry({{cash, -40}, {food, 40}});
    JournalEntry* unbalanced = entry({{cash, -100}, {food, 60}});
    JournalEntry* accountless = entry({{nullptr, -5}, {nullptr, 5}});
    JournalEntry* missingAccount = entry({{cash, -7}, {nullptr, 7}});
    LedgerTransaction* orphan = [this] {
        auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
        leg->setAccount(cash);
        leg->setAmount(12);
        return leg;
    }();

    DamagedBook() {
        context.processPendingChanges();
        if (UndoManager* undo = context.undoManager())
            undo->removeAllActions();
    }
    // An entry's legs, "account amount" each, sorted; "-" for a leg without an account, "!" for a deleted one.
    static QStringList legs(JournalEntry* entry) {
        QStringList found;
        for (LedgerTransaction* leg : entry->transactions())
            found << QStringLiteral("%1%2 %3")
                         .arg(leg->isDeleted() ? "!" : "", leg->account() ? leg->account()->name() : "-")
                         .arg(leg->amount());
        found.sort();
        return found;
    }
    QStringList codes(const ErrorFinder& finder) {
        QStringList found;
        for (const ErrorFinder::Row& row : finder.rows())
            found << QStringLiteral("%1 %2").arg(row.error.code).arg(finder.entityTitle(row.error));
        found.sort();
        return found;
    }
};

} // namespace

TEST(ErrorFinder, FindsRepairsAndUndoesAsOneStep) {
    DamagedBook book;
    // The leg in the entry that lacks an account: its to-one names the entry, the entry does not list it.
    LedgerTransaction* stray = nullptr;
    for (LedgerTransaction* leg : book.missingAccount->transactions())
        if (!leg->account())
            stray = leg;
    ASSERT_TRUE(stray);
    const QStringList strayEntry = DamagedBook::legs(book.missingAccount);
    ASSERT_EQ(strayEntry, (QStringList{"- 7", "Cash -7"}));
    ErrorFinder finder(*book.document);
    finder.find();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isSearching(); }));
    EXPECT_EQ(book.codes(finder),
              (QStringList{"10001 Journal entry", "10001 Transaction", "10010 Journal entry", "10011 Transaction"}));
    EXPECT_EQ(finder.statusCaption(), "4 errors found");
    EXPECT_TRUE(finder.canRepair());

    // A second search starts afresh: nothing is listed twice.
    finder.find();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isSearching(); }));
    EXPECT_EQ(finder.rows().size(), 4);

    finder.repair();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isRepairing(); }));
    EXPECT_EQ(finder.statusCaption(), "No errors found");
    EXPECT_FALSE(finder.canRepair());
    for (const ErrorFinder::Row& row : finder.rows())
        EXPECT_EQ(row.status, ErrorFinder::Repaired) << finder.problemDescription(row.error).toStdString();
    EXPECT_TRUE(book.orphan->isDeleted());
    EXPECT_TRUE(book.accountless->isDeleted());
    EXPECT_TRUE(book.unbalanced->transactions().first()->balanced());
    ASSERT_TRUE(stray->account());
    EXPECT_EQ(stray->account()->name(), "untitled account");
    EXPECT_FALSE(book.sound->isDeleted());

    // Searching again finds nothing left.
    ErrorFinder again(*book.document);
    again.find();
    ASSERT_TRUE(runEventLoopUntil([&] { return !again.isSearching(); }));
    EXPECT_EQ(again.statusCaption(), "No errors found");

    // One undo takes the whole repair back, and its rows read unrepaired.
    UndoManager* undo = book.context.undoManager();
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->undoActionName(), ErrorFinder::RepairActionName);
    undo->undo();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(book.orphan->isDeleted());
    EXPECT_FALSE(book.accountless->isDeleted());
    EXPECT_FALSE(book.unbalanced->transactions().first()->balanced());
    EXPECT_EQ(stray->account(), nullptr);
    // The leg the repair put into its new account stays, in its entry, as it was.
    EXPECT_FALSE(stray->isDeleted());
    EXPECT_EQ(stray->journalEntry(), book.missingAccount);
    EXPECT_EQ(DamagedBook::legs(book.missingAccount), strayEntry);
    EXPECT_EQ(finder.statusCaption(), "4 errors found");
    undo->redo();
    EXPECT_EQ(finder.statusCaption(), "No errors found");
    EXPECT_TRUE(book.orphan->isDeleted());
    EXPECT_EQ(DamagedBook::legs(book.missingAccount), (QStringList{"Cash -7", "untitled account 7"}));
    // Undone again after the redo, the rows read unrepaired again.
    undo->undo();
    EXPECT_FALSE(book.orphan->isDeleted());
    EXPECT_EQ(DamagedBook::legs(book.missingAccount), strayEntry);
    EXPECT_EQ(finder.statusCaption(), "4 errors found");
}

TEST(ErrorFinder, ARelationshipItsInverseDoesNotAnswerIsFoundAndRebuiltFromTheToOneSide) {
    DamagedBook book;
    // The leg names the sound entry, which does not list it.
    auto* leg = book.context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
    leg->setAccount(book.food);
    GraphConsistency::setOneSide(*leg, "journalEntry", book.sound);
    ASSERT_FALSE(book.sound->transactions().contains(leg));
    const QList<RelationshipFault> faults = GraphConsistency::faults(*leg);
    ASSERT_EQ(faults.size(), 1);
    EXPECT_EQ(faults.first().key, "journalEntry");

    const QList<Error> errors = ErrorFinder::checkObject(leg);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.last().code, ErrorFinder::InverseDisagrees);
    ErrorFinder finder(*book.document);
    finder.addError(errors.last());
    finder.repair();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isRepairing(); }));
    EXPECT_EQ(finder.rows().first().status, ErrorFinder::Repaired);
    EXPECT_TRUE(book.sound->transactions().contains(leg));
    EXPECT_TRUE(GraphConsistency::faults(*leg).isEmpty());
    EXPECT_TRUE(GraphConsistency::faults(*book.sound).isEmpty());
}

TEST(ErrorFinder, ASoundBookHasNoErrorsAndSaveErrorsListAsTheyShould) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ErrorFinder finder(*document);
    finder.find();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isSearching(); }));
    EXPECT_EQ(finder.statusCaption(), "No errors found");
    EXPECT_FALSE(finder.canRepair());

    ManagedObject* currency = document->accountingLibrary()->homeCurrency();
    const Error missing = Validation::missingValue(currency, "name");
    const Error unusable = Validation::unusableObject(currency, "transactions", "Broken", {}, "Broken");
    const Error several = Validation::combine({missing, unusable});
    Error wrapping(ErrorDomain::Cocoa, 1570, {{ErrorKey::Underlying, QVariant::fromValue(unusable)}});
    struct Case {
        Error error;
        QList<int> listed;
    };
    const Case cases[] = {
        {several, {1570, 10001}}, // a fixable 1560 as its detailed errors
        {wrapping, {10001}},      // a fixable error as its underlying one
        {missing, {1570}},        // without an underlying error, itself
        {unusable, {10001}},      // not fixable: itself
    };
    for (const Case& c : cases) {
        finder.reloadWithError(c.error);
        QList<int> listed;
        for (const ErrorFinder::Row& row : finder.rows())
            listed << row.error.code;
        EXPECT_EQ(listed, c.listed) << c.error.code;
    }

    // An error whose object has no recovery stays, counted, after a repair.
    finder.reloadWithError(missing);
    finder.repair();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isRepairing(); }));
    EXPECT_EQ(finder.rows().first().status, ErrorFinder::NoRecovery);
    EXPECT_EQ(finder.statusCaption(), "1 error found");
    EXPECT_TRUE(finder.canRepair());
}

TEST(ErrorFinder, TheReportIsSavedWholeOrNotAtAll) {
    DamagedBook book;
    ErrorFinder finder(*book.document);
    finder.find();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isSearching(); }));
    QTemporaryDir dir;
    const QString path = dir.filePath(ErrorFinder::proposedReportName(QDateTime(QDate(2008, 3, 1), QTime(14, 5, 9))));
    EXPECT_TRUE(path.endsWith("Wrenfold Bug Report (2008-03-01 14:05:09).text"));
    Error error;
    ASSERT_TRUE(finder.saveReport(path, &error)) << error.localizedDescription().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count("Error Domain=AccountingValidationErrorDomain"), 4);
    EXPECT_TRUE(text.contains("Code=10010"));

    EXPECT_FALSE(finder.saveReport(dir.filePath("missing/folder/report.text"), &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

// An import left an entry of one leg: its repair balances it into an account, so the register shows no warning
// and a second search finds nothing; the row names the transaction by its date, payee and amount in its
// account's currency.
TEST(ErrorFinder, ARepairOfAOneLegEntryHoldsAndItsRowNamesTheTransaction) {
    DamagedBook book;
    JournalEntry* coffee = book.entry({{book.cash, 0}});
    LedgerTransaction* leg = coffee->transactions().first();
    leg->setAmount(-4.2);
    leg->setName(QStringLiteral("Coffee Shop"));
    book.context.processPendingChanges();
    const QList<Error> errors = ErrorFinder::checkObject(coffee);
    ASSERT_EQ(errors.size(), 1);
    ErrorFinder finder(*book.document);
    finder.addError(errors.first());
    EXPECT_EQ(finder.problemDescription(errors.first()),
              QStringLiteral("Journal entry \u2014 Wed, May 1, 2024, \u201CCoffee Shop\u201D, $(4.20) \u2014 is not "
                             "balanced: its debits and credits differ by $(4.20)."));

    // The repair holds the books while it works (a modal session: the document's timers and other sliced work
    // wait), and lets them go when it ends.
    bool modalWhileRepairing = false;
    const ObservationToken watch = coffee->addObserver(
        JournalEntry::Key::transactions, [&](const KeyValueChange&) { modalWhileRepairing = ModalDepth::isModal(); });
    finder.repair();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isRepairing(); }));
    EXPECT_TRUE(modalWhileRepairing);
    EXPECT_FALSE(ModalDepth::isModal());
    EXPECT_EQ(finder.rows().first().status, ErrorFinder::Repaired);
    EXPECT_EQ(ErrorFinder::statusDescription(finder.rows().first()), QStringLiteral("Repaired"));
    EXPECT_TRUE(leg->balanced());
    EXPECT_TRUE(Currency::isNegligibleAmount(leg->unassignedAmount(), book.cash->currency()))
        << "the register would still warn of an amount in no account";
    for (LedgerTransaction* l : coffee->transactions())
        ASSERT_TRUE(l->account());

    ErrorFinder again(*book.document);
    again.find();
    ASSERT_TRUE(runEventLoopUntil([&] { return !again.isSearching(); }));
    QStringList left;
    for (const ErrorFinder::Row& r : again.rows())
        if (ErrorFinder::transactionDescription(again.validationObject(r.error)).contains(QStringLiteral("Coffee")))
            left << again.problemDescription(r.error);
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
}

// A recovery that leaves a finding on its transaction that no row lists does not hold: it is taken back, and
// the row says why. An error with no recovery says so too.
TEST(ErrorFinder, ARepairThatDoesNotHoldIsTakenBackAndSaysWhy) {
    DamagedBook book;
    LedgerTransaction* food = nullptr;
    for (LedgerTransaction* l : book.unbalanced->transactions())
        if (l->account() == book.food)
            food = l;
    ASSERT_TRUE(food);
    // The food leg names its account, which does not list it.
    book.food->removeTransactionsObject(food);
    GraphConsistency::setOneSide(*food, QStringLiteral("account"), book.food);
    ASSERT_FALSE(GraphConsistency::faults(*food).isEmpty());
    book.context.processPendingChanges();
    UndoManager* undo = book.context.undoManager();
    ASSERT_TRUE(runEventLoopUntil([&] { return undo->groupingLevel() == 0; }));
    undo->removeAllActions();
    const QList<Error> errors = ErrorFinder::checkObject(book.unbalanced);
    ASSERT_EQ(errors.size(), 1);
    ErrorFinder finder(*book.document);
    finder.addError(errors.first());
    finder.addError(Validation::missingValue(book.document->accountingLibrary()->homeCurrency(), "name"));
    finder.repair();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder.isRepairing(); }));

    const ErrorFinder::Row& unbalanced = finder.rows().at(0);
    EXPECT_EQ(unbalanced.status, ErrorFinder::RecoveryFailed);
    EXPECT_TRUE(ErrorFinder::statusDescription(unbalanced).startsWith(QStringLiteral("Not repaired: ")));
    EXPECT_TRUE(unbalanced.reason.contains(QStringLiteral("\"account\""))) << unbalanced.reason.toStdString();
    EXPECT_EQ(food->amount(), 60) << "the failed repair was not taken back";
    EXPECT_FALSE(book.unbalanced->transactions().first()->balanced());
    const ErrorFinder::Row& noRecovery = finder.rows().at(1);
    EXPECT_EQ(noRecovery.status, ErrorFinder::NoRecovery);
    EXPECT_EQ(ErrorFinder::statusDescription(noRecovery),
              QStringLiteral("Not repaired: No repair is known for this error."));
    EXPECT_EQ(finder.statusCaption(), "2 errors found");
    // Nothing was mended, so nothing is left to undo.
    EXPECT_FALSE(undo->canUndo());
    EXPECT_TRUE(finder.reportText().contains(QStringLiteral("Reason = ")));
}

// The store words its checks with the key itself; the finder's rows read the key's words.
TEST(ErrorFinder, ARowReadsAKeyAsWordsNeverAsItsName) {
    DamagedBook book;
    JournalEntry* entry = book.entry({{book.cash, -3}});
    LedgerTransaction* leg = entry->transactions().first();
    ErrorFinder finder(*book.document);
    const struct {
        Error error;
        const char *words, *key;
    } cases[] = {
        {Validation::numberOutOfRange(leg, QStringLiteral("exchangeRate"), -4.2, true), "of exchange rate is too small",
         "exchangeRate"},
        {Validation::missingValue(leg, QStringLiteral("ofxID")), "ofx ID is a required value", "ofxID"},
    };
    for (const auto& c : cases) {
        const QString text = finder.problemDescription(c.error);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.words))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromUtf8(c.key))) << text.toStdString();
    }
}

/*
 * Runs imports into a user's document and checks what the books hold afterwards: merging,
 * matching, failure, undo and currencies. Two documents take part, the user's in Books and the
 * imported one in a Statement or a second Books. The controller gets both before an account is
 * chosen; choosing starts the matching, so the tests turn the event loop until it is idle, then
 * import and wait for the notification that Finished catches. Some switches live in the
 * process-wide user defaults, so a test that changes them must put them back for the next one.
 */
#include "translators/ImportController.h"

#include "document/AccountingDocument.h"
#include "foundation/Sorting.h"
#include "legacy/KXTimerTask.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SliceTimer.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "translators/ImportSummary.h"
#include "translators/OFXReader.h"
#include "translators/Translator.h"

#include "support/Fixtures.h"
#include "support/LocalTime.h"
#include "support/TestClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

using namespace wf;
using wf::test::addAccount;

namespace {

const QString Fixtures = test::fixturePath(QStringLiteral("translators"));

QDateTime day(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// A user's document: a checking account with a cleared opening deposit and an uncleared coffee the bank
// statement also holds, and an expense account.
struct Books {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    LedgerAccount* checking = nullptr;
    LedgerAccount* food = nullptr;
    Books() {
        checking = account(QStringLiteral("Checking"), AccountType::Bank);
        food = account(QStringLiteral("Food"), AccountType::Expense);
        // The order of these two calls matters: tests take the opening deposit as
        // transactions().at(0) and the coffee as at(1). Each leg gets an entry of its own here, so
        // the books start with two entries of a single leg.
        leg(checking, day(2023, 12, 31), 1000.00, QStringLiteral("Opening"))->setClearedDate(day(2023, 12, 31));
        leg(checking, day(2024, 1, 18), -32.10, QStringLiteral("Coffee Shop"));
    }
    ObjectContext* context() { return document->managedObjectContext(); }
    LedgerAccount* account(const QString& name, FourCharCode type) { return addAccount(*document, name, type); }
    LedgerTransaction* leg(LedgerAccount* account, const QDateTime& date, double amount, const QString& name,
                           JournalEntry* entry = nullptr) {
        // Without an entry the leg gets a new one with this date in the general journal. With an
        // entry given, the date argument is not used and the leg shares that entry's date, which
        // is how tests build split entries.
        if (!entry) {
            entry = context()->insert<JournalEntry>(JournalEntry::EntityName);
            entry->setDate(date);
            document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        }
        auto* l = context()->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        l->setAccount(account);
        entry->addTransactionsObject(l);
        l->setAmount(amount);
        l->setName(name);
        return l;
    }
    Decimal clearedBalance(LedgerAccount* account) const {
        // Summed as Decimal, not double, so that the total can be compared for equality with the
        // balance the statement gives. Legs without a cleared date do not count.
        Decimal sum;
        for (LedgerTransaction* l : account->transactions())
            if (l->clearedDate().isValid())
                sum = sum + l->amountValue();
        return sum;
    }
    // Walks from the ledgers through the accounts to the legs, so it shows what a leg holds and
    // where it hangs. An entry without legs, an account without legs or a currency leaves no line;
    // tests that care about those count them separately.
    QStringList snapshot() const {
        QStringList lines;
        for (Ledger* ledger : document->accountingLibrary()->ledgers())
            for (LedgerAccount* a : ledger->accounts())
                for (LedgerTransaction* l : a->transactions())
                    lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                                 .arg(a->name(), l->ofxID(), l->name())
                                 .arg(l->amount(), 0, 'f', 2)
                                 .arg(l->clearedDate().toString(Qt::ISODate),
                                      l->journalEntry()->date().toString(Qt::ISODate));
        // Sorting makes two snapshots equal when the same legs merely come in another order, as
        // may happen after an undo puts them back.
        lines.sort();
        return lines;
    }
};

// The statement read into a fresh import document.
struct Statement {
    // The document is declared before the reader, so it is destroyed after the reader that points
    // to it.
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    std::shared_ptr<OFXReader> reader = std::make_shared<OFXReader>();
    explicit Statement(const QString& file = Fixtures + QStringLiteral("/checking.ofx")) {
        reader->setDocument(document.get());
        reader->setImportFiles({file});
        // Reads within this call, so the document is already filled when the constructor returns
        // and can go straight to a controller.
        reader->internaliseInBackground(false);
    }
};

struct Finished {
    // Zero means that no notification has come yet, and the waiting loops rely on it. In these
    // tests 1 is a finished import and 2 a failed one, with the reason as text.
    int status = 0;
    QString reason;
    NotificationObservation observation;
    // Must be built before the import starts: an import in the foreground sends its notification
    // before the call returns. The callback keeps the address of this object, so a Finished must
    // not be copied or moved.
    explicit Finished(const ImportController* c)
        : observation(ImportController::DidFinishImportingNotification, c, [this](const Notification& n) {
              status = n.userInfo.value(QStringLiteral("status")).toInt();
              reason = n.userInfo.value(QStringLiteral("reason")).toString();
          }) {}
};

// The assistant's road for one account: documents, new transactions only, the user's account, matching in the
// background, then the import in the background.
int importStatement(Books& books, Statement& statement, const std::function<void(ImportController&)>& before = {}) {
    auto controller = ImportController::create();
    controller->setDocument(books.document.get());
    controller->setImportedDocument(statement.document.get());
    // Set before the account is chosen, because the choice of the account starts the matching that
    // this switch governs.
    controller->setImportsNewTransactionsOnly(true);
    controller->setImportAccount(books.checking);
    // The import has to wait for this: the lines get their matches and actions while the event
    // loop turns, and the import then acts on them.
    EXPECT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
    if (before)
        before(*controller);
    Finished finished(controller.get());
    controller->importInBackground(true);
    EXPECT_TRUE(runEventLoopUntil([&] { return finished.status != 0; }));
    // The two numbers behind the progress bar must meet at the end, so the bar does not stop short
    // of full.
    EXPECT_EQ(controller->numberOfImportedObjects(), controller->numberOfContentObjects());
    if (finished.status != 1)
        ADD_FAILURE() << finished.reason.toStdString();
    return finished.status;
}

} // namespace

TEST(ImportController, AStatementIsMergedIntoTheBooksAndImportingItAgainChangesNothing) {
    Books books;
    // Taken before the import, so the checks on it prove that the user's own leg was filled in,
    // not replaced by a new one.
    LedgerTransaction* coffee = books.checking->transactions().at(1);
    Statement statement;
    ASSERT_EQ(importStatement(books, statement), 1);

    const QList<LedgerTransaction*> legs = books.checking->transactions();
    // Two legs were there and the statement has five lines, one of which goes into the coffee: 2 +
    // 5 - 1 = 6.
    ASSERT_EQ(legs.size(), 6); // the opening deposit, four new legs and the coffee merged
    EXPECT_EQ(coffee->ofxID(), QStringLiteral("F4"));
    // The cleared date is the statement's 20 January, while the user's entry was dated the 18th.
    EXPECT_EQ(coffee->clearedDate(), day(2024, 1, 20));
    int cleared = 0;
    for (LedgerTransaction* l : legs)
        cleared += l->clearedDate().isValid();
    EXPECT_EQ(cleared, 6);
    const auto expected =
        statement.reader->expectedBalanceForAccount(statement.document->accountingLibrary()->accounts().first());
    ASSERT_TRUE(expected.has_value());
    // The sum can only agree when the cleared opening 1000.00 counts and the coffee counts once; a
    // second coffee leg would make the balance 32.10 too low.
    EXPECT_EQ(*expected, Decimal::fromString(QStringLiteral("2302.65")).value());
    EXPECT_EQ(books.clearedBalance(books.checking), *expected);
    // The account keeps the name the user gave it, but its bank id, which was empty, is taken from
    // the statement.
    EXPECT_EQ(books.checking->name(), QStringLiteral("Checking"));
    EXPECT_EQ(books.checking->ofxID(), QStringLiteral("123456789"));
    for (LedgerTransaction* l : legs)
        if (l->ofxID() == QStringLiteral("F1"))
            EXPECT_EQ(l->chequeNumber(), QStringLiteral("123"));

    // The snapshot holds bank ids and cleared dates too, so a second import may not alter even
    // those. The entries are counted beside it, because an added entry without legs would not show
    // in the lines.
    const QStringList before = books.snapshot();
    const int entries = int(books.document->accountingLibrary()->generalJournal()->journalEntries().size());
    Statement again;
    ASSERT_EQ(importStatement(books, again), 1);
    EXPECT_EQ(books.snapshot(), before);
    EXPECT_EQ(books.document->accountingLibrary()->generalJournal()->journalEntries().size(), entries);
}

// Matching is on unless the user turned it off, and a stored choice is read back by the next controller. A
// statement of five of which two are in the books (one by its bank id, one by its payee and amount) adds three;
// the books' balance on the statement's date then equals the statement's, though the opening deposit was never
// marked cleared and a later cheque is in the books.
TEST(ImportController, TheDefaultRoadAddsOnlyWhatTheBooksLackAndReconciles) {
    const QString key = ImportController::userDefaultsNameForKey(QStringLiteral("ImportsNewTransactionsOnly"));
    // Starts from no stored choice, whatever ran before, so that the next line sees the built-in
    // default.
    UserDefaults::standard().removeObject(key);
    EXPECT_TRUE(ImportController::create()->importsNewTransactionsOnly());
    ImportController::create()->setImportsNewTransactionsOnly(false);
    EXPECT_FALSE(ImportController::create()->importsNewTransactionsOnly());
    ImportController::create()->setImportsNewTransactionsOnly(true);
    // Setting the switch to its default removes the stored value instead of writing true.
    EXPECT_FALSE(UserDefaults::standard().objectForKey(key).isValid());

    Books books;
    LedgerTransaction* opening = books.checking->transactions().at(0);
    // With this leg uncleared, a balance of cleared legs alone would miss the opening 1000.00. The
    // reconciliation below has to count it all the same.
    opening->setClearedDate(QDateTime());
    // This leg has the bank id of a statement line and is found by that id, while the coffee has
    // none and is found by payee and amount.
    books.leg(books.checking, day(2024, 1, 14), 1500.00, QStringLiteral("Payroll"))->setOfxID(QStringLiteral("F3"));
    books.leg(books.checking, day(2024, 2, 10), -50.00, QStringLiteral("Cheque 124"));
    const int entriesBefore = int(books.document->accountingLibrary()->generalJournal()->journalEntries().size());
    Statement statement;
    // Unlike importStatement, this sets no switch for new transactions, so the default checked
    // above is what drives the import.
    auto controller = ImportController::create();
    controller->setDocument(books.document.get());
    controller->setImportedDocument(statement.document.get());
    controller->setImportAccount(books.checking);
    ASSERT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
    Finished finished(controller.get());
    controller->importInBackground(true);
    ASSERT_TRUE(runEventLoopUntil([&] { return finished.status != 0; }));
    ASSERT_EQ(finished.status, 1) << finished.reason.toStdString();

    // Five lines less the two already in the books. The merged lines add no entries.
    EXPECT_EQ(int(books.document->accountingLibrary()->generalJournal()->journalEntries().size()), entriesBefore + 3);
    QStringList names;
    for (LedgerTransaction* l : books.checking->transactions())
        names << l->name();
    names.sort();
    // Four names were in the books and three are new. "Payroll" is still called so, since a merge
    // does not replace the user's name for it.
    EXPECT_EQ(names, QStringList({"Cheque 124", "Coffee Shop", "Hardware Store", "Interest", "Opening", "Payroll",
                                  "R&D Supplies"}));
    EXPECT_FALSE(opening->clearedDate().isValid());

    const QList<ImportSummaryRow> rows = ImportSummary::reconciliationRows(
        *statement.reader, *controller, *statement.document, books.document->accountingLibrary()->homeCurrency());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].accountName, QStringLiteral("Checking"));
    EXPECT_EQ(rows[0].expectedBalance, Decimal::fromString(QStringLiteral("2302.65")).value());
    // The cheque for 50.00 is dated 10 February, after the statement, and must stay out: with it
    // the books would show 2252.65 against 2302.65.
    EXPECT_EQ(rows[0].actualBalance, rows[0].expectedBalance);
    EXPECT_TRUE(rows[0].difference.isZero());
}

namespace {

QString writeText(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    // The file is closed by the QFile destructor on return, so what was written is on disk before
    // a reader opens the path.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

} // namespace

// The names a reader makes up for what a file leaves unnamed never replace the names of the user's objects
// they are matched with: a QIF bank list without an account header, and an OFX statement of two accounts whose
// foreign-currency transaction brings an unnamed currency.
TEST(ImportController, AMatchedObjectKeepsItsNameOverAnUntitledOne) {
    // A number or a word such as "account" after "untitled" makes a made-up name, while
    // "untitled1a" could be the user's own and is respected.
    ASSERT_TRUE(Translator::isUntitledName(QStringLiteral("untitled1")));
    ASSERT_TRUE(Translator::isUntitledName(QStringLiteral("untitled account")));
    ASSERT_FALSE(Translator::isUntitledName(QStringLiteral("untitled1a")));
    ASSERT_FALSE(Translator::isUntitledName(QStringLiteral("Chequing")));
    QTemporaryDir dir;
    for (bool qif : {true, false}) {
        SCOPED_TRACE(qif ? "QIF" : "OFX");
        Books books;
        LedgerAccount* savings = books.account(QStringLiteral("Savings"), AccountType::Bank);
        auto* euro = books.context()->insert<Currency>(Currency::EntityName);
        euro->setName(QStringLiteral("Euro"));
        // The code is what the OFX transaction names in CURSYM, so the unnamed currency of that
        // file has this one as its counterpart.
        euro->setCurrencyCode(QStringLiteral("EUR"));
        books.document->accountingLibrary()->addCurrenciesObject(euro);
        std::unique_ptr<AccountingDocument> imported = AccountingDocument::makeUntitled(Document::BinaryTypeName);
        std::shared_ptr<Translator> reader;
        if (qif) {
            reader = Translator::make(Translator::QIF, Translator::Read);
            reader->setDocument(imported.get());
            reader->setImportFiles({writeText(dir, QStringLiteral("bank.qif"),
                                              "!Type:Bank\nD1/5/24\nT-45.67\nPHardware Store\nLHome\n^\n"
                                              "D1/8/24\nT-120.00\nPSupplies\nLOffice\n^\n")});
        } else {
            reader = std::make_shared<OFXReader>();
            reader->setDocument(imported.get());
            const QByteArray statement =
                "<STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>%1</BANKACCTFROM><BANKTRANLIST>"
                "<STMTTRN><TRNTYPE>POS<DTPOSTED>20240120<TRNAMT>-32.10<FITID>%1A<NAME>Coffee Shop"
                "<CURRENCY><CURRATE>1.1<CURSYM>EUR</CURRENCY></STMTTRN>"
                "</BANKTRANLIST></STMTRS></STMTTRNRS>";
            // replace works in place, hence the copies. The two blocks become accounts 11 and 22
            // with transaction ids 11A and 22A, so neither accounts nor ids collide.
            reader->setImportFiles({writeText(
                dir, QStringLiteral("two.ofx"),
                "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1>" + QByteArray(statement).replace("%1", "11") +
                    QByteArray(statement).replace("%1", "22") + "</BANKMSGSRSV1></OFX>")});
        }
        reader->internaliseInBackground(false);
        ASSERT_TRUE(reader->completed());
        // The accounts page: each imported account matched as offered, then the user's choice for the untitled
        // ones.
        auto controller = ImportController::create();
        controller->setDocument(books.document.get());
        controller->setImportedDocument(imported.get());
        controller->matchDefaultCurrencies();
        QList<ManagedObject*> accounts =
            ImportController::objectsForRelation(QStringLiteral("accounts"), imported.get());
        controller->matchObjects(accounts, false);
        QList<LedgerAccount*> untitled;
        // Only the made-up names are collected. The QIF list gives one such account for the whole
        // bank section, the OFX file one for each of its two statements.
        for (ManagedObject* object : accounts)
            if (Translator::isUntitledName(static_cast<LedgerAccount*>(object)->name()))
                untitled << static_cast<LedgerAccount*>(object);
        ASSERT_EQ(untitled.size(), qif ? 1 : 2);
        controller->selectMatch(books.checking, untitled[0]);
        if (!qif)
            controller->selectMatch(savings, untitled[1]);
        // A chosen match sets the matching of that account's lines going again, so the import
        // waits for it to settle.
        ASSERT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
        Finished finished(controller.get());
        // The import runs inside this call, which is why the status is checked directly, without
        // turning the event loop.
        controller->importInBackground(false);
        ASSERT_EQ(finished.status, 1) << finished.reason.toStdString();
        EXPECT_EQ(books.checking->name(), QStringLiteral("Checking"));
        EXPECT_EQ(savings->name(), QStringLiteral("Savings"));
        EXPECT_EQ(euro->name(), QStringLiteral("Euro"));
        // Two legs were there before, so a third proves that something was imported and the names
        // were not kept merely because nothing happened.
        EXPECT_GE(books.checking->transactions().size(), 3);
        if (!qif)
            EXPECT_EQ(savings->transactions().size(), 1);
    }
}

TEST(ImportController, TheImportIsOneUndoGroupAndAFailureRollsItBack) {
    Books books;
    const QStringList before = books.snapshot();
    UndoManager* undo = books.context()->undoManager();
    // Building the books has left undo steps of its own. Without this, an undo further down could
    // take back the accounts instead of the import.
    undo->removeAllActions();
    {
        // The inner block ends the failed import's controller and document before the second
        // attempt, so the retry starts with nothing carried over.
        Statement statement;
        int imported = 0;
        auto controller = ImportController::create();
        controller->setDocument(books.document.get());
        controller->setImportedDocument(statement.document.get());
        controller->setImportAccount(books.checking);
        ASSERT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
        controller->willImportObject = [&](ManagedObject* object) {
            // Counts just the legs and fails at the third, at a point where the import has already
            // written to the books and has something to take back.
            if (dynamic_cast<LedgerTransaction*>(object) && ++imported == 3)
                Exception::raise(ExceptionName::Generic, QStringLiteral("disk on fire"));
        };
        Finished finished(controller.get());
        controller->importInBackground(true);
        ASSERT_TRUE(runEventLoopUntil([&] { return finished.status != 0; }));
        EXPECT_EQ(finished.status, 2);
        // The text of the exception reaches the notification unchanged, so the user can be told
        // what went wrong.
        EXPECT_EQ(finished.reason, QStringLiteral("disk on fire"));
    }
    EXPECT_EQ(books.snapshot(), before);
    // The opening and the coffee have one entry each. An entry left behind without its legs would
    // not appear in the snapshot.
    EXPECT_EQ(books.document->accountingLibrary()->generalJournal()->journalEntries().size(), 2);

    Statement statement;
    // The same books take the statement after the failure and reach the usual six legs, so the
    // rollback left no half-made match behind.
    ASSERT_EQ(importStatement(books, statement), 1);
    EXPECT_EQ(books.checking->transactions().size(), 6);
    // The undo manager keeps its group open until the turn of the event loop ends; undo is asked
    // for once that group is closed.
    ASSERT_TRUE(runEventLoopUntil([&] { return undo->groupingLevel() == 0; }));
    // One call must take back new entries, the merged coffee and the account's bank id together.
    undo->undo();
    EXPECT_EQ(books.snapshot(), before);
}

// An import of one object a slice, with a user's edit made in the turn it starts: between two slices the import
// holds the books (a modal session: other sliced work and the document's timers wait, Undo is not offered), and
// Undo Import, or a failed import taking itself back, leaves the user's edit as it was.
TEST(ImportController, ASlicedImportHoldsTheBooksAndTakesBackOnlyItsOwnChanges) {
    test::TestClock clock;
    // Kept in order to be put back at the end, because the interval is a setting of the whole
    // process.
    const QVariant interval = UserDefaults::standard().objectForKey(KXTimerTask::DefaultTimeIntervalKey);
    // An interval of zero uses up a slice's time at once, so the import gives way to the event
    // loop as often as it can.
    KXTimerTask::setDefaultProcessingInterval(0.0);
    Books books;
    const QStringList before = books.snapshot();
    UndoManager* undo = books.context()->undoManager();
    ASSERT_TRUE(runEventLoopUntil([&] { return undo->groupingLevel() == 0; }));
    undo->removeAllActions();

    int otherTicks = 0;
    // Stands for any other work cut into slices. It is started right before the import and is
    // therefore due all through it, yet its counter has to stay at zero until the import ends.
    SliceTimer other([&] { ++otherTicks; }, "other sliced work");
    // With 0 the comparison below never holds, since the counter is raised before it is compared,
    // and the import gets through. With 4 it fails at the fourth object.
    for (const int failAt : {0, 4}) {
        SCOPED_TRACE(failAt);
        Statement statement;
        auto controller = ImportController::create();
        controller->setDocument(books.document.get());
        controller->setImportedDocument(statement.document.get());
        controller->setImportAccount(books.checking);
        ASSERT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
        int imported = 0;
        bool modal = true;
        bool undoOffered = false;
        controller->willImportObject = [&](ManagedObject*) {
            // The two flags gather over the whole import: one object handled outside a modal
            // session, or one moment with Undo on offer, is enough to fail the checks afterwards.
            modal = modal && ModalDepth::isModal();
            undoOffered = undoOffered || undo->canUndo();
            if (++imported == failAt)
                Exception::raise(ExceptionName::Generic, QStringLiteral("disk on fire"));
        };
        int slices = 0;
        // A progress notification is taken as the mark of a slice, which lets the test prove that
        // there were several.
        const NotificationObservation progress(ImportController::DidImportDataNotification, controller.get(),
                                               [&](const Notification&) { ++slices; });
        int ticksWhileImporting = -1;
        // Read inside the notification, because the other work may run as soon as the import lets
        // go of the books. The initial -1 would betray a notification that did not come.
        const NotificationObservation end(ImportController::DidFinishImportingNotification, controller.get(),
                                          [&](const Notification&) { ticksWhileImporting = otherTicks; });
        Finished finished(controller.get());
        // The user renames an account, and the import starts in the same turn.
        const QString renamed = failAt ? QStringLiteral("Dining") : QStringLiteral("Groceries");
        // An edit and an import in one turn would normally fall into one undo group. The import
        // has to close off the rename first, or taking back the import would rename the account
        // again.
        books.food->setName(renamed);
        other.start();
        controller->importInBackground(true);
        ASSERT_TRUE(runEventLoopUntil([&] { return finished.status != 0; }));
        // If the import ran in one go, the checks on what happens between slices would pass
        // without testing anything.
        EXPECT_GE(slices, 3) << "the import ran in one slice";
        EXPECT_TRUE(modal);
        EXPECT_EQ(ticksWhileImporting, 0) << "other sliced work ran between the import's slices";
        EXPECT_FALSE(undoOffered) << "Undo offered half way through the import";
        EXPECT_FALSE(ModalDepth::isModal());
        // The other work must come back to life after the import, on success as well as on
        // failure. It is then stopped and its counter cleared for the second round.
        ASSERT_TRUE(runEventLoopUntil([&] { return otherTicks > 0; }));
        other.stop();
        otherTicks = 0;

        if (failAt) {
            EXPECT_EQ(finished.status, 2);
        } else {
            ASSERT_EQ(finished.status, 1);
            EXPECT_NE(books.snapshot(), before);
            ASSERT_TRUE(runEventLoopUntil([&] { return undo->groupingLevel() == 0; }));
            EXPECT_EQ(undo->undoMenuItemTitle(), QStringLiteral("Undo Import"));
            undo->undo();
        }
        // The import is gone and nothing else: the user's rename stays, and is the next thing to undo.
        EXPECT_EQ(books.snapshot(), before);
        // Checked by itself, because Food has no legs and its name therefore does not occur in the
        // snapshot.
        EXPECT_EQ(books.food->name(), renamed);
        ASSERT_TRUE(runEventLoopUntil([&] { return undo->groupingLevel() == 0; }));
        EXPECT_TRUE(undo->canUndo());
        // Takes back the rename as a separate step and so gives the second round the same books to
        // start from.
        undo->undo();
        EXPECT_EQ(books.food->name(), QStringLiteral("Food"));
    }
    // A value that was not stored before is removed again, not written out as a stored default.
    if (interval.isValid())
        UserDefaults::standard().setObject(interval, KXTimerTask::DefaultTimeIntervalKey);
    else
        UserDefaults::standard().removeObject(KXTimerTask::DefaultTimeIntervalKey);
}

// Between two slices of an import, a timer deletes something it writes into: the account the statement goes
// to, or the user's entry a statement line is merged into. The import stops with the reason and takes itself
// back; nothing is left leading to what was deleted, the deletion stays a step of its own, and undoing it gives
// back the books as they were.
TEST(ImportController, AnImportStopsAndTakesItselfBackWhenWhatItWritesIntoIsDeletedBetweenItsSlices) {
    test::TestClock clock;
    const QVariant interval = UserDefaults::standard().objectForKey(KXTimerTask::DefaultTimeIntervalKey);
    KXTimerTask::setDefaultProcessingInterval(0.0);
    // The object to delete is given as a function, since the books are built anew for each case
    // and the object can be looked up only once they exist.
    struct Case {
        const char* what;
        std::function<ManagedObject*(Books&)> deleted;
        bool afterALineIsIn = false; // else once the entries are under way, before any leg
    };
    const Case cases[] = {
        {"the statement's account", [](Books& books) -> ManagedObject* { return books.checking; }},
        {"the entry a line is merged into",
         [](Books& books) -> ManagedObject* { return books.checking->transactions().at(1)->journalEntry(); }},
        {"the statement's account holding a line", [](Books& books) -> ManagedObject* { return books.checking; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Books books;
        const QStringList before = books.snapshot();
        UndoManager* undo = books.context()->undoManager();
        ASSERT_TRUE(runEventLoopUntil([&] { return undo->groupingLevel() == 0; }));
        undo->removeAllActions();
        Statement statement;
        auto controller = ImportController::create();
        controller->setDocument(books.document.get());
        controller->setImportedDocument(statement.document.get());
        controller->setImportsNewTransactionsOnly(true);
        controller->setImportAccount(books.checking);
        ASSERT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
        // Once the entries are under way, before any leg, a timer deletes it between two slices.
        bool deleted = false;
        // No leg of the user's has a bank id in these books, so the first one found on the account
        // means that a statement line has arrived, whether added or merged.
        auto holdsALine = [&] {
            for (LedgerTransaction* leg : books.checking->transactions())
                if (!leg->ofxID().isEmpty())
                    return true;
            return false;
        };
        controller->willImportObject = [&](ManagedObject* object) {
            const bool due = c.afterALineIsIn ? holdsALine() : dynamic_cast<JournalEntry*>(object) != nullptr;
            // std::exchange sets the flag and answers its old value, so one timer is started
            // however often the hook is called. The timer matters: deleting right here would
            // happen in the middle of a slice, while a zero timer fires when the event loop gets
            // its turn between two of them.
            if (due && !std::exchange(deleted, true))
                QTimer::singleShot(0, [&] {
                    // A step marked Separate keeps the deletion apart from whatever group is open,
                    // so that the import can take itself back without undoing the deletion.
                    const UndoManager::Step step(undo, QStringLiteral("Delete"), UndoManager::Step::Separate);
                    books.context()->deleteObject(c.deleted(books));
                });
        };
        Finished finished(controller.get());
        controller->importInBackground(true);
        ASSERT_TRUE(runEventLoopUntil([&] { return finished.status != 0; }));
        // Without this a case whose moment never came would not test a deletion at all.
        ASSERT_TRUE(deleted);
        EXPECT_EQ(finished.status, 2);
        EXPECT_TRUE(finished.reason.contains(QStringLiteral("was deleted while the import was adding to it")))
            << finished.reason.toStdString();
        // Fetches the legs from the context and not through the accounts, because a leg whose
        // account is gone could not be reached from any account and the snapshot would not show
        // it.
        for (ManagedObject* object : books.context()->executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
            auto* leg = static_cast<LedgerTransaction*>(object);
            EXPECT_TRUE(leg->account() && !leg->account()->isDeleted()) << leg->name().toStdString();
            EXPECT_TRUE(leg->journalEntry() && !leg->journalEntry()->isDeleted()) << leg->name().toStdString();
            // This covers the merged coffee as well: it has to lose the bank id the statement gave
            // it.
            EXPECT_TRUE(leg->ofxID().isEmpty()) << "a statement line stayed: " << leg->name().toStdString();
        }
        ASSERT_TRUE(runEventLoopUntil([&] { return undo->groupingLevel() == 0; }));
        // The failed import leaves no step of its own on top, so the deletion is the next thing to
        // undo.
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete"));
        undo->undo();
        // Compared as one text so that a failure prints the lines themselves.
        EXPECT_EQ(books.snapshot().join("\n").toStdString(), before.join("\n").toStdString());
        // After the deletion is undone the stack is empty, which proves that nothing of the import
        // stayed on it.
        EXPECT_FALSE(undo->canUndo());
    }
    if (interval.isValid())
        UserDefaults::standard().setObject(interval, KXTimerTask::DefaultTimeIntervalKey);
    else
        UserDefaults::standard().removeObject(KXTimerTask::DefaultTimeIntervalKey);
}

// The import fails at its first object, then its second, and so on until it gets through: every failure leaves
// the books as they were.
TEST(ImportController, AnImportFailingAtAnyObjectLeavesTheBooksUnchanged) {
    Books books;
    AccountingLibrary* library = books.document->accountingLibrary();
    // Adds the number of accounts, currencies, journals and entries to the snapshot. Objects
    // copied before their legs would otherwise slip through, as they leave no line there.
    const auto state = [&] {
        QStringList lines = books.snapshot();
        lines << QStringLiteral("accounts %1 currencies %2 journals %3 entries %4")
                     .arg(library->accounts().size())
                     .arg(library->currencies().size())
                     .arg(library->journals().size())
                     .arg(library->generalJournal()->journalEntries().size());
        return lines;
    };
    const QStringList before = state();
    // The same books serve all rounds on purpose: anything a failed round leaves behind is still
    // there in the next and fails its comparison. The loop ends at the first import with fewer
    // objects than failAt.
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        ASSERT_LT(failAt, 100) << "the import never gets through";
        // The imported document and the controller are new in each round, so that matches and
        // actions from a failed import do not steer the next.
        Statement statement;
        auto controller = ImportController::create();
        controller->setDocument(books.document.get());
        controller->setImportedDocument(statement.document.get());
        controller->setImportAccount(books.checking);
        ASSERT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
        int imported = 0;
        controller->willImportObject = [&](ManagedObject*) {
            if (++imported == failAt)
                Exception::raise(ExceptionName::Generic, QStringLiteral("disk on fire"));
        };
        Finished finished(controller.get());
        controller->importInBackground(true);
        ASSERT_TRUE(runEventLoopUntil([&] { return finished.status != 0; }));
        if (finished.status == 1) {
            // Success in the first round would mean that the hook was not called and no failure
            // was tested.
            EXPECT_GT(failAt, 1);
            EXPECT_NE(state(), before);
            break;
        }
        EXPECT_EQ(finished.status, 2);
        EXPECT_EQ(state(), before);
    }
}

TEST(ImportController, TheDateWindowAndClearedLegs) {
    Books books;
    // Legs 28 and 29 days either side of the statement's 2024-01-20 coffee, one of them cleared.
    books.leg(books.checking, day(2023, 12, 23), -32.10, QStringLiteral("Coffee Shop"));
    // From 20 January, 23 December and 17 February are 28 days away and still inside, while 22
    // December and 18 February are 29 days away and outside.
    books.leg(books.checking, day(2023, 12, 22), -32.10, QStringLiteral("Coffee Shop"));
    books.leg(books.checking, day(2024, 2, 17), -32.10, QStringLiteral("Coffee Shop"));
    books.leg(books.checking, day(2024, 2, 18), -32.10, QStringLiteral("Coffee Shop"));
    // One day away, this leg would head the list if cleared legs were looked at, so its absence is
    // easy to see.
    books.leg(books.checking, day(2024, 1, 21), -32.10, QStringLiteral("Coffee Shop"))
        ->setClearedDate(day(2024, 1, 21));
    // Ten days away but with another payee and amount: it must turn up in the loose search and
    // stay out of the strict one.
    books.leg(books.checking, day(2024, 1, 10), -5.00, QStringLiteral("Bakery"));
    Statement statement;
    auto controller = ImportController::create();
    controller->setDocument(books.document.get());
    controller->setImportedDocument(statement.document.get());
    controller->setImportAccount(books.checking);
    LedgerTransaction* imported = nullptr;
    for (LedgerTransaction* l : statement.document->accountingLibrary()->accounts().first()->transactions())
        if (l->ofxID() == QStringLiteral("F4"))
            imported = l;
    ASSERT_NE(imported, nullptr);
    auto dates = [&](bool strict) {
        // Turns the matches into the dates of their entries, in the order the controller gives
        // them, so that the checks cover the ranking too.
        QList<QDate> found;
        for (ManagedObject* m : controller->matchesForTransaction(imported, strict))
            found << static_cast<LedgerTransaction*>(m)->journalEntry()->date().date();
        return found;
    };
    // Nearest first; 29 days away and the cleared leg are out.
    const QList<QDate> expected = {QDate(2024, 1, 18), QDate(2023, 12, 23), QDate(2024, 2, 17)};
    // The distances are 2, 28 and 28 days. On the tie the older date comes first.
    EXPECT_EQ(dates(true), expected);
    // Not strict: every uncleared leg of the window, whatever its name and amount.
    EXPECT_EQ(dates(false),
              QList<QDate>({QDate(2024, 1, 18), QDate(2024, 1, 10), QDate(2023, 12, 23), QDate(2024, 2, 17)}));
    controller->setMatchesClearedTransactions(true);
    // The three from before and the cleared leg of 21 January. The opening deposit is cleared as
    // well and within the days, but the strict search passes it over for its name and amount.
    EXPECT_EQ(dates(true).size(), 4);
    controller->setMatchesClearedTransactions(false);
}

// The assistant turns its page, which stops the matching that choosing the account started, before that matching
// ran: the next page resumes it, and the statement's coffee is matched all the same.
TEST(ImportController, MatchingStoppedBeforeItRanIsResumed) {
    Books books;
    // A second coffee for the same day and amount. Two candidates must still give one merged line,
    // not two.
    books.leg(books.checking, day(2024, 1, 18), -32.10, QStringLiteral("Coffee Shop"));
    Statement statement;
    auto controller = ImportController::create();
    controller->setDocument(books.document.get());
    controller->setImportedDocument(statement.document.get());
    controller->setImportsNewTransactionsOnly(true);
    controller->setImportAccount(books.checking);
    // Called before the event loop has had a turn, so the matching that was just started has not
    // looked at any line yet.
    controller->abort();
    const auto merged = [&] {
        int n = 0;
        for (LedgerTransaction* l : statement.document->accountingLibrary()->accounts().first()->transactions())
            n += controller->actionForObject(l) == ImportController::Merge ? 1 : 0;
        return n;
    };
    // Shows that the stop came in time; without it the test would pass even if resuming did
    // nothing.
    EXPECT_EQ(merged(), 0);
    controller->resumeMatching();
    ASSERT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
    EXPECT_EQ(merged(), 1);
}

TEST(ImportController, TwoEqualLegsTakeTheNearestUnusedCandidates) {
    Books books;
    // With the coffee of 18 January there are now two candidates, 2 and 5 days from the
    // statement's lines.
    books.leg(books.checking, day(2024, 1, 25), -32.10, QStringLiteral("Coffee Shop"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.ofx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The two lines are alike and carry no FITID, so payee, amount and date are all there is to
    // match them by.
    f.write("OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>1<ACCTID>9"
            "</BANKACCTFROM><BANKTRANLIST>"
            "<STMTTRN><TRNTYPE>POS<DTPOSTED>20240120<TRNAMT>-32.10<NAME>Coffee Shop</STMTTRN>"
            "<STMTTRN><TRNTYPE>POS<DTPOSTED>20240120<TRNAMT>-32.10<NAME>Coffee Shop</STMTTRN>"
            "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>");
    f.close();
    Statement statement(path);
    auto controller = ImportController::create();
    controller->setDocument(books.document.get());
    controller->setImportedDocument(statement.document.get());
    controller->setImportsNewTransactionsOnly(true);
    controller->setImportAccount(books.checking);
    ASSERT_TRUE(runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }));
    QList<QDate> chosen;
    for (LedgerTransaction* l : statement.document->accountingLibrary()->accounts().first()->transactions()) {
        auto* match = dynamic_cast<LedgerTransaction*>(controller->selectedMatchForObject(l));
        // Both lines find a partner only if the second passes over the leg the first has taken:
        // the one of the 18th is nearest to both.
        ASSERT_NE(match, nullptr);
        EXPECT_EQ(controller->actionForObject(l), ImportController::Merge);
        chosen << match->journalEntry()->date().date();
    }
    // Which of the two equal lines gets which leg does not matter, so the dates are sorted before
    // they are compared.
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, QList<QDate>({QDate(2024, 1, 18), QDate(2024, 1, 25)}));
}

TEST(ImportController, TheSplitCheckComparesMatchedAccountsAndAmounts) {
    Books books;
    Books imported;
    auto controller = ImportController::create();
    controller->setDocument(books.document.get());
    controller->setImportedDocument(imported.document.get());
    // These pairs translate an imported account into the user's. The split check needs them, since
    // the legs of the two entries belong to accounts of different documents.
    controller->setSelectedMatch(books.checking, imported.checking);
    controller->setSelectedMatch(books.food, imported.food);
    // Makes an entry of two legs by handing the entry of the first to the second. A null account
    // gives a leg that is not assigned yet.
    auto entry = [](Books& b, LedgerAccount* first, double a, LedgerAccount* second, double c) {
        LedgerTransaction* l = b.leg(first, day(2024, 1, 5), a, QStringLiteral("Lunch"));
        b.leg(second, day(2024, 1, 5), c, QStringLiteral("Lunch"), l->journalEntry());
        return l->journalEntry();
    };
    JournalEntry* mine = entry(imported, imported.checking, -12.5, imported.food, 12.5);
    struct Case {
        const char* name;
        JournalEntry* user;
        bool passes;
    };
    // The imported entry is -12.5 on Checking and 12.5 on Food. A difference of 0.5 in one leg is
    // enough to fail, and so is a second leg on Checking where Food is expected; a leg without an
    // account is accepted if its amount fits.
    const Case cases[] = {
        {"same accounts and amounts", entry(books, books.checking, -12.5, books.food, 12.5), true},
        {"another amount", entry(books, books.checking, -12.5, books.food, 13.0), false},
        {"an unassigned leg stands for any", entry(books, books.checking, -12.5, nullptr, 12.5), true},
        {"another account", entry(books, books.checking, -12.5, books.checking, 12.5), false},
        {"a single leg always passes",
         books.leg(books.checking, day(2024, 1, 5), 1, QStringLiteral("x"))->journalEntry(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller->configurationForJournalEntryMatchesEntry(mine, c.user), c.passes);
    }
}

TEST(ImportController, MergeRules) {
    Books books;
    Books imported;
    auto controller = ImportController::create();
    controller->setDocument(books.document.get());
    controller->setImportedDocument(imported.document.get());
    LedgerTransaction* user = books.checking->transactions().at(1);
    LedgerTransaction* other = imported.checking->transactions().at(1);
    user->setMemo(QStringLiteral("Coffee"));
    other->setMemo(QStringLiteral("Lunch"));
    // The imported leg differs in name, memo and amount and has a reference number the user's leg
    // lacks, so each rule leaves its own trace.
    other->setName(QStringLiteral("COFFEE SHOP"));
    other->setRefNum(QStringLiteral("R1"));
    other->setAmount(-40);
    struct Case {
        FourCharCode rule;
        const char* memo;
        const char* name;
        double amount;
    };
    // Merge joins the two memos but keeps the user's name and amount, Ignore keeps all three, and
    // Create takes all three from the import.
    const Case cases[] = {
        {ImportController::Merge, "Coffee; Lunch", "Coffee Shop", -32.10},
        {ImportController::Ignore, "Coffee", "Coffee Shop", -32.10},
        {ImportController::Create, "Lunch", "COFFEE SHOP", -40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo);
        // The merge writes into this same leg, so each rule needs the user's values put back
        // first; otherwise "Coffee; Lunch" would be the starting memo of the next case.
        user->setMemo(QStringLiteral("Coffee"));
        user->setName(QStringLiteral("Coffee Shop"));
        user->setRefNum(QString());
        user->setAmount(-32.10);
        controller->setAttributeAction(c.rule, QStringLiteral("entries"));
        // The source comes first and the leg that is changed second.
        controller->copier().mergeObject(other, user, QStringLiteral("entries"));
        EXPECT_EQ(user->memo(), QString::fromLatin1(c.memo));
        EXPECT_EQ(user->name(), QString::fromLatin1(c.name));
        EXPECT_DOUBLE_EQ(user->amount(), c.amount);
        EXPECT_EQ(user->refNum(), QStringLiteral("R1")); // what the user's leg lacks is always taken
    }
}

TEST(ImportController, ACurrencyIsCopiedOnDemand) {
    Books books;
    Books imported;
    auto* euro = imported.context()->insert<Currency>(Currency::EntityName);
    euro->setName(QStringLiteral("Zloty-ish"));
    euro->setCurrencyCode(QStringLiteral("ZZZ"));
    imported.document->accountingLibrary()->addCurrenciesObject(euro);
    imported.checking->setCurrency(euro);
    auto controller = ImportController::create();
    controller->setDocument(books.document.get());
    controller->setImportedDocument(imported.document.get());
    controller->matchDefaultCurrencies();
    // No currency of the books has this code, and an unmatched currency is not brought in for its
    // own sake. Ignore is therefore the starting point from which the account's copy has to pull
    // it in.
    EXPECT_EQ(controller->actionForObject(euro), ImportController::Ignore);
    auto* copy = dynamic_cast<LedgerAccount*>(controller->copier().copyObject(imported.checking));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->currency(), nullptr);
    EXPECT_EQ(copy->currency()->currencyCode(), QStringLiteral("ZZZ"));
    // The copy is remembered as the match of the imported currency, so the next object that uses
    // it can be led to the same one.
    EXPECT_EQ(controller->selectedMatchForObject(euro), copy->currency());
    // It must also belong to the library, not just hang on the copied account.
    EXPECT_TRUE(books.document->accountingLibrary()->currencies().contains(copy->currency()));
}

// A new single leg named like an earlier two-leg transaction of the account takes that transaction's other leg.
TEST(ImportController, NewSingleLegsAreCompletedFromAnEarlierTransaction) {
    Books books;
    // This entry is 120 days older than the statement's line, far outside the 28 days for a match.
    // It can serve as a pattern for the missing leg but not as a partner to merge with.
    LedgerTransaction* earlier = books.leg(books.checking, day(2023, 11, 3), -50.00, QStringLiteral("Grocer"));
    books.leg(books.food, day(2023, 11, 3), 50.00, QStringLiteral("Grocer"), earlier->journalEntry());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grocer.ofx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>1<ACCTID>9"
            "</BANKACCTFROM><BANKTRANLIST>"
            "<STMTTRN><TRNTYPE>POS<DTPOSTED>20240302<TRNAMT>-50.00<FITID>G1<NAME>Grocer</STMTTRN>"
            "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>");
    f.close();
    Statement statement(path);
    ASSERT_EQ(importStatement(books, statement), 1);
    LedgerTransaction* added = nullptr;
    for (LedgerTransaction* l : books.checking->transactions())
        if (l->ofxID() == QStringLiteral("G1"))
            added = l;
    ASSERT_NE(added, nullptr);
    // The statement supplies one leg, so the second must have been made during the import.
    ASSERT_EQ(added->journalEntry()->transactions().size(), 2);
    // The order of the two legs is not relied on; whichever is not the imported one is the
    // completion.
    LedgerTransaction* other = added->journalEntry()->transactions().at(0) == added
                                   ? added->journalEntry()->transactions().at(1)
                                   : added->journalEntry()->transactions().at(0);
    EXPECT_EQ(other->account(), books.food);
    // The new leg balances the -50.00 of the statement's line, so the entry sums to zero.
    EXPECT_DOUBLE_EQ(other->amount(), 50.00);
    EXPECT_EQ(added->clearedDate(), QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
}

// A split leg's imported amount is in the currency of the account of the entry's first leg.
TEST(ImportController, SplitLegsAreReadInThePrimaryAccountsCurrency) {
    for (bool suppress : {false, true}) {
        SCOPED_TRACE(suppress);
        // Stored before the controller is made, so that the controller works under this setting
        // from its first step.
        UserDefaults::standard().setBool(suppress, ImportController::SuppressForeignCurrencySplitsKey);
        Books books;
        auto* euro = books.context()->insert<Currency>(Currency::EntityName);
        euro->setName(QStringLiteral("Euro"));
        euro->setCurrencyCode(QStringLiteral("EUR"));
        euro->setDecimalPlaces(2);
        euro->setExchangeRate(2.0);
        books.document->accountingLibrary()->addCurrenciesObject(euro);
        LedgerAccount* euros = books.account(QStringLiteral("Euro cash"), AccountType::Cash);
        euros->setCurrency(euro);
        Books imported;
        LedgerTransaction* primary = imported.leg(imported.checking, day(2024, 1, 5), -10.00, QStringLiteral("Lunch"));
        LedgerTransaction* split =
            imported.leg(imported.food, day(2024, 1, 5), 10.00, QStringLiteral("Lunch"), primary->journalEntry());
        auto controller = ImportController::create();
        controller->setDocument(books.document.get());
        controller->setImportedDocument(imported.document.get());
        // Pairs the imported Checking with an account in euros. That makes the first leg's
        // currency the euro, although the imported document says nothing of it.
        controller->setSelectedMatch(euros, imported.checking);
        controller->setSelectedMatch(books.food, imported.food);
        // The entry is copied first and the split leg afterwards by itself, so the amount checked
        // below belongs to a leg with its entry already in the books.
        controller->copier().copyObject(primary->journalEntry());
        auto* copy = dynamic_cast<LedgerTransaction*>(controller->copier().copyObject(split));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->account(), books.food);
        if (suppress)
            EXPECT_DOUBLE_EQ(copy->amount(), 10.00);
        else
            EXPECT_DOUBLE_EQ(copy->amount(), 20.00); // 10 euros at 2 home units each
    }
    // Removes the switch that both rounds have stored, so later tests find it unset.
    UserDefaults::standard().removeObject(ImportController::SuppressForeignCurrencySplitsKey);
}

namespace {

// Matching as it reads over every leg of the book (the book-wide indexes and brute force), to set beside the
// controller's account-by-account search.
QList<ManagedObject*> bookWideMatches(ImportController& controller, LedgerTransaction* leg, bool strict) {
    const QDateTime date = leg->journalEntry()->date();
    // The user's account that the imported one is paired with. Without such a pair the result is
    // emptied further down.
    auto* account = dynamic_cast<LedgerAccount*>(controller.selectedMatchForObject(leg->account()));
    QList<ManagedObject*> list;
    if (!leg->ofxID().isEmpty()) {
        const QVariantList* index = controller.indexForRelation(QStringLiteral("entries"), QStringLiteral("ofxID"));
        // The index is sorted by bank id, so equal ids form one run and a range describes them
        // all. Ids can repeat in the book, which is why the amount then narrows the run down.
        const IndexRange range = Sorting::rangeOfObjectsWithValue(*index, leg->ofxID(), QStringLiteral("ofxID"));
        for (qsizetype i = range.location; i < range.location + range.length; ++i)
            list << dynamic_cast<ManagedObject*>(index->at(i).value<Object*>());
        controller.reduceTransactionsByMatchingValue(list, leg->amount(), QStringLiteral("amount"));
    }
    // A bank id that was found settles the strict search; the wider comparison runs only when the
    // id gave nothing or the leg has none.
    if (strict && list.isEmpty()) {
        list = controller.findMatchesForObject(leg, QStringLiteral("entries"));
        controller.reduceTransactionsByMatchingValue(list, leg->amount(), QStringLiteral("amount"));
    } else if (!strict && account) {
        // Every leg of the account within the days around the date, oldest first.
        const QTime t = date.time();
        // Takes the time of day off to reach the start of the day: at 10:20:30 that is 37230
        // seconds. A leg from early in the first day is thus still inside the window.
        const qint64 lower = date.addDays(-qint64(controller.matchesNumberOfDaysBefore()))
                                 .addSecs(-(t.hour() * 3600 + t.minute() * 60 + t.second()))
                                 .toMSecsSinceEpoch();
        const qint64 upper = date.addDays(qint64(controller.matchesNumberOfDaysAfter()))
                                 .addSecs((24 - t.hour()) * 3600 + (60 - t.minute()) * 60 + (60 - t.second()))
                                 .toMSecsSinceEpoch();
        QList<LedgerTransaction*> window;
        for (LedgerTransaction* l : account->transactions()) {
            const qint64 at = l->journalEntry()->date().toMSecsSinceEpoch();
            if (at >= lower && at <= upper)
                window << l;
        }
        // A stable sort leaves legs of the same moment in the order the account holds them. The
        // final ranking passes that order on, and the test compares lists position by position.
        std::stable_sort(window.begin(), window.end(), [](LedgerTransaction* a, LedgerTransaction* b) {
            return a->journalEntry()->date().toMSecsSinceEpoch() < b->journalEntry()->date().toMSecsSinceEpoch();
        });
        list = QList<ManagedObject*>(window.begin(), window.end());
    }
    if (account)
        controller.reduceTransactionsByMatchingDate(list, date, account, leg->ofxID());
    else
        list.clear();
    // Comparing the other legs of the entry is part of the strict search alone; the loose one
    // offers whatever lies in the window.
    if (strict)
        controller.reduceTransactionsNotMatchingJournalEntry(list, leg->journalEntry());
    const qint64 dayNumber = date.date().toJulianDay();
    // Distance is counted in whole calendar days, so hours do not matter: a leg late on the same
    // day beats one early on the next. Being stable, the sort keeps the earlier order among
    // equally distant legs.
    std::stable_sort(list.begin(), list.end(), [&](ManagedObject* a, ManagedObject* b) {
        auto distance = [&](ManagedObject* o) {
            return std::abs(static_cast<LedgerTransaction*>(o)->journalEntry()->date().date().toJulianDay() -
                            dayNumber);
        };
        return distance(a) < distance(b);
    });
    return list;
}

} // namespace

// Over a random book of several accounts, names, amounts, cheque numbers, bank ids and cleared legs, across a
// change of daylight saving, the account-by-account search finds what a search of the whole book finds.
TEST(ImportController, MatchingAnAccountsLegsFindsWhatTheWholeBookFinds) {
    test::ScopedTimeZone zone("America/New_York");
    // The fixed seed gives the same numbers in each run, so a difference that shows up once can be
    // looked into again.
    std::mt19937 random(6);
    Books books;
    // Two accounts are named Checking on purpose. A search that went by the name of the account
    // would mix up their legs.
    QList<LedgerAccount*> accounts{books.checking, books.food,
                                   books.account(QStringLiteral("Savings"), AccountType::Bank),
                                   books.account(QStringLiteral("Checking"), AccountType::Bank)};
    const double amounts[] = {-32.10, -5.00, 12.50, 100.00, -100.00};
    auto randomDate = [&] {
        // Ninety days from 1 February reach to 30 April and so span the clock change of 10 March
        // in this zone.
        return QDateTime(QDate(2024, 2, 1).addDays(random() % 90), QTime(int(random() % 24), int(random() % 60)));
    };
    for (int i = 0; i < 1500; ++i) {
        // Five amounts and six payees over 1500 legs make many lookalikes, so the choice between
        // several candidates is tested and not merely the finding of one.
        LedgerTransaction* l = books.leg(accounts[random() % accounts.size()], randomDate(), amounts[random() % 5],
                                         QStringLiteral("Payee %1").arg(random() % 6));
        if (random() % 4 == 0)
            l->setChequeNumber(QString::number(random() % 20));
        // About 300 legs share 30 ids, so an id turns up several times and in more than one
        // account.
        if (random() % 5 == 0)
            l->setOfxID(QStringLiteral("F%1").arg(random() % 30));
        if (random() % 6 == 0)
            l->setClearedDate(l->journalEntry()->date());
    }
    Books imported;
    QList<LedgerTransaction*> statementLegs;
    for (int i = 0; i < 150; ++i) {
        LedgerTransaction* l = imported.leg(imported.checking, randomDate(), amounts[random() % 5],
                                            QStringLiteral("Payee %1").arg(random() % 6));
        if (random() % 3 == 0)
            l->setChequeNumber(QString::number(random() % 20));
        if (random() % 3 == 0)
            l->setOfxID(QStringLiteral("F%1").arg(random() % 30));
        statementLegs << l;
    }
    // The same statement legs are matched once against each account of that name. An answer that
    // leaks in from the other one would show as a difference.
    for (LedgerAccount* matched : {books.checking, accounts[3]}) {
        SCOPED_TRACE(matched == books.checking ? "first Checking" : "second Checking");
        auto controller = ImportController::create();
        controller->setDocument(books.document.get());
        controller->setImportedDocument(imported.document.get());
        controller->setSelectedMatch(matched, imported.checking);
        for (bool cleared : {false, true}) {
            controller->setMatchesClearedTransactions(cleared);
            for (bool strict : {true, false}) {
                int found = 0;
                for (LedgerTransaction* l : statementLegs) {
                    // As vectors: Qt's list comparison hands empty lists' null data to memcmp.
                    const QList<ManagedObject*> expected = bookWideMatches(*controller, l, strict);
                    // Both searches use the same controller and thus the same pairs, switches and
                    // number of days; only the way of looking differs.
                    const QList<ManagedObject*> actual = controller->matchesForTransaction(l, strict);
                    ASSERT_EQ(std::vector<ManagedObject*>(actual.begin(), actual.end()),
                              std::vector<ManagedObject*>(expected.begin(), expected.end()))
                        << "strict " << strict << " cleared " << cleared << " " << l->name().toStdString();
                    // Counts the legs that had anything to find. Two searches that both came back
                    // empty would agree too, so more than ten real results are demanded for each
                    // setting.
                    found += !expected.isEmpty();
                }
                EXPECT_GT(found, 10) << "strict " << strict;
            }
        }
    }
}

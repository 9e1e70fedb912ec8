#include "platform/core/UndoManager.h"
#include "support/LedgerBooks.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// Changes to objects made in the open undo group are not recorded one by one: undoing the group deletes the
// objects and redoing it brings them back as they were. These cases show that undo stays exact.
class UndoOfNewObjectsTest : public ::testing::Test {
protected:
    UndoOfNewObjectsTest() {
        undo->setGroupsByEvent(false);
        undo->beginUndoGrouping();
        Currency* usd = books.currency(QStringLiteral("USD"), 1.0);
        books.library->setHomeCurrency(usd);
        Ledger* general = books.ledger(QStringLiteral("General"), usd);
        bank = books.account(general, QStringLiteral("Bank"), fourCC("Bank"));
        food = books.account(general, QStringLiteral("Food"), fourCC("Expn"));
        // Made here, not by the first entry of a test: undoing the group that made the journal deletes it with
        // every entry in it.
        books.library->generalJournal();
        undo->endUndoGrouping();
        undo->removeAllActions();
    }

    LedgerBooks books;
    UndoManager* undo = books.context->undoManager();
    LedgerAccount* bank = nullptr;
    LedgerAccount* food = nullptr;
};

TEST_F(UndoOfNewObjectsTest, AnEntryMadeAndEditedInOneGroupComesBackExactly) {
    undo->beginUndoGrouping();
    JournalEntry* entry = books.entry({{bank, -12.5}, {food, 12.5}});
    LedgerTransaction* first = entry->transactions().first();
    first->setMemo(QStringLiteral("lunch"));
    first->setAmount(first->amount() * 2);
    const double amount = first->amount();
    undo->endUndoGrouping();

    undo->undo();
    EXPECT_TRUE(entry->isDeleted());
    EXPECT_TRUE(first->isDeleted());
    EXPECT_TRUE(bank->transactions().isEmpty() || bank->transactions().first()->isDeleted());
    EXPECT_FALSE(bank->transactions().contains(first));

    undo->redo();
    EXPECT_FALSE(entry->isDeleted());
    EXPECT_EQ(first->memo(), QStringLiteral("lunch"));
    EXPECT_EQ(first->amount(), amount);
    EXPECT_TRUE(entry->transactions().contains(first));
    EXPECT_TRUE(first->account()->transactions().contains(first));

    // Edits in a later group are recorded as ever.
    undo->beginUndoGrouping();
    first->setMemo(QStringLiteral("dinner"));
    undo->endUndoGrouping();
    undo->undo();
    EXPECT_EQ(first->memo(), QStringLiteral("lunch"));
}

TEST_F(UndoOfNewObjectsTest, EditsAfterTheGroupForgotTheInsertionAreRecorded) {
    undo->beginUndoGrouping();
    JournalEntry* entry = books.entry({{bank, -5}, {food, 5}});
    undo->removeAllActions(); // the insertion can no longer be undone
    entry->setExplanation(QStringLiteral("groceries"));
    undo->endUndoGrouping();
    undo->undo();
    EXPECT_FALSE(entry->isDeleted());
    EXPECT_EQ(entry->explanation(), QString());
}

TEST_F(UndoOfNewObjectsTest, ObjectsMadeWhileRegistrationIsOffKeepTheirEditsRecorded) {
    undo->beginUndoGrouping();
    books.entry({{bank, -1}, {food, 1}});
    undo->disableUndoRegistration();
    JournalEntry* unrecorded = books.entry({{bank, -2}, {food, 2}});
    undo->enableUndoRegistration();
    unrecorded->setExplanation(QStringLiteral("kept"));
    undo->endUndoGrouping();
    undo->undo();
    EXPECT_FALSE(unrecorded->isDeleted());
    EXPECT_EQ(unrecorded->explanation(), QString()) << "the edit made with registration on is undone";
}

} // namespace

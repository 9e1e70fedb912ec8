/*
 * Drops ledger legs and groups onto an account of an untitled document and checks what each drop
 * did to the books and to the undo stack. A drag carries its objects twice, as pointers and as an
 * archive, each with the identifier of its document. The tests change one part of such a drag at a
 * time and see whether the drop moves, copies or does nothing. The undo stack has to be empty
 * before a drop, so that a single undo takes back the drop and not the preparation.
 */
#include "document/AccountingDocument.h"
#include "foundation/RelationalPasteboard.h"
#include "library/LibraryDrops.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LedgerTransactionGroup.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "uikit/OutlineItem.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::addAccount;

namespace {

// Each test starts with legs of 10, 20 and 30 in Checking, each in a journal entry of its own, and
// with an empty Savings as the target.
class DropTest : public ::testing::Test {
protected:
    void SetUp() override {
        document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        context = document->managedObjectContext();
        checking = addAccount(*document, "Checking", AccountType::Bank);
        savings = addAccount(*document, "Savings", AccountType::Bank);
        for (double amount : {10.0, 20.0, 30.0}) {
            auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
            document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(leg);
            leg->setAccount(checking);
            leg->setAmount(amount);
            legs << leg;
        }
        // Pending changes are processed before the stack is cleared, so that what the tests later
        // read from the undo manager comes from the drop and not from this setup.
        context->processPendingChanges();
        context->undoManager()->removeAllActions();
        identifier = document->documentIdentifier();
        // The row stands for the account through its object value; the type heading that a later
        // test refuses holds a number instead.
        savingsRow = OutlineItem::create(objectValue(savings));
    }
    // A drag of the objects from this document's register.
    LibraryDrops::Drag dragOf(const QList<ManagedObject*>& objects) const {
        // Both identifiers name this document and no modifier is set, so the drag is a move as it
        // stands. Tests that need another outcome change fields of the returned copy.
        LibraryDrops::Drag drag;
        drag.fromThisProgram = true;
        drag.pointersDocument = identifier;
        drag.pointers = LibraryDrops::encodePointers(objects);
        drag.archiveDocument = identifier;
        drag.archive = RelationalPasteboard::archive(objects, identifier);
        return drag;
    }
    QList<ManagedObject*> dragged() const { return {legs[0], legs[1], legs[2]}; }
    LibraryDrops::Result drop(const LibraryDrops::Drag& drag) {
        // Calls drop without validate before it, so a refusal seen through this helper is drop's
        // own.
        return LibraryDrops::drop(drag, savings, *context, identifier);
    }

    std::unique_ptr<AccountingDocument> document;
    ObjectContext* context = nullptr;
    LedgerAccount* checking = nullptr;
    LedgerAccount* savings = nullptr;
    QList<LedgerTransaction*> legs;
    QString identifier;
    OutlineItemPtr savingsRow;
};

TEST_F(DropTest, LegsOfTheSameDocumentMoveAsOneNamedStep) {
    const LibraryDrops::Drag drag = dragOf(dragged());
    EXPECT_EQ(LibraryDrops::validate(drag, savingsRow.get(), *context, identifier), LibraryDrops::Operation::Move);
    const LibraryDrops::Result result = drop(drag);
    EXPECT_EQ(result.operation, LibraryDrops::Operation::Move);
    EXPECT_EQ(result.placed, 3);
    for (LedgerTransaction* leg : legs)
        EXPECT_EQ(leg->account(), savings);
    EXPECT_EQ(context->undoManager()->undoActionName(), "Move 3 Transactions");
    // One undo returns all three legs, which shows that the drop was one step and not three.
    context->undoManager()->undo();
    for (LedgerTransaction* leg : legs)
        EXPECT_EQ(leg->account(), checking);
    // One leg is one transaction.
    drop(dragOf({legs[0]}));
    EXPECT_EQ(context->undoManager()->undoActionName(), "Move 1 Transaction");
    context->undoManager()->undo();
}

TEST_F(DropTest, CopiesWithCtrlOrFromAnotherDocument) {
    struct Case {
        const char* what;
        bool ctrl;
        // Empty keeps the identifier that dragOf set, so the Ctrl case differs from a plain move
        // by the modifier alone.
        QString pointersDocument;
    } cases[] = {{"Ctrl held", true, {}}, {"another document", false, QStringLiteral("elsewhere")}};
    for (const Case& c : cases) {
        LibraryDrops::Drag drag = dragOf(dragged());
        drag.copyModifier = c.ctrl;
        if (!c.pointersDocument.isEmpty())
            drag.pointersDocument = c.pointersDocument;
        EXPECT_EQ(LibraryDrops::validate(drag, savingsRow.get(), *context, identifier), LibraryDrops::Operation::Copy)
            << c.what;
        const int before = int(savings->transactions().size());
        // Copying legs must not bring a second account into the library: the number of accounts
        // stays the same while Savings gains three legs.
        const qsizetype accounts = document->accountingLibrary()->accounts().size();
        const LibraryDrops::Result result = drop(drag);
        EXPECT_EQ(document->accountingLibrary()->accounts().size(), accounts) << c.what;
        EXPECT_EQ(result.operation, LibraryDrops::Operation::Copy) << c.what;
        EXPECT_EQ(result.placed, 3) << c.what;
        EXPECT_EQ(savings->transactions().size(), before + 3) << c.what;
        for (LedgerTransaction* leg : legs)
            EXPECT_EQ(leg->account(), checking) << c.what;
        EXPECT_EQ(context->undoManager()->undoActionName(), "Copy 3 Transactions") << c.what;
        // Undoing the copy also resets the books for the next case, so both cases start from an
        // empty Savings.
        context->undoManager()->undo();
        EXPECT_EQ(savings->transactions().size(), before) << c.what;
    }
}

TEST_F(DropTest, RefusedDropsChangeNothing) {
    const LibraryDrops::Drag drag = dragOf(dragged());
    // Onto a group row (a type heading) or from another program: no operation.
    OutlineItemPtr typeRow = OutlineItem::create(QVariant::fromValue(qulonglong(AccountType::Bank)));
    EXPECT_EQ(LibraryDrops::validate(drag, typeRow.get(), *context, identifier), LibraryDrops::Operation::None);
    LibraryDrops::Drag outside = drag;
    outside.fromThisProgram = false;
    EXPECT_EQ(LibraryDrops::validate(outside, savingsRow.get(), *context, identifier), LibraryDrops::Operation::None);
    EXPECT_EQ(drop(outside).placed, 0);
    // Pointers that name an account rather than a leg are worthless: the drop copies from the archive instead.
    LibraryDrops::Drag wrongKind = drag;
    wrongKind.pointers = LibraryDrops::encodePointers({checking});
    EXPECT_FALSE(LibraryDrops::decodePointers(wrongKind.pointers, *context));
    // A damaged archive: one error line, nothing changed, no step.
    LibraryDrops::Drag damaged = drag;
    // Ctrl makes this drop a copy, which needs the archive; the pointers in the drag are still
    // good and do not rescue it.
    damaged.copyModifier = true;
    damaged.archive = QByteArray("not an archive");
    QStringList lines;
    const log::Sink previous = log::setSink([&](const QString& line) { lines << line; });
    const LibraryDrops::Result result = drop(damaged);
    // The old sink goes back before the first ASSERT, which may leave the test early; the
    // replacement refers to the local list and must not outlive it.
    log::setSink(previous);
    EXPECT_EQ(result.placed, 0);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("Error: ")) << lines[0].toStdString();
    EXPECT_TRUE(savings->transactions().isEmpty());
    // This holds only if the refused drop from outside, further up, left no step either.
    EXPECT_FALSE(context->undoManager()->canUndo());
}

TEST_F(DropTest, DeletedLegsAreSkippedAndGroupsMoveWhole) {
    LibraryDrops::Drag drag = dragOf(dragged());
    // The leg is deleted after the drag was made, so the drag still names it. Of three legs two
    // are placed, and the action name counts those two.
    context->deleteObject(legs[1]);
    const LibraryDrops::Result result = drop(drag);
    EXPECT_EQ(result.placed, 2);
    EXPECT_EQ(context->undoManager()->undoActionName(), "Move 2 Transactions");
    EXPECT_EQ(legs[0]->account(), savings);

    auto* group = context->insert<LedgerTransactionGroup>(LedgerTransactionGroup::EntityName);
    group->setAccount(checking);
    group->addTransactionsObject(legs[2]);
    // The first drop moved this leg to Savings. It goes back to Checking so that the last
    // expectation shows the group's drop moving it.
    legs[2]->setAccount(checking);
    context->undoManager()->removeAllActions();
    const LibraryDrops::Result moved = drop(dragOf({group}));
    // The group counts as one placed object, and its leg follows it to the new account.
    EXPECT_EQ(moved.placed, 1);
    EXPECT_EQ(group->account(), savings);
    EXPECT_EQ(legs[2]->account(), savings);
}

// A yen leg bought for 50 dollars keeps its worth on a dollar account, moved or copied, alone or in its group,
// and its entry balances; Undo puts it back.
TEST_F(DropTest, ForeignLegsKeepTheirWorthOnADollarAccount) {
    auto* yen = context->insert<Currency>(Currency::EntityName);
    yen->setCurrencyCode(QStringLiteral("JPY"));
    yen->setDecimalPlaces(0);
    // The currency's own rate differs from the leg's on purpose: 6,250 at 0.0067 is 41.875, while
    // the leg's 0.008 gives 50. A drop that used the currency's rate would miss the expected
    // worth.
    yen->setExchangeRate(0.0067);
    document->accountingLibrary()->addCurrenciesObject(yen);
    LedgerAccount* yenCash = addAccount(*document, "Yen", AccountType::Bank);
    yenCash->setCurrency(yen);
    auto* group = context->insert<LedgerTransactionGroup>(LedgerTransactionGroup::EntityName);
    group->setAccount(yenCash);
    // Paid 50 dollars from checking for 6,250 yen.
    legs[0]->setAmount(-50);
    auto* bought = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    legs[0]->journalEntry()->addTransactionsObject(bought);
    bought->setAccount(yenCash);
    bought->setAmount(6250);
    bought->setExchangeRate(0.008);
    context->processPendingChanges();
    context->undoManager()->removeAllActions();
    // Gives the leg's amount only if the base amounts of its entry add up to exactly zero, here
    // -50 and 50. Otherwise it gives NaN, which equals nothing and so fails the comparison with
    // 50. The sum is kept in Decimal so that binary rounding leaves no remainder.
    auto worth = [](const LedgerTransaction* leg) {
        Decimal sum;
        for (const LedgerTransaction* l : leg->journalEntry()->transactions())
            sum = sum.adding(Decimal::fromDouble(l->baseCurrencyAmount()));
        return sum.isZero() ? leg->amount() : std::nan("unbalanced");
    };
    // A copied group brings no legs: a group is moved whole.
    for (const auto [grouped, copy] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}}) {
        SCOPED_TRACE(std::string(grouped ? "group" : "leg") + (copy ? ", copied" : ", moved"));
        bought->setTransactionGroup(grouped ? group : nullptr);
        context->processPendingChanges();
        LibraryDrops::Drag drag = dragOf({grouped ? static_cast<ManagedObject*>(group) : bought});
        drag.copyModifier = copy;
        // Taken before the drop, because a copied leg is a new object and can only be found as the
        // one that was not in Savings earlier. A moved leg stays the same object.
        const QList<LedgerTransaction*> before = savings->transactions();
        ASSERT_EQ(drop(drag).placed, 1);
        LedgerTransaction* placed = copy ? nullptr : bought;
        for (LedgerTransaction* leg : savings->transactions())
            if (copy && !before.contains(leg))
                placed = leg;
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->account(), savings);
        // The amount itself must now be 50, not 6,250, since the leg stands on a dollar account.
        EXPECT_DOUBLE_EQ(worth(placed), 50);
        context->undoManager()->undo();
        EXPECT_EQ(bought->account(), yenCash);
        // After the undo the amount is in yen again, so the next round starts from the same leg.
        EXPECT_DOUBLE_EQ(bought->amount(), 6250);
    }
}

} // namespace

// The totals the context keeps per account (the sums of its live legs' amounts) against the same sums taken from
// the legs alone, after every random edit, deletion, undo and redo, and after a book is saved and opened again.
#include "platform/core/UndoManager.h"
#include "support/RandomBooks.h"
#include "support/TemporaryDocument.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The first account whose kept totals differ from its legs' sums, described; empty when all agree.
QString keptTotalsDifference(const ObjectContext& context) {
    QHash<const ManagedObject*, std::pair<Decimal, Decimal>> fromLegs;
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(o);
        if (!leg->account())
            continue;
        auto& sums = fromLegs[leg->account()];
        sums.first = sums.first.adding(Decimal::fromDouble(leg->amount()));
        sums.second = sums.second.adding(Decimal::fromDouble(leg->baseCurrencyAmount()));
    }
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerAccount::EntityName))) {
        auto* account = static_cast<LedgerAccount*>(o);
        const auto sums = fromLegs.value(account);
        if (account->keptAmountTotal() != sums.first ||
            context.keptSum(account, LedgerTransaction::Key::baseCurrencyAmount) != sums.second)
            return QStringLiteral("%1 keeps %2 / %3, its legs sum to %4 / %5")
                .arg(account->name(), account->keptAmountTotal().toString(),
                     context.keptSum(account, LedgerTransaction::Key::baseCurrencyAmount).toString(),
                     sums.first.toString(), sums.second.toString());
    }
    return context.checkKeptSums();
}

QList<LedgerTransaction*> liveLegs(ObjectContext& context) {
    QList<LedgerTransaction*> legs;
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerTransaction::EntityName)))
        legs.append(static_cast<LedgerTransaction*>(o));
    return legs;
}

TEST(KeptTotals, FollowEveryEditDeletionUndoAndRedo) {
    for (const int readEvery : {1, 7}) {
        test::RandomBook book(300, 11);
        ObjectContext& context = *book.books.context;
        UndoManager* undo = context.undoManager();
        undo->setGroupsByEvent(false);
        undo->removeAllActions();
        ASSERT_EQ(keptTotalsDifference(context), QString());

        std::mt19937_64& random = book.random;
        const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        for (int step = 0; step < 400; ++step) {
            const int what = pick(8);
            QString done;
            if (what == 6 && undo->canUndo()) {
                undo->undo();
                done = QStringLiteral("undo");
            } else if (what == 7 && undo->canRedo()) {
                undo->redo();
                done = QStringLiteral("redo");
            } else {
                const QList<LedgerTransaction*> legs = liveLegs(context);
                LedgerTransaction* leg = legs[pick(int(legs.size()))];
                undo->beginUndoGrouping();
                switch (what % 6) {
                case 0:
                case 1:
                    leg->setAmount(book.cents());
                    done = QStringLiteral("amount");
                    break;
                case 2:
                    leg->setAccount(book.anyAccount());
                    done = QStringLiteral("account");
                    break;
                case 3:
                    // The last leg of an entry goes with its entry, as the program deletes it: an entry left
                    // without legs is no book it makes, and cannot be saved.
                    if (leg->journalEntry() && leg->journalEntry()->transactions().size() == 1)
                        context.deleteObject(leg->journalEntry());
                    else
                        context.deleteObject(leg);
                    done = QStringLiteral("delete leg");
                    break;
                case 4:
                    context.deleteObject(leg->journalEntry());
                    done = QStringLiteral("delete entry");
                    break;
                default:
                    book.addEntry(1000 + step);
                    done = QStringLiteral("new entry");
                    break;
                }
                undo->endUndoGrouping();
            }
            context.processPendingChanges();
            // Read after every step, and after several: the parts of the objects changed between two reads are
            // added when the sums are read.
            if ((step + 1) % readEvery != 0)
                continue;
            const QString difference = keptTotalsDifference(context);
            ASSERT_TRUE(difference.isEmpty()) << "reading every " << readEvery << ", step " << step << " ("
                                              << done.toStdString() << "): " << difference.toStdString();
        }

        // Never stored: a book opened again sums them afresh, to the same figures.
        for (StoreKind kind : {StoreKind::Binary, StoreKind::SQLite, StoreKind::XML}) {
            test::TemporaryDocument file;
            ASSERT_TRUE(file.save(context, kind));
            const std::unique_ptr<ObjectContext> opened = file.reopen(test::LedgerBooks::model());
            ASSERT_TRUE(opened);
            EXPECT_EQ(keptTotalsDifference(*opened), QString()) << PersistentStore::kindName(kind).toStdString();
            for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerAccount::EntityName))) {
                const auto* account = static_cast<LedgerAccount*>(o);
                const ManagedObject* same = opened->objectWithSerial(account->serial());
                EXPECT_EQ(static_cast<const LedgerAccount*>(same)->keptAmountTotal(), account->keptAmountTotal());
            }
        }
    }
}

// A leg made without undo in an entry, as the capital gains are, stays live when a redo deletes the entry again:
// it names a deleted entry, and is counted as naming none until an undo brings the entry back.
TEST(KeptTotals, LegsNamingADeletedEntryAreCountedAsNamingNone) {
    test::RandomBook book(6, 3);
    ObjectContext& context = *book.books.context;
    UndoManager* undo = context.undoManager();
    undo->setGroupsByEvent(false);
    JournalEntry* entry = book.addEntry(7);
    LedgerAccount* account = book.books.account(book.ledger, QStringLiteral("Gains"), AccountType::Income);
    const auto holding = [&] { return context.keptCountHolding(account, LedgerTransaction::Key::journalEntry); };
    undo->removeAllActions();

    undo->beginUndoGrouping();
    context.deleteObject(entry);
    undo->endUndoGrouping();
    undo->undo();
    LedgerTransaction* made = nullptr;
    {
        UndoManager::Paused paused(undo);
        made = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
        made->setJournalEntry(entry);
        made->setAccount(account);
    }
    ASSERT_FALSE(entry->isDeleted());
    EXPECT_EQ(holding(), 1);
    undo->redo();
    ASSERT_TRUE(entry->isDeleted());
    ASSERT_FALSE(made->isDeleted());
    EXPECT_EQ(account->keptTransactionCount(), 1);
    EXPECT_EQ(holding(), 0);
    EXPECT_EQ(keptTotalsDifference(context), QString());
    undo->undo();
    EXPECT_EQ(holding(), 1);
    EXPECT_EQ(keptTotalsDifference(context), QString());
}

// What a long import leaves to be summed (more than twice the part a thread takes) is summed in parts at once:
// the totals, counts and places must be those of the legs, foreign, zero and deleted legs among them, and the
// next read, of a few changes only, goes on from them.
TEST(KeptTotals, ALongImportsLegsSummedInPartsAreTheLegsOwnTotals) {
    test::RandomBook book(60000, 5);
    ObjectContext& context = *book.books.context;
    const QList<LedgerTransaction*> legs = liveLegs(context);
    ASSERT_GT(legs.size(), 2 * (1 << 16));
    for (qsizetype i = 0; i < legs.size(); i += 97)
        context.deleteObject(legs[i]);
    EXPECT_EQ(keptTotalsDifference(context), QString());
    for (qsizetype i = 1; i < legs.size(); i += 1009)
        legs[i]->setAmount(legs[i]->amount() + 1.25);
    EXPECT_EQ(keptTotalsDifference(context), QString());
}

} // namespace

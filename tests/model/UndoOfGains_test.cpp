#include "model/CurrencyLotAllocation.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "support/GraphDump.h"
#include "support/InvestmentBooks.h"
#include "support/TemporaryDocument.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

using namespace wf;
using namespace wf::test;

namespace {

constexpr FourCharCode Methods[] = {LotAllocationOperation::FirstInFirstOut, LotAllocationOperation::LastInFirstOut,
                                    LotAllocationOperation::LowestCostFirst, LotAllocationOperation::HighestCostFirst};

// One change a user can make, with the objects it touches chosen by their place among the live ones, so that it
// reads the same in any books in the same state.
struct Edit {
    enum Kind { Exchange, Trade, LegAmount, TradeUnits, Date, Method, Delete } kind;
    int pick = 0;      // which existing object, modulo their count
    int day = 1;       // for a new entry or a date
    double amount = 0; // euros or units; negative sells
    double price = 0;  // rate or unit price
    FourCharCode method = LotAllocationOperation::FirstInFirstOut;
};
using Step = QList<Edit>;

// Books in dollars with a euro account whose legs are matched in currency lots and a brokerage account holding
// one security; the setup is not for undoing.
class GainsBooks : public InvestmentBooks {
public:
    GainsBooks() {
        eur = currency(QStringLiteral("EUR"), 1.5);
        euros = account(general, QStringLiteral("Euros"), AccountType::Bank, eur);
        acme = security(QStringLiteral("ACME"));
        library->generalJournal();
        undo()->setGroupsByEvent(false);
        while (undo()->groupingLevel() > 0)
            undo()->endUndoGrouping();
        CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
        undo()->removeAllActions();
    }

    UndoManager* undo() const { return context->undoManager(); }

    template <class T> QList<T*> live(const QString& entity, std::function<bool(T*)> keep = {}) const {
        std::map<quint64, T*> bySerial;
        for (ManagedObject* o : context->executeFetch(FetchRequest(entity)))
            if (auto* t = static_cast<T*>(o); !keep || keep(t))
                bySerial[o->serial()] = t;
        QList<T*> list;
        for (const auto& [serial, t] : bySerial)
            list.append(t);
        return list;
    }
    QList<JournalEntry*> entries() const { return live<JournalEntry>(JournalEntry::EntityName); }
    QList<LedgerTransaction*> euroLegs() const {
        return live<LedgerTransaction>(LedgerTransaction::EntityName,
                                       [this](LedgerTransaction* leg) { return leg->account() == euros; });
    }
    QList<InvestmentTransaction*> trades() const {
        return live<InvestmentTransaction>(InvestmentTransaction::EntityName);
    }

    // Euros bought (or sold) for dollars at a rate, as the register enters an exchange.
    void exchange(const Edit& e) {
        JournalEntry* entry = this->entry({{euros, e.amount}, {bank, -e.amount * e.price}});
        entry->setDate(day(e.day));
        for (LedgerTransaction* leg : entry->transactions())
            if (leg->account() == euros) {
                leg->setCapitalGainsMethod(e.method);
                leg->setExchangeRate(e.price);
            }
    }

    void apply(const Edit& e) {
        switch (e.kind) {
        case Edit::Exchange:
            exchange(e);
            return;
        case Edit::Trade:
            trade(acme, e.day, e.amount, e.price, 0.0, e.method);
            return;
        case Edit::LegAmount:
            if (const QList<LedgerTransaction*> legs = euroLegs(); !legs.isEmpty()) {
                LedgerTransaction* leg = legs[e.pick % legs.size()];
                leg->setAmount(e.amount);
                leg->autobalance();
            } else {
                exchange(e);
            }
            return;
        case Edit::TradeUnits:
            if (const QList<InvestmentTransaction*> list = trades(); !list.isEmpty()) {
                InvestmentTransaction* t = list[e.pick % list.size()];
                t->setUnits(e.amount);
                for (LedgerTransaction* leg : t->transaction()->journalEntry()->transactions())
                    if (leg->account() == bank)
                        leg->setAmount(-t->transaction()->amount());
            }
            return;
        case Edit::Date:
            if (const QList<JournalEntry*> list = entries(); !list.isEmpty())
                list[e.pick % list.size()]->setDate(day(e.day));
            return;
        case Edit::Method: {
            QList<CapitalGainsObject*> sellers;
            for (LedgerTransaction* leg : euroLegs())
                sellers.append(leg);
            for (InvestmentTransaction* t : trades())
                sellers.append(t);
            if (sellers.isEmpty())
                return;
            CapitalGainsObject* o = sellers[e.pick % sellers.size()];
            if (auto* leg = dynamic_cast<LedgerTransaction*>(o))
                leg->setCapitalGainsMethod(e.method);
            else
                static_cast<InvestmentTransaction*>(o)->setCapitalGainsMethod(e.method);
            return;
        }
        case Edit::Delete:
            if (const QList<JournalEntry*> list = entries(); !list.isEmpty())
                context->deleteObject(list[e.pick % list.size()]);
            return;
        }
    }

    // One user step: its edits in one undo group, closed as the user's action ends. Answers whether it recorded
    // anything (an edit to the value already there is no step).
    bool perform(const Step& step) {
        const UndoManager::Step group(undo(), QStringLiteral("Edit"));
        for (const Edit& e : step)
            apply(e);
        return group.recorded();
    }

    Currency* eur = nullptr;
    LedgerAccount* euros = nullptr;
    Security* acme = nullptr;
};

// The dump with every serial replaced by its rank among the live objects: books that made the same objects in
// the same order read the same, whatever serials undone steps used up.
QStringList rankedDump(const ObjectContext& context) {
    const QStringList dump = canonicalDump(context);
    std::map<quint64, int> rank;
    for (const QString& line : dump)
        rank.emplace(line.section(QLatin1Char(' '), 0, 0).toULongLong(), 0);
    int next = 0;
    for (auto& [serial, r] : rank)
        r = next++;
    // Serials stand at a line's start, after "=" (values always carry a type prefix) and in lists.
    static const QRegularExpression serial(QStringLiteral("(^|=|\\[|,)(\\d+)"));
    QStringList ranked;
    for (const QString& line : dump) {
        QString out;
        qsizetype at = 0;
        for (auto it = serial.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += line.mid(at, m.capturedStart(2) - at);
            auto found = rank.find(m.captured(2).toULongLong());
            out += found == rank.end() ? QStringLiteral("?") : QString::number(found->second);
            at = m.capturedEnd(2);
        }
        ranked.append(out + line.mid(at));
    }
    return ranked;
}

// The same steps made in fresh books, each matched as it closes.
QStringList madeFresh(const QList<Step>& steps) {
    GainsBooks books;
    for (const Step& s : steps)
        books.perform(s);
    return rankedDump(*books.context);
}

::testing::AssertionResult sameDump(const QStringList& expected, const QStringList& actual) {
    const QString difference = firstDifference(expected, actual);
    if (difference.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference.toStdString();
}

::testing::AssertionResult balances(GainsBooks& books) {
    for (JournalEntry* entry : books.entries()) {
        const QList<LedgerTransaction*> legs = entry->transactions();
        if (!legs.isEmpty() && !legs.first()->balanced())
            return ::testing::AssertionFailure() << "an entry of " << legs.size() << " legs does not balance";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult reopensTheSame(ObjectContext& context) {
    TemporaryDocument file;
    if (auto saved = file.save(context); !saved)
        return saved;
    auto reopened = file.reopen(context.sharedModel());
    if (!reopened)
        return ::testing::AssertionFailure() << "no book reopened";
    return sameDump(canonicalDump(context), canonicalDump(*reopened));
}

class UndoOfGains : public ::testing::Test {
protected:
    ScopedCapitalGainsManager manager;
    GainsBooks books;
    UndoManager* undo = books.undo();
};

// The road of the report: lots in euros, a leg's amount changed and an entry added in one step, Undo. The book
// is the one before the step, in memory and in the file, its allocations and gain legs included; Redo brings
// back the step's own.
TEST_F(UndoOfGains, UndoOfAnAmountAndAnEntryInOneStepPutsBackLotsAndGains) {
    books.perform({{Edit::Exchange, 0, 1, 100, 1.50}, {Edit::Exchange, 0, 2, 100, 1.60}});
    books.perform({{Edit::Exchange, 0, 4, -120, 1.70}});
    LedgerTransaction* sale = books.euroLegs().last();
    ASSERT_EQ(sale->lotAllocationCount(), 2);
    ASSERT_NE(sale->realizedGainTransaction(), nullptr);
    const QStringList before = canonicalDump(*books.context);

    books.perform({{Edit::LegAmount, 2, 4, -150, 0}, {Edit::Exchange, 0, 3, -30, 1.40}});
    EXPECT_EQ(manager->pendingGroupCount(), 0) << "the step matched its lots before it closed";
    const QStringList edited = canonicalDump(*books.context);
    ASSERT_NE(edited, before);

    undo->undo();
    EXPECT_EQ(manager->pendingGroupCount(), 0) << "an undo queues nothing";
    EXPECT_TRUE(sameDump(before, canonicalDump(*books.context)));
    EXPECT_TRUE(reopensTheSame(*books.context));
    EXPECT_TRUE(balances(books));

    undo->redo();
    EXPECT_TRUE(sameDump(edited, canonicalDump(*books.context)));
    EXPECT_TRUE(reopensTheSame(*books.context));
}

// Redoing an entry's deletion takes its gain leg with it: none stays live in a deleted entry.
TEST_F(UndoOfGains, RedoneDeletionLeavesNoGainLegBehind) {
    books.perform({{Edit::Exchange, 0, 1, 100, 1.50}});
    books.perform({{Edit::Exchange, 0, 3, -60, 1.80}});
    JournalEntry* saleEntry = books.entries().last();
    const auto gainLegs = [&] {
        int n = 0;
        for (LedgerTransaction* leg : books.live<LedgerTransaction>(LedgerTransaction::EntityName))
            n += leg->isRealizedGainTransaction();
        return n;
    };
    ASSERT_EQ(gainLegs(), 1);
    const QStringList withSale = canonicalDump(*books.context);

    books.perform({{Edit::Delete, 1}});
    ASSERT_TRUE(saleEntry->isDeleted());
    const QStringList deleted = canonicalDump(*books.context);
    EXPECT_EQ(gainLegs(), 0);
    undo->undo();
    EXPECT_TRUE(sameDump(withSale, canonicalDump(*books.context)));
    undo->redo();
    EXPECT_EQ(gainLegs(), 0);
    EXPECT_TRUE(sameDump(deleted, canonicalDump(*books.context)));
    EXPECT_TRUE(reopensTheSame(*books.context));
}

// Edits grouped by the event loop, as typing in a register makes them: the group that closes at the next turn
// holds the matching too.
TEST_F(UndoOfGains, AStepClosedByTheEventLoopHoldsItsMatching) {
    books.perform({{Edit::Exchange, 0, 1, 100, 1.50}, {Edit::Trade, 0, 1, 10, 5.0}});
    const QStringList before = canonicalDump(*books.context);
    undo->removeAllActions();
    undo->setGroupsByEvent(true);
    books.apply({Edit::Exchange, 0, 2, -40, 1.70});
    books.apply({Edit::Trade, 0, 2, -4, 7.0});
    ASSERT_TRUE(runEventLoopUntil([&] { return undo->groupingLevel() == 0; }));
    EXPECT_EQ(manager->pendingGroupCount(), 0);
    ASSERT_EQ(books.euroLegs().last()->lotAllocationCount(), 1);
    ASSERT_EQ(books.trades().last()->lotAllocationCount(), 1);
    const QStringList sold = canonicalDump(*books.context);

    undo->undo();
    EXPECT_TRUE(sameDump(before, canonicalDump(*books.context)));
    EXPECT_FALSE(undo->canUndo()) << "the matching was no step of its own";
    undo->redo();
    EXPECT_TRUE(sameDump(sold, canonicalDump(*books.context)));
}

// Work queued without undo (a book opened, a paused change) is matched without undo, and before an undo starts,
// so the undo works on books whose gains are all in.
TEST_F(UndoOfGains, WorkQueuedWithoutUndoIsDoneBeforeAnUndoAndStaysOutOfIt) {
    books.perform({{Edit::Exchange, 0, 1, 100, 1.50}, {Edit::Exchange, 0, 3, -50, 1.70}});
    books.perform({{Edit::Trade, 0, 1, 10, 5.0}});
    LedgerTransaction* sale = books.euroLegs().last();
    {
        const UndoManager::Paused paused(undo);
        books.euroLegs().first()->setExchangeRate(1.40);
    }
    ASSERT_TRUE(manager->isPending(sale->capitalGainsGroup()));
    EXPECT_FALSE(manager->isPendingWithUndo(sale->capitalGainsGroup()));
    const double gainFromTheNewCost = (1.70 - 1.40) * 50;

    undo->undo();
    EXPECT_EQ(manager->pendingGroupCount(), 0);
    EXPECT_DOUBLE_EQ(sale->realizedGain(), gainFromTheNewCost) << "matched before the undo, and kept by it";
    EXPECT_TRUE(books.trades().isEmpty());
    undo->redo();
    EXPECT_DOUBLE_EQ(sale->realizedGain(), gainFromTheNewCost);
}

// A step that takes itself back, abandoned or left by an exception, leaves the lots and gains as they were and no
// step behind; taken back inside a larger step, that step matches only what stays of it.
TEST_F(UndoOfGains, AStepTakenBackLeavesLotsAndGainsAsTheyWere) {
    const Step setup{{Edit::Exchange, 0, 1, 100, 1.50}, {Edit::Exchange, 0, 3, -60, 1.80}};
    books.perform(setup);
    const QStringList before = canonicalDump(*books.context);
    const Step takenBack{{Edit::LegAmount, 0, 1, 40, 0}, {Edit::Exchange, 0, 2, 30, 1.20}};
    const auto editAndTakeBack = [&](bool byException) {
        UndoManager::Step step(undo, QStringLiteral("Edit"));
        for (const Edit& e : takenBack)
            books.apply(e);
        if (byException)
            throw std::runtime_error("refused");
        step.abandon();
    };
    for (const bool byException : {false, true}) {
        SCOPED_TRACE(byException ? "left by an exception" : "abandoned");
        try {
            editAndTakeBack(byException);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(manager->pendingGroupCount(), 0);
        EXPECT_TRUE(sameDump(before, canonicalDump(*books.context)));
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit")) << "the setup is still the last step";
    }

    const Step kept{{Edit::Exchange, 0, 2, -20, 1.70}};
    {
        const UndoManager::Step outer(undo, QStringLiteral("Edit"));
        books.apply(kept.first());
        editAndTakeBack(false);
    }
    EXPECT_TRUE(sameDump(madeFresh({setup, kept}), rankedDump(*books.context)));
    EXPECT_TRUE(reopensTheSame(*books.context));
    undo->undo();
    EXPECT_TRUE(sameDump(before, canonicalDump(*books.context)));
}

class UndoOfRandomGainsEdits : public ::testing::TestWithParam<FourCharCode> {
protected:
    static Edit randomEdit(QRandomGenerator& random, int step, FourCharCode method) {
        const double sign = random.bounded(3) == 0 ? -1.0 : 1.0;
        Edit e{Edit::Kind(random.bounded(int(Edit::Delete) + 1))};
        e.pick = int(random.bounded(1000));
        e.day = int(random.bounded(20)) + 1;
        // Rates and prices in cents: the dollars of an exchange need no rounding.
        e.price = 1.30 + 0.01 * random.bounded(50);
        e.method = method;
        switch (e.kind) {
        case Edit::Exchange:
        case Edit::LegAmount:
            e.amount = sign * double(random.bounded(10, 200));
            break;
        case Edit::Trade:
        case Edit::TradeUnits:
            e.amount = sign * double(random.bounded(1, 40));
            e.price = 4.0 + 0.25 * random.bounded(12);
            break;
        case Edit::Method:
            e.method = Methods[random.bounded(4)];
            break;
        case Edit::Date:
        case Edit::Delete:
            break;
        }
        // New objects outnumber the rest, so the books fill.
        if (step < 6 || random.bounded(3) == 0) {
            e.kind = random.bounded(2) ? Edit::Exchange : Edit::Trade;
            if (e.amount == 0)
                e.amount = sign * double(random.bounded(10, 60));
        }
        return e;
    }

    ScopedCapitalGainsManager manager;
};

// Random edits, one or two a step, with random Undo and Redo: after every step the books equal the steps in
// effect made fresh (lots, allocations, gain legs and all), balance, and reopen as they were saved; an Undo
// gives back exactly the books before the step and a Redo those after it.
TEST_P(UndoOfRandomGainsEdits, EveryStepEqualsTheSameEditsMadeFresh) {
    GainsBooks books;
    UndoManager* undo = books.undo();
    QRandomGenerator random(4417u + GetParam());
    QList<Step> done, undone;
    QList<QStringList> before, after; // exact dumps around each step in effect, and around each undone one
    QList<QStringList> undoneBefore, undoneAfter;
    for (int round = 0; round < 36; ++round) {
        const int choice = int(random.bounded(10));
        QString what;
        if (choice < 6 || done.isEmpty()) {
            Step step{randomEdit(random, round, GetParam())};
            if (random.bounded(3) == 0)
                step.append(randomEdit(random, round, GetParam()));
            const QStringList was = canonicalDump(*books.context);
            if (!books.perform(step)) {
                ASSERT_TRUE(sameDump(was, canonicalDump(*books.context))) << "a step that recorded nothing";
                continue;
            }
            before.append(was);
            after.append(canonicalDump(*books.context));
            done.append(step);
            undone.clear();
            undoneBefore.clear();
            undoneAfter.clear();
            what = QStringLiteral("edit of kind %1").arg(step.first().kind);
        } else if (choice < 8) {
            undo->undo();
            ASSERT_TRUE(sameDump(before.last(), canonicalDump(*books.context))) << "undo in round " << round;
            undone.append(done.takeLast());
            undoneBefore.append(before.takeLast());
            undoneAfter.append(after.takeLast());
            what = QStringLiteral("undo");
        } else {
            if (undone.isEmpty())
                continue;
            undo->redo();
            ASSERT_TRUE(sameDump(undoneAfter.last(), canonicalDump(*books.context))) << "redo in round " << round;
            done.append(undone.takeLast());
            before.append(undoneBefore.takeLast());
            after.append(undoneAfter.takeLast());
            what = QStringLiteral("redo");
        }
        SCOPED_TRACE(QStringLiteral("round %1, %2").arg(round).arg(what).toStdString());
        ASSERT_EQ(manager->pendingGroupCount(), 0);
        ASSERT_TRUE(sameDump(madeFresh(done), rankedDump(*books.context)));
        ASSERT_TRUE(balances(books));
        if (round % 4 == 3)
            ASSERT_TRUE(reopensTheSame(*books.context));
    }
    EXPECT_GT(books.live<CurrencyLotAllocation>(CurrencyLotAllocation::EntityName).size() +
                  books.live<InvestmentLotAllocation>(InvestmentLotAllocation::EntityName).size(),
              0)
        << "the edits sold something";
}

std::string methodName(const ::testing::TestParamInfo<FourCharCode>& info) {
    const FourCharCode c = info.param;
    return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

INSTANTIATE_TEST_SUITE_P(Methods, UndoOfRandomGainsEdits, ::testing::ValuesIn(Methods), methodName);

} // namespace

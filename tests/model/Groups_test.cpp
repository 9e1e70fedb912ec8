/*
 * Checks how an account set on a transaction group travels to its sub-groups and their members,
 * which setters post notifications, and how a group's outline row answers for a key path. The
 * fixture builds one ledger with three accounts in a single currency, and its helpers insert
 * groups and two-sided journal entries into the same context. A test builds a small tree of
 * groups, changes it through a setter, and reads the effect back from the members, the
 * notification log or an observer. Members are attached before the account that should reach them
 * is set, because it is that call that pushes the account down.
 */
#include "model/CalendarEvent.h"
#include "model/GenericGroup.h"
#include "model/LedgerTransactionGroup.h"
#include "model/ScheduledTransaction.h"
#include "model/ScheduledTransactionGroup.h"
#include "model/TemplateTransaction.h"
#include "model/TemplateTransactionGroup.h"
#include "platform/core/Log.h"
#include "support/LedgerBooks.h"
#include "support/LegRecorders.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

class Groups : public ::testing::Test {
protected:
    // The currency comes first, then the ledger, then the accounts, since each step needs the one
    // before. The three accounts share cad, so a group's currency and base currency can be
    // compared with it whichever account the group holds.
    Groups() {
        cad = books.currency(QStringLiteral("CAD"), 1.0);
        general = books.ledger(QStringLiteral("General"), cad);
        bank = books.account(general, QStringLiteral("Bank"), fourCC("Bank"), cad);
        savings = books.account(general, QStringLiteral("Savings"), fourCC("Bank"), cad);
        food = books.account(general, QStringLiteral("Food"), fourCC("Expn"), cad);
    }

    // Links the parent through key-value coding rather than a typed setter, so one template serves
    // three classes whose parent relationships have different names. Without a parent the group
    // stays at the top level.
    template <class G> G* group(const QString& name, G* parent = nullptr) {
        auto* g = books.context->insert<G>(G::EntityName);
        g->setName(name);
        if (parent)
            g->setValueForKey(objectValue(parent), parentKey<G>());
        return g;
    }
    // The last branch has no type test, so a further group class would get the template group's
    // key unless it is given a branch of its own above it.
    template <class G> static QString parentKey() {
        if constexpr (std::is_same_v<G, LedgerTransactionGroup>)
            return LedgerTransactionGroup::Key::transactionGroup;
        else if constexpr (std::is_same_v<G, ScheduledTransactionGroup>)
            return ScheduledTransactionGroup::Key::scheduledTransactionGroup;
        else
            return TemplateTransactionGroup::Key::templateTransactionGroup;
    }

    // Makes a balanced entry, for example 10 in bank against -10 in food, and returns the bank
    // side after putting it in the group. The bank leg is found by its account, so the order of
    // the entry's legs does not matter. A null group gives a leg that belongs to none.
    LedgerTransaction* leg(LedgerTransactionGroup* in, double amount) {
        JournalEntry* entry = books.entry({{bank, amount}, {food, -amount}});
        LedgerTransaction* first = entry->transactions().first();
        LedgerTransaction* own = first->account() == bank ? first : entry->transactions().last();
        own->setTransactionGroup(in);
        return own;
    }

    LedgerBooks books;
    Currency* cad = nullptr;
    Ledger* general = nullptr;
    LedgerAccount* bank = nullptr;
    LedgerAccount* savings = nullptr;
    LedgerAccount* food = nullptr;
};

TEST_F(Groups, MovingAGroupOfLegsMovesItsSubGroupsAndLegs) {
    auto* top = group<LedgerTransactionGroup>(QStringLiteral("Bills"));
    top->setAccount(bank);
    auto* one = group<LedgerTransactionGroup>(QStringLiteral("Power"), top);
    auto* two = group<LedgerTransactionGroup>(QStringLiteral("Water"), top);
    // The five legs start in bank and sit at both levels: one directly in the top group and two in
    // each sub-group. Reaching them all therefore needs the push to go down through the
    // sub-groups.
    QList<LedgerTransaction*> legs = {leg(top, 10), leg(one, 20), leg(one, 30), leg(two, 40), leg(two, 50)};
    top->setAccount(savings);
    EXPECT_EQ(one->account(), savings);
    EXPECT_EQ(two->account(), savings);
    for (LedgerTransaction* l : legs) {
        EXPECT_EQ(l->account(), savings);
        // A leg can drop out of its group when its account comes to differ from the group's, so a
        // push in the wrong order could empty the groups while still giving the right accounts.
        EXPECT_NE(l->transactionGroup(), nullptr);
    }
    EXPECT_EQ(top->currency(), cad);
    EXPECT_EQ(top->baseCurrency(), cad);
}

TEST_F(Groups, EveryKindOfTransactionGroupPushesToItsSubGroups) {
    auto* memorized = group<TemplateTransactionGroup>(QStringLiteral("Memorized"));
    auto* inner = group<TemplateTransactionGroup>(QStringLiteral("Inner"), memorized);
    auto* t = books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
    t->setValueForKey(objectValue(inner), TemplateTransaction::Key::templateTransactionGroup);
    memorized->setAccount(savings);
    EXPECT_EQ(inner->account(), savings);
    EXPECT_EQ(t->account(), savings);
    // The group has an account with a currency by now, and a template group still reports no base
    // currency. The scheduled group below differs: it answers with cad and logs a note.
    EXPECT_EQ(memorized->baseCurrency(), nullptr);

    auto* scheduled = group<ScheduledTransactionGroup>(QStringLiteral("Scheduled"));
    auto* sub = group<ScheduledTransactionGroup>(QStringLiteral("Sub"), scheduled);
    auto* s = books.context->insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
    s->setValueForKey(objectValue(sub), ScheduledTransaction::Key::scheduledTransactionGroup);
    scheduled->setAccount(food);
    EXPECT_EQ(sub->account(), food);
    EXPECT_EQ(s->account(), food);
    // The capture has to be in place before baseCurrency is called, because the note is written
    // during that call.
    log::Capture capture;
    EXPECT_EQ(scheduled->baseCurrency(), cad);
    EXPECT_TRUE(capture.contains(QStringLiteral("Note: -[ScheduledTransactionGroup baseCurrency] is being called")));
}

TEST_F(Groups, NoAccountPushesNothingAndACycleIsPushedOnce) {
    auto* top = group<LedgerTransactionGroup>(QStringLiteral("Bills"));
    top->setAccount(bank);
    LedgerTransaction* l = leg(top, 10);
    // Clearing the group's account affects the group alone: the leg stays in bank instead of being
    // left without an account.
    top->setAccount(nullptr);
    EXPECT_EQ(l->account(), bank);
    EXPECT_EQ(top->account(), nullptr);

    // A damaged file: two groups each the other's sub-group.
    auto* a = group<ScheduledTransactionGroup>(QStringLiteral("A"));
    auto* b = group<ScheduledTransactionGroup>(QStringLiteral("B"), a);
    // Since a is already b's parent, giving a the parent b closes the loop. The assertion that
    // follows confirms that the inverse side knows of it too; otherwise the push from b would not
    // lead back to a and the count below would prove nothing.
    a->setPrimitiveValueForKey(objectValue(b), ScheduledTransactionGroup::Key::scheduledTransactionGroup);
    ASSERT_TRUE(b->scheduledTransactionGroups().contains(a));
    int told = 0;
    ObservationToken token =
        a->addObserver(ScheduledTransactionGroup::Key::account, [&](const KeyValueChange&) { ++told; });
    a->setAccount(savings);
    EXPECT_EQ(b->account(), savings);
    // The push goes from a to b and meets a again. A single notification shows that it stopped
    // there instead of setting a's account a second time.
    EXPECT_EQ(told, 1);
}

TEST_F(Groups, ALegLeavesAGroupOfAnotherAccountButNotOneWithout) {
    auto* ofBank = group<LedgerTransactionGroup>(QStringLiteral("Bank bills"));
    ofBank->setAccount(bank);
    auto* loose = group<LedgerTransactionGroup>(QStringLiteral("Loose"));
    LedgerTransaction* moved = leg(ofBank, 10);
    LedgerTransaction* kept = leg(loose, 20);
    // Both legs make the same move from bank to savings. The first now disagrees with its group's
    // account and leaves it, on both sides of the relationship; the second group has no account to
    // disagree with, so its leg stays.
    moved->setAccount(savings);
    kept->setAccount(savings);
    EXPECT_EQ(moved->transactionGroup(), nullptr);
    EXPECT_FALSE(ofBank->transactions().contains(moved));
    EXPECT_EQ(kept->transactionGroup(), loose);
}

TEST_F(Groups, SettersPostAsTheirKindsSay) {
    auto* ledgerGroup = group<LedgerTransactionGroup>(QStringLiteral("Old"));
    auto* parent = group<LedgerTransactionGroup>(QStringLiteral("Parent"));
    auto* scheduled = group<ScheduledTransactionGroup>(QStringLiteral("Scheduled"));
    auto* memorized = group<TemplateTransactionGroup>(QStringLiteral("Memorized"));
    auto* memorizedParent = group<TemplateTransactionGroup>(QStringLiteral("Parent"));
    LedgerTransaction* l = leg(nullptr, 5);
    // For a row with posts set to false, the two value fields are left empty and are not looked
    // at.
    struct Case {
        QString what;
        std::function<void()> set;
        ManagedObject* object;
        QString key;
        QVariant oldValue; // invalid: none
        QVariant newValue;
        bool posts;
    };
    // The rows run in order on shared objects, so they can't be freely rearranged: "same account
    // again" relies on the row before it having set bank. Setting the same account twice posts
    // nothing, yet setting no account over no account does post, with both values invalid. The leg
    // can join the ledger group because both are in bank by then.
    const QList<Case> cases = {
        {"rename", [&] { ledgerGroup->setName(QStringLiteral("New")); }, ledgerGroup, GenericGroup::Key::name,
         QStringLiteral("Old"), QStringLiteral("New"), true},
        {"ledger group account", [&] { ledgerGroup->setAccount(bank); }, ledgerGroup,
         LedgerTransactionGroup::Key::account, QVariant(), objectValue(bank), true},
        {"same account again",
         [&] { ledgerGroup->setAccount(bank); },
         ledgerGroup,
         LedgerTransactionGroup::Key::account,
         {},
         {},
         false},
        {"no account on no account", [&] { parent->setAccount(nullptr); }, parent, LedgerTransactionGroup::Key::account,
         QVariant(), QVariant(), true},
        {"ledger group parent", [&] { ledgerGroup->setTransactionGroup(parent); }, ledgerGroup,
         LedgerTransactionGroup::Key::transactionGroup, QVariant(), objectValue(parent), true},
        {"leg group", [&] { l->setTransactionGroup(ledgerGroup); }, l, LedgerTransaction::Key::transactionGroup,
         QVariant(), objectValue(ledgerGroup), true},
        {"memorized group account", [&] { memorized->setAccount(food); }, memorized,
         TemplateTransactionGroup::Key::account, QVariant(), objectValue(food), true},
        {"memorized group parent",
         [&] { memorized->setTemplateTransactionGroup(memorizedParent); },
         memorized,
         TemplateTransactionGroup::Key::templateTransactionGroup,
         {},
         {},
         false},
        {"scheduled group account",
         [&] { scheduled->setAccount(food); },
         scheduled,
         ScheduledTransactionGroup::Key::account,
         {},
         {},
         false},
        {"expanded", [&] { scheduled->setExpanded(true); }, scheduled, GenericGroup::Key::expanded, {}, {}, false},
    };
    for (const Case& c : cases) {
        // A fresh log for each row keeps earlier posts out of the count. Filtering by key and
        // object leaves aside posts that the same setter may cause elsewhere.
        NotificationLog log(books.context.get());
        c.set();
        const QList<NotificationLog::Entry> posted = log.forKey(c.key, c.object);
        if (!c.posts) {
            EXPECT_TRUE(posted.isEmpty()) << c.what.toStdString();
            continue;
        }
        ASSERT_EQ(posted.size(), 1) << c.what.toStdString();
        // Looking up a key that is absent gives an invalid QVariant, so a missing old value and an
        // empty one both match a row that expects none.
        EXPECT_EQ(posted.first().userInfo.value(QStringLiteral("OldValue")), c.oldValue) << c.what.toStdString();
        EXPECT_EQ(posted.first().userInfo.value(QStringLiteral("NewValue")), c.newValue) << c.what.toStdString();
    }
}

TEST_F(Groups, ARowAsksItsOwnKeysOrItsFirstMemberDepthFirst) {
    auto* top = group<LedgerTransactionGroup>(QStringLiteral("Bills"));
    auto* sub = group<LedgerTransactionGroup>(QStringLiteral("Power"), top);
    LedgerTransaction* first = leg(sub, 10);
    LedgerTransaction* second = leg(top, 20);
    // The first leg gets the later date, March against January, so a row that picked the earliest
    // date instead of the first leg in the walk would be caught.
    first->journalEntry()->setDate(QDateTime(QDate(2008, 3, 1), QTime(12, 0)));
    second->journalEntry()->setDate(QDateTime(QDate(2008, 1, 1), QTime(12, 0)));
    // The rows below the group's row, depth first: the sub-group, its leg, then the group's own leg.
    const QVariantList below = {objectValue(sub), objectValue(first), objectValue(second)};
    // The visitor's result steers the walk: false means it has its answer and the remaining rows
    // are skipped. The lambda refers to the list above, which must outlive it.
    const OutlineItemValueSource::ObjectWalk walk = [&](const OutlineItemValueSource::Visitor& visit) {
        for (const QVariant& o : below)
            if (!visit(o))
                return;
    };
    // The sub-group has a name as well, "Power", so getting "Bills" shows that the group's own
    // value wins. Date and amount come from the first leg in the walk, 10 rather than the 20 of
    // the group's own leg or a total of 30.
    EXPECT_EQ(top->outlineItemValueForKeyPath(walk, QStringLiteral("name")).toString(), QStringLiteral("Bills"));
    EXPECT_EQ(top->outlineItemValueForKeyPath(walk, QStringLiteral("date")).toDateTime(), first->date());
    EXPECT_EQ(top->outlineItemValueForKeyPath(walk, QStringLiteral("amount")).toDouble(), 10.0);
    // With no rows below it, a group has nothing to take a date from, and the result is an invalid
    // value rather than some default date.
    const OutlineItemValueSource::ObjectWalk empty = [](const OutlineItemValueSource::Visitor&) {};
    EXPECT_FALSE(top->outlineItemValueForKeyPath(empty, QStringLiteral("date")).isValid());
    // A plain group is a generic group of its own entity.
    auto* plain = books.context->insert<GenericGroup>(QStringLiteral("BudgetGroup"));
    ASSERT_NE(plain, nullptr);
    plain->setName(QStringLiteral("Household"));
    EXPECT_EQ(plain->outlineItemValueForKeyPath(empty, QStringLiteral("name")).toString(), QStringLiteral("Household"));
}

} // namespace

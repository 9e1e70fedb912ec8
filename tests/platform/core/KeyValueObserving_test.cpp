/*
 * Checks how observers learn of changes to keyed properties. A change is bracketed by
 * willChangeValueForKey and didChangeValueForKey, and setValueForKey adds that bracket itself
 * unless the key is manual. Observers are told when the outermost bracket of a key closes, and
 * keys declared with dependsOn are told along with the keys they depend on. An ObservationToken
 * keeps its observer registered until it is removed or destroyed. The later tests cover observers,
 * tokens and objects that go away, or raise, in the middle of a change.
 */
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Object.h"

#include <gtest/gtest.h>

#include <memory>

using namespace wf;

namespace {

// The observed object of these tests. Its fields are public so that a test can change them
// directly between will and did, which tells nobody by itself.
class Item : public Object {
public:
    int a = 0, b = 0, manual = 0;
    bool failNextSet = false;
    QVariantList members;

    void setA(int v) {
        if (failNextSet) {
            // Cleared before raising, so exactly one set is refused and the next one goes through.
            failNextSet = false;
            Exception::raise(ExceptionName::InvalidArgument, "refused");
        }
        a = v;
    }

    // Adds through the set-mutation bracket, as a to-many mutator does.
    void mutateMembers(SetMutation kind, const QVariantList& objects) {
        // Has to come before members is touched, while the old contents can still be seen. The did
        // call at the end must name the same kind and objects to close this change.
        willChangeValueForKey("members", kind, objects);
        QVariantList next;
        switch (kind) {
        case SetMutation::Union:
            next = members;
            // Looking in next, not in members, also keeps out an object that is listed twice in
            // objects.
            for (const QVariant& o : objects)
                if (!next.contains(o))
                    next.append(o);
            break;
        case SetMutation::Minus:
            for (const QVariant& o : members)
                if (!objects.contains(o))
                    next.append(o);
            break;
        case SetMutation::Intersect:
            for (const QVariant& o : members)
                if (objects.contains(o))
                    next.append(o);
            break;
        case SetMutation::Set:
            next = objects;
            break;
        }
        members = next;
        didChangeValueForKey("members", kind, objects);
    }

    static const KeyValueTable& staticKeyTable() {
        // The setters of a and b do not bracket their change themselves; setValueForKey does it
        // for them. Dependencies may be chained: twiceSum names only sum, yet has to follow a and
        // b through it.
        static const KeyTable<Item> table =
            KeyTable<Item>(&Object::staticKeyTable())
                .property(
                    "a", [](const Item& i) { return i.a; }, [](Item& i, const QVariant& v) { i.setA(v.toInt()); })
                .property(
                    "b", [](const Item& i) { return i.b; }, [](Item& i, const QVariant& v) { i.b = v.toInt(); })
                .property(
                    "manual", [](const Item& i) { return i.manual; },
                    [](Item& i, const QVariant& v) { i.manual = v.toInt(); }, KeyNotification::Manual)
                .property("sum", [](const Item& i) { return i.a + i.b; })
                .property("twiceSum", [](const Item& i) { return 2 * (i.a + i.b); })
                .property("members", [](const Item& i) { return i.members; })
                .property("memberCount", [](const Item& i) { return int(i.members.size()); })
                .dependsOn("sum", {"a", "b"})
                .dependsOn("twiceSum", {"sum"})
                .dependsOn("memberCount", {"members"});
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

class SubItem : public Item {
public:
    static const KeyValueTable& staticKeyTable() {
        // Starts from the table of Item and changes it for this class alone: negA is added as
        // another dependent of a, and the inherited b becomes manual without being declared again.
        static const KeyTable<SubItem> table = KeyTable<SubItem>(&Item::staticKeyTable())
                                                   .property("negA", [](const SubItem& i) { return -i.a; })
                                                   .dependsOn("negA", {"a"})
                                                   .notification("b", KeyNotification::Manual);
        return table;
    }
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

// Records every change told to it, as "key:old>new".
struct Recorder {
    std::vector<KeyValueChange> changes;
    QStringList lines;
    KeyValueCallback callback() {
        // Captures this, so the Recorder must stay in place for as long as the callback is
        // registered. The tests declare it before the tokens, which are therefore destroyed first.
        return [this](const KeyValueChange& c) {
            changes.push_back(c);
            lines << QStringLiteral("%1:%2>%3").arg(c.key, c.oldValue.toString(), c.newValue.toString());
        };
    }
};

QVariant obj(Object* o) { return objectValue(o); }

} // namespace

TEST(KeyValueObserving, SetValueForKeyNotifiesWithOldAndNewUnlessTheKeyIsManual) {
    Item item;
    Recorder r;
    ObservationToken ta = item.addObserver("a", r.callback());
    ObservationToken tm = item.addObserver("manual", r.callback());
    item.setValueForKey(5, "a");
    item.setValueForKey(9, "manual"); // opted out: its setter must bracket itself
    // The value 9 was stored without a word to the observer, so this bracket starts from 9 and
    // reports 9>10, not 0>10.
    item.willChangeValueForKey("manual");
    item.manual = 10;
    item.didChangeValueForKey("manual");
    EXPECT_EQ(r.lines, QStringList({"a:0>5", "manual:9>10"}));
    ASSERT_EQ(r.changes.size(), 2u);
    EXPECT_EQ(r.changes[0].object, &item);
    EXPECT_EQ(r.changes[0].kind, KeyValueChangeKind::Setting);
}

TEST(KeyValueObserving, NestedChangesTellAtTheOutermostDidWithTheFirstOldValue) {
    Item item;
    Recorder r;
    ObservationToken ta = item.addObserver("a", r.callback());
    ObservationToken tb = item.addObserver("b", r.callback());

    item.willChangeValueForKey("a");
    item.a = 1;
    item.willChangeValueForKey("b");
    item.b = 2;
    // Brackets are counted for each key. The inner one for a neither reports at its did nor
    // replaces the old value 0 with the current 1.
    item.willChangeValueForKey("a"); // same key nested: one notification for the whole edit
    item.a = 3;
    item.didChangeValueForKey("a");
    EXPECT_TRUE(r.lines.isEmpty());
    item.didChangeValueForKey("b");
    // b is told here although a is still open, because no other bracket for b remains.
    EXPECT_EQ(r.lines, QStringList({"b:0>2"}));
    item.didChangeValueForKey("a");
    EXPECT_EQ(r.lines, QStringList({"b:0>2", "a:0>3"}));

    // An unpaired did tells nobody.
    item.didChangeValueForKey("a");
    EXPECT_EQ(r.lines.size(), 2);
}

TEST(KeyValueObserving, SetMutationsReportOnlyTheObjectsReallyAddedOrRemoved) {
    Object x, y, z;
    // Each row starts from the members x and y. In the union y is already there, so only z counts
    // as added; the minus finds no z to remove and reports y alone. Set compares the old with the
    // new contents, so x is reported as removed and z as added, while y is not mentioned.
    const struct {
        const char* name;
        SetMutation mutation;
        QVariantList objects;
        KeyValueChangeKind kind;
        QVariant removed;
        QVariant added;
    } cases[] = {
        {"union", SetMutation::Union, {obj(&y), obj(&z)}, KeyValueChangeKind::Insertion, {}, QVariantList{obj(&z)}},
        {"minus", SetMutation::Minus, {obj(&y), obj(&z)}, KeyValueChangeKind::Removal, QVariantList{obj(&y)}, {}},
        {"intersect", SetMutation::Intersect, {obj(&y)}, KeyValueChangeKind::Removal, QVariantList{obj(&x)}, {}},
        {"set",
         SetMutation::Set,
         {obj(&y), obj(&z)},
         KeyValueChangeKind::Replacement,
         QVariantList{obj(&x)},
         QVariantList{obj(&z)}},
    };
    for (const auto& c : cases) {
        Item item;
        // Filled directly and before the observers join, so the mutation below is the only change
        // they can see.
        item.members = {obj(&x), obj(&y)};
        Recorder r, count;
        ObservationToken t = item.addObserver("members", r.callback());
        ObservationToken tc = item.addObserver("memberCount", count.callback());
        item.mutateMembers(c.mutation, c.objects);
        ASSERT_EQ(r.changes.size(), 1u) << c.name;
        EXPECT_EQ(r.changes[0].kind, c.kind) << c.name;
        EXPECT_EQ(r.changes[0].oldValue, c.removed) << c.name;
        EXPECT_EQ(r.changes[0].newValue, c.added) << c.name;
        // A key depending on the set is told as a setting.
        ASSERT_EQ(count.changes.size(), 1u) << c.name;
        EXPECT_EQ(count.changes[0].kind, KeyValueChangeKind::Setting);
        // The dependent key carries the count after the change: 3 for the union, 1 for minus and
        // intersect, 2 for set.
        EXPECT_EQ(count.changes[0].newValue.toInt(), item.members.size()) << c.name;
    }
}

TEST(KeyValueObserving, DependentKeysAreToldThroughEveryLevelAndInherited) {
    SubItem item;
    // Sets the starting point without telling anyone: with a at 0 the sum is 1 and its double 2,
    // which are the old values expected below.
    item.b = 1;
    Recorder r;
    ObservationToken t1 = item.addObserver("sum", r.callback());
    ObservationToken t2 = item.addObserver("twiceSum", r.callback());
    ObservationToken t3 = item.addObserver("negA", r.callback());
    item.setValueForKey(4, "a");
    EXPECT_EQ(r.lines, QStringList({"sum:1>5", "twiceSum:2>10", "negA:0>-4"}));

    // Changing a and b in one edit tells each dependent once.
    r.lines.clear();
    item.willChangeValueForKey("a");
    item.willChangeValueForKey("b");
    item.a = 0;
    item.b = 0;
    // Closing b tells nothing about sum yet, because a, on which it also depends, is still open.
    // The last did tells each dependent once, with its value from before the whole edit.
    item.didChangeValueForKey("b");
    item.didChangeValueForKey("a");
    EXPECT_EQ(r.lines, QStringList({"sum:5>0", "twiceSum:10>0", "negA:-4>0"}));

    // The subclass made b manual: setValueForKey no longer tells.
    r.lines.clear();
    // No observer watches b itself, but sum and twiceSum depend on it. Without a bracket around
    // the set they are not told either.
    item.setValueForKey(3, "b");
    EXPECT_TRUE(r.lines.isEmpty());
}

TEST(KeyValueObserving, ObserversMayRemoveThemselvesAndOthersWhileBeingTold) {
    Item item;
    int first = 0, second = 0, third = 0;
    ObservationToken t2, t3;
    ObservationToken t1 = item.addObserver("a", [&](const KeyValueChange&) {
        ++first;
        // Removes the observer whose callback is running. The lambda goes on to use its captures,
        // so the callback has to stay alive until it returns.
        t1.remove();
        // The second observer has not had its turn yet, and once removed it must not be told even
        // of the change in progress.
        t2.remove();
        t3 = item.addObserver("a", [&](const KeyValueChange&) { ++third; }); // joins from the next change
    });
    t2 = item.addObserver("a", [&](const KeyValueChange&) { ++second; });
    item.setValueForKey(1, "a");
    // Now only the third observer is left, so this change is the one it counts.
    item.setValueForKey(2, "a");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 1);
    EXPECT_FALSE(t1.isActive());
    t3.remove();
    EXPECT_FALSE(item.hasObservers()); // observer data goes with the last observer
}

TEST(KeyValueObserving, TokensAndObjectsMayGoInEitherOrder) {
    ObservationToken outliving;
    {
        Item item;
        outliving = item.addObserver("a", [](const KeyValueChange&) {});
        EXPECT_TRUE(outliving.isActive());
        {
            // The token goes out of scope at once and takes its observer with it, so the set below
            // must not reach FAIL().
            ObservationToken scoped = item.addObserver("a", [](const KeyValueChange&) { FAIL(); });
        }
        item.setValueForKey(1, "a");
    }
    // The object went first. The token has to notice this, or removing it would reach into a
    // destroyed object.
    EXPECT_FALSE(outliving.isActive());
    outliving.remove(); // harmless after the object is gone

    // An observer may destroy the observed object; later observers of that change are skipped.
    auto item = std::make_unique<Item>();
    int later = 0;
    // Deletes the object while its own setValueForKey is still on the call stack. From then on
    // neither that call nor the round of notifications may touch the object, and both tokens
    // outlive it.
    ObservationToken killer = item->addObserver("a", [&](const KeyValueChange&) { item.reset(); });
    ObservationToken after = item->addObserver("a", [&](const KeyValueChange&) { ++later; });
    item->setValueForKey(1, "a");
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(later, 0);
}

TEST(KeyValueObserving, ExceptionsReachTheCallerAndLeaveNoHalfOpenChange) {
    Item item;
    Recorder r;
    ObservationToken t = item.addObserver("a", r.callback());
    item.failNextSet = true;
    // The setter raises after the change has been opened. The bracket must be closed on this way
    // out too, or the next set would count as nested and tell nobody.
    EXPECT_THROW(item.setValueForKey(7, "a"), Exception);
    item.setValueForKey(8, "a"); // told at once, not swallowed by a pending change of the failed set
    // The old value is 0, as the refused 7 was never stored.
    EXPECT_EQ(r.lines, QStringList({"a:0>8"}));

    ObservationToken raising = item.addObserver(
        "b", [](const KeyValueChange&) { Exception::raise(ExceptionName::InternalInconsistency, "observer"); });
    // An exception from an observer is not swallowed but reaches whoever made the change. The set
    // of a below shows that the object still notifies normally afterwards.
    EXPECT_THROW(item.setValueForKey(1, "b"), Exception);
    raising.remove();
    item.setValueForKey(9, "a");
    EXPECT_EQ(r.lines.last(), "a:8>9");
}

TEST(KeyValueObserving, UnobservedObjectsCarryOnlyOnePointer) {
    // Room for the pointer to the virtual table and one more, so anything needed for observing has
    // to be allocated apart from the object.
    static_assert(sizeof(Object) <= 2 * sizeof(void*));
    Item item;
    EXPECT_FALSE(item.hasObservers());
    item.willChangeValueForKey("a");
    item.didChangeValueForKey("a");
    // A bracket on an object that nobody observes must not create any observer data.
    EXPECT_FALSE(item.hasObservers());
    Item copy = item;
    ObservationToken t = item.addObserver("a", [](const KeyValueChange&) {});
    // Copies the item while it has an observer. The copy starts without any, so a change to it is
    // not reported to the observer of the original.
    Item copy2 = item;
    EXPECT_FALSE(copy2.hasObservers()); // observers stay with their object
}

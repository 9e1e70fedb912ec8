/*
 * Exercises ManagedObject through its generic interface: primitive values by name or key constant,
 * relationships with their inverses, observers, key-value coding, object states and ordering. Most
 * tests start from a Graph of unconnected objects in one context, change one side and read the
 * other. Those concerned with storage write a file from one context and open it in another, so
 * nothing held in memory can answer for it. Undo tests first process pending changes and empty the
 * undo stack, which makes the edits that follow the only ones a single undo can revert.
 */
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/core/UndoManager.h"
#include "support/ContextTestSupport.h"

#include "platform/store/FetchRequest.h"
#include <QColor>
#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// Seven objects would hide which link a test made, so these start with none: two accounts to move
// members between, and one object of each other entity. The context is declared first because the
// other initialisers insert into it.
struct Graph {
    ObjectContext context{contextModel(), testRegistry()};
    TestAccount* a = context.insert<TestAccount>(QStringLiteral("Account"));
    TestAccount* b = context.insert<TestAccount>(QStringLiteral("Account"));
    ManagedObject* entry = context.insert(QStringLiteral("Entry"));
    ManagedObject* leg = context.insert(QStringLiteral("Leg"));
    ManagedObject* split = context.insert(QStringLiteral("SplitLeg"));
    ManagedObject* tag = context.insert(QStringLiteral("Tag"));
};

// A key constant remembers the slot it last found; the same constant read and written on entities and contexts
// where its slot differs (amount is the third attribute of an entry, the first of a leg), with contexts made and
// gone between rounds, must answer what the name does.
TEST(ManagedObjectPrimitives, AKeyConstantAnswersAsItsNameOnEveryEntityAndContext) {
    static const PropertyKey amount{QStringLiteral("amount")};
    static const PropertyKey memo{QStringLiteral("memo")};
    static const PropertyKey nothing{QStringLiteral("nothing")};
    // The constants are static and outlive the graphs, so from the second round on they come with
    // whatever they remembered about contexts that no longer exist.
    for (int round = 0; round < 3; ++round) {
        Graph g, other;
        // The order makes neighbours differ in entity or in context, so what a constant remembered
        // from one object is put to the test on the next.
        const QList<ManagedObject*> objects = {g.entry, g.leg, other.leg, g.split, other.entry, other.split};
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // Object and round together give a distinct amount: object 3 holds 3, then 13, then
            // 23. A value read from the wrong object or left from an earlier round cannot match.
            objects[i]->setPrimitiveValueForKey(QVariant::fromValue(Decimal(int(i + 10 * round))), amount);
            objects[i]->setPrimitiveValueForKey(QString::number(i), memo);
        }
        // Reading starts only after all the writing, so a write that went into another object's
        // slot would show here.
        for (qsizetype i = 0; i < objects.size(); ++i) {
            const ManagedObject* o = objects[i];
            EXPECT_EQ(o->primitive<Decimal>(amount), Decimal(int(i + 10 * round))) << i;
            EXPECT_EQ(o->primitive<Decimal>(amount), o->primitive<Decimal>(QStringLiteral("amount"))) << i;
            EXPECT_EQ(o->primitive<QString>(memo), QString::number(i)) << i;
            EXPECT_EQ(o->primitiveValueForKey(QStringLiteral("memo")), QVariant(QString::number(i))) << i;
        }
        // Nothing is remembered for a key the entity lacks.
        EXPECT_THROW(g.leg->primitive<int>(nothing), Exception);
        // Writing to a missing key raises just as reading does, and again in later rounds, after
        // the constant has already failed once.
        EXPECT_THROW(g.leg->setPrimitiveValueForKey(1, nothing), Exception);
    }
}

TEST(ManagedObjectPrimitives, HoldValuesInTheirAttributeTypes) {
    Graph g;
    struct Case {
        const char* key;
        QVariant given;
        QVariant expected;
    };
    // An empty text is kept as a value, while a null QString is stored as nil. Numbers become
    // Decimal for amount: the double 2.675 is really slightly less, yet it must arrive as exactly
    // 2.675. For a flag, 2 counts as true, and nil stays nil instead of turning into false.
    const QList<Case> cases = {
        {"memo", QStringLiteral("x"), QStringLiteral("x")},
        {"memo", QString(QLatin1String("")), QString(QLatin1String(""))},
        {"memo", QString(), QVariant()},
        {"amount", 12, QVariant::fromValue(Decimal(12))},
        {"amount", 2.675, QVariant::fromValue(*Decimal::fromString(std::string_view("2.675")))},
        {"cleared", 2, true},
        {"cleared", QVariant(), QVariant()},
    };
    for (const Case& c : cases) {
        g.leg->setPrimitiveValueForKey(c.given, QString::fromLatin1(c.key));
        const QVariant stored = g.leg->primitiveValueForKey(QString::fromLatin1(c.key));
        // Validity is compared on its own because an empty text and no value at all are different
        // results here.
        EXPECT_EQ(stored.isValid(), c.expected.isValid()) << c.key;
        EXPECT_EQ(stored, c.expected) << c.key;
    }
    // An integer attribute drops the fraction: 2.9 is stored as 2, not rounded to 3.
    g.a->setPrimitiveValueForKey(2.9, QStringLiteral("number"));
    EXPECT_EQ(g.a->number(), 2);
    g.entry->setPrimitiveValueForKey(QDateTime::fromMSecsSinceEpoch(5, Qt::UTC), QStringLiteral("date"));
    EXPECT_EQ(g.entry->primitive<QDateTime>(QStringLiteral("date")).toMSecsSinceEpoch(), 5);

    // Conversion has limits: a text that is no number is refused for amount, a number is not
    // turned into text for memo, and a tag cannot stand where an account belongs.
    EXPECT_THROW(g.leg->setPrimitiveValueForKey(QStringLiteral("ten"), QStringLiteral("amount")), Exception);
    EXPECT_THROW(g.leg->setPrimitiveValueForKey(1, QStringLiteral("memo")), Exception);
    EXPECT_THROW(g.leg->setPrimitiveValueForKey(objectValue(g.tag), QStringLiteral("account")), Exception);
    EXPECT_THROW(g.leg->primitiveValueForKey(QStringLiteral("nothing")), Exception);
}

// Keys an entity's class names as seldom held read nil or empty until one of them takes a value (the note's model
// default is one); then they hold, clear, undo and reopen from every store kind as any key does.
TEST(ManagedObjectSeldomKeys, ReadNilUntilSetThenBehaveAsAnyKey) {
    const QString note = QStringLiteral("note"), parent = QStringLiteral("parent"),
                  children = QStringLiteral("children");
    for (StoreKind kind : {StoreKind::Binary, StoreKind::SQLite, StoreKind::XML}) {
        SCOPED_TRACE(int(kind));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book"));
        quint64 topSerial = 0, childSerial = 0, bareSerial = 0;
        {
            // This context lives only inside the block, so the checks after it depend on the file
            // alone. The serials are copied out because the object pointers end with the context.
            ObjectContext context(contextModel(), testRegistry());
            auto* top = context.insert<TestAccount>(QStringLiteral("Account"));
            auto* child = context.insert<TestAccount>(QStringLiteral("Account"));
            auto* bare = context.insert<TestAccount>(QStringLiteral("Account"));
            for (TestAccount* a : {top, child, bare})
                a->setName(QStringLiteral("account"));
            EXPECT_EQ(bare->primitive<QString>(note), QStringLiteral("none"));
            EXPECT_EQ(bare->primitive<ManagedObject*>(parent), nullptr);
            EXPECT_EQ(bare->countForKey(children), 0);
            EXPECT_FALSE(bare->containsObjectForKey(children, child));
            EXPECT_FALSE(bare->highlightColour().isValid());
            // Removing an object that is not a member must do nothing, even when no children were
            // ever held.
            bare->removeObjectForKey(children, child);
            // Nil replaces the model's default: the note read "none" above, and from here on it
            // has no value and reads as a null QString.
            bare->setPrimitiveValueForKey(QVariant(), note);
            EXPECT_FALSE(bare->primitiveValueForKey(note).isValid());
            EXPECT_EQ(bare->primitive<QString>(note), QString());

            child->setPrimitiveValueForKey(objectValue(top), parent);
            EXPECT_EQ(top->objectsForKey(children), QList<ManagedObject*>{child});
            child->setPrimitiveValueForKey(QStringLiteral("kept"), note);
            // The top account's note is cleared so that the reopened file can show whether a
            // stored nil stays nil or turns back into "none".
            top->setPrimitiveValueForKey(QVariant(), note);
            top->setHighlightColour(QColor(10, 20, 30));
            // The links and values made so far become the starting point. Without emptying the
            // stack, the undo below could take back the link between child and top as well.
            context.processPendingChanges();
            context.undoManager()->removeAllActions();
            bare->setPrimitiveValueForKey(QStringLiteral("undone"), note);
            // This also sets the parent of top to bare, through the inverse. The undo must clear
            // both sides and restore the note's nil, while child keeps top as its parent.
            bare->addObjectForKey(children, top);
            context.processPendingChanges();
            context.undoManager()->undo();
            EXPECT_FALSE(bare->primitiveValueForKey(note).isValid());
            EXPECT_EQ(bare->countForKey(children), 0);
            EXPECT_EQ(top->primitive<ManagedObject*>(parent), nullptr);
            EXPECT_EQ(child->primitive<ManagedObject*>(parent), top);

            Error error;
            ASSERT_TRUE(context.saveAs(path, kind, &error)) << error.localizedDescription().toStdString();
            topSerial = top->serial();
            childSerial = child->serial();
            bareSerial = bare->serial();
        }
        ObjectContext reopened(contextModel(), testRegistry());
        Error error;
        ASSERT_TRUE(reopened.open(path, &error)) << error.localizedDescription().toStdString();
        auto* top = dynamic_cast<TestAccount*>(reopened.objectWithSerial(topSerial));
        ManagedObject* child = reopened.objectWithSerial(childSerial);
        ManagedObject* bare = reopened.objectWithSerial(bareSerial);
        // Plain pointers are tested first because the lines below use all three. A missing object
        // or one of the wrong class stops the test here.
        ASSERT_TRUE(top && child && bare);
        EXPECT_EQ(child->primitive<QString>(note), QStringLiteral("kept"));
        EXPECT_FALSE(top->primitiveValueForKey(note).isValid());
        EXPECT_FALSE(bare->primitiveValueForKey(note).isValid());
        EXPECT_EQ(top->highlightColour(), QColor(10, 20, 30));
        EXPECT_EQ(child->primitive<ManagedObject*>(parent), top);
        EXPECT_EQ(top->objectsForKey(children), QList<ManagedObject*>{child});
        EXPECT_EQ(bare->countForKey(children), 0);
        EXPECT_EQ(bare->primitive<ManagedObject*>(parent), nullptr);
    }
}

// Reading or saving objects that hold none of their seldom-held keys makes no part for them: a book of a hundred
// thousand legs would otherwise grow by that many parts at its first save, or as its relationships are read.
TEST(ManagedObjectSeldomKeys, ReadingAndSavingMakeNoPartForThem) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // There must be enough accounts for a small cost on each to stand out from the other memory a
    // save takes.
    constexpr int Count = 20000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book"));
    {
        ObjectContext context(contextModel(), testRegistry());
        for (int i = 0; i < Count; ++i) {
            auto* account = context.insert<TestAccount>(QStringLiteral("Account"));
            account->setName(QStringLiteral("account"));
            // A new account's note holds the model's default, which is a value of a seldom-held
            // key. Clearing it leaves the account with none of them.
            account->setPrimitiveValueForKey(QVariant(), QStringLiteral("note"));
        }
        Error error;
        ASSERT_TRUE(context.saveAs(path, StoreKind::Binary, &error)) << error.localizedDescription().toStdString();
    }
    ObjectContext context(contextModel(), testRegistry());
    Error error;
    ASSERT_TRUE(context.open(path, &error)) << error.localizedDescription().toStdString();
    // All accounts are fetched before the first measurement, so the memory for loading them is not
    // counted.
    const QList<ManagedObject*> accounts = context.executeFetch(FetchRequest(QStringLiteral("Account")));
    // This is the number of bytes currently allocated from the heap. It is made signed because a
    // step may free more than it takes, and the difference must then be negative rather than huge.
    const auto heap = [] { return qint64(mallinfo2().uordblks); };
    // Reading and saving each get their own starting figure, so growth in one is not charged to
    // the other.
    for (const bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "reading" : "saving");
        const qint64 before = heap();
        if (reading) {
            qsizetype children = 0;
            for (const ManagedObject* account : accounts)
                children += account->countForKey(QStringLiteral("children"));
            EXPECT_EQ(children, 0);
        } else {
            ASSERT_TRUE(context.save(&error)) << error.localizedDescription().toStdString();
        }
        // The limit is 80000 bytes for 20000 accounts, under four bytes each. Even a part of 16
        // bytes per account would add 320000 and fail.
        EXPECT_LT(heap() - before, Count * 4);
    }
#else
    GTEST_SKIP() << "needs glibc's own heap figures";
#endif
}

// Objects holding the same text share it; texts let go by their last holder make room for new ones, and every
// object keeps reading its own text through changes, clearing and undo.
TEST(ManagedObjectStrings, SharedTextsKeepTheirHoldersApart) {
    Graph g;
    const QString memo = QStringLiteral("memo");
    ManagedObject* first = g.leg;
    ManagedObject* second = g.context.insert(QStringLiteral("Leg"));
    ManagedObject* third = g.context.insert(QStringLiteral("Leg"));
    const auto memoOf = [&](const ManagedObject* o) { return o->primitiveValueForKey(memo); };
    first->setPrimitiveValueForKey(QStringLiteral("shared"), memo);
    second->setPrimitiveValueForKey(QStringLiteral("shared"), memo);
    // The undo below returns to this point, where the first two legs hold "shared" and the third
    // holds nothing.
    g.context.processPendingChanges();
    g.context.undoManager()->removeAllActions();
    // One holder leaves the shared text while the other still needs it, so the text must not
    // change or disappear.
    first->setPrimitiveValueForKey(QStringLiteral("own"), memo);
    EXPECT_EQ(memoOf(second), QStringLiteral("shared"));
    // Now the last holder lets go of "shared". The two texts set next may take its room, and no
    // leg may end up reading another's text.
    second->setPrimitiveValueForKey(QVariant(), memo);
    third->setPrimitiveValueForKey(QStringLiteral("new"), memo);
    second->setPrimitiveValueForKey(QStringLiteral("later"), memo);
    EXPECT_EQ(memoOf(first), QStringLiteral("own"));
    EXPECT_EQ(memoOf(second), QStringLiteral("later"));
    EXPECT_EQ(memoOf(third), QStringLiteral("new"));
    EXPECT_EQ(third->primitive<QString>(memo), QStringLiteral("new"));
    g.context.processPendingChanges();
    // The four changes since the stack was emptied are undone together. "shared" has to come back
    // for two legs although no leg held it any more, and the third returns to nil.
    g.context.undoManager()->undo();
    EXPECT_EQ(memoOf(first), QStringLiteral("shared"));
    EXPECT_EQ(memoOf(second), QStringLiteral("shared"));
    EXPECT_FALSE(memoOf(third).isValid());
    // An empty text is a value of its own and must not be confused with the nil the undo has just
    // restored.
    third->setPrimitiveValueForKey(QString(QLatin1String("")), memo);
    EXPECT_TRUE(memoOf(third).isValid());
    EXPECT_EQ(memoOf(third), QString(QLatin1String("")));
}

TEST(ManagedObjectRelationships, KeepInversesAtOnce) {
    Graph g;
    // To-one side: the to-many inverse follows, and a move leaves the previous owner.
    g.leg->setPrimitiveValueForKey(objectValue(g.a), QStringLiteral("account"));
    EXPECT_EQ(g.a->objectsForKey(QStringLiteral("legs")), QList<ManagedObject*>{g.leg});
    g.leg->setPrimitiveValueForKey(objectValue(g.b), QStringLiteral("account"));
    EXPECT_EQ(g.a->countForKey(QStringLiteral("legs")), 0);
    EXPECT_EQ(g.b->objectsForKey(QStringLiteral("legs")), QList<ManagedObject*>{g.leg});

    // To-many side: the member's to-one follows, leaving its previous owner.
    g.a->addObjectForKey(QStringLiteral("legs"), g.leg);
    EXPECT_EQ(g.leg->primitive<ManagedObject*>(QStringLiteral("account")), g.a);
    EXPECT_EQ(g.b->countForKey(QStringLiteral("legs")), 0);
    // Removal works from the to-many side too, and leaves the leg with no account instead of
    // returning it to its previous one.
    g.a->removeObjectForKey(QStringLiteral("legs"), g.leg);
    EXPECT_EQ(g.leg->primitive<ManagedObject*>(QStringLiteral("account")), nullptr);

    // Sub-entity members, and many-to-many on both sides.
    g.a->setObjectsForKey(QStringLiteral("legs"), {g.leg, g.split});
    EXPECT_EQ(g.split->primitive<ManagedObject*>(QStringLiteral("account")), g.a);
    g.tag->addObjectForKey(QStringLiteral("entries"), g.entry);
    EXPECT_EQ(g.entry->objectsForKey(QStringLiteral("tags")), QList<ManagedObject*>{g.tag});
    g.entry->removeObjectForKey(QStringLiteral("tags"), g.tag);
    EXPECT_EQ(g.tag->countForKey(QStringLiteral("entries")), 0);

    // A to-many key takes only objects of its destination entity, so a tag is refused among legs.
    // The second call fails because name is an attribute and has no members.
    EXPECT_THROW(g.a->addObjectForKey(QStringLiteral("legs"), g.tag), Exception);
    EXPECT_THROW(g.a->addObjectForKey(QStringLiteral("name"), g.leg), Exception);
}

TEST(ManagedObjectRelationships, TellObserversOfSetMutationsOnBothSides) {
    Graph g;
    // The three observers share one list, so it records the order of changes across objects as
    // well as their kinds.
    QList<KeyValueChange> changes;
    ObservationToken onA =
        g.a->addObserver(QStringLiteral("legs"), [&](const KeyValueChange& c) { changes.append(c); });
    ObservationToken onB =
        g.b->addObserver(QStringLiteral("legs"), [&](const KeyValueChange& c) { changes.append(c); });
    ObservationToken onLeg =
        g.leg->addObserver(QStringLiteral("account"), [&](const KeyValueChange& c) { changes.append(c); });

    // The leg's own account changes first, then the set of a gains a member.
    g.a->addObjectForKey(QStringLiteral("legs"), g.leg);
    g.b->addObjectForKey(QStringLiteral("legs"), g.leg); // moves it: a loses it
    // This drops the leg and adds the split in one step, which b reports as a single replacement
    // rather than a removal and an insertion.
    g.b->setObjectsForKey(QStringLiteral("legs"), {g.split});
    struct Expected {
        Object* object;
        KeyValueChangeKind kind;
    };
    // The three calls give two, three and two changes. The move in the second is told as a losing
    // the leg, the leg changing account, and b gaining it. The split's account changes as well,
    // but nobody observes it.
    const QList<Expected> expected = {
        {g.leg, KeyValueChangeKind::Setting},   {g.a, KeyValueChangeKind::Insertion},
        {g.a, KeyValueChangeKind::Removal},     {g.leg, KeyValueChangeKind::Setting},
        {g.b, KeyValueChangeKind::Insertion},   {g.leg, KeyValueChangeKind::Setting},
        {g.b, KeyValueChangeKind::Replacement},
    };
    ASSERT_EQ(changes.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].object, expected[i].object) << i;
        EXPECT_EQ(changes[i].kind, expected[i].kind) << i;
    }
    EXPECT_EQ(objects(changes[1].newValue), QList<ManagedObject*>{g.leg});
}

TEST(ManagedObjectKeyValueCoding, FallsBackToTheModelsProperties) {
    Graph g;
    // Setting the to-one side is enough for both paths below: the first goes from leg to entry to
    // memo, and the second counts the entry's legs, which the inverse has filled.
    g.leg->setValueForKey(objectValue(g.entry), QStringLiteral("entry"));
    g.entry->setValueForKey(QStringLiteral("rent"), QStringLiteral("memo"));
    EXPECT_EQ(g.leg->valueForKeyPath(QStringLiteral("entry.memo")).toString(), QStringLiteral("rent"));
    EXPECT_EQ(g.entry->valueForKeyPath(QStringLiteral("legs.@count")).toInt(), 1);
    // Key-value coding takes the members of a to-many relationship as a list of object values, and
    // the inverse follows as it does with the direct calls.
    g.a->setValueForKey(QVariantList{objectValue(g.leg)}, QStringLiteral("legs"));
    EXPECT_EQ(g.leg->valueForKey(QStringLiteral("account")), objectValue(g.a));

    // A scalar without a declared default raises, as does an unknown key.
    EXPECT_THROW(g.leg->setValueForKey(QVariant(), QStringLiteral("cleared")), Exception);
    EXPECT_THROW(g.leg->valueForKey(QStringLiteral("nothing")), Exception);
    EXPECT_THROW(g.leg->setValueForKey(1, QStringLiteral("nothing")), Exception);
    // Legs answer with the name of their entity, while accounts answer with their own C++ class.
    EXPECT_EQ(g.leg->className(), QStringLiteral("Leg"));
    EXPECT_EQ(g.a->className(), QStringLiteral("TestAccount"));
}

TEST(ManagedObjectState, FollowsInsertionSaveAndDeletion) {
    Graph g;
    EXPECT_TRUE(g.tag->isInserted());
    EXPECT_FALSE(g.tag->isUpdated() || g.tag->isDeleted());
    // The tag was never saved, so deleting it takes it out of the inserted objects without adding
    // it to the deleted ones, as there is nothing to remove from a file. The object itself can
    // still be asked and says it is deleted.
    g.context.deleteObject(g.tag);
    EXPECT_TRUE(g.tag->isDeleted());
    EXPECT_FALSE(g.tag->isInserted());
    EXPECT_FALSE(g.context.insertedObjects().contains(g.tag) || g.context.deletedObjects().contains(g.tag));
}

// The accounts are both new and have no name set, so compare has nothing else to tell them apart
// and must give the same answer as the identity comparison. Swapping the arguments flips the sign,
// as sorting requires.
TEST(ManagedObjectOrdering, FallsBackToIdentity) {
    Graph g;
    const int ab = ManagedObject::compareByIdentity(g.a, g.b);
    EXPECT_NE(ab, 0);
    EXPECT_EQ(ManagedObject::compareByIdentity(g.b, g.a), -ab);
    EXPECT_EQ(g.a->compare(g.a), 0);
    EXPECT_EQ(g.a->compare(g.b), ab);
}

// The last resort orders by serial, so ties keep the same order in every run and after a save and reopen.
TEST(ManagedObjectOrdering, IdentityIsTheSerialAndSurvivesAReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tags.wfb"));
    QStringList labels;
    {
        ObjectContext context(contextModel(), testRegistry());
        // Blocks of an object's size freed in turn come back last-freed first, so later objects tend to sit at
        // lower addresses than earlier ones.
        std::vector<void*> blocks;
        // All the blocks are taken before any is freed. Freeing each one at once would tend to
        // hand out the same address again and give no spread of addresses.
        for (int i = 0; i < 40; ++i)
            blocks.push_back(::operator new(sizeof(ManagedObject)));
        for (void* block : blocks)
            ::operator delete(block);
        QList<ManagedObject*> made;
        for (int i = 0; i < 40; ++i) {
            made.append(context.insert(QStringLiteral("Tag")));
            // The label records the order of insertion, from t0 to t39, so it can still be checked
            // once the pointers are gone.
            made.last()->setPrimitiveValueForKey(QStringLiteral("t%1").arg(i), QStringLiteral("label"));
        }
        // Each neighbour must compare strictly lower, so a tie counts as a failure too.
        for (int i = 1; i < made.size(); ++i)
            EXPECT_LT(ManagedObject::compareByIdentity(made[i - 1], made[i]), 0) << i;
        Error error;
        ASSERT_TRUE(context.saveAs(path, StoreKind::Binary, &error)) << error.localizedDescription().toStdString();
    }
    ObjectContext reopened(contextModel(), testRegistry());
    Error error;
    ASSERT_TRUE(reopened.open(path, &error)) << error.localizedDescription().toStdString();
    QList<ManagedObject*> tags = reopened.executeFetch(FetchRequest(QStringLiteral("Tag")));
    // Reversing first keeps the order of the fetch from passing the test by itself. If the
    // comparison called two tags equal, the stable sort would leave them in the wrong order.
    std::reverse(tags.begin(), tags.end());
    std::stable_sort(tags.begin(), tags.end(), [](const ManagedObject* a, const ManagedObject* b) {
        return ManagedObject::compareByIdentity(a, b) < 0;
    });
    for (int i = 0; i < tags.size(); ++i)
        EXPECT_EQ(tags[i]->primitiveValueForKey(QStringLiteral("label")).toString(), QStringLiteral("t%1").arg(i));
    // A null object is accepted and sorts before a real one.
    EXPECT_EQ(ManagedObject::compareByIdentity(nullptr, tags.first()), -1);
}

} // namespace

/*
 * Exercises an object context from insertion to destruction: defaults and serials, predicate
 * fetches, delete rules, coalesced change notifications, validation, undo and redo, and saving and
 * reopening in three store kinds. Most tests start from the Book fixture, a small ledger whose
 * changes are already processed and whose undo stack is empty, so what they observe comes from
 * their own edits. Objects are followed from one context to another by serial, because a pointer
 * belongs to the context that made or loaded the object. Saving in place needs a file first, so
 * tests that call save begin with saveAs or open.
 */
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Notifying.h"
#include "platform/store/PersistentStore.h"
#include "support/ContextTestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// The parse result is dereferenced without a check, so the text has to be a valid decimal number.
QVariant dec(const char* text) { return QVariant::fromValue(*Decimal::fromString(std::string_view(text))); }

// Two accounts (B a child of A), two entries, four legs (one a split leg), a tag on the first entry.
struct Book {
    // The pointers below are borrowed from this context and nothing here deletes them. They are
    // good only while the Book lives, which is why tests that outlast it keep serials instead.
    ObjectContext context{contextModel(), testRegistry()};
    TestAccount* a = nullptr;
    TestAccount* b = nullptr;
    ManagedObject *e1 = nullptr, *e2 = nullptr, *l1 = nullptr, *l2 = nullptr, *s3 = nullptr, *l4 = nullptr;
    ManagedObject* tag = nullptr;

    // Each entry's legs balance: rent has l1 at 10 on a and l2 at -10 on b, food has s3 at 5 on a
    // and l4 at -5 on b. Sorted by amount the legs run l2, l4, s3, l1, the order that the expected
    // fetch results rely on.
    Book() {
        a = context.insert<TestAccount>(QStringLiteral("Account"));
        a->setName(QStringLiteral("Cash"));
        b = context.insert<TestAccount>(QStringLiteral("Account"));
        b->setName(QStringLiteral("Bank"));
        // Only the to-one side is set here and in leg(). The tests then read the other side, such
        // as an account's legs or children, so they depend on the context keeping inverses in
        // step.
        b->setPrimitiveValueForKey(objectValue(a), QStringLiteral("parent"));
        e1 = entry("rent", "10");
        e2 = entry("food", "5");
        l1 = leg("Leg", e1, a, "10", "first");
        l2 = leg("Leg", e1, b, "-10", "second");
        s3 = leg("SplitLeg", e2, a, "5", "third");
        l4 = leg("Leg", e2, b, "-5", "fourth");
        tag = context.insert(QStringLiteral("Tag"));
        tag->setPrimitiveValueForKey(QStringLiteral("home"), QStringLiteral("label"));
        tag->addObjectForKey(QStringLiteral("entries"), e1);
        // Pending changes are processed before the undo stack is emptied. A test's first change
        // notification then holds only its own edits, and its undo cannot reach back into building
        // the book.
        context.processPendingChanges();
        if (context.undoManager())
            context.undoManager()->removeAllActions();
    }
    ManagedObject* entry(const char* memo, const char* amount) {
        ManagedObject* e = context.insert(QStringLiteral("Entry"));
        e->setPrimitiveValueForKey(QString::fromLatin1(memo), QStringLiteral("memo"));
        e->setPrimitiveValueForKey(dec(amount), QStringLiteral("amount"));
        // A fixed instant in UTC gives the same entry on each run and in any time zone.
        e->setPrimitiveValueForKey(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), QStringLiteral("date"));
        return e;
    }
    // The entity is a parameter so that the same helper makes plain legs and a SplitLeg, which a
    // fetch of Leg also returns unless sub-entities are left out.
    ManagedObject* leg(const char* entity, ManagedObject* entry, ManagedObject* account, const char* amount,
                       const char* memo) {
        ManagedObject* l = context.insert(QString::fromLatin1(entity));
        l->setPrimitiveValueForKey(objectValue(entry), QStringLiteral("entry"));
        l->setPrimitiveValueForKey(objectValue(account), QStringLiteral("account"));
        l->setPrimitiveValueForKey(dec(amount), QStringLiteral("amount"));
        l->setPrimitiveValueForKey(QString::fromLatin1(memo), QStringLiteral("memo"));
        return l;
    }
};

// Results come sorted by ascending amount, so callers can compare them with an ordered list. The
// entity must therefore have an amount attribute.
QList<ManagedObject*> fetch(ObjectContext& context, const QString& entity, const QString& format,
                            const QVariantList& arguments, bool subentities = true) {
    FetchRequest request(entity);
    request.setPredicate(Predicate::withFormat(format, arguments));
    request.setIncludesSubentities(subentities);
    request.setSortDescriptors({SortDescriptor(QStringLiteral("amount"))});
    return context.executeFetch(request);
}

TEST(ObjectContextInsert, GivesModelDefaultsZeroCachedScalarsAndFreshSerials) {
    ObjectContext context(contextModel(), testRegistry());
    auto* first = context.insert<TestAccount>(QStringLiteral("Account"));
    auto* second = context.insert<TestAccount>(QStringLiteral("Account"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->primitiveValueForKey(QStringLiteral("note")).toString(), QStringLiteral("none"));
    // Unlike the cached scalars below, ratio does start at the model's default.
    EXPECT_EQ(first->ratio(), 1.5);
    // The model says 7 and YES; cached scalars start at 0 and NO whatever it says.
    EXPECT_EQ(first->number(), 0);
    EXPECT_FALSE(first->marked());
    // Serials grow with each insertion, so a later object can be told from an earlier one by
    // number alone.
    EXPECT_GT(second->serial(), first->serial());
    EXPECT_EQ(context.objectWithId(first->objectId()), first);
    EXPECT_TRUE(first->isInserted());
    EXPECT_TRUE(context.hasChanges());
}

TEST(ObjectContextInsert, RefusesUnknownEntitiesAndUnregisteredClasses) {
    ObjectContext context(contextModel(), testRegistry());
    EXPECT_THROW(context.insert(QStringLiteral("Nothing")), Exception);

    // The model knows Account but this registry has no class for it. The insertion has to throw
    // rather than fall back to a plain ManagedObject, which would lack the behaviour of the
    // account class.
    EntityClassRegistry empty;
    ObjectContext unregistered(contextModel(), &empty);
    // A try block is used instead of EXPECT_THROW because the reason must be read too: it has to
    // name what could not be made.
    try {
        unregistered.insert(QStringLiteral("Account"));
        FAIL() << "an unregistered class was made as a plain object";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.reason().contains(QStringLiteral("Account"))) << e.reason().toStdString();
    }
}

TEST(ObjectContextFetch, EvaluatesPredicatesOverKeyPathsWithBoundArguments) {
    Book book;
    struct Case {
        const char* format;
        QVariantList arguments;
        QList<ManagedObject*> expected; // sorted by amount
    };
    // The cases cover object identity, to-one paths of one and two steps, list membership, AND,
    // OR, an inclusive bound and ANY across a to-many. For example, amount > 6 on account a drops
    // s3 with its 5 and leaves l1 with 10, while amount <= -5 keeps l4, which is exactly -5. Plain
    // integers such as 6 and -7 are compared with decimal amounts.
    const QList<Case> cases = {
        {"account == %@", {objectValue(book.a)}, {book.s3, book.l1}},
        {"account.parent == %@", {objectValue(book.a)}, {book.l2, book.l4}},
        {"entry.memo == %@", {QStringLiteral("rent")}, {book.l2, book.l1}},
        // One argument that is itself a list (braces alone would copy the list as the arguments).
        {"NOT SELF IN %@", {QVariant(QVariantList{objectValue(book.l1), objectValue(book.l2)})}, {book.l4, book.s3}},
        {"amount > %@ AND account == %@", {6, objectValue(book.a)}, {book.l1}},
        {"memo == %@ OR amount < %@", {QStringLiteral("third"), -7}, {book.l2, book.s3}},
        {"amount <= %@", {dec("-5")}, {book.l2, book.l4}},
        {"ANY entry.tags.label == %@", {QStringLiteral("home")}, {book.l2, book.l1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fetch(book.context, QStringLiteral("Leg"), QString::fromLatin1(c.format), c.arguments), c.expected)
            << c.format;
}

TEST(ObjectContextFetch, IncludesSubEntitiesUnlessToldAndLeavesDeletedObjectsOut) {
    Book book;
    EXPECT_EQ(fetch(book.context, QStringLiteral("Leg"), QStringLiteral("TRUEPREDICATE"), {}).size(), 4);
    // Four legs less the SplitLeg s3 leaves three.
    EXPECT_EQ(fetch(book.context, QStringLiteral("Leg"), QStringLiteral("TRUEPREDICATE"), {}, false).size(), 3);
    EXPECT_EQ(fetch(book.context, QStringLiteral("SplitLeg"), QStringLiteral("TRUEPREDICATE"), {}).size(), 1);
    book.context.deleteObject(book.l1);
    // The deletion is neither processed nor saved yet, so a fetch has to leave out deleted objects
    // straight away.
    EXPECT_FALSE(fetch(book.context, QStringLiteral("Leg"), QStringLiteral("TRUEPREDICATE"), {}).contains(book.l1));

    FetchRequest limited(QStringLiteral("Leg"));
    limited.setSortDescriptors({SortDescriptor(QStringLiteral("amount"), false)});
    // The limit applies after sorting. In descending order l1 with 10 would come first, but it is
    // deleted, so the single result is s3 with 5.
    limited.setFetchLimit(1);
    EXPECT_EQ(book.context.executeFetch(limited), QList<ManagedObject*>{book.s3});
    EXPECT_THROW(book.context.executeFetch(FetchRequest(QStringLiteral("Nothing"))), Exception);
}

TEST(ObjectContextDelete, NullifiesCascadesAndMarksDeletedAtOnce) {
    Book book;
    book.context.deleteObject(book.l1);
    EXPECT_TRUE(book.l1->isDeleted());
    // Both owners drop the leg at once, without waiting for the changes to be processed.
    EXPECT_FALSE(book.a->containsObjectForKey(QStringLiteral("legs"), book.l1));
    EXPECT_FALSE(book.e1->containsObjectForKey(QStringLiteral("legs"), book.l1));

    // An entry takes its legs with it; an account its child accounts.
    book.context.deleteObject(book.e2);
    EXPECT_TRUE(book.s3->isDeleted() && book.l4->isDeleted());
    // The cascade from e2 took l4 out of b as well, so l2 is the only leg b has left.
    EXPECT_EQ(book.b->objectsForKey(QStringLiteral("legs")), QList<ManagedObject*>{book.l2});
    book.context.deleteObject(book.a);
    EXPECT_TRUE(book.b->isDeleted());
    // A deleted object stays safe to read.
    EXPECT_EQ(book.a->name(), QStringLiteral("Cash"));
}

TEST(ObjectContextDelete, DenyFailsTheSaveUntilUndone) {
    QTemporaryDir dir;
    Book book;
    Error error;
    // save() needs a file to write to, so the book is given one first. This also shows that the
    // book was valid before the deletion.
    ASSERT_TRUE(book.context.saveAs(dir.filePath(QStringLiteral("book")), StoreKind::Binary, &error));
    book.context.deleteObject(book.tag);
    EXPECT_TRUE(book.tag->isDeleted());
    // The tag still holds e1 in its entries, and that relationship denies deletion. The rule does
    // not stop deleteObject, which marks the tag as deleted; it is enforced here, at the save.
    EXPECT_FALSE(book.context.save(&error));
    EXPECT_EQ(error.code, Validation::RelationshipDeniedDelete);
    EXPECT_EQ(error.userInfo.value(ErrorKey::ValidationKey).toString(), QStringLiteral("entries"));
    EXPECT_TRUE(book.context.hasChanges());
    // Undo brings the tag back and with it removes the reason for the refusal, so the same context
    // can be saved without any other repair.
    book.context.undoManager()->undo();
    EXPECT_FALSE(book.tag->isDeleted());
    EXPECT_TRUE(book.context.save(&error)) << error.localizedDescription().toStdString();
}

TEST(ObjectContextChanges, PostsCoalescedInsertedUpdatedAndDeletedSets) {
    Book book;
    NotificationLog log(ObjectContext::ObjectsDidChangeNotification, &book.context);
    ManagedObject* added = book.context.insert(QStringLiteral("Tag"));
    book.a->setName(QStringLiteral("Petty cash"));
    book.context.deleteObject(book.l4);
    // Inserted, changed and deleted before the changes are processed, this tag must cancel out.
    // The exact lists expected below leave no room for it among the inserted or deleted objects,
    // and it must not be among the updated ones either.
    ManagedObject* transient = book.context.insert(QStringLiteral("Tag"));
    transient->setPrimitiveValueForKey(QStringLiteral("gone"), QStringLiteral("label"));
    book.context.deleteObject(transient);
    book.context.processPendingChanges();
    ASSERT_EQ(log.seen.size(), 1);
    const QVariantMap& info = log.seen[0].userInfo;
    EXPECT_EQ(objects(info.value(ObjectContext::InsertedObjectsKey)), QList<ManagedObject*>{added});
    // The deleted leg left its entry and account changed too.
    const QList<ManagedObject*> updated = objects(info.value(ObjectContext::UpdatedObjectsKey));
    // Only a was edited directly. e2 and b are here because they lost l4, and observers must hear
    // of that change to their legs.
    EXPECT_TRUE(updated.contains(book.a) && updated.contains(book.e2) && updated.contains(book.b));
    EXPECT_FALSE(updated.contains(transient) || updated.contains(book.l4));
    EXPECT_EQ(objects(info.value(ObjectContext::DeletedObjectsKey)), QList<ManagedObject*>{book.l4});
    EXPECT_EQ(log.seen[0].sender, &book.context);

    // Processing with nothing pending posts no empty notification, so the count stays at 1.
    book.context.processPendingChanges();
    EXPECT_EQ(log.seen.size(), 1);
    // Left alone, the event loop processes the changes itself.
    book.b->setNumber(3);
    // No call to processPendingChanges follows this edit, so the second notification can only come
    // from the running event loop.
    EXPECT_TRUE(runEventLoopUntil([&] { return log.seen.size() == 2; }));
    EXPECT_EQ(objects(log.seen[1].userInfo.value(ObjectContext::UpdatedObjectsKey)), QList<ManagedObject*>{book.b});
}

// The other book is edited first, while both logs must stay empty. The same kind of edit in the
// observed book then fills them, which proves that the logs were listening all along.
TEST(ObjectContextChanges, TwoContextsNeverSeeEachOthersNotifications) {
    Book first;
    Book second;
    NotificationLog changes(ObjectContext::ObjectsDidChangeNotification, &first.context);
    NotificationLog updates(Notifying::DidUpdateNotification, &first.context);
    second.a->setName(QStringLiteral("Other"));
    second.context.processPendingChanges();
    EXPECT_TRUE(changes.seen.isEmpty());
    EXPECT_TRUE(updates.seen.isEmpty());
    first.a->setName(QStringLiteral("Mine"));
    first.context.processPendingChanges();
    EXPECT_EQ(changes.seen.size(), 1);
    EXPECT_EQ(updates.seen.size(), 1);
}

TEST(ObjectContextValidation, ReportsMissingValuesAloneOrTogether) {
    Book book;
    Error error;
    // A null string counts as a missing value for a mandatory attribute.
    book.a->setName(QString());
    // A single failure is returned as itself, with the key and the object in its user info, not
    // wrapped in a MultipleErrors.
    ASSERT_FALSE(book.context.validatePendingChanges(&error));
    EXPECT_EQ(error.domain, ErrorDomain::Cocoa);
    EXPECT_EQ(error.code, Validation::MissingMandatoryProperty);
    EXPECT_EQ(error.userInfo.value(ErrorKey::ValidationKey).toString(), QStringLiteral("name"));
    EXPECT_EQ(objectAs<ManagedObject>(error.userInfo.value(ErrorKey::ValidationObject)), book.a);

    book.b->setName(QString());
    book.l1->setPrimitiveValueForKey(QVariant(), QStringLiteral("entry"));
    ASSERT_FALSE(book.context.validatePendingChanges(&error));
    EXPECT_EQ(error.code, Validation::MultipleErrors);
    const QList<Error> details = Validation::detailedErrors(error);
    // The name of a was never put back, so it counts again: two missing names and one missing
    // entry make three.
    ASSERT_EQ(details.size(), 3);
    QStringList keys;
    for (const Error& e : details) {
        EXPECT_EQ(e.code, Validation::MissingMandatoryProperty);
        keys.append(e.userInfo.value(ErrorKey::ValidationKey).toString());
    }
    // Sorting keeps the test independent of the order in which objects are validated.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("entry"), QStringLiteral("name"), QStringLiteral("name")}));
}

TEST(ObjectContextUndo, RestoresAttributesWithoutHooksButWithObservation) {
    Book book;
    UndoManager& undo = *book.context.undoManager();
    book.a->setNumber(5);
    ASSERT_EQ(book.a->didSetNumberCalls, 1);
    // Back to 0, which leaves one hook run on the count before the observers below are attached.
    undo.undo();

    QList<KeyValueChange> changes;
    ObservationToken token =
        book.a->addObserver(QStringLiteral("number"), [&](const KeyValueChange& c) { changes.append(c); });
    NotificationLog updates(Notifying::DidUpdateNotification, &book.context);
    // This is the second and last edit that runs the hook. The observer gets it as its first
    // change, followed by the undo and the redo.
    book.a->setNumber(5);
    book.context.processPendingChanges();
    undo.undo();
    EXPECT_EQ(book.a->number(), 0);
    undo.redo();
    EXPECT_EQ(book.a->number(), 5);
    // Two hook runs in all: the two edits. Undo and redo ran none.
    EXPECT_EQ(book.a->didSetNumberCalls, 2);
    ASSERT_EQ(changes.size(), 3);
    // changes[0] is the edit, so changes[1] is the undo, going from 5 back to 0.
    EXPECT_EQ(changes[1].oldValue.toInt(), 5);
    EXPECT_EQ(changes[1].newValue.toInt(), 0);
    // The observer saw three changes but this log holds two. Its first entry goes from 5 to 0, so
    // it starts with the undo: the setNumber edit posts no update here, while undo and redo each
    // post one.
    ASSERT_EQ(updates.seen.size(), 2);
    EXPECT_EQ(updates.seen[0].userInfo.value(Notifying::KeyKey).toString(), QStringLiteral("number"));
    EXPECT_EQ(updates.seen[0].userInfo.value(Notifying::OldValueKey).toInt(), 5);
    EXPECT_EQ(updates.seen[0].userInfo.value(Notifying::NewValueKey), QVariant(qint64(0)));
}

TEST(ObjectContextUndo, RestoresBothSidesOfRelationships) {
    Book book;
    UndoManager& undo = *book.context.undoManager();
    // l1 moves from a to b through its to-one side. The checks then look at the legs of both
    // accounts, because undo has to restore the inverse lists along with the pointer.
    book.l1->setValueForKey(objectValue(book.b), QStringLiteral("account"));
    EXPECT_TRUE(book.b->containsObjectForKey(QStringLiteral("legs"), book.l1));
    undo.undo();
    EXPECT_EQ(book.l1->primitive<ManagedObject*>(QStringLiteral("account")), book.a);
    EXPECT_TRUE(book.a->containsObjectForKey(QStringLiteral("legs"), book.l1));
    EXPECT_FALSE(book.b->containsObjectForKey(QStringLiteral("legs"), book.l1));
    undo.redo();
    EXPECT_EQ(book.l1->primitive<ManagedObject*>(QStringLiteral("account")), book.b);
    EXPECT_FALSE(book.a->containsObjectForKey(QStringLiteral("legs"), book.l1));

    // A whole cascade comes back in one undo.
    undo.undo();
    // Deleting e1 takes l1 and l2 with it and drops e1 from the tag. One undo has to revive three
    // objects and relink them to their entry, their accounts and the tag.
    book.context.deleteObject(book.e1);
    undo.undo();
    EXPECT_FALSE(book.e1->isDeleted() || book.l1->isDeleted() || book.l2->isDeleted());
    EXPECT_EQ(book.e1->countForKey(QStringLiteral("legs")), 2);
    EXPECT_TRUE(book.a->containsObjectForKey(QStringLiteral("legs"), book.l1));
    EXPECT_TRUE(book.tag->containsObjectForKey(QStringLiteral("entries"), book.e1));

    // Undoing an insertion deletes the object; redoing brings it back.
    ManagedObject* added = book.context.insert(QStringLiteral("Tag"));
    undo.undo();
    EXPECT_TRUE(added->isDeleted());
    undo.redo();
    EXPECT_FALSE(added->isDeleted());
}

// The undo stack still holds two edits of l1, its memo and its move from a to b, when both l1 and
// b are deleted without undo knowing. Running the recorded steps must neither revive l1 nor put it
// back in the legs of either account.
TEST(ObjectContextUndo, SurvivesObjectsDeletedWithoutUndo) {
    Book book;
    UndoManager& undo = *book.context.undoManager();
    book.l1->setPrimitiveValueForKey(QStringLiteral("edited"), QStringLiteral("memo"));
    book.l1->setValueForKey(objectValue(book.b), QStringLiteral("account"));
    // With registration off, the two deletions leave no record, so the undo below reaches the
    // older edits of objects that are gone by then.
    undo.disableUndoRegistration();
    book.context.deleteObject(book.l1);
    book.context.deleteObject(book.b);
    undo.enableUndoRegistration();
    undo.undo();
    EXPECT_TRUE(book.l1->isDeleted());
    EXPECT_FALSE(book.b->containsObjectForKey(QStringLiteral("legs"), book.l1));
    EXPECT_FALSE(book.a->containsObjectForKey(QStringLiteral("legs"), book.l1));
}

// One step makes an object and moves objects that were there before into its cascading to-many (legs into a new
// entry, a child account under a new account), in a book as made or as read from its file. Undone, the new object
// goes and what it took stays, back where it was; redone, it is in the new object again.
TEST(ObjectContextUndo, UndoingAnInsertionLeavesWhatTheStepMovedIntoIt) {
    // One kind of move: the entity to insert, its cascading to-many key and the to-one key
    // pointing back. The objects are given as functions because each run builds its own Book and a
    // stored pointer would outlive it.
    struct Move {
        const char* entity;
        const char* key;
        const char* inverse;
        std::function<ManagedObject*(Book&)> moved, owner;
    };
    const Move moves[] = {
        {"Entry", "legs", "entry", [](Book& b) { return b.l1; }, [](Book& b) { return b.e1; }},
        {"Account", "children", "parent", [](Book& b) -> ManagedObject* { return b.b; },
         [](Book& b) -> ManagedObject* { return b.a; }},
    };
    for (const Move& move : moves)
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(move.entity) + (fromFile ? " read from a file" : " as made"));
            Book book;
            ObjectContext* context = &book.context;
            // Declared outside the branch so that it lives as long as moved and owner, which may
            // point into it.
            ObjectContext reopened(contextModel(), testRegistry());
            ManagedObject* moved = move.moved(book);
            ManagedObject* owner = move.owner(book);
            QTemporaryDir dir;
            if (fromFile) {
                Error error;
                ASSERT_TRUE(book.context.saveAs(dir.filePath(QStringLiteral("book")), StoreKind::Binary, &error));
                ASSERT_TRUE(reopened.open(dir.filePath(QStringLiteral("book")), &error));
                context = &reopened;
                // The reopened context has its own objects, so the pointers from the Book are
                // exchanged for those with the same serials.
                moved = reopened.objectWithSerial(moved->serial());
                owner = reopened.objectWithSerial(owner->serial());
            }
            const QString key = QString::fromLatin1(move.key);
            const QString inverse = QString::fromLatin1(move.inverse);
            UndoManager& undo = *context->undoManager();
            // The group makes the insertion and the move one step, so a single undo has to reverse
            // both.
            undo.beginUndoGrouping();
            ManagedObject* made = context->insert(QString::fromLatin1(move.entity));
            // The inverse is to-one, so adding the object here also takes it away from its former
            // owner. For an entry, l1 leaves e1 and points to the new one.
            made->addObjectForKey(key, moved);
            undo.endUndoGrouping();
            context->processPendingChanges();
            ASSERT_EQ(moved->primitive<ManagedObject*>(inverse), made);

            // The second round shows that a redo restores enough for the next undo to work just
            // like the first.
            for (int round = 0; round < 2; ++round) {
                undo.undo();
                EXPECT_TRUE(made->isDeleted());
                // Undoing the insertion deletes the new object, whose relationship cascades. The
                // moved object must be out of its reach by then, or it would be deleted too.
                EXPECT_FALSE(moved->isDeleted());
                EXPECT_EQ(moved->primitive<ManagedObject*>(inverse), owner);
                EXPECT_TRUE(owner->containsObjectForKey(key, moved));
                undo.redo();
                EXPECT_FALSE(made->isDeleted() || moved->isDeleted());
                EXPECT_EQ(moved->primitive<ManagedObject*>(inverse), made);
                EXPECT_TRUE(made->containsObjectForKey(key, moved));
                EXPECT_FALSE(owner->containsObjectForKey(key, moved));
            }
            // The user's own deletion of the new object still takes what it holds.
            context->deleteObject(made);
            EXPECT_TRUE(moved->isDeleted());
        }
}

// Carries only the store kind. Each TEST_P below runs once for each kind listed in the
// instantiation.
class ObjectContextStores : public ::testing::TestWithParam<StoreKind> {};

TEST_P(ObjectContextStores, SaveAndOpenKeepIdsValuesAndRelationships) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book"));
    Error error;
    QHash<quint64, QString> memos;
    // Noted while the Book is alive, because its objects go with the scope and the serials are
    // what identifies them in the file.
    quint64 aSerial, l1Serial, s3Serial, tagSerial, e1Serial;
    {
        Book book;
        book.context.setMetadata({{QStringLiteral("DocumentVersion"), 3}});
        ASSERT_TRUE(book.context.saveAs(path, GetParam(), &error)) << error.localizedDescription().toStdString();
        // A successful saveAs leaves nothing unsaved, although the book was just built and its
        // metadata set.
        EXPECT_FALSE(book.context.hasChanges());
        aSerial = book.a->serial();
        l1Serial = book.l1->serial();
        s3Serial = book.s3->serial();
        tagSerial = book.tag->serial();
        e1Serial = book.e1->serial();
    }
    ObjectContext context(contextModel(), testRegistry());
    ASSERT_TRUE(context.open(path, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(context.storeKind(), GetParam());
    EXPECT_EQ(context.metadata().value(QStringLiteral("DocumentVersion")).toInt(), 3);
    EXPECT_FALSE(context.hasChanges());
    // The cast succeeds only if loading made the registered class again and not a plain
    // ManagedObject.
    auto* a = dynamic_cast<TestAccount*>(context.objectWithSerial(aSerial));
    ManagedObject* l1 = context.objectWithSerial(l1Serial);
    ManagedObject* s3 = context.objectWithSerial(s3Serial);
    ASSERT_TRUE(a && l1 && s3);
    EXPECT_EQ(a->name(), QStringLiteral("Cash"));
    EXPECT_EQ(s3->entity()->name(), QStringLiteral("SplitLeg"));
    EXPECT_EQ(l1->primitive<ManagedObject*>(QStringLiteral("account")), a);
    EXPECT_EQ(a->countForKey(QStringLiteral("legs")), 2);
    EXPECT_EQ(a->countForKey(QStringLiteral("children")), 1);
    // The tag holds several entries and an entry may have several tags, so this covers a link that
    // no to-one side could restore.
    EXPECT_TRUE(context.objectWithSerial(tagSerial)->containsObjectForKey(QStringLiteral("entries"),
                                                                          context.objectWithSerial(e1Serial)));
    // The amount must come back as an equal decimal from each store kind.
    EXPECT_EQ(l1->primitiveValueForKey(QStringLiteral("amount")), dec("10"));

    // A change, an insertion and a deletion saved in place come back.
    a->setName(QStringLiteral("Till"));
    ManagedObject* added = context.insert(QStringLiteral("Tag"));
    // Numbering goes on above a serial read from the file. If it started afresh, a new object
    // could take the serial of a saved one.
    EXPECT_GT(added->serial(), s3Serial);
    context.deleteObject(s3);
    ASSERT_TRUE(context.save(&error)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(context.hasChanges());
    // The deleted object can still be asked for its state after the save that removed it from the
    // file.
    EXPECT_TRUE(s3->isDeleted());
    ObjectContext reopened(contextModel(), testRegistry());
    ASSERT_TRUE(reopened.open(path, &error));
    EXPECT_EQ(reopened.objectWithSerial(aSerial)->valueForKey(QStringLiteral("name")).toString(),
              QStringLiteral("Till"));
    EXPECT_EQ(reopened.objectWithSerial(s3Serial), nullptr);
    EXPECT_NE(reopened.objectWithSerial(added->serial()), nullptr);
    // a had l1 and s3; with s3 deleted, one leg is left.
    EXPECT_EQ(reopened.objectWithSerial(aSerial)->countForKey(QStringLiteral("legs")), 1);
}

// After a failed save the context has to keep its changes and its file, so that simply saving
// again writes them.
TEST_P(ObjectContextStores, FailedSaveLeavesTheContextDirtyAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book"));
    Book book;
    Error error;
    ASSERT_TRUE(book.context.saveAs(path, GetParam(), &error));
    book.a->setName(QStringLiteral("Changed"));
    // The injector answers true to each call, which makes the save fail. It is set on the class
    // and not on one context, so it would affect other stores as long as it stays in place.
    PersistentStore::setFaultInjector([](const QString&) { return true; });
    const bool saved = book.context.save(&error);
    // Cleared before anything is checked, since a failed assertion could leave the test early with
    // the injector still set.
    PersistentStore::setFaultInjector({});
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(error.localizedDescription().contains(path));
    EXPECT_TRUE(book.context.hasChanges());
    // The object itself must still count as updated, or the next save could pass over the new
    // name.
    EXPECT_TRUE(book.a->isUpdated());
    ASSERT_TRUE(book.context.save(&error));
    ObjectContext reopened(contextModel(), testRegistry());
    ASSERT_TRUE(reopened.open(path, &error));
    EXPECT_EQ(reopened.objectWithSerial(book.a->serial())->valueForKey(QStringLiteral("name")).toString(),
              QStringLiteral("Changed"));
}

// A leg made in one undo group with the entry that cascades to it, in an account that is either there already or
// made in the same group after an insertion undo does not know of (as a register's own bookkeeping does): undone
// and redone, the account lists the leg again, and the book saved then opens.
TEST_P(ObjectContextStores, RedoneInsertionsKeepBothSidesAndTheBookOpens) {
    for (const bool newAccount : {false, true}) {
        SCOPED_TRACE(newAccount ? "new account" : "existing account");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book"));
        Book book;
        Error error;
        ASSERT_TRUE(book.context.saveAs(path, GetParam(), &error));
        UndoManager& undo = *book.context.undoManager();
        undo.beginUndoGrouping();
        // In the first run the leg goes to an account already saved. In the second the account is
        // replaced by one made within the same group.
        ManagedObject* account = book.a;
        if (newAccount) {
            account = book.context.insert(QStringLiteral("Account"));
            account->setPrimitiveValueForKey(QStringLiteral("Wallet"), QStringLiteral("name"));
            // This tag gets a serial between those of the new account and the leg, but undo has no
            // record of it. Redo must bring back the right objects despite that gap.
            undo.disableUndoRegistration();
            book.context.insert(QStringLiteral("Tag"));
            undo.enableUndoRegistration();
        }
        ManagedObject* leg = book.context.insert(QStringLiteral("Leg"));
        // The leg is linked from the to-many side and before its entry exists, so redo has to
        // rebuild two relationships whose objects come back at different points.
        account->addObjectForKey(QStringLiteral("legs"), leg);
        ManagedObject* entry = book.context.insert(QStringLiteral("Entry"));
        entry->setPrimitiveValueForKey(dec("1"), QStringLiteral("amount"));
        entry->setPrimitiveValueForKey(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), QStringLiteral("date"));
        entry->addObjectForKey(QStringLiteral("legs"), leg);
        leg->setPrimitiveValueForKey(dec("1"), QStringLiteral("amount"));
        undo.endUndoGrouping();
        book.context.processPendingChanges();

        undo.undo();
        EXPECT_TRUE(leg->isDeleted() && entry->isDeleted());
        // An account that was there before survives the undo, while one made in the group goes
        // with it.
        EXPECT_EQ(account->isDeleted(), newAccount);
        EXPECT_FALSE(book.a->containsObjectForKey(QStringLiteral("legs"), leg) && !newAccount);
        undo.redo();
        ASSERT_FALSE(leg->isDeleted() || entry->isDeleted() || account->isDeleted());
        EXPECT_EQ(leg->primitive<ManagedObject*>(QStringLiteral("account")), account);
        // Checking the leg's pointer alone would not do: the account's list and the entry's list
        // must hold it again as well, since the save that follows writes the book in this state.
        EXPECT_TRUE(account->containsObjectForKey(QStringLiteral("legs"), leg));
        EXPECT_TRUE(entry->containsObjectForKey(QStringLiteral("legs"), leg));

        ASSERT_TRUE(book.context.save(&error)) << error.localizedDescription().toStdString();
        ObjectContext reopened(contextModel(), testRegistry());
        ASSERT_TRUE(reopened.open(path, &error)) << error.localizedDescription().toStdString();
        ManagedObject* savedLeg = reopened.objectWithSerial(leg->serial());
        ASSERT_TRUE(savedLeg);
        // Both sides of the comparison come from the reopened context, because its account is a
        // different object from the one in the book.
        EXPECT_EQ(savedLeg->primitive<ManagedObject*>(QStringLiteral("account")),
                  reopened.objectWithSerial(account->serial()));
    }
}

// The last argument names each run after its store kind. GoogleTest accepts only letters, digits
// and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(AllKinds, ObjectContextStores,
                         ::testing::Values(StoreKind::Binary, StoreKind::SQLite, StoreKind::XML),
                         [](const auto& info) { return PersistentStore::kindName(info.param).toStdString(); });

// Writing a copy must not turn it into the document: the path stays on the main file and the edit
// still counts as unsaved, though the copy already contains it.
TEST(ObjectContextPersistence, SaveToWritesACopyAndKeepsTheDocumentsFile) {
    QTemporaryDir dir;
    Book book;
    Error error;
    ASSERT_TRUE(book.context.saveAs(dir.filePath(QStringLiteral("main")), StoreKind::SQLite, &error));
    book.a->setName(QStringLiteral("Copy only"));
    ASSERT_TRUE(book.context.saveTo(dir.filePath(QStringLiteral("copy")), StoreKind::XML, &error));
    EXPECT_EQ(book.context.path(), dir.filePath(QStringLiteral("main")));
    EXPECT_TRUE(book.context.hasChanges());
    ObjectContext copy(contextModel(), testRegistry());
    ASSERT_TRUE(copy.open(dir.filePath(QStringLiteral("copy")), &error));
    EXPECT_EQ(copy.objectWithSerial(book.a->serial())->valueForKey(QStringLiteral("name")).toString(),
              QStringLiteral("Copy only"));
    ObjectContext unsaved(contextModel(), testRegistry());
    // This context was neither opened nor saved under a path, so save() has nowhere to write. It
    // must return false and fill in the error.
    EXPECT_FALSE(unsaved.save(&error));
    EXPECT_FALSE(error.isNull());
}

} // namespace

// The context is held by pointer so that the test can destroy it at a chosen moment and then look
// at what the listener saw.
TEST(ObjectContextLifetime, TellsListenersWhileItsObjectsAreStillWhole) {
    auto context = std::make_unique<ObjectContext>(contextModel(), testRegistry());
    ManagedObject* account = context->insert(QStringLiteral("Account"));
    account->setValueForKey(QStringLiteral("kept"), QStringLiteral("name"));
    QString seen;
    // The listener reads a value through the object while the context is going away. That works
    // only if the notification is posted before the objects are torn down.
    NotificationObservation observation(ObjectContext::WillGoAwayNotification, context.get(),
                                        [&](const Notification&) { seen = account->valueForKey("name").toString(); });
    context.reset();
    // Only the copied string is looked at here, because account must not be used once its context
    // is gone.
    EXPECT_EQ(seen, QStringLiteral("kept"));
}

/*
 * Checks what an entity class adds around its stored properties: setter hooks and notifications,
 * scalars that turn nil into zero, a colour saved through an archived data attribute, and
 * validation errors that offer recovery. The tests work on an account in a live context, then save
 * and reopen it or read the file's records directly, so memory and file are checked apart. Where a
 * setter would never produce the wanted input, a record is built by hand and written with a
 * PersistentStore before a context opens it.
 */
#include "platform/core/Exception.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/core/Log.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/store/Notifying.h"
#include "platform/store/PersistentStore.h"
#include "support/ContextTestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// One unsaved account named Cash in a context of its own. The members initialise in the order
// written, which matters because path needs dir and account needs context. The folder is declared
// first and so removed last, after the context has gone.
struct Document {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("doc"));
    ObjectContext context{contextModel(), testRegistry()};
    TestAccount* account = context.insert<TestAccount>(QStringLiteral("Account"));
    Document() { account->setName(QStringLiteral("Cash")); }

    // Saves, opens the file in a fresh context and answers the account there.
    TestAccount* reopened(std::unique_ptr<ObjectContext>& holder) {
        Error error;
        // A context without a path has never been saved, so the first call chooses the place and
        // the XML format, and later calls save to the same file.
        const bool saved =
            context.path().isEmpty() ? context.saveAs(path, StoreKind::XML, &error) : context.save(&error);
        // These are EXPECT checks because an ASSERT returns without a value, which a function with
        // a result does not allow.
        EXPECT_TRUE(saved) << error.localizedDescription().toStdString();
        holder = std::make_unique<ObjectContext>(contextModel(), testRegistry());
        EXPECT_TRUE(holder->open(path, &error)) << error.localizedDescription().toStdString();
        // Serials survive the save, so the old account's serial finds its counterpart. The result
        // lives in the context that holder owns, so the caller must keep holder while using it. It
        // is null if the object found is not a TestAccount.
        return dynamic_cast<TestAccount*>(holder->objectWithSerial(account->serial()));
    }
};

// The stored record of the account, read straight from the file.
QVariant storedValue(const QString& path, quint64 serial, const QString& key) {
    // No context is opened here, so the accessors of TestAccount cannot turn a stored nil into
    // zero before the test sees it. The attribute's recordIndex gives its slot in the record.
    Error error;
    auto contents = PersistentStore::create(StoreKind::XML, contextModel())->load(path, &error);
    for (const ObjectRecord& r : contents->records)
        if (r.id.serial == serial)
            return r.attributes[size_t(r.id.entity->attribute(key)->recordIndex())];
    return QStringLiteral("not found");
}

TEST(SetterOrder, HooksRunInsideTheKeyValueChangeAndBeforeTheNotification) {
    Document doc;
    // The constructor of Document has already set a name, so whatever that left in the trace is
    // dropped before the order is recorded.
    TestAccount::trace().clear();
    ObservationToken token = doc.account->addObserver(QStringLiteral("name"), [&](const KeyValueChange& c) {
        TestAccount::trace().append(QStringLiteral("observer sees ") + c.newValue.toString());
    });
    NotificationLog log(Notifying::DidUpdateNotification, &doc.context);
    NotificationObservation traced(Notifying::DidUpdateNotification, &doc.context, [&](const Notification& n) {
        TestAccount::trace().append(QStringLiteral("notification ") +
                                    n.userInfo.value(Notifying::NewValueKey).toString());
    });
    // The spaces are gone by the time anyone is told: "  Bank " goes in, and both the observer and
    // the notification see "Bank". The did-hook still receives the old value, Cash.
    doc.account->setValueForKey(QStringLiteral("  Bank "), QStringLiteral("name"));
    EXPECT_EQ(TestAccount::trace(),
              (QStringList{QStringLiteral("will-hook"), QStringLiteral("did-hook from Cash"),
                           QStringLiteral("observer sees Bank"), QStringLiteral("notification Bank")}));
    ASSERT_EQ(log.seen.size(), 1);
    const QVariantMap& info = log.seen[0].userInfo;
    EXPECT_EQ(objectAs<ManagedObject>(info.value(Notifying::ObjectKey)), doc.account);
    EXPECT_EQ(info.value(Notifying::KeyKey).toString(), QStringLiteral("name"));
    EXPECT_EQ(info.value(Notifying::OldValueKey).toString(), QStringLiteral("Cash"));
    EXPECT_EQ(log.seen[0].sender, &doc.context);
}

TEST(SetterOrder, LeavesAbsentValuesOutOfTheNotification) {
    Document doc;
    NotificationLog log(Notifying::DidUpdateNotification, &doc.context);
    // The log starts after the name became Cash, so its first entry is this clearing, with an old
    // value and no new one. Setting Cash again gives the reverse, a new value and no old one.
    doc.account->setName(QString(QLatin1String("")));
    doc.account->setName(QStringLiteral("Cash"));
    doc.account->setMarked(true);
    ASSERT_EQ(log.seen.size(), 3);
    EXPECT_TRUE(log.seen[0].userInfo.contains(Notifying::OldValueKey));
    EXPECT_FALSE(log.seen[0].userInfo.contains(Notifying::NewValueKey));
    EXPECT_FALSE(log.seen[1].userInfo.contains(Notifying::OldValueKey));
    EXPECT_EQ(log.seen[1].userInfo.value(Notifying::NewValueKey).toString(), QStringLiteral("Cash"));
    // Flags travel as booleans, both of them present.
    EXPECT_EQ(log.seen[2].userInfo.value(Notifying::OldValueKey), QVariant(false));
    EXPECT_EQ(log.seen[2].userInfo.value(Notifying::NewValueKey), QVariant(true));
}

// Neither marked nor number is ever set here, yet the file must hold false and 0 for them rather
// than no value.
TEST(CachedScalars, StoreZeroOrNoWhateverTheModelDeclares) {
    Document doc;
    std::unique_ptr<ObjectContext> holder;
    TestAccount* again = doc.reopened(holder);
    ASSERT_TRUE(again);
    EXPECT_EQ(storedValue(doc.path, doc.account->serial(), QStringLiteral("marked")), QVariant(false));
    EXPECT_EQ(storedValue(doc.path, doc.account->serial(), QStringLiteral("number")), QVariant(qint64(0)));
    EXPECT_FALSE(again->marked());
}

TEST(CachedScalars, ANilStoredValueLoadsAsZeroAndIsWrittenBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc"));
    const EntityDescription* entity = contextModel()->entity(QStringLiteral("Account"));
    // Only the name is filled in, so the record has no number, a state that saving a TestAccount
    // would not leave behind.
    ObjectRecord record = ObjectRecord::forEntity(entity, 1);
    record.attributes[size_t(entity->attribute(QStringLiteral("name"))->recordIndex())] = QStringLiteral("Old");
    Error error;
    ASSERT_TRUE(PersistentStore::create(StoreKind::XML, contextModel())
                    ->saveTo(path, {}, std::span<const ObjectRecord>(&record, 1), &error));
    ObjectContext context(contextModel(), testRegistry());
    ASSERT_TRUE(context.open(path, &error));
    auto* account = dynamic_cast<TestAccount*>(context.objectWithSerial(1));
    EXPECT_EQ(account->number(), 0);
    // Reading the missing number as zero must not count as an edit, or merely opening a document
    // would make it look changed.
    EXPECT_FALSE(context.hasChanges());
    // Only the name is edited, yet the save writes the whole account, and its number reaches the
    // file as 0.
    account->setName(QStringLiteral("New"));
    ASSERT_TRUE(context.save(&error));
    EXPECT_EQ(storedValue(path, 1, QStringLiteral("number")), QVariant(qint64(0)));
}

TEST(ArchivedCompanions, FollowTheValueAtEverySave) {
    Document doc;
    doc.account->setHighlightColour(QColor(10, 20, 30));
    // The setter changes the colour alone. The data attribute stays empty until a save archives
    // the colour into it.
    EXPECT_TRUE(doc.account->primitive<QByteArray>(QStringLiteral("highlightColourData")).isEmpty());
    std::unique_ptr<ObjectContext> holder;
    TestAccount* again = doc.reopened(holder);
    EXPECT_EQ(again->highlightColour(), QColor(10, 20, 30));
    EXPECT_FALSE(again->primitive<QByteArray>(QStringLiteral("highlightColourData")).isEmpty());

    // An invalid QColor stands for no colour. The save must then clear the data as well, or the
    // old colour would return at the next opening, which the third context checks.
    again->setHighlightColour(QColor());
    Error error;
    ASSERT_TRUE(holder->save(&error));
    EXPECT_FALSE(again->primitiveValueForKey(QStringLiteral("highlightColourData")).isValid());
    ObjectContext third(contextModel(), testRegistry());
    ASSERT_TRUE(third.open(doc.path, &error));
    EXPECT_FALSE(
        dynamic_cast<TestAccount*>(third.objectWithSerial(doc.account->serial()))->highlightColour().isValid());
}

TEST(ArchivedCompanions, HostileDataGivesNoValueAndAWarning) {
    const QByteArray colour = TypedStreamWriter::archive(QColor(1, 2, 3));
    // The first entry is plain text and the second a real colour archive cut three bytes short.
    // The other three are complete archives of values that are not colours.
    const QList<QByteArray> hostile = {
        QByteArray("not an archive at all"),
        colour.left(colour.size() - 3),
        TypedStreamWriter::archive(QVariantList{1, 2}),                         // a class not allowed
        TypedStreamWriter::archive(QStringLiteral("red")),                      // the wrong kind
        TypedStreamWriter::archive(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)), // not allowed either
    };
    const EntityDescription* entity = contextModel()->entity(QStringLiteral("Account"));
    for (const QByteArray& data : hostile) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("doc"));
        ObjectRecord record = ObjectRecord::forEntity(entity, 1);
        record.attributes[size_t(entity->attribute(QStringLiteral("name"))->recordIndex())] = QStringLiteral("A");
        // The bytes go straight into the record, since the colour setter could only lead to a
        // well-formed archive.
        record.attributes[size_t(entity->attribute(QStringLiteral("highlightColourData"))->recordIndex())] = data;
        Error error;
        ASSERT_TRUE(PersistentStore::create(StoreKind::Binary, contextModel())
                        ->saveTo(path, {}, std::span<const ObjectRecord>(&record, 1), &error));
        // Capture begins after the file is written, so it covers just the opening and the reading
        // of the colour. Together they must log one line, and neither may fail.
        log::Capture capture;
        ObjectContext context(contextModel(), testRegistry());
        ASSERT_TRUE(context.open(path, &error));
        auto* account = dynamic_cast<TestAccount*>(context.objectWithSerial(1));
        EXPECT_FALSE(account->highlightColour().isValid()) << data.toHex().toStdString();
        ASSERT_EQ(capture.lines().size(), 1);
        EXPECT_TRUE(capture.lines()[0].startsWith(QStringLiteral("Warning: "))) << capture.lines()[0].toStdString();
    }
}

// Setting nil through key-value coding ends in one of three ways, by key: number and marked go to
// their defaults, ratio keeps its value, and name raises.
TEST(ClearingScalars, CallsTheSetterWithTheDefaultOrIgnoresOrRaises) {
    Document doc;
    doc.account->setNumber(4);
    doc.account->setMarked(true);
    doc.account->setRatio(2.5);
    NotificationLog log(Notifying::DidUpdateNotification, &doc.context);
    const int hookRuns = doc.account->didSetNumberCalls;
    // The did-hook runs once more, which shows that the setter was used, but no notification
    // follows. The single entry in the log below therefore belongs to marked.
    doc.account->setValueForKey(QVariant(), QStringLiteral("number"));
    EXPECT_EQ(doc.account->number(), 0);
    EXPECT_EQ(doc.account->didSetNumberCalls, hookRuns + 1);
    doc.account->setValueForKey(QVariant(), QStringLiteral("marked"));
    EXPECT_FALSE(doc.account->marked());
    ASSERT_EQ(log.seen.size(), 1);
    EXPECT_EQ(log.seen[0].userInfo.value(Notifying::KeyKey).toString(), QStringLiteral("marked"));
    // Nil is ignored for this key: 2.5 stays and nothing is raised.
    doc.account->setValueForKey(QVariant(), QStringLiteral("ratio"));
    EXPECT_EQ(doc.account->ratio(), 2.5);
    try {
        doc.account->setNilValueForKey(QStringLiteral("name"));
        // Reaching this line means nothing was thrown. The try block is used because the
        // exception's name is checked too.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), ExceptionName::InvalidArgument);
    }
    EXPECT_EQ(doc.account->name(), QStringLiteral("Cash"));
}

TEST(ValidationError, CarriesTheObjectAndIsRecoveredByDeletingIt) {
    Document doc;
    ManagedObject* entry = doc.context.insert(QStringLiteral("Entry"));
    ManagedObject* leg = doc.context.insert(QStringLiteral("Leg"));
    // The leg gets an entry and an account but no amount, which is what makes the save fail.
    leg->setPrimitiveValueForKey(objectValue(entry), QStringLiteral("entry"));
    leg->setPrimitiveValueForKey(objectValue(doc.account), QStringLiteral("account"));
    Error error;
    ASSERT_FALSE(doc.context.saveAs(doc.path, StoreKind::SQLite, &error));
    EXPECT_EQ(error.domain, ErrorDomain::AccountingValidation);
    EXPECT_EQ(error.code, Validation::UnusableObject);
    // The leg lacks the amount, but the error names the account as the object and "legs" as the
    // key, so recovery acts on the account.
    EXPECT_EQ(objectAs<ManagedObject>(error.userInfo.value(ErrorKey::ValidationObject)), doc.account);
    EXPECT_EQ(error.userInfo.value(ErrorKey::ValidationKey).toString(), QStringLiteral("legs"));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Inaccessible account Cash"));
    EXPECT_EQ(error.userInfo.value(ErrorKey::LocalizedFailureReason).toString(),
              QStringLiteral("One of its legs has no amount"));
    EXPECT_EQ(error.userInfo.value(ErrorKey::LocalizedRecoverySuggestion).toString(), QStringLiteral("Delete"));
    EXPECT_FALSE(error.userInfo.contains(ErrorKey::LocalizedRecoveryOptions));

    // Both refusals come before the real recovery, because that one deletes the account. An error
    // with another code is declined with false and changes nothing.
    Error other = error;
    other.code = Validation::MissingMandatoryProperty;
    EXPECT_FALSE(doc.account->attemptRecoveryFromError(other));
    EXPECT_FALSE(doc.account->isDeleted());
    // With the right code but no validation key, the error cannot be judged, and that raises
    // instead of answering false.
    Error keyless = error;
    keyless.userInfo.remove(ErrorKey::ValidationKey);
    try {
        doc.account->attemptRecoveryFromError(keyless);
        ADD_FAILURE() << "no assertion";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.reason().startsWith(QStringLiteral("NSError userInfo is incomplete: ")))
            << e.reason().toStdString();
    }
    EXPECT_TRUE(doc.account->attemptRecoveryFromError(error));
    EXPECT_TRUE(doc.account->isDeleted());
    // The same save now succeeds, so the leg without an amount no longer stands in the way once
    // its account is deleted.
    EXPECT_TRUE(doc.context.saveAs(doc.path, StoreKind::SQLite, &error)) << error.localizedDescription().toStdString();
}

} // namespace

/*
 * Drives object contexts over real files to check that a copy holding an outdated book cannot save
 * over newer work by accident, and that a large book reads back whole. For the first, writeBook
 * creates the file, two contexts open it and each applies one edit of a pair, and their saves then
 * run in a fixed order. contents() turns a book into comparable lines, while bytesOf() gives the
 * raw file. Two of the edits look up the entry by its memo "rent", so they need the book that
 * writeBook made. The large test builds its own file and follows its links in both directions.
 */
#include "platform/core/Decimal.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/StoreError.h"
#include "support/ContextTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

QVariant amount(const char* text) { return QVariant::fromValue(*Decimal::fromString(std::string_view(text))); }

// A file that cannot be opened reads as empty bytes rather than as a failure.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A book of one account and one entry ("rent") with a leg.
void writeBook(const QString& path, StoreKind kind) {
    ObjectContext context(contextModel(), testRegistry());
    auto* cash = context.insert<TestAccount>(QStringLiteral("Account"));
    cash->setName(QStringLiteral("Cash"));
    ManagedObject* rent = context.insert(QStringLiteral("Entry"));
    rent->setPrimitiveValueForKey(QStringLiteral("rent"), QStringLiteral("memo"));
    ManagedObject* leg = context.insert(QStringLiteral("Leg"));
    // Links are set from the leg's side; the legs sets that contents() counts are the inverses of
    // these to-ones.
    leg->setPrimitiveValueForKey(objectValue(rent), QStringLiteral("entry"));
    leg->setPrimitiveValueForKey(objectValue(cash), QStringLiteral("account"));
    leg->setPrimitiveValueForKey(amount("10"), QStringLiteral("amount"));
    Error error;
    ASSERT_TRUE(context.saveAs(path, kind, &error)) << error.localizedDescription().toStdString();
}

// Every live object by serial: entity, name or memo, and how many legs it has.
QStringList contents(ObjectContext& context) {
    // Keyed by serial, the lines come out in rising serial order whatever order the fetches give,
    // so two books can be compared as lists.
    QMap<quint64, QString> lines;
    for (const QString& entity : {QStringLiteral("Account"), QStringLiteral("Entry"), QStringLiteral("Leg")})
        for (ManagedObject* o : context.executeFetch(FetchRequest(entity))) {
            const QString key = entity == QLatin1String("Account") ? QStringLiteral("name") : QStringLiteral("memo");
            const QString label = o->primitiveValueForKey(key).toString();
            const QString legs =
                entity == "Leg" ? QString() : QStringLiteral(" legs=%1").arg(o->countForKey(QStringLiteral("legs")));
            // The second arg call fills its three places in one pass, so a percent sign in a memo
            // is not taken for a placeholder. An entry "rent" with serial 2 and one leg reads "2
            // Entry rent legs=1".
            lines.insert(o->serial(), QStringLiteral("%1 %2 %3%4").arg(o->serial()).arg(entity, label, legs));
        }
    return lines.values();
}

// Returns the first match, or null when no entry has the memo. The edits below use the result
// unchecked, so they must run while "rent" is still there.
ManagedObject* entryNamed(ObjectContext& context, const QString& memo) {
    for (ManagedObject* e : context.executeFetch(FetchRequest(QStringLiteral("Entry"))))
        if (e->primitiveValueForKey(QStringLiteral("memo")).toString() == memo)
            return e;
    return nullptr;
}

void addEntry(ObjectContext& context, const QString& memo) {
    ManagedObject* e = context.insert(QStringLiteral("Entry"));
    e->setPrimitiveValueForKey(memo, QStringLiteral("memo"));
    ManagedObject* leg = context.insert(QStringLiteral("Leg"));
    // This leg gets no account, so the accounts' leg counts stay as they were.
    leg->setPrimitiveValueForKey(objectValue(e), QStringLiteral("entry"));
    leg->setPrimitiveValueForKey(amount("3"), QStringLiteral("amount"));
}

using Edit = std::function<void(ObjectContext&)>;
const Edit addsEntryA = [](ObjectContext& c) { addEntry(c, QStringLiteral("first copy's")); };
const Edit addsEntryB = [](ObjectContext& c) { addEntry(c, QStringLiteral("second copy's")); };
const Edit addsAccount = [](ObjectContext& c) {
    c.insert<TestAccount>(QStringLiteral("Account"))->setName(QStringLiteral("Savings"));
};
const Edit editsRent = [](ObjectContext& c) {
    entryNamed(c, QStringLiteral("rent"))
        ->setPrimitiveValueForKey(QStringLiteral("rent, March"), QStringLiteral("memo"));
};
const Edit deletesRent = [](ObjectContext& c) { c.deleteObject(entryNamed(c, QStringLiteral("rent"))); };

// The name becomes part of the generated test name, so it must be unique among the pairs and free
// of spaces and punctuation.
struct EditPair {
    const char* name;
    Edit first, second;
};

// The pairs cover additions of separate objects as well as an edit and a deletion of the same
// entry in both orders, since the refusal must not depend on whether the changes collide.
const EditPair kPairs[] = {
    {"BothAddAnEntry", addsEntryA, addsEntryB},
    {"EntryThenAccount", addsEntryA, addsAccount},
    {"EditThenDelete", editsRent, deletesRent},
    {"DeleteThenEdit", deletesRent, editsRent},
};

class StoreCopies : public ::testing::TestWithParam<std::tuple<StoreKind, EditPair>> {};

// Two copies of the program open one book and both change it. The second save is refused without writing a byte,
// so the first copy's work stays whole; replacing the file on purpose then writes the second copy's book whole, and
// the first copy, now stale in its turn, is refused.
TEST_P(StoreCopies, SecondSaveIsRefusedAndReplacingWritesItsBookWhole) {
    const auto& [kind, pair] = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book"));
    writeBook(path, kind);
    ObjectContext first(contextModel(), testRegistry()), second(contextModel(), testRegistry());
    Error error;
    // Both copies read the file before either one saves, so the second still rests on the old
    // state when the first has written.
    ASSERT_TRUE(first.open(path, &error));
    ASSERT_TRUE(second.open(path, &error));

    pair.first(first);
    pair.second(second);
    ASSERT_TRUE(first.save(&error)) << error.localizedDescription().toStdString();
    // The lines and the bytes are taken right after the good save, as the measure of what the
    // refused save must leave behind.
    const QStringList firstBook = contents(first);
    const QByteArray saved = bytesOf(path);

    EXPECT_FALSE(second.save(&error));
    EXPECT_EQ(error.domain, ErrorDomain::Cocoa);
    EXPECT_EQ(error.code, StoreError::FileChangedSinceRead);
    EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath).toString(), path);
    EXPECT_TRUE(error.localizedDescription().contains(path));
    EXPECT_TRUE(second.hasChanges());
    EXPECT_EQ(bytesOf(path), saved);
    {
        ObjectContext reopened(contextModel(), testRegistry());
        ASSERT_TRUE(reopened.open(path, &error)) << error.localizedDescription().toStdString();
        EXPECT_EQ(contents(reopened), firstBook);
    }

    // Taken before the replacing save, this includes the second copy's unsaved edit and none of
    // the first's: for BothAddAnEntry it lists "rent" and "second copy's" but not "first copy's".
    const QStringList secondBook = contents(second);
    ASSERT_TRUE(second.saveReplacing(&error)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(second.hasChanges());
    {
        // A fresh context reads from the file, so a match shows what was written, not what the
        // second copy holds in memory.
        ObjectContext reopened(contextModel(), testRegistry());
        ASSERT_TRUE(reopened.open(path, &error)) << error.localizedDescription().toStdString();
        EXPECT_EQ(contents(reopened), secondBook);
    }
    // The second copy goes on saving in place; the first one's view is the stale one now.
    addEntry(second, QStringLiteral("later"));
    ASSERT_TRUE(second.save(&error)) << error.localizedDescription().toStdString();
    // The first copy last matched the file at its own save; the second has written it twice since.
    addEntry(first, QStringLiteral("stale"));
    EXPECT_FALSE(first.save(&error));
    EXPECT_EQ(error.code, StoreError::FileChangedSinceRead);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, StoreCopies,
                         ::testing::Combine(::testing::Values(StoreKind::Binary, StoreKind::SQLite, StoreKind::XML),
                                            ::testing::ValuesIn(kPairs)),
                         [](const auto& info) {
                             return PersistentStore::kindName(std::get<0>(info.param)).toStdString() +
                                    std::get<1>(info.param).name;
                         });

} // namespace

// A binary book large enough that its reference tables are readied ahead while it is read (tens of thousands of
// references): every leg comes back with its entry and its account, and every set with its members.
TEST(BinaryStoreLarge, ABookOfManyReferencesReadsBackWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.book"));
    // Each leg holds two to-ones, so this makes 60,000 references. The number also divides by 3,
    // so the accounts share the legs evenly at 10,000 each.
    constexpr int Entries = 30000;
    {
        // The writing context ends with this block, so the checks below rest on what a new context
        // loads.
        ObjectContext context(contextModel(), testRegistry());
        QList<ManagedObject*> accounts;
        for (const char* name : {"Cash", "Bank", "Food"}) {
            auto* account = context.insert<TestAccount>(QStringLiteral("Account"));
            account->setName(QString::fromLatin1(name));
            accounts << account;
        }
        for (int i = 0; i < Entries; ++i) {
            ManagedObject* entry = context.insert(QStringLiteral("Entry"));
            entry->setPrimitiveValueForKey(QString::number(i), QStringLiteral("memo"));
            ManagedObject* leg = context.insert(QStringLiteral("Leg"));
            leg->setPrimitiveValueForKey(objectValue(entry), QStringLiteral("entry"));
            leg->setPrimitiveValueForKey(objectValue(accounts[i % 3]), QStringLiteral("account"));
            leg->setPrimitiveValueForKey(amount("10"), QStringLiteral("amount"));
        }
        Error error;
        ASSERT_TRUE(context.saveAs(path, StoreKind::Binary, &error)) << error.localizedDescription().toStdString();
    }
    ObjectContext reopened(contextModel(), testRegistry());
    Error error;
    ASSERT_TRUE(reopened.open(path, &error)) << error.localizedDescription().toStdString();
    QMap<QString, qsizetype> legsByAccount;
    for (ManagedObject* account : reopened.executeFetch(FetchRequest(QStringLiteral("Account"))))
        legsByAccount.insert(account->primitiveValueForKey(QStringLiteral("name")).toString(),
                             account->countForKey(QStringLiteral("legs")));
    EXPECT_EQ(legsByAccount,
              (QMap<QString, qsizetype>{{"Bank", Entries / 3}, {"Cash", Entries / 3}, {"Food", Entries / 3}}));
    int whole = 0;
    for (ManagedObject* leg : reopened.executeFetch(FetchRequest(QStringLiteral("Leg")))) {
        // The cast gives null for a link that leads to no object, which the condition below tests
        // before following either side.
        auto* entry = dynamic_cast<ManagedObject*>(leg->primitiveValueForKey(QStringLiteral("entry")).value<Object*>());
        auto* account =
            dynamic_cast<ManagedObject*>(leg->primitiveValueForKey(QStringLiteral("account")).value<Object*>());
        // A leg counts when its links agree in both directions: its entry and account both list
        // it, and the entry has no other leg.
        if (entry && account && entry->countForKey(QStringLiteral("legs")) == 1 &&
            entry->containsObjectForKey(QStringLiteral("legs"), leg) &&
            account->containsObjectForKey(QStringLiteral("legs"), leg))
            ++whole;
    }
    EXPECT_EQ(whole, Entries);
}

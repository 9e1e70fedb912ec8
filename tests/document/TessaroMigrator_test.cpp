/*
 * Checks the upgrade of a book stored in the previous model to the current one. writeOldBook makes
 * a current book, copies it into the previous model, adds old-style objects and saves it.
 * openUpgraded then opens that file as a document, and the upgrade callback runs a
 * TessaroMigrator, first open and then copyAll into the context it is given. The progress test
 * goes through begin, copySlice and finish itself instead, and the last test feeds the migrator
 * files it cannot load.
 */
#include "document/TessaroMigrator.h"

#include "document/AccountingDocument.h"
#include "document/DocumentFiles.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/DocumentFakes.h"
#include "support/PreviousModelBooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

ManagedObject* onlyOf(ObjectContext& context, const QString& entity) {
    const QList<ManagedObject*> found = context.executeFetch(FetchRequest(entity));
    // An EXPECT is used because an ASSERT returns without a value and cannot stand in a function
    // that returns a pointer. With nothing found, value(0) yields null, so callers check the
    // result before using it.
    EXPECT_EQ(found.size(), 1) << entity.toStdString();
    return found.value(0);
}

// A small book of the previous model: two accounts, an entry, a memorized transaction that a leg names, a
// report template with its old "name", a chart outlet with its own and its dropped keys.
QString writeOldBook(const QTemporaryDir& dir, StoreKind kind = StoreKind::Binary) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext& context = *document->managedObjectContext();
    LedgerAccount* cash = test::addAccount(*document, "Cash", AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, "Food", AccountType::Expense);
    auto* entry = context.insert<JournalEntry>(JournalEntry::EntityName);
    document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
    entry->setDate(QDateTime(QDate(2006, 4, 2), QTime(12, 0)));
    for (auto [account, amount] : {std::pair{cash, -42.5}, std::pair{food, 42.5}}) {
        auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(leg);
        leg->setAccount(account);
        leg->setAmount(amount);
        leg->setName("Market");
    }
    // Leads from each current object to its copy in the previous model, so that old-style values
    // can be set on the copies below.
    QHash<const ManagedObject*, ManagedObject*> map;
    std::unique_ptr<ObjectContext> old = test::copyToPreviousModel(context, &map);
    ManagedObject* oldTemplate = old->insert("LedgerTransactionTemplate");
    oldTemplate->setPrimitiveValueForKey(QStringLiteral("Groceries"), "name");
    // Just one of the two legs names the template, so the upgraded book must show exactly one leg
    // naming it.
    map.value(entry->transactions().first())->setPrimitiveValueForKey(objectValue(oldTemplate), "templateTransaction");
    map.value(cash)->setPrimitiveValueForKey(true, "zeroSuppressed");
    ManagedObject* report = old->insert("ReportTemplate");
    report->setPrimitiveValueForKey(QStringLiteral("Old Balance Sheet"), "name");
    ManagedObject* chart = old->insert("ReportChartOutlet");
    // Stored here as "type", this 3 is expected back under "chartType" after the upgrade, while
    // "categoryIdentifier" keeps its name.
    chart->setPrimitiveValueForKey(3, "type");
    chart->setPrimitiveValueForKey(QStringLiteral("account.name"), "categoryIdentifier");
    chart->setPrimitiveValueForKey(1.5, "rotationAngle");
    chart->setPrimitiveValueForKey(QStringLiteral("chart"), "identifier");
    const QString path = dir.filePath("Old.ledger");
    Error error;
    EXPECT_TRUE(test::savePreviousModelBook(*old, path, kind, &error)) << error.localizedDescription().toStdString();
    // The file lies in the caller's temporary directory, which is deleted together with its
    // QTemporaryDir, so the caller has to keep dir alive while it uses the path.
    return path;
}

std::unique_ptr<AccountingDocument> openUpgraded(const QString& path, Error* error, QStringList* warnings = nullptr) {
    test::ScriptedInteraction interaction;
    interaction.upgrade = [warnings](const QString& p, StoreKind, ObjectContext& context) {
        TessaroMigrator migrator;
        Error failed;
        // The order matters: open loads the old store, and copyAll then fills the context from it.
        // If either fails, false is returned to the document being opened.
        if (!migrator.open(p, &failed) || !migrator.copyAll(context, &failed))
            return false;
        // Read after the copying and before the migrator goes out of scope, since the list is
        // taken from it.
        if (warnings)
            *warnings = migrator.warnings();
        return true;
    };
    std::unique_ptr<AccountingDocument> document = AccountingDocument::open(path, error, &interaction);
    // The interaction lives on this function's stack, so the document must let go of it before it
    // is handed to the caller.
    if (document)
        document->setInteraction(nullptr);
    return document;
}

} // namespace

TEST(TessaroMigrator, EntityNamesMapOnlyTheRenamedTemplate) {
    EXPECT_EQ(TessaroMigrator::entityNameForOldEntityName("LedgerTransactionTemplate"), "TemplateTransaction");
    EXPECT_EQ(TessaroMigrator::entityNameForOldEntityName("LedgerAccount"), "LedgerAccount");
    ASSERT_TRUE(TessaroMigrator::previousModel());
    // The previous model still lists the template under its old name; just the mapping gives the
    // new one.
    EXPECT_TRUE(TessaroMigrator::previousModel()->entity("LedgerTransactionTemplate"));
}

TEST(TessaroMigrator, AnOldBookOpensWithItsObjectsKeysAndBalancesThenSavesAsVersionThree) {
    QTemporaryDir dir;
    const QString path = writeOldBook(dir);
    Error error;
    QStringList warnings;
    std::unique_ptr<AccountingDocument> document = openUpgraded(path, &error, &warnings);
    ASSERT_TRUE(document) << error.localizedDescription().toStdString();
    ObjectContext& context = *document->managedObjectContext();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString() << " (dropped keys are dropped silently)";

    QHash<QString, double> balances;
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(o);
        ASSERT_TRUE(leg->account());
        ASSERT_TRUE(leg->journalEntry());
        // A name seen for the first time starts at 0.0, so Cash becomes 0 - 42.5. Comparing
        // doubles exactly works here because 42.5 has an exact binary form.
        balances[leg->account()->name()] += leg->amount();
    }
    EXPECT_EQ(balances, (QHash<QString, double>{{"Cash", -42.5}, {"Food", 42.5}}));
    EXPECT_EQ(document->accountingLibrary()->generalLedger()->accounts().size(), 2);

    // The renamed entity, reached first as a relationship's target, is made once in its new entity.
    ManagedObject* memorized = onlyOf(context, "TemplateTransaction");
    ASSERT_TRUE(memorized);
    EXPECT_EQ(memorized->valueForKey("name"), "Groceries");
    int naming = 0;
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerTransaction::EntityName)))
        naming += o->primitive<ManagedObject*>("templateTransaction") == memorized;
    EXPECT_EQ(naming, 1);

    // "name" went to "identifier"; the chart keeps its own attributes and its renamed one.
    bool found = false;
    for (ManagedObject* o : context.executeFetch(FetchRequest("ReportTemplate")))
        found |= o->primitiveValueForKey("identifier") == "Old Balance Sheet";
    EXPECT_TRUE(found);
    FetchRequest charts("ReportChartOutlet");
    ManagedObject* chart = nullptr;
    // Found by its identifier, so the check does not depend on how many charts the book holds.
    for (ManagedObject* o : context.executeFetch(charts))
        if (o->primitiveValueForKey("identifier") == "chart")
            chart = o;
    ASSERT_TRUE(chart) << "a sub-entity's object is made in its own entity";
    EXPECT_EQ(chart->primitiveValueForKey("categoryIdentifier"), "account.name");
    EXPECT_EQ(chart->primitiveValueForKey("chartType").toInt(), 3);

    // The first save moves the old file aside and stamps the current version.
    ASSERT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::Save, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(DocumentFiles::documentVersionAtURL(path), AccountingDocument::CurrentDocumentVersion);
    // Two files: the new book at path and the old one under another name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2)
        << QDir(dir.path()).entryList().join(", ").toStdString();
    // The first document is gone before the path is opened again, so what is checked next comes
    // from the saved file.
    document.reset();
    test::ScriptedInteraction none;
    std::unique_ptr<AccountingDocument> reopened = AccountingDocument::open(path, &error, &none);
    ASSERT_TRUE(reopened) << error.localizedDescription().toStdString();
    // The file now carries the current version, so opening it must not ask for an upgrade.
    EXPECT_FALSE(none.calls.contains("upgrade"));
    reopened->setInteraction(nullptr);
}

TEST(TessaroMigrator, ProgressComesEveryShareAndAtTheFirstObjectWithoutAnEstimate) {
    QTemporaryDir dir;
    const QString path = writeOldBook(dir, StoreKind::XML);
    TessaroMigrator migrator;
    Error error;
    ASSERT_TRUE(migrator.open(path, &error)) << error.localizedDescription().toStdString();
    auto target = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    // The untitled document already holds objects of its own, such as its library. A bare context
    // on the same model takes the copy instead, so the count at the end covers migrated objects
    // alone.
    ObjectContext empty(target->managedObjectContext()->sharedModel());
    QList<TessaroMigrator::Progress> reports;
    // The callback writes to reports by reference, so the list is declared before the migration
    // begins and outlives it.
    migrator.begin(empty, [&](const TessaroMigrator::Progress& p) { reports << p; });
    // copySlice returns false while work remains, so it is called until it reports the end, and
    // only then does finish run.
    while (!migrator.copySlice(0.0)) {
    }
    ASSERT_TRUE(migrator.finish(&error)) << error.localizedDescription().toStdString();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.first().progress, 0.0);
    EXPECT_FALSE(reports.first().timeLeft.has_value());
    // Below 500 objects every object reports.
    ASSERT_LT(migrator.total(), 500);
    EXPECT_EQ(reports.size(), migrator.total());
    // An object can be reached twice, as a relationship's target and in its own right. A second
    // copy of it would make the new count exceed the old one.
    EXPECT_EQ(empty.registeredObjectCount(), migrator.oldContext()->registeredObjectCount())
        << "every old object made once";
}

TEST(TessaroMigrator, AStoreThatWillNotLoadFailsTheOpenAndStaysAsItWas) {
    QTemporaryDir dir;
    const QString path = writeOldBook(dir);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // One file starts like a real book but stops halfway; the other has 4096 bytes that were never
    // a book.
    const Case cases[] = {{"truncated", whole.left(whole.size() / 2)}, {"foreign", QByteArray(4096, 'x')}};
    for (const Case& c : cases) {
        const QString broken = dir.filePath(QString::fromLatin1(c.name) + ".ledger");
        QFile out(broken);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        // Closing writes out what is still buffered, so the migrator meets the complete bytes.
        out.close();
        TessaroMigrator migrator;
        Error error;
        EXPECT_FALSE(migrator.open(broken, &error)) << c.name;
        EXPECT_FALSE(error.localizedDescription().isEmpty()) << c.name;
        QFile again(broken);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        // Reads the file from disk again, since a failed open must leave its bytes exactly as they
        // were.
        EXPECT_EQ(again.readAll(), c.bytes) << c.name;
    }
}

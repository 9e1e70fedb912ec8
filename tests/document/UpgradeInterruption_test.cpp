// The upgrade's first save killed at its file operations, in a process of its own (the upgrade mode of
// tests/platform/store/helpers/StoreChild.cpp): its backup, every write SQLite makes and the step before the new
// file is renamed into place. Whenever it stops, the book's path holds a whole book, the older one or the
// upgraded one, and any backup beside it is the older book whole.
#include "document/AccountingDocument.h"
#include "document/DocumentFiles.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/DocumentFakes.h"
#include "support/PreviousModelBooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

constexpr int kEntries = 40;

struct ChildResult {
    bool killed = false;
    int exitCode = -1;
    long operations = 0;
    QString output;
};

ChildResult runChild(const char* kind, const QString& path, long killAt) {
    QProcess child;
    child.start(QStringLiteral(WF_STORE_CHILD), {QLatin1String(kind), QStringLiteral("upgrade"), path,
                                                 QStringLiteral("0"), QString::number(killAt), QStringLiteral("0")});
    ChildResult result;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child did not finish";
        return result;
    }
    result.killed = child.exitStatus() == QProcess::CrashExit;
    result.exitCode = child.exitCode();
    result.output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    for (const QString& line : result.output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("ops ")))
            result.operations = line.mid(4).toLong();
    return result;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A book of entries between two accounts, written back under the previous model as the older program left it.
void writeOlderBook(const QString& path, StoreKind kind) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext& context = *document->managedObjectContext();
    LedgerAccount* cash = test::addAccount(*document, "Cash", AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, "Food", AccountType::Expense);
    for (int i = 0; i < kEntries; ++i) {
        auto* entry = context.insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        entry->setDate(QDateTime(QDate(2006, 1, 1).addDays(i), QTime(12, 0)));
        for (auto [account, amount] : {std::pair{cash, -(i + 1.0)}, std::pair{food, i + 1.0}}) {
            auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(leg);
            leg->setAccount(account);
            leg->setAmount(amount);
        }
    }
    std::unique_ptr<ObjectContext> old = test::copyToPreviousModel(context);
    Error error;
    ASSERT_TRUE(test::savePreviousModelBook(*old, path, kind, &error)) << error.localizedDescription().toStdString();
}

// The upgraded book at path opens as a current document holding every entry.
::testing::AssertionResult isWholeUpgradedBook(const QString& path) {
    Error error;
    std::unique_ptr<AccountingDocument> document = AccountingDocument::open(path, &error);
    if (!document)
        return ::testing::AssertionFailure() << "it does not open: " << error.localizedDescription().toStdString();
    const qsizetype entries = document->accountingLibrary()->generalJournal()->journalEntries().size();
    if (entries != kEntries)
        return ::testing::AssertionFailure() << entries << " entries";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(UpgradeInterruption, TheBooksPathAlwaysHoldsAWholeBook) {
    struct Kind {
        const char* name;
        StoreKind kind;
        const char* file;
    } kinds[] = {{"binary", StoreKind::Binary, "Books.ledger"}, {"sqlite", StoreKind::SQLite, "Books.ledgersql"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(k.file));
        writeOlderBook(path, k.kind);
        const QByteArray older = contents(path);
        ASSERT_FALSE(older.isEmpty());
        const auto restore = [&] {
            for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
                QFile::remove(dir.filePath(name));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(older);
        };

        // Not stopped: the upgraded book in place, the older one beside it as its backup.
        const ChildResult whole = runChild(k.name, path, 0);
        ASSERT_EQ(whole.exitCode, 0) << whole.output.toStdString();
        EXPECT_EQ(DocumentFiles::documentVersionAtURL(path), 3);
        EXPECT_TRUE(isWholeUpgradedBook(path));
        const QString named = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                              QStringLiteral(" Backup.") + QFileInfo(path).suffix();
        EXPECT_EQ(contents(named), older);
        const long operations = whole.operations;
        ASSERT_GE(operations, 4) << "the backup, the step before the rename and the end at least";

        // Every operation of a short save; of a long one the first few, the last few and an even spread between.
        std::vector<long> points;
        for (long at = 1; at <= operations; ++at)
            if (operations <= 16 || at <= 3 || at > operations - 3 || at % (operations / 10) == 0)
                points.push_back(at);
        int upgraded = 0;
        for (long at : points) {
            SCOPED_TRACE(at);
            restore();
            const ChildResult stopped = runChild(k.name, path, at);
            ASSERT_TRUE(stopped.killed) << stopped.output.toStdString();
            const qint64 version = DocumentFiles::documentVersionAtURL(path);
            if (version == 3) {
                EXPECT_TRUE(isWholeUpgradedBook(path));
                ++upgraded;
            } else {
                EXPECT_EQ(contents(path), older) << "the path holds neither book whole (version " << version << ")";
            }
            for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("* Backup*")}, QDir::Files))
                EXPECT_EQ(contents(dir.filePath(name)), older) << name.toStdString() << " is no whole older book";
        }
        EXPECT_GE(upgraded, 1) << "a kill after the rename finds the upgraded book";
    }
}

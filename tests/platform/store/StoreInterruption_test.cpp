// Saves stopped part-way, in a process of their own (tests/platform/store/helpers/StoreChild.cpp): killed at a
// chosen write, or with writes failing past a file-size limit. Every reopen must give the old book or the new
// one, never an error and never a mix. The book has 10,000 entries (30,001 objects): a save of it already writes
// pages of the book itself before it commits, which is what a larger book would add (the kill test checks that
// some kills land there).
#include "platform/store/PersistentStore.h"
#include "platform/store/StoreError.h"
#include "support/StoreTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

constexpr int kEntries = 10000;

struct ChildResult {
    bool killed = false;
    int exitCode = -1;
    long operations = 0;
    QString error;
};

ChildResult runChild(const char* kind, const char* mode, const QString& path, long killAt, qint64 sizeLimit) {
    QProcess child;
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/wf_store_child"),
                {QLatin1String(kind), QLatin1String(mode), path, QString::number(kEntries), QString::number(killAt),
                 QString::number(sizeLimit)});
    ChildResult result;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child did not finish";
        return result;
    }
    result.killed = child.exitStatus() == QProcess::CrashExit;
    result.exitCode = child.exitCode();
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("ops "))
            result.operations = line.mid(4).toLong();
        else if (line.startsWith("error "))
            result.error = QString::fromUtf8(line.mid(6));
    }
    return result;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Kill points over a run of n file operations: the first few, the last few and an even spread between.
std::vector<long> killPoints(long n, int spread) {
    std::vector<long> points;
    for (long k = 1; k <= std::min(n, 3L); ++k)
        points.push_back(k);
    for (int i = 1; i < spread; ++i)
        points.push_back(std::max(1L, n * i / spread));
    for (long k = std::max(1L, n - 2); k <= n; ++k)
        points.push_back(k);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

class StoreInterruptionTest : public ::testing::Test {
protected:
    std::shared_ptr<const ObjectModel> model = test::testModel();
    std::vector<ObjectRecord> before = test::bookRecords(*model, kEntries);
    test::BookEdit edit = test::editBook(*model, kEntries);
    QTemporaryDir dir;
    QString path = dir.filePath("book.ledgersql");
    QString pristine = dir.filePath("pristine");

    void SetUp() override {
        ASSERT_TRUE(PersistentStore::create(StoreKind::SQLite, model)->saveTo(pristine, {}, before, nullptr));
    }
    void restore() {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        ASSERT_TRUE(QFile::copy(pristine, path));
    }
    QByteArray contentsOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A journal that SQLite must roll back before the book reads right: it starts with its magic number (a
    // journal still being written, which SQLite ignores, has zeros there).
    bool hasHotJournal() {
        return contentsOf(path + QStringLiteral("-journal")).startsWith(QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7"));
    }
    // The book at path opens, through the metadata road or the whole load, and holds the old or the new graph.
    // Answers whether it is the new one.
    bool expectOldOrNew(const std::string& what, bool metadataFirst) {
        auto store = PersistentStore::create(StoreKind::SQLite, model);
        Error error;
        if (metadataFirst)
            EXPECT_TRUE(store->readMetadata(path, &error))
                << what << ": " << error.localizedDescription().toStdString();
        const auto contents = store->load(path, &error);
        EXPECT_TRUE(contents) << what << ": " << error.localizedDescription().toStdString();
        if (!contents)
            return false;
        EXPECT_FALSE(hasHotJournal()) << what << ": the journal was not rolled back";
        const bool isOld = test::differences(before, contents->records).isEmpty();
        const bool isNew = test::differences(edit.after, contents->records).isEmpty();
        EXPECT_TRUE(isOld || isNew) << what << ": neither the old book nor the new one";
        return isNew;
    }
};

// Each test has a suite of its own, and the kills are shared out between two, so that ctest runs them side by
// side: together they are the longest tests of the project.
class SqliteSaveKilled : public StoreInterruptionTest, public ::testing::WithParamInterface<size_t> {};
class SqliteSaveFailing : public StoreInterruptionTest {};
class SqliteSaveAsKilled : public StoreInterruptionTest {};
class FileWriteFailing : public StoreInterruptionTest {};

TEST_P(SqliteSaveKilled, AnywhereReopensAsTheOldOrTheNewBook) {
    restore();
    const ChildResult whole = runChild("sqlite", "save", path, 0, 0);
    ASSERT_EQ(whole.exitCode, 0) << whole.error.toStdString();
    ASSERT_TRUE(expectOldOrNew("uninterrupted", false));
    ASSERT_GT(whole.operations, 10);

    const QByteArray old = contentsOf(pristine);
    int rolledBack = 0;
    const std::vector<long> points = killPoints(whole.operations, 24);
    for (size_t i = GetParam(); i < points.size(); i += 2) {
        const long k = points[i];
        restore();
        const ChildResult run = runChild("sqlite", "save", path, k, 0);
        ASSERT_TRUE(run.killed) << "kill at " << k << " of " << whole.operations;
        // Some kills must fall where the book itself was half written and only the journal can mend it.
        if (hasHotJournal() && contentsOf(path) != old)
            ++rolledBack;
        expectOldOrNew("killed at " + std::to_string(k), k % 2 == 1);
    }
    EXPECT_GT(rolledBack, 0);
}

INSTANTIATE_TEST_SUITE_P(EvenKills, SqliteSaveKilled, ::testing::Values(size_t(0)));
INSTANTIATE_TEST_SUITE_P(OddKills, SqliteSaveKilled, ::testing::Values(size_t(1)));

TEST_F(SqliteSaveFailing, ReopensAsTheOldBook) {
    restore();
    const qint64 oldSize = QFileInfo(path).size();
    const qint64 pages[] = {1, 2, 5, 40};
    std::vector<qint64> limits;
    for (double f : {0.2, 0.5, 0.8, 0.95, 0.99})
        limits.push_back(qint64(double(oldSize) * f));
    for (qint64 p : pages)
        limits.push_back(oldSize + p * 4096);
    for (qint64 limit : limits) {
        restore();
        const std::string what = "limit " + std::to_string(limit) + " of " + std::to_string(oldSize);
        const ChildResult run = runChild("sqlite", "save", path, 0, limit);
        ASSERT_FALSE(run.killed) << what;
        const bool saved = run.exitCode == 0;
        if (!saved) {
            EXPECT_EQ(run.exitCode, 2) << what;
            EXPECT_TRUE(run.error.contains(path)) << what << ": " << run.error.toStdString();
        }
        EXPECT_EQ(expectOldOrNew(what, limit % 2 == 0), saved) << what;
    }
}

TEST_F(SqliteSaveAsKilled, LeavesNoPileOfTemporaryFiles) {
    restore();
    const ChildResult whole = runChild("sqlite", "saveas", path, 0, 0);
    ASSERT_EQ(whole.exitCode, 0) << whole.error.toStdString();
    restore();
    for (long k : killPoints(whole.operations, 6)) {
        const ChildResult run = runChild("sqlite", "saveas", path, k, 0);
        ASSERT_TRUE(run.killed) << k;
        // At most the one temporary name of this target, whatever the number of kills.
        const QStringList files = filesIn(dir.path());
        EXPECT_LE(files.size(), 4) << files.join(QLatin1Char(' ')).toStdString();
        for (const QString& f : files)
            EXPECT_TRUE(f == QLatin1String("book.ledgersql") || f == QLatin1String("pristine") ||
                        f.startsWith(QLatin1String(".book.ledgersql.saving")))
                << f.toStdString();
        expectOldOrNew("save-as killed at " + std::to_string(k), false);
    }
    const ChildResult finished = runChild("sqlite", "saveas", path, 0, 0);
    ASSERT_EQ(finished.exitCode, 0) << finished.error.toStdString();
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"book.ledgersql", "pristine"}));
    EXPECT_TRUE(expectOldOrNew("after a finished save-as", false));
}

// A write that fails says why and where, and leaves the old file, and nothing beside it.
TEST_F(FileWriteFailing, BinaryAndXmlSayWhatFailed) {
    for (const char* kind : {"binary", "xml"}) {
        const StoreKind storeKind = QLatin1String(kind) == QLatin1String("binary") ? StoreKind::Binary : StoreKind::XML;
        QTemporaryDir folder;
        const QString book = folder.filePath("book");
        ASSERT_TRUE(PersistentStore::create(storeKind, model)->saveTo(book, {}, before, nullptr));
        QFile file(book);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray old = file.readAll();
        file.close();
        for (double fraction : {0.0, 0.5, 1.0}) {
            const ChildResult run = runChild(kind, "save", book, 0, qint64(double(old.size()) * fraction) + 1);
            EXPECT_EQ(run.exitCode, 2) << kind << " " << fraction;
            EXPECT_TRUE(run.error.contains(book)) << run.error.toStdString();
            EXPECT_TRUE(run.error.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << run.error.toStdString();
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), old) << kind << " " << fraction;
            file.close();
            EXPECT_EQ(filesIn(folder.path()), QStringList{"book"}) << kind;
        }
    }
}

} // namespace

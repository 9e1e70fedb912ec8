/*
 * Covers backups copied into a folder, from the path rules up to a document that uploads itself
 * after a save. The first tests drive the folder service and its chunked transfer directly on
 * temporary directories. The later ones install a service as the shared one, save a document and
 * poll its backup until the upload ends, checking the files in the share and what the scripted
 * interface was told. The shared service and the user defaults outlive a test, so the fixture puts
 * the service back and empties the settings it used.
 */
#include "document/AccountingDocument.h"
#include "document/RemoteBackup.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/FolderBackupService.h"
#include "platform/desktop/FolderBackupTransfer.h"
#include "support/DocumentFakes.h"
#include "support/TestClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

using namespace wf;
using namespace wf::test;

namespace {

// Creates the parent folders first and hands the path back, so that a call can stand directly
// where a path is wanted.
QString write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(FolderBackupServiceTest, TheChosenFolderIsTheAccount) {
    QTemporaryDir dir;
    // An empty path means that no account is set. A path that does not exist still counts as an
    // account, and it is the credentials check that reports the missing folder, with 103 where a
    // present one gives 1.
    EXPECT_FALSE(FolderBackupService(QString()).hasAccount("WnFo"));
    FolderBackupService missing(dir.filePath("share"));
    EXPECT_TRUE(missing.hasAccount("WnFo"));
    EXPECT_EQ(missing.validateCredentials(), 103);
    EXPECT_FALSE(missing.servicesAvailable(nullptr));
    FolderBackupService present(dir.path());
    EXPECT_EQ(present.validateCredentials(), 1);
    QStringList services;
    ASSERT_TRUE(present.servicesAvailable(&services));
    EXPECT_TRUE(services.contains(RemoteBackupService::DiskService));
}

// A failure is told by what became of the folder, each with what to do, in this platform's words.
TEST(FolderBackupServiceTest, AFailureSaysWhatHappenedToTheFolder) {
    QTemporaryDir dir;
    const QString gone = dir.filePath("gone");
    // A missing folder gives 103 even with an error number of 0. In a folder that exists, needing
    // more bytes than any disk has free reads as full just as ENOSPC does, without an error
    // number. EROFS and EIO share code 106 with these and differ in the wording alone.
    struct Case {
        QString folder;
        int errorNumber;
        qint64 bytesNeeded;
        int code;
        QString told;
    } cases[] = {
        {gone, 0, 1, 103, "The backup folder \"" + QDir::toNativeSeparators(gone) + "\" cannot be found."},
        {dir.path(), ENOSPC, 1, 106, "is full."},
        {dir.path(), 0, std::numeric_limits<qint64>::max(), 106, "is full."},
        {dir.path(), EROFS, 1, 106, "Wrenfold cannot write into the backup folder"},
        {dir.path(), EIO, 1, 106, "The document could not be copied into the backup folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        const Error error = FolderBackupService::folderError(c.folder, c.errorNumber, c.bytesNeeded);
        EXPECT_EQ(error.code, c.code);
        EXPECT_TRUE(error.localizedDescription().contains(c.told)) << error.localizedDescription().toStdString();
        const QString todo = error.userInfo.value(ErrorKey::LocalizedRecoverySuggestion).toString();
        EXPECT_TRUE(todo.contains("choose another backup folder in Wrenfold's Preferences")) << todo.toStdString();
        EXPECT_FALSE(error.localizedDescription().contains(".Mac") || todo.contains("Finder"));
    }
}

TEST(FolderBackupServiceTest, PathsStayInsideTheFolderLinksIncluded) {
    QTemporaryDir outside, dir;
    const QString root = dir.filePath("root");
    QDir().mkpath(root);
    // The link lies inside the root but leads to a directory beside it. "/escape/x" has no dots in
    // it, so it can be refused only by finding out where the link goes.
    ASSERT_TRUE(QFile::link(outside.path(), root + "/escape"));
    FolderBackupService service(root);
    // "/./x" would not leave the root, yet it is refused too: a dot component is rejected as such,
    // not resolved.
    for (const char* hostile : {"/../x", "/a/../../x", "/./x", "/escape/x", "/escape"}) {
        SCOPED_TRACE(hostile);
        EXPECT_FALSE(service.localPath(QString::fromLatin1(hostile)));
        EXPECT_NE(service.makeCollection(QString::fromLatin1(hostile)), 0);
        EXPECT_EQ(service.putLocalFile(write(dir.filePath("doc.ledger"), "x"), QString::fromLatin1(hostile)), nullptr);
    }
    // Doubled and trailing slashes collapse. The expected root is canonical because the temporary
    // directory may itself be reached through a link.
    EXPECT_EQ(service.localPath("//Documents//Backups/"), QFileInfo(root).canonicalFilePath() + "/Documents/Backups");
    // Zero means success here, and one call makes the nested path.
    EXPECT_EQ(service.makeCollection("/Documents/Backups"), 0);
    bool isDirectory = false;
    EXPECT_TRUE(service.fileExists("/Documents/Backups", &isDirectory));
    EXPECT_TRUE(isDirectory);
    // The link's target is still empty, so none of the refused calls wrote through it.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

TEST(FolderBackupServiceTest, CopiesInChunksUnderATemporaryNameThenRenames) {
    QTemporaryDir dir;
    // Three full chunks and 17 bytes over, so the last piece is a short one and a single step
    // cannot finish the copy.
    const QByteArray bytes(FolderBackupService::ChunkSize * 3 + 17, 'b');
    const QString source = write(dir.filePath("Books.ledger"), bytes);
    QDir().mkpath(dir.filePath("share"));
    FolderBackupTransfer transfer(source, dir.filePath("share/Books.ledger"), "/Books.ledger",
                                  FolderBackupService::ChunkSize);
    EXPECT_EQ(transfer.contentLength(), bytes.size());
    EXPECT_EQ(transfer.bytesTransferred(), 0);
    transfer.step();
    EXPECT_EQ(transfer.bytesTransferred(), FolderBackupService::ChunkSize);
    EXPECT_EQ(transfer.state(), RemoteBackupTransfer::State::Running);
    // After one chunk the final name must not exist yet, or a half-written copy could be taken for
    // a backup.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("share/Books.ledger")));
    // The first step was taken by hand; the event loop carries the transfer through the rest.
    ASSERT_TRUE(runEventLoopUntil([&] { return transfer.state() != RemoteBackupTransfer::State::Running; }));
    EXPECT_EQ(transfer.state(), RemoteBackupTransfer::State::Finished);
    EXPECT_EQ(transfer.bytesTransferred(), bytes.size());
    QFile copy(dir.filePath("share/Books.ledger"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    // One file in the share means that the temporary one was renamed and not left beside the copy.
    EXPECT_EQ(QDir(dir.filePath("share")).entryList(QDir::Files).size(), 1);
}

// A transfer that never moves.
class StalledTransfer : public RemoteBackupTransfer {
public:
    // Stays at 10 of 100 bytes and Running, so a poll sees neither progress nor an end.
    qint64 bytesTransferred() const override { return 10; }
    qint64 contentLength() const override { return 100; }
    QString uri() const override { return "/Documents/Wrenfold Backups/Books.ledger"; }
    State state() const override { return State::Running; }
    Error error() const override { return {}; }
};

// Keeps the folder service's constructors and checks, but starts a transfer that copies nothing,
// whatever paths it is given.
class StallingService : public FolderBackupService {
public:
    using FolderBackupService::FolderBackupService;
    std::shared_ptr<RemoteBackupTransfer> putLocalFile(const QString&, const QString&) override {
        return std::make_shared<StalledTransfer>();
    }
};

class RemoteBackupTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedInteraction ui;
    std::unique_ptr<RemoteBackupService> previous;
    QString share() const { return dir.filePath("share"); }
    void SetUp() override {
        QDir().mkpath(share());
        // install() takes the new service and returns the one it replaces, which is kept until
        // TearDown.
        previous = RemoteBackupService::install(std::make_unique<FolderBackupService>(share()));
    }
    void TearDown() override {
        RemoteBackupService::install(std::move(previous));
        for (const QString& key : {RemoteBackup::OnSaveKey, RemoteBackup::FolderPathKey,
                                   RemoteBackup::DateStampFormatKey, RemoteBackup::ClobbersPreviousKey})
            UserDefaults::standard().setObject({}, key);
    }
    // Saving is part of the setup: with OnSaveKey switched on beforehand, the document comes back
    // with a backup already pending.
    std::unique_ptr<AccountingDocument> savedDocument() {
        auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
        Error error;
        EXPECT_TRUE(
            document->saveToURL(dir.filePath("Books.ledger"), Document::BinaryTypeName, SaveOperation::SaveAs, &error));
        return document;
    }
};

TEST_F(RemoteBackupTest, EachSaveUploadsACopyAndNamesDoNotClobberWhenAsked) {
    UserDefaults::standard().setObject(true, RemoteBackup::OnSaveKey);
    UserDefaults::standard().setObject(false, RemoteBackup::ClobbersPreviousKey);
    auto document = savedDocument();
    for (const char* expected : {"Books.ledger", "Books 2.ledger", "Books 3.ledger"}) {
        SCOPED_TRACE(expected);
        // On the first pass the save in savedDocument() has already started the upload, so a
        // further save is made on the later passes only. With clobbering off, the second and third
        // copies become "Books 2" and "Books 3".
        if (!document->remoteBackupPending()) {
            Error error;
            ASSERT_TRUE(document->saveDocument(&error));
        }
        ASSERT_TRUE(document->remoteBackupPending());
        ASSERT_TRUE(runEventLoopUntil([&] { return !document->remoteBackupPending(); }));
        EXPECT_TRUE(QFileInfo::exists(share() + "/Documents/Wrenfold Backups/" + expected));
    }
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_EQ(ui.percentages.last(), 100.0);
}

TEST_F(RemoteBackupTest, HostileStampsAndFolderPathsStayInTheFolder) {
    auto document = savedDocument();
    // Dot components are dropped, not resolved: "/./a/../b" becomes "/a/b" and not "/b", and ".."
    // alone leaves the top of the share. The stamp "%Y/%m" gives "2001/01", whose slash turns into
    // a dash so that it cannot name a folder. The stamp ".." is harmless within a longer name:
    // "Books ", ".." and ".ledger" join to "Books ...ledger".
    struct Case {
        const char* folder;
        const char* stamp;
        const char* expectedFile;
    } cases[] = {
        {"/../../etc", "%Y/%m", "/etc/Books 2001-01.ledger"},
        {"/./a/../b", "", "/a/b/Books.ledger"},
        {"..", "..", "/Books ...ledger"},
    };
    // The expected name holds a fixed year and month, so the stamp must not depend on the day the
    // test is run.
    TestClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        UserDefaults::standard().setObject(QString::fromLatin1(c.folder), RemoteBackup::FolderPathKey);
        UserDefaults::standard().setObject(QString::fromLatin1(c.stamp), RemoteBackup::DateStampFormatKey);
        Error error = document->remoteBackup().backupToDotMacAccount(RemoteBackupService::shared());
        ASSERT_FALSE(error) << error.localizedDescription().toStdString();
        ASSERT_TRUE(runEventLoopUntil([&] {
            // The test polls by itself here, so that the upload's end is noticed without waiting
            // for a timer.
            document->remoteBackup().poll();
            return !document->remoteBackup().isUploading();
        }));
        EXPECT_TRUE(QFileInfo::exists(share() + QString::fromLatin1(c.expectedFile)));
    }
    // A name of dots alone falls back to "Backup", a slash becomes a dash and a null character is
    // removed.
    EXPECT_EQ(RemoteBackup::sanitisedName(QStringLiteral("..")), "Backup");
    EXPECT_EQ(RemoteBackup::sanitisedName(QStringLiteral("a/b")), "a-b");
    EXPECT_EQ(RemoteBackup::sanitisedName(QStringLiteral("a") + QChar(0) + "b"), "ab");
}

TEST_F(RemoteBackupTest, AFileWhereTheFolderShouldBeMovesTheBackupToTheNextName) {
    // No folder path is set in this test, so the backup heads for the default folder, whose name
    // is now taken by a plain file.
    write(share() + "/Documents/Wrenfold Backups", "not a folder");
    auto document = savedDocument();
    ASSERT_FALSE(document->remoteBackup().backupToDotMacAccount(RemoteBackupService::shared()));
    ASSERT_TRUE(runEventLoopUntil([&] {
        document->remoteBackup().poll();
        return !document->remoteBackup().isUploading();
    }));
    EXPECT_TRUE(QFileInfo::exists(share() + "/Documents/Wrenfold Backups 2/Books.ledger"));
}

TEST_F(RemoteBackupTest, AStalledTransferEndsThePollAndClearsThePendingFlag) {
    TestClock clock;
    // Despite its name, this variable holds the fixture's folder service, which install()
    // returned; it goes back in at the end of the test.
    auto stalling = RemoteBackupService::install(std::make_unique<StallingService>(share()));
    UserDefaults::standard().setObject(true, RemoteBackup::OnSaveKey);
    auto document = savedDocument();
    ASSERT_TRUE(runEventLoopUntil([&] { return document->remoteBackup().isUploading(); }));
    EXPECT_TRUE(document->remoteBackupPending());
    document->remoteBackup().poll();
    // The polls before and after this step see the same 10 bytes. Once more than StallSeconds have
    // passed between them, the second gives the upload up, clears the pending flag and reports
    // 103.
    clock.advance(RemoteBackup::StallSeconds + 1);
    document->remoteBackup().poll();
    EXPECT_FALSE(document->remoteBackup().isUploading());
    EXPECT_FALSE(document->remoteBackupPending());
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(ui.errors.first().code, 103);
    RemoteBackupService::install(std::move(stalling));
}

TEST_F(RemoteBackupTest, ErrorsAndRoadsWithoutAnUpload) {
    // Statuses 1 and 101 are no error and 103 keeps its code. The rest, the unlisted 7 among them,
    // come out as 106.
    struct Case {
        int status;
        int code;
    } cases[] = {{1, 0}, {101, 0}, {103, 103}, {106, 106}, {100, 106}, {7, 106}};
    for (const Case& c : cases)
        EXPECT_EQ(RemoteBackup::errorForDotMacErrorCode(c.status).code, c.code) << c.status;

    // A document never saved has no file to copy, so the user is told to save it first.
    auto untitled = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    untitled->remoteBackup().backupToDotMac();
    EXPECT_TRUE(ui.calls.contains("needsSave"));

    // With no service at all the user is sent to sign up, and nothing is left pending. The folder
    // service has to be back before the last case, which needs its failure and not the sign-up.
    auto none = RemoteBackupService::install(nullptr);
    auto document = savedDocument();
    document->remoteBackup().backupToDotMac();
    EXPECT_TRUE(ui.calls.contains("signup"));
    EXPECT_FALSE(document->remoteBackupPending());
    RemoteBackupService::install(std::move(none));

    // A folder that went away is a network failure.
    QDir(share()).removeRecursively();
    document->remoteBackup().backupToDotMac();
    ASSERT_FALSE(ui.errors.isEmpty());
    EXPECT_EQ(ui.errors.last().code, 103);
}

} // namespace

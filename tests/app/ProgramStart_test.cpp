/*
 * Checks how a starting program chooses between handing over to one already running and opening
 * its own window. HandOffPlace::find picks a folder and a socket path from an environment and a
 * file system that the tests can alter; Application::start takes that place and returns an exit
 * code when it handed over, or nothing when it runs on. Several Application objects live in one
 * process here and share its user defaults and top-level widgets. The fixture therefore resets the
 * defaults before a test, and documents are closed before the next case.
 */
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/DesktopFiles.h"
#include "app/handoff/HandOffPlace.h"
#include "app/handoff/LocalHandOff.h"
#include "document/AccountingDocument.h"
#include "document/RecentDocuments.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentUpgradeWindowController.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/desktop/WindowController.h"
#include "support/EventLoop.h"
#include "support/Fixtures.h"
#include "support/PreviousModelBooks.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace wf;
using wf::test::failTest;

namespace {

using Status = HandOffPlace::PathStatus;

// The real file system, except that the paths named are reported as another user's.
HandOffPlace::FileSystem ownedByAnother(QStringList paths) {
    // Only status is replaced. The lambda keeps its own copy of the real function, since it
    // outlives this call and must not end up calling itself.
    HandOffPlace::FileSystem files = HandOffPlace::FileSystem::real();
    auto real = files.status;
    files.status = [real, paths](const QString& path) {
        Status status = real(path);
        // A path that is not there keeps its Missing status, so a test that wants a foreign file
        // has to create it first. Otherwise the owner becomes one above the real one, say 1001 for
        // 1000, which no longer equals the uid from environment(). Paths are compared as plain
        // strings.
        if (paths.contains(path) && status.kind != Status::Missing)
            status.owner += 1;
        return status;
    };
    return files;
}

HandOffPlace::Environment environment(const QString& runtime, const QString& temporary,
                                      const QString& display = QStringLiteral(":7")) {
    HandOffPlace::Environment e;
    e.runtimeFolder = runtime;
    e.temporaryFolder = temporary;
    e.display = display;
    // The real uid, because the folders the tests create on disk belong to it and have to pass the
    // owner check.
    e.userId = uint(getuid());
    return e;
}

QString folderWithMode(const QTemporaryDir& dir, const QString& name, int mode) {
    const QString path = dir.filePath(name);
    // mkpath also succeeds on a folder that exists, so this can change the mode of one made
    // earlier. The separate chmod sets the exact mode, free of the umask.
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    return path;
}

// A socket file nobody listens at: what a program that crashed leaves behind.
void leaveSocketBehind(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Strictly less, so that a zero byte remains after the name: memcpy leaves out the terminator,
    // and the zeroed address supplies it.
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // bind creates the socket file, and close does not remove it. With no listen in between, a
    // connection to it is refused. bind fails when the path already exists, so the caller must
    // clear it first.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

void forgetDocuments() {
    UserDefaults& defaults = UserDefaults::standard();
    // The suppress key is removed with the others and then set again, so a test that wants the
    // splash has to remove it after calling this.
    for (const QString& key : {RecentDocuments::LastDocumentURLKey, RecentDocuments::RecentDocumentsKey,
                               AppDelegate::VersionKey, AppDelegate::SuppressSplashWindowKey})
        defaults.removeObject(key);
    // A start waits for its splash panel to be drawn; these starts show none.
    defaults.setBool(true, AppDelegate::SuppressSplashWindowKey);
}

QString savedBook(const QTemporaryDir& dir, const QString& name) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    const QString path = dir.filePath(name);
    Error error;
    EXPECT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
    return path;
}

// The visible windows of the program's own that show one of the application's documents.
QList<QWidget*> documentWindows(const Application& application) {
    QList<QWidget*> shown;
    // topLevelWidgets covers the whole process; the match against this application's documents
    // keeps out the windows of a second Application. A minimized window still counts as visible.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            if (WindowController* controller = WindowController::forWindow(window))
                for (AccountingDocument* document : application.documents().documents())
                    if (controller->document() == document)
                        shown << window;
    return shown;
}

} // namespace

TEST(HandOffPlace, TheRuntimeFolderElseAFolderOfTheUsersOwnCheckedForOwnerAndMode) {
    QTemporaryDir dir;
    const QString runtime = folderWithMode(dir, "run", 0700);
    const QString temporary = folderWithMode(dir, "tmp", 0777);
    const QString own = temporary + QStringLiteral("/wrenfold-%1").arg(getuid());

    struct Case {
        const char* what;
        QString runtime;
        HandOffPlace::FileSystem files;
        QString folder; // empty: no place
    };
    // The rows share one temporary folder. The user's own folder made in the second row is found
    // again by later ones, and because it exists by then, the last row can report it as another
    // user's.
    const Case cases[] = {
        {"the runtime folder", runtime, HandOffPlace::FileSystem::real(), runtime},
        {"no runtime folder", QString(), HandOffPlace::FileSystem::real(), own},
        {"a relative runtime folder", QStringLiteral("run"), HandOffPlace::FileSystem::real(), own},
        {"a runtime folder open to others", folderWithMode(dir, "open", 0755), HandOffPlace::FileSystem::real(), own},
        {"a runtime folder of another user", runtime, ownedByAnother({runtime}), own},
        {"a missing runtime folder", dir.filePath("gone"), HandOffPlace::FileSystem::real(), own},
        {"both of another user", runtime, ownedByAnother({runtime, own}), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HandOffPlace place = HandOffPlace::find(environment(c.runtime, temporary), c.files);
        if (c.folder.isEmpty()) {
            EXPECT_FALSE(place.isUsable());
            EXPECT_TRUE(place.problem().contains("another user")) << place.problem().toStdString();
            EXPECT_EQ(place.socketState(), HandOffPlace::SocketState::Foreign);
            continue;
        }
        ASSERT_TRUE(place.isUsable()) << place.problem().toStdString();
        EXPECT_EQ(QFileInfo(place.socketPath()).path(), c.folder);
        EXPECT_EQ(place.socketState(), HandOffPlace::SocketState::Missing);
    }
    // The folder made for the user is private.
    for (QFile::Permission other :
         {QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup, QFile::ReadOther, QFile::WriteOther, QFile::ExeOther})
        EXPECT_FALSE(QFileInfo(own).permissions().testFlag(other));

    // A folder of the user's own already there with another mode is not taken, nor changed.
    ::chmod(QFile::encodeName(own).constData(), 0755);
    // The real file system is used here, so the owner is right and only the mode can be the ground
    // for refusal.
    const HandOffPlace refused = HandOffPlace::find(environment(QString(), temporary));
    EXPECT_FALSE(refused.isUsable());
    EXPECT_TRUE(refused.problem().contains("mode 755")) << refused.problem().toStdString();
    // 0755 lets others enter the folder; had find tightened it to 0700, this bit would be gone.
    EXPECT_TRUE(QFileInfo(own).permissions().testFlag(QFile::ExeOther));
}

TEST(HandOffPlace, OneSocketPerDisplayNamedSafely) {
    QTemporaryDir dir;
    const QString runtime = folderWithMode(dir, "run", 0700);
    auto socketFor = [&](const QString& display) {
        return HandOffPlace::find(environment(runtime, QString(), display)).socketPath();
    };
    EXPECT_EQ(QFileInfo(socketFor(":0")).fileName(), "wrenfold-:0");
    EXPECT_NE(socketFor(":0"), socketFor(":1"));
    EXPECT_NE(socketFor("wayland-0"), socketFor("wayland-1"));
    // A display naming a path, or a long one, stays one file in the folder, told apart by a hash.
    for (const QString& display : {QStringLiteral("/tmp/launch-x/org.x:0"), QStringLiteral("../../etc/passwd"),
                                   QString(200, QLatin1Char('d')), QString()}) {
        const QString path = socketFor(display);
        // Joined unchanged, the slashes of the first two displays would put the socket in another
        // folder.
        EXPECT_EQ(QFileInfo(path).path(), runtime) << display.toStdString();
        // With its prefix the 200-letter display would make a name of 209 characters, while a Unix
        // socket address holds only about a hundred bytes for the whole path.
        EXPECT_LE(QFileInfo(path).fileName().size(), 42);
    }
    // Replacing the slash with an underscore and nothing more would give both displays the same
    // file name.
    EXPECT_NE(socketFor("/a:0"), socketFor("_a:0"));
}

// Gives each test a scratch folder and a usable place in it. The order of the members matters, as
// they are initialized in order of declaration: dir must exist before runtime and place are made
// from it, and presenter before scoped. All of them are built before SetUp runs.
class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override { forgetDocuments(); }
    void TearDown() override {
        UserDefaults::standard().removeObject(AppDelegate::SuppressSplashWindowKey);
        // Objects handed to deleteLater go only when an event loop gets to them; none runs between
        // tests, so they are flushed here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    const QString runtime = folderWithMode(dir, "run", 0700);
    const HandOffPlace place = HandOffPlace::find(environment(runtime, dir.path()));
};

TEST_F(ProgramStart, ASecondStartShowsTheRunningProgramsWindowOrOpensTheLastDocument) {
    const QString books = savedBook(dir, "Books.ledger");
    RecentDocuments::noteDocument(books);
    Application first;
    // An empty optional means the program goes on running; a value is the exit code of a start
    // that is over.
    ASSERT_FALSE(first.start(place, {}));
    ASSERT_EQ(place.socketState(), HandOffPlace::SocketState::Own);
    ASSERT_EQ(documentWindows(first).size(), 1);
    QWidget* shown = documentWindows(first).first();

    // Running with its window: a second start hands over and ends; the first brings its window to the front.
    shown->showMinimized();
    {
        Application second;
        // The second start finds the first listening at the same place. It ends with 0 and opens
        // no document, though the defaults name a last one.
        EXPECT_EQ(second.start(place, {}), std::optional<int>(0));
        EXPECT_TRUE(second.documents().documents().isEmpty());
    }
    // Both programs share this process, so the first needs turns of the event loop to act on the
    // message.
    EXPECT_TRUE(runEventLoopUntil([&] { return !shown->isMinimized(); }));
    EXPECT_EQ(MainWindowTracker::shared().mainWindow(), shown);

    // Its last window closed with Close: the program runs on with no window and no document...
    ASSERT_TRUE(first.router().sendAction("performClose:", {}, shown));
    EXPECT_TRUE(first.documents().documents().isEmpty());
    // Qt would otherwise end the program when its last window closes, and nobody would listen for
    // the later start.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    test::runTurns(5);
    EXPECT_TRUE(documentWindows(first).isEmpty());

    // ...and a later start makes it open the last document again.
    {
        Application second;
        EXPECT_EQ(second.start(place, {}), std::optional<int>(0));
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return documentWindows(first).size() == 1; }));
    EXPECT_EQ(first.documents().documents().first()->fileURL(), books);
    first.documents().closeDocument(first.documents().documents().first(), {});
}

TEST_F(ProgramStart, AStartThatCannotHandOverOpensItsOwnWindow) {
    RecentDocuments::noteDocument(savedBook(dir, "Books.ledger"));
    const QString socket = place.socketPath();
    const QString ownFolder = dir.filePath(QStringLiteral("wrenfold-%1").arg(getuid()));
    struct Case {
        const char* what;
        // Runs inside the loop, once the old socket is gone, and arranges the files on disk before
        // it returns the place to try.
        std::function<HandOffPlace()> prepare;
        bool listens; // the start takes the place for later starts
    };
    const Case cases[] = {
        {"no program running", [&] { return place; }, true},
        {"a socket left behind by a program gone",
         [&] {
             leaveSocketBehind(socket);
             return place;
         },
         true},
        {"a socket of another user",
         [&] {
             // The file has to exist, or ownedByAnother would leave it Missing and the place would
             // be free to take.
             leaveSocketBehind(socket);
             return HandOffPlace::find(environment(runtime, dir.path()), ownedByAnother({socket}));
         },
         false},
        {"a runtime folder of another user and a folder of the user's own with a wrong mode",
         [&] {
             // 0750 lets the group in, which is enough to refuse the fallback folder; with the
             // runtime folder refused as well, no place is left.
             folderWithMode(dir, QFileInfo(ownFolder).fileName(), 0750);
             return HandOffPlace::find(environment(runtime, dir.path()), ownedByAnother({runtime}));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A socket file from the case before would make bind fail in leaveSocketBehind.
        QFile::remove(socket);
        const HandOffPlace tried = c.prepare();
        // Read after prepare, which may itself create the socket file.
        const bool socketBefore = QFileInfo::exists(socket);
        Application alone;
        EXPECT_FALSE(alone.start(tried, {}));
        EXPECT_EQ(documentWindows(alone).size(), 1) << "a window shows";
        if (c.listens) {
            EXPECT_EQ(tried.socketState(), HandOffPlace::SocketState::Own);
            // The next start finds it.
            Application later;
            EXPECT_EQ(later.start(tried, {}), std::optional<int>(0));
            EXPECT_TRUE(later.documents().documents().isEmpty());
        } else {
            // Nothing is made, removed or sent where the user's checks fail.
            EXPECT_NE(tried.socketState(), HandOffPlace::SocketState::Own);
            EXPECT_EQ(QFileInfo::exists(socket), socketBefore);
            EXPECT_TRUE(QDir(ownFolder).isEmpty());
        }
        for (AccountingDocument* document : alone.documents().documents())
            alone.documents().closeDocument(document, {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ProgramStart, NoMessageGoesToASocketThatIsNotTheUsers) {
    // A program listens at the socket, but the socket reads as another user's: the start neither sends there
    // nor removes it, and opens its own window.
    RecentDocuments::noteDocument(savedBook(dir, "Books.ledger"));
    bool received = false;
    LocalHandOff listening(4096, [&](const QByteArray&) { received = true; });
    ASSERT_TRUE(listening.listen(place.socketPath()));
    // Same path and same listener as place; only the reported owner of the socket differs, so the
    // owner check alone decides.
    const HandOffPlace foreign =
        HandOffPlace::find(environment(runtime, dir.path()), ownedByAnother({place.socketPath()}));
    ASSERT_EQ(foreign.socketState(), HandOffPlace::SocketState::Foreign);
    Application alone;
    EXPECT_FALSE(alone.start(foreign, {}));
    // Gives a message sent by mistake time to arrive; without these turns the check below would
    // prove nothing.
    test::runTurns(20);
    EXPECT_FALSE(received);
    EXPECT_TRUE(listening.isListening());
    EXPECT_TRUE(QFileInfo::exists(place.socketPath()));
    EXPECT_EQ(documentWindows(alone).size(), 1);
    for (AccountingDocument* document : alone.documents().documents())
        alone.documents().closeDocument(document, {});
}

// A file on the command line that cannot be taken tells the user so in front of everything: the splash panel,
// which stays on top, is gone before the alert, and the start still ends with a document.
TEST_F(ProgramStart, AnAlertAboutAStartsFileComesAfterTheSplashIsGone) {
    // Looks for the splash at the moment an alert runs, since a look after the start returned
    // could not tell which of the two went first. It notes the title of an alert that found the
    // splash showing, then passes the alert on to the scripted base class.
    struct SplashWatchingPresenter : ScriptedSheetPresenter {
        using ScriptedSheetPresenter::ScriptedSheetPresenter;
        QStringList splashUnder;
        int runAlert(const Alert& alert) override {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == QLatin1String("SplashWindow") && window->isVisible())
                    splashUnder << alert.title;
            return ScriptedSheetPresenter::runAlert(alert);
        }
    };
    const QString broken = dir.filePath("Broken.ledger");
    {
        // The inner scope closes the file, so its 512 bytes are on disk before the program reads
        // it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(512, '\xff'));
    }
    struct Case {
        QString file;
        QString alert;
    };
    const Case cases[] = {
        {test::fixturePath(QStringLiteral("../translators/fixtures/books.qif")),
         QStringLiteral("The file cannot be imported.")},
        {broken, QStringLiteral("The document \"Broken.ledger\" could not be opened.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        forgetDocuments();
        // Has to come after forgetDocuments, which sets this key; with it set no splash would show
        // and the test would prove nothing.
        UserDefaults::standard().removeObject(AppDelegate::SuppressSplashWindowKey);
        SplashWatchingPresenter watching(failTest());
        watching.expectAlert(c.alert, Alert::FirstButton);
        Application alone;
        EXPECT_FALSE(alone.start(place, {c.file}));
        EXPECT_EQ(watching.pendingCount(), 0);
        EXPECT_TRUE(watching.splashUnder.isEmpty()) << "the splash still showed";
        EXPECT_EQ(alone.delegate().splashWindow(), nullptr);
        EXPECT_EQ(alone.documents().documents().size(), 1) << "a new document is made in its place";
        for (AccountingDocument* document : alone.documents().documents())
            alone.documents().closeDocument(document, {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A book of the previous version given at start opens through the upgrade assistant; the splash panel, which stays
// on top, must not cover the assistant's introduction while it waits for the user.
TEST_F(ProgramStart, AnOldBookGivenAtStartShowsTheUpgradeAssistantWithoutTheSplash) {
    const QString path = dir.filePath("Old.ledger");
    {
        auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        // An empty new book is copied into the old model and saved there, which gives the start a
        // file that needs the upgrade.
        std::unique_ptr<ObjectContext> old = test::copyToPreviousModel(*document->managedObjectContext());
        Error error;
        ASSERT_TRUE(test::savePreviousModelBook(*old, path, StoreKind::Binary, &error))
            << error.localizedDescription().toStdString();
    }
    UserDefaults::standard().removeObject(AppDelegate::SuppressSplashWindowKey);
    // Starts as true, so the test fails when the sheet never comes or belongs to another
    // controller.
    bool splashOver = true;
    // Set up before the start, because the sheet runs while start has not yet returned. The
    // handler plays the user's part.
    presenter.expectSheet("DocumentUpgradeWindowController", [&](QDialog* sheet) {
        auto* upgrade = dynamic_cast<DocumentUpgradeWindowController*>(WindowController::forWindow(sheet));
        if (!upgrade)
            return 0;
        splashOver = false;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("SplashWindow") && window->isVisible())
                splashOver = true;
        upgrade->nextPageButton()->click();
        // The first click sets the upgrade going, which needs the event loop to reach its last
        // page; the click after this wait ends the assistant.
        EXPECT_TRUE(runEventLoopUntil([&] { return upgrade->currentPage() == DocumentUpgradeWindowController::End; }));
        upgrade->nextPageButton()->click();
        return sheet->result();
    });
    Application alone;
    EXPECT_FALSE(alone.start(place, {path}));
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_FALSE(splashOver) << "the splash covered the assistant";
    ASSERT_EQ(alone.documents().documents().size(), 1);
    EXPECT_EQ(alone.documents().documents().first()->fileURL(), path);
    // The upgraded book is not saved yet: closing it asks, and Don't Save leaves the old file.
    presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    for (AccountingDocument* document : alone.documents().documents())
        alone.documents().closeDocument(document, {});
    EXPECT_EQ(presenter.pendingCount(), 0);
}

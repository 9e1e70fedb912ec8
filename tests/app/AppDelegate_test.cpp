/*
 * Drives the whole application from launch to close and checks what start-up, the menus, the
 * edited mark and the keyboard focus do. The tests share the process-wide UserDefaults, so the
 * remembered documents and version are cleared before an Application is built; saving a book then
 * records it as the one the next launch reopens. Most register tests go through RegisterInApp,
 * which saves a book, launches on it and leaves the first Checking row selected and in focus. Menu
 * commands are then triggered or sent through the ActionRouter, and the results are read from the
 * window, the document and the scripted presenter. Work that finishes in later event loop turns is
 * waited for before it is checked.
 */
#include "../register/support/RegisterBooks.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "document/AccountingDocument.h"
#include "document/RecentDocuments.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentPasswordWindowController.h"
#include "document/ui/DocumentWindowController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LedgerViewController.h"
#include "library/ui/LibraryOutlineView.h"
#include "model/LedgerTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/SplitTransactionWindowController.h"
#include "register/ui/TransfersView.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineViewAdditions.h"
#include "uikit/ui/PopUpInspectorPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {
// Must run before saveBooks(), which records a last document again, and before a launch, which
// reads these keys. Without it, a book or version left by an earlier test would decide what the
// next Application opens or shows.
void forgetDocuments() {
    UserDefaults& defaults = UserDefaults::standard();
    for (const QString& key : {RecentDocuments::LastDocumentURLKey, RecentDocuments::RecentDocumentsKey,
                               AppDelegate::VersionKey, AppDelegate::SuppressSplashWindowKey})
        defaults.removeObject(key);
}

// Saving has a side effect the tests rely on: the path becomes the last document URL, so the next
// launch reopens this book. A failed save is reported with EXPECT, because ASSERT can't be used in
// a function that returns a value, and the path is returned regardless.
QString saveBooks(const QString& path) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    Error error;
    EXPECT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
    return path;
}

// Matches on the action name rather than the title, since titles such as Undo's change with the
// state. The first match wins and submenus are not searched; with no match the result is null,
// which callers must check before use unless the item is sure to be there.
QAction* itemFor(const QList<QMenu*>& menus, const QString& action) {
    for (QMenu* menu : menus)
        for (QAction* item : menu->actions())
            if (ActionRouter::actionName(item) == action)
                return item;
    return nullptr;
}
} // namespace

// The notes show when a stored number is below 40, and the stored value only ever rises to 40: 39
// shows them and becomes 40, while 41 shows nothing and stays 41. With nothing stored there is no
// older version to speak of, so the notes stay away but 40 is still written.
TEST(AppDelegate, ReleaseNotesShowForAnOlderVersionAndFortyIsStored) {
    struct Case {
        QVariant stored;
        bool shown;
        qint64 after;
    };
    const Case cases[] = {
        {QVariant(), false, 40}, {39, true, 40},
        {40, false, 40},         {41, false, 41},
        {-5, true, 40},          {QStringLiteral("forty"), false, 40}, // not a number: as if none were stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Declared before the Application in the same scope, so it is destroyed after it and is
        // still there for whatever the Application does while closing down.
        ScriptedSheetPresenter presenter(failTest());
        forgetDocuments();
        // The clearing above comes first in each round because the round before has just stored
        // its own version number.
        UserDefaults::standard().setObject(c.stored, AppDelegate::VersionKey);
        // A new Application for each case keeps the count of notes shown to this one launch, so it
        // can be compared with exactly 0 or 1.
        Application application;
        application.delegate().applicationDidFinishLaunching();
        EXPECT_EQ(application.delegate().releaseNotesShown(), c.shown ? 1 : 0);
        EXPECT_EQ(UserDefaults::standard().integerForKey(AppDelegate::VersionKey), c.after);
        EXPECT_TRUE(application.delegate().finishedLaunching());
        EXPECT_EQ(application.delegate().splashWindow(), nullptr) << "the road ends with the splash hidden";
    }
}

// Three launches on the same path: the book intact, then damaged, then removed. The first two
// Applications live in blocks of their own, so each is gone before the file is changed or the next
// one is built.
TEST(AppDelegate, StartUpReopensTheLastDocumentElseANewOne) {
    QTemporaryDir dir;
    ScriptedSheetPresenter presenter(failTest());
    forgetDocuments();
    const QString path = saveBooks(dir.filePath("Books.ledger"));
    // The launches below depend on this: the save, not an explicit call, is what made the book the
    // last document.
    ASSERT_EQ(RecentDocuments::lastDocumentURL(), path);
    {
        Application application;
        // The answer is no while a last document waits to be reopened, or an untitled window would
        // open beside it. Once launching has finished the answer turns to yes.
        EXPECT_FALSE(application.delegate().applicationShouldOpenUntitledFile());
        application.delegate().applicationDidFinishLaunching();
        EXPECT_TRUE(application.delegate().applicationShouldOpenUntitledFile());
        ASSERT_EQ(application.documents().documents().size(), 1);
        EXPECT_EQ(application.documents().documents()[0]->fileURL(), path);
    }
    // There but unreadable: a new document, and an alert naming the file and the reason; the file is untouched.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // ReadWrite opens without truncating, so the start of the file stays as it was and 64
        // bytes from the middle are overwritten: in a file of 4096 bytes, bytes 2048 to 2111. The
        // block's end closes the file, which puts the bytes on disk before they are read back.
        file.seek(file.size() / 2);
        file.write(QByteArray(64, '\xff'));
    }
    // Taken after the damage and before the launch, to show later that the failed opening wrote
    // nothing to the file. If the file can't be read here the result is empty, and the comparison
    // below fails against the real contents.
    const QByteArray damaged = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        // Queued before the launch, because the alert comes up during it and needs its answer
        // ready.
        presenter.expectAlert(QStringLiteral("The document \"Books.ledger\" could not be opened."), Alert::FirstButton);
        Application application;
        application.delegate().applicationDidFinishLaunching();
        // Nothing pending means the alert was really shown; an alert that never came would leave
        // the expectation in the queue.
        EXPECT_EQ(presenter.pendingCount(), 0);
        ASSERT_EQ(application.documents().documents().size(), 1);
        // A document without a file URL has never been saved, which tells the replacement apart
        // from a half-opened book.
        EXPECT_TRUE(application.documents().documents()[0]->fileURL().isEmpty());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    // Closed before the removal below, since some platforms refuse to remove a file that is still
    // open.
    file.close();
    // Gone since: a new document takes its place, without a word.
    QFile::remove(path);
    Application application;
    application.delegate().applicationDidFinishLaunching();
    ASSERT_EQ(application.documents().documents().size(), 1);
    EXPECT_TRUE(application.documents().documents()[0]->fileURL().isEmpty());
}

// Shown and hidden by hand here, because a full launch ends with the splash already gone and
// leaves nothing to look at.
TEST(AppDelegate, SplashShowsUnlessSuppressedWithTheDocumentToReopen) {
    EXPECT_EQ(AppDelegate::splashCaption({}), "Loading...");
    EXPECT_EQ(AppDelegate::splashCaption("/home/a/Books.ledger"), "Loading \"Books.ledger\"...");
    forgetDocuments();
    Application application;
    application.delegate().showSplashWindow();
    ASSERT_NE(application.delegate().splashWindow(), nullptr);
    EXPECT_EQ(application.delegate().splashWindow()->findChild<QLabel*>("caption")->text(), "Loading...");
    // The splash must not take the keyboard from the document window that opens while it is up.
    EXPECT_TRUE(application.delegate().splashWindow()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    application.delegate().hideSplashWindow();
    EXPECT_EQ(application.delegate().splashWindow(), nullptr);

    // Set after the Application was built and after a first showing, so this also checks that the
    // setting is read each time the splash is asked for and not once at the start.
    UserDefaults::standard().setBool(true, AppDelegate::SuppressSplashWindowKey);
    application.delegate().showSplashWindow();
    EXPECT_EQ(application.delegate().splashWindow(), nullptr);
    // The defaults outlast this test, so a key left behind would keep the splash away in later
    // ones.
    UserDefaults::standard().removeObject(AppDelegate::SuppressSplashWindowKey);
}

// The document is a saved book just reopened and not edited, which is why Save and Revert are off
// while Save As and Close are on.
TEST(AppDelegate, MenusValidateAgainstTheDocumentWindow) {
    QTemporaryDir dir;
    ScriptedSheetPresenter presenter(failTest());
    forgetDocuments();
    saveBooks(dir.filePath("Books.ledger"));
    Application application;
    application.delegate().applicationDidFinishLaunching();
    // value(0) gives null for an empty list, so a launch that opened nothing fails the check below
    // instead of reading past the end.
    AccountingDocument* document = application.documents().documents().value(0);
    ASSERT_NE(document, nullptr);
    QWidget* window = application.documents().mainWindowController(document)->window();
    const QList<QMenu*> menus = application.delegate().mainMenus();
    // No menu is opened here, so the validation that opening would bring is run by hand. The
    // window is where the search for a responder starts, which keeps the result independent of the
    // focus.
    for (QMenu* menu : menus)
        application.router().validateMenu(menu, window);

    struct Case {
        const char* action;
        bool enabled;
    };
    const Case cases[] = {
        {"saveDocument:", false},  {"revertDocumentToSaved:", false},
        {"saveDocumentAs:", true}, {"performClose:", true},
        {"newDocument:", true},    {"checkForUpdates:", true},
        {"terminate:", true},      {"showPreferences:", true},
        {"runPageLayout:", true},
    };
    for (const Case& c : cases) {
        QAction* item = itemFor(menus, c.action);
        ASSERT_NE(item, nullptr) << c.action;
        EXPECT_EQ(item->isEnabled(), c.enabled) << c.action;
    }
    EXPECT_EQ(application.delegate().deleteMenuItem()->shortcut(), QKeySequence(Qt::Key_Backspace));

    // Page Setup over the accounts summary keeps the pane's own page settings; the document's stay as they were
    // (they are kept in memory only); a cancelled panel changes nothing.
    auto* summary = dynamic_cast<LedgerViewController*>(
        dynamic_cast<AccountingLibraryWindowController*>(application.documents().mainWindowController(document))
            ->viewController());
    ASSERT_TRUE(summary);
    const PrintInfo before = document->printInfo();
    PrintInfo a4;
    a4.setPaperSize(QSizeF(595, 842));
    a4.setMargins(QMarginsF(20, 30, 20, 30));
    // The answers are used in the order they are queued: the first panel returns the A4 layout in
    // points, and the second an empty layout, which stands for Cancel.
    presenter.expectPageLayout(a4.pageLayout());
    presenter.expectPageLayout(QPageLayout());
    EXPECT_TRUE(application.router().sendAction("runPageLayout:", {}, window));
    EXPECT_EQ(summary->printInfo().paperSize(), QSizeF(595, 842));
    EXPECT_EQ(summary->printInfo().margins(), QMarginsF(20, 30, 20, 30));
    // Compared with the copy taken before the panel ran, as the pane and the document hold
    // separate page settings.
    EXPECT_EQ(document->printInfo(), before);
    EXPECT_TRUE(application.router().sendAction("runPageLayout:", {}, window));
    // Still the size from the first panel: the empty layout of the second must not overwrite it.
    EXPECT_EQ(summary->printInfo().paperSize(), QSizeF(595, 842));
    EXPECT_FALSE(document->isDocumentEdited()) << "page settings are not kept in the file";
    // The property hands out the very manager the object context uses. With a second one, edits
    // recorded by the context could not be undone through the document.
    EXPECT_EQ(document->property("undoManager").value<UndoManager*>(), document->managedObjectContext()->undoManager());

    // Close by name through the chain: an unedited document closes without a question.
    EXPECT_TRUE(application.router().sendAction("performClose:", {}, window));
    // Checked without running the event loop: closing an unedited document is complete when the
    // action returns.
    EXPECT_TRUE(application.documents().documents().isEmpty());
}

namespace {
// The application with a saved book open and its Checking register showing, the first row selected and in focus.
struct RegisterInApp {
    // The order of the members matters. They are destroyed from the last to the first, so the
    // application goes while the presenter is still in place and the folder with its open book
    // still exists.
    QTemporaryDir dir;
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    std::unique_ptr<Application> application;
    // This and the two pointers below are borrowed from the application and stay null until open()
    // gets that far. Don't use them after close().
    AccountingDocument* document = nullptr;
    QMainWindow* main = nullptr;
    LedgerTransactionsPane* pane = nullptr;

    // With a password, the document opens locked and it is given in the password window.
    bool open(const QString& password = {}) {
        // The steps depend on their order: clear the defaults, save the book so that it becomes
        // the last document, launch, unlock if needed, pick the account, then select a row and
        // focus it. A false result means a step failed, and the pointers may then be only partly
        // set.
        forgetDocuments();
        const QString path = dir.filePath("Books.ledger");
        {
            // The block ends the life of the books and their document before the Application opens
            // the same file, so the register is built from what was saved and not from objects in
            // memory.
            test::RegisterBooks books;
            // Gives Checking a row; without one, the wait for visible rows below would never be
            // met. The password, if there is one, is set before the save so that the file is
            // written with it.
            books.entry(books.checking, books.savings, 1000, QDate(2026, 3, 1), "Pay");
            if (!password.isEmpty())
                books.document->setDocumentPassword(password);
            Error error;
            if (!books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
                return false;
        }
        application = std::make_unique<Application>();
        application->delegate().applicationDidFinishLaunching();
        document = application->documents().documents().value(0);
        if (document && !password.isEmpty()) {
            // A locked document puts the password window in front, so it is found as the current
            // main window. Requiring isLocked() as well makes open() fail if the book opened
            // without asking.
            auto* asking = dynamic_cast<DocumentPasswordWindowController*>(
                WindowController::forWindow(MainWindowTracker::shared().mainWindow()));
            if (!asking || !document->isLocked())
                return false;
            asking->passwordOutlet()->setText(password);
            asking->window()->findChild<QPushButton*>("ok")->click();
        }
        // Looked up after the password was given. With no document, or with a controller of
        // another kind, the result is null and open() gives up below.
        auto* controller = document ? dynamic_cast<AccountingLibraryWindowController*>(
                                          application->documents().mainWindowController(document))
                                    : nullptr;
        main = controller ? qobject_cast<QMainWindow*>(controller->window()) : nullptr;
        if (!main)
            return false;
        // Qt reports a focus widget only for the active window, so without this the wait for the
        // focus at the end could fail.
        main->activateWindow();
        auto* checking = document->fetchObjectWithValue(QString("Checking"), "name", "LedgerAccount");
        OutlineItem* source = checking ? controller->sourceList().itemForObject(checking) : nullptr;
        if (!source)
            return false;
        // Selecting the account in the source list is what swaps the register in, so the view
        // controller must be read after this line; before it, the controller still has another
        // pane.
        OutlineViewAdditions::setSelectedItems(controller->browserOutlineView(), {source->pointer()});
        auto* registerPane = dynamic_cast<RegisterLibraryPane*>(controller->viewController());
        pane = registerPane ? registerPane->registerView() : nullptr;
        // The pane exists before its rows do: wait until it is on screen and filled, since the
        // first row is taken right after.
        if (!pane || !runEventLoopUntil([&] { return pane->isVisible() && !pane->visibleRows().isEmpty(); }))
            return false;
        pane->setSelectedItems({pane->visibleRows()[0]->pointer()});
        pane->outlineView()->setFocus();
        // Focus may arrive some turns after setFocus(), and tests send keys and validate menus by
        // the focus, so open() succeeds only once it is really there.
        return runEventLoopUntil([&] { return QApplication::focusWidget() == pane->outlineView(); });
    }
    // The index is the menu's place in the bar: 0 holds saveDocument:, 1 undo: and redo:, 3 is the
    // account menu and 4 the transaction menu. It is not checked against the list, and moving a
    // menu means changing the callers.
    QMenu* menu(int index) { return application->delegate().mainMenus()[index]; }
    AccountingLibraryWindowController* controller() const {
        return dynamic_cast<AccountingLibraryWindowController*>(
            application->documents().mainWindowController(document));
    }
    // Opens the menu from the window's menu bar, as a click does.
    bool show(QMenu* menu) {
        main->menuBar()->setActiveAction(menu->menuAction());
        return runEventLoopUntil([&] { return menu->isVisible(); });
    }
    bool hide(QMenu* menu) {
        menu->hide();
        return runEventLoopUntil([&] { return !menu->isVisible(); });
    }
    // The save question is announced only for an edited document: an alert nobody announced or an
    // announced one that never comes would both be wrong. The third button lets the close go on.
    void close() {
        if (document->isDocumentEdited())
            presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
        application->documents().closeDocument(document, {});
    }
};
} // namespace

// The menu bar takes the keyboard when Escape closes a menu; the next menu opened still asks the register.
TEST(AppDelegate, TransactionMenuAfterAnotherMenuClosedWithEscapeAsksTheRegister) {
    RegisterInApp app;
    ASSERT_TRUE(app.open());
    QMenu* account = app.menu(3);
    QMenu* transaction = app.menu(4);
    ASSERT_TRUE(app.show(account));
    // Sent to the menu itself, because an open popup has the keyboard, not the register behind it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(account, &escape);
    ASSERT_TRUE(runEventLoopUntil([&] { return !account->isVisible(); }));

    // Opened straight away, without giving the register its focus back; that is the state in which
    // commands could lose their target.
    ASSERT_TRUE(app.show(transaction));
    for (const char* action : {"addTransaction:", "toggleClearedStatus:"})
        EXPECT_TRUE(itemFor({transaction}, action)->isEnabled()) << action;
    ASSERT_TRUE(app.hide(transaction));
    app.close();
}

// One edit taken through its whole cycle: done, undone and redone. The command's name moves from
// the Undo title to the Redo title and back, and the side with nothing to offer falls back to its
// plain word.
TEST(AppDelegate, UndoAndRedoNameWhatTheyTakeBack) {
    RegisterInApp app;
    ASSERT_TRUE(app.open());
    QMenu* edit = app.menu(1);
    QAction* undo = itemFor({edit}, "undo:");
    QAction* redo = itemFor({edit}, "redo:");
    // The titles are refreshed when the menu opens, so they are read while it is showing. Read
    // without opening it, they could still name the step before.
    auto titles = [&] {
        EXPECT_TRUE(app.show(edit));
        const QStringList shown{undo->text(), redo->text()};
        EXPECT_TRUE(app.hide(edit));
        return shown;
    };
    EXPECT_EQ(titles(), (QStringList{"Undo", "Redo"}));
    itemFor({app.menu(4)}, "toggleClearedStatus:")->trigger();
    EXPECT_EQ(titles(), (QStringList{"Undo Mark as Cleared", "Redo"}));
    undo->trigger();
    EXPECT_EQ(titles(), (QStringList{"Undo", "Redo Mark as Cleared"}));
    redo->trigger();
    EXPECT_EQ(titles(), (QStringList{"Undo Mark as Cleared", "Redo"}));
    app.close();
}

// Commands with a desktop standard use it, with the common sequence where the desktop has none; no two items
// share a sequence (both would go dead).
TEST(AppDelegate, StandardCommandsHaveTheirSequencesAndNoneIsShared) {
    forgetDocuments();
    Application application;
    const QList<QMenu*> menus = application.delegate().mainMenus();
    struct Case {
        const char* action;
        QKeySequence::StandardKey key;
        const char* fallback;
    };
    const Case cases[] = {
        {"newDocument:", QKeySequence::New, "Ctrl+N"},
        {"openDocument:", QKeySequence::Open, "Ctrl+O"},
        {"performClose:", QKeySequence::Close, "Ctrl+W"},
        {"saveDocument:", QKeySequence::Save, "Ctrl+S"},
        {"saveDocumentAs:", QKeySequence::SaveAs, "Ctrl+Shift+S"},
        {"printDocument:", QKeySequence::Print, "Ctrl+P"},
        {"terminate:", QKeySequence::Quit, "Ctrl+Q"},
        {"undo:", QKeySequence::Undo, "Ctrl+Z"},
        {"redo:", QKeySequence::Redo, "Ctrl+Shift+Z"},
        {"cut:", QKeySequence::Cut, "Ctrl+X"},
        {"copy:", QKeySequence::Copy, "Ctrl+C"},
        {"paste:", QKeySequence::Paste, "Ctrl+V"},
        {"selectAll:", QKeySequence::SelectAll, "Ctrl+A"},
        {"showPreferences:", QKeySequence::Preferences, "Ctrl+,"},
        {"showHelp:", QKeySequence::HelpContents, "F1"},
    };
    for (const Case& c : cases) {
        QAction* item = itemFor(menus, c.action);
        ASSERT_NE(item, nullptr) << c.action;
        // The list depends on the desktop and may be empty or hold several sequences. The item
        // must then carry exactly that list, or just the fallback when it is empty, so an extra or
        // missing sequence fails too.
        const QList<QKeySequence> standard = QKeySequence::keyBindings(c.key);
        EXPECT_EQ(item->shortcuts(), standard.isEmpty() ? QList<QKeySequence>{QKeySequence(c.fallback)} : standard)
            << c.action;
    }
    // Must hold on every desktop, whether the sequence comes from its own bindings or from the
    // fallback.
    EXPECT_TRUE(itemFor(menus, "saveDocumentAs:")->shortcuts().contains(QKeySequence("Ctrl+Shift+S")));
    // Remembers which item has claimed each sequence, so that a clash can name both. Items without
    // a shortcut add nothing, and items inside submenus are not looked at.
    QHash<QKeySequence, QString> owners;
    for (QMenu* menu : menus)
        for (QAction* item : menu->actions())
            for (const QKeySequence& sequence : item->shortcuts()) {
                EXPECT_FALSE(owners.contains(sequence))
                    << sequence.toString().toStdString() << " on " << owners.value(sequence).toStdString() << " and "
                    << item->text().toStdString();
                owners.insert(sequence, item->text());
            }
}

// The title's mark follows the document's edits only: a new document has none, clicks in the source list and
// window settings are none, a committed edit is one, and a save or undoing back to the saved state clears it.
TEST(DocumentEditedMark, NewDocumentIsUnmarkedAndClosesWithoutAsking) {
    forgetDocuments();
    ScriptedSheetPresenter presenter(failTest());
    Application application;
    AccountingDocument* document = application.documents().openUntitledDocumentAndDisplay();
    // The window controller may come some turns after the document, so it is waited for before its
    // window is used.
    ASSERT_TRUE(runEventLoopUntil([&] { return application.documents().mainWindowController(document); }));
    QWidget* window = application.documents().mainWindowController(document)->window();
    // A few turns let work that was put off at opening run first; a mark set late would otherwise
    // be missed.
    test::runTurns(3);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(document->isDocumentEdited());
    // Filling a new document with its starting contents must leave no step behind, or Undo could
    // take away what the user never did.
    EXPECT_FALSE(document->undoManager()->canUndo());
    bool closed = false;
    // The flag starts false, so the check fails both when the close is refused and when the
    // callback has not run by the time the call returns.
    application.documents().closeDocument(document, [&](bool c) { closed = c; }); // no alert expected
    EXPECT_TRUE(closed);
}

TEST(DocumentEditedMark, SourceListClicksAndWindowSettingsNeverMark) {
    RegisterInApp app;
    ASSERT_TRUE(app.open()); // a source-list click chose the register
    // The mark is checked once after the click that open() made and again after more clicks and a
    // changed window, so a failure shows which of the two set it.
    AccountingLibraryWindowController* controller = app.controller();
    test::runTurns(3);
    EXPECT_FALSE(app.main->isWindowModified());

    // More clicks and the window moved: settings written without undo.
    for (const char* group : {"Accounts", "Reports", "Setup"})
        if (OutlineItem* item = controller->sourceList().topLevelItem(group); item && item->numberOfItems() > 0)
            OutlineViewAdditions::setSelectedItems(controller->browserOutlineView(), {item->itemAtIndex(0)->pointer()});
    // Both are changed because position and size can each lead to window settings being written.
    app.main->move(app.main->pos() + QPoint(10, 10));
    app.main->resize(app.main->size() + QSize(20, 20));
    test::runTurns(3);
    EXPECT_FALSE(app.main->isWindowModified());
    EXPECT_FALSE(app.document->isDocumentEdited());
    app.close(); // asks nothing
}

// The saved state is a place in the undo history, not the moment of the last change: undoing below
// it marks the title although the file is newer, and redoing up to it clears the mark again.
TEST(DocumentEditedMark, CommittedEditsMarkAndSaveOrUndoToTheSavedStateClears) {
    RegisterInApp app;
    ASSERT_TRUE(app.open());
    QAction* cleared = itemFor({app.menu(4)}, "toggleClearedStatus:");
    ASSERT_NE(cleared, nullptr);
    cleared->trigger();
    test::runTurns(2);
    EXPECT_TRUE(app.main->isWindowModified()) << "a committed edit";
    itemFor({app.menu(0)}, "saveDocument:")->trigger();
    EXPECT_FALSE(app.main->isWindowModified()) << "saved";
    itemFor({app.menu(1)}, "undo:")->trigger();
    EXPECT_TRUE(app.main->isWindowModified()) << "undone past the save";
    itemFor({app.menu(1)}, "redo:")->trigger();
    EXPECT_FALSE(app.main->isWindowModified()) << "back at the saved state";
    app.close();
}

// Once Undo has gone below the saved state and a new step is made, the saved state is out of reach: the book
// stays edited, whatever is undone or redone, until it is saved again, and closing asks. Each letter is a menu
// command (d: an edit, s: Save, u: Undo, r: Redo); each mark is the title's after it.
TEST(DocumentEditedMark, ANewStepAfterUndoingPastTheSaveStaysEditedUntilSaved) {
    // The two strings run side by side, one mark for each command, where 1 means the title shows
    // the document as edited and 0 that it does not.
    struct Case {
        const char* commands;
        const char* marks;
    };
    // In dsudur the save is at depth 1, Undo goes to 0 and the new edit drops the saved step from
    // the redo side; depth 1 is now another state, so all later marks are 1. In ddsuurr the save
    // is at depth 2, and two undos and two redos return to it, giving 0. In dsudsur the second
    // save sets a new saved state, which the last redo reaches again.
    const Case cases[] = {
        {"dsudur", "101111"},   {"dsur", "1010"},       {"dsdu", "1010"},
        {"ddsuurr", "1101110"}, {"ddsuurd", "1101111"}, {"dsudsur", "1011010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        RegisterInApp app;
        ASSERT_TRUE(app.open());
        // Maps each letter to the menu that holds the command, by its place in the bar, and to the
        // action name to look for in it.
        const QMap<QChar, std::pair<int, const char*>> items{
            {'d', {4, "toggleClearedStatus:"}}, {'s', {0, "saveDocument:"}}, {'u', {1, "undo:"}}, {'r', {1, "redo:"}}};
        const QString commands = QString::fromLatin1(c.commands);
        for (int i = 0; i < commands.size(); ++i) {
            const auto [menu, action] = items.value(commands[i]);
            // Undo and Redo leave no row selected: the edit is of the first row, chosen again.
            if (commands[i] == 'd')
                app.pane->setSelectedItems({app.pane->visibleRows()[0]->pointer()});
            QAction* item = itemFor({app.menu(menu)}, action);
            ASSERT_NE(item, nullptr) << action;
            // A disabled QAction ignores trigger(), and since no menu is opened here the enabled
            // state could be left over from an earlier step. Validating first makes the command
            // run, and the check after it catches one that would be silently skipped.
            app.application->router().validateItem(item);
            ASSERT_TRUE(item->isEnabled()) << action << " at " << i;
            item->trigger();
            test::runTurns(2);
            EXPECT_EQ(app.main->isWindowModified(), c.marks[i] == '1') << "after " << i + 1 << " commands";
        }
        // The last mark decides whether closing must ask: the final 1 of 101111 means one
        // question, the final 0 of 1010 means none.
        const bool edited = c.marks[commands.size() - 1] == '1';
        if (edited)
            app.presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
        // Closed by the command and not by app.close(), which takes its expectation from the
        // document itself and would agree with a wrong answer. Here the question is tied to the
        // expected mark.
        EXPECT_TRUE(app.application->router().sendAction("performClose:", {}, app.main));
        EXPECT_TRUE(runEventLoopUntil([&] { return app.application->documents().documents().isEmpty(); }));
        EXPECT_EQ(app.presenter.alertsShown().size(), edited ? 1 : 0) << "the save question at Close";
    }
}

// A report's new period is an edit of its own that no Undo or Redo takes back, whichever comes first; closing
// then asks.
TEST(DocumentEditedMark, ANewReportPeriodStaysAnEditWhateverIsUndoneOrRedone) {
    // Both orders are run because the period must survive an Undo made after it as well as a Redo
    // of a step undone before it.
    for (bool focusFirst : {true, false}) {
        SCOPED_TRACE(focusFirst ? "edit, save, focus, undo" : "edit, save, undo, focus");
        RegisterInApp app;
        ASSERT_TRUE(app.open());
        itemFor({app.menu(4)}, "toggleClearedStatus:")->trigger();
        test::runTurns(2);
        itemFor({app.menu(0)}, "saveDocument:")->trigger();
        ASSERT_FALSE(app.main->isWindowModified());
        if (!focusFirst) {
            itemFor({app.menu(1)}, "undo:")->trigger();
            ASSERT_TRUE(app.main->isWindowModified());
        }
        AccountingLibraryWindowController* controller = app.controller();
        OutlineItem* reports = controller->sourceList().topLevelItem("Reports");
        ASSERT_TRUE(reports && reports->numberOfItems() > 0);
        OutlineViewAdditions::setSelectedItems(controller->browserOutlineView(), {reports->itemAtIndex(0)->pointer()});
        // The first report in the list must have replaced the register; the date range commands
        // below need a report pane to act on.
        ASSERT_EQ(controller->viewController()->paneClassName(), "ReportViewController");
        // Found by its title in the date range menu, which is handed out separately from the main
        // menus.
        QAction* today = nullptr;
        for (QAction* item : app.application->delegate().focusOnDateRangeMenu()->actions())
            if (item->text() == "Today")
                today = item;
        ASSERT_TRUE(today);
        today->trigger();
        test::runTurns(2);
        EXPECT_TRUE(app.main->isWindowModified()) << "a new period";
        // In the other order the Undo was already made before the period changed, so here there is
        // only the Redo left to do.
        if (focusFirst)
            itemFor({app.menu(1)}, "undo:")->trigger();
        EXPECT_TRUE(app.main->isWindowModified()) << "undone";
        // In both orders this brings the books back to the saved depth, so whatever mark is left
        // can come only from the period.
        itemFor({app.menu(1)}, "redo:")->trigger();
        EXPECT_TRUE(app.main->isWindowModified()) << "the books back as saved, the period not";
        EXPECT_TRUE(app.document->isDocumentEdited());
        app.close();
        // Counts all alerts since the start, so it also shows that neither the save nor the change
        // of period asked anything.
        EXPECT_EQ(app.presenter.alertsShown().size(), 1) << "closing asked";
    }
}

// The window with the register comes up only after the password is accepted, so the link between
// edits and title is checked for this way in as well. Unlocking by itself must not count as an
// edit.
TEST(DocumentEditedMark, AnEditAfterThePasswordMarksTheTitle) {
    RegisterInApp app;
    ASSERT_TRUE(app.open("secret"));
    ASSERT_FALSE(app.document->isLocked());
    test::runTurns(2);
    EXPECT_FALSE(app.main->isWindowModified());
    itemFor({app.menu(4)}, "toggleClearedStatus:")->trigger();
    test::runTurns(2);
    EXPECT_TRUE(app.main->isWindowModified());
    // Qt shows the modified state at this placeholder in the title; without it the flag would be
    // set but the user would see no mark.
    EXPECT_TRUE(app.main->windowTitle().contains("[*]"));
    app.close(); // asks to save, as the mark says
}

namespace {
// Each menu item's enabled state and the responder that would perform it, with the focus where it is now.
struct MenuState {
    // The target may be null when no responder takes the action. It is compared by address, so two
    // panes of the same kind count as different performers.
    bool enabled = false;
    Responder* target = nullptr;
    bool operator==(const MenuState&) const = default;
};

QMap<QString, MenuState> menuStates(RegisterInApp& app) {
    ActionRouter& router = app.application->router();
    QMap<QString, MenuState> states;
    // The list grows while it is walked, as submenus are added at its end and reached later. That
    // is why the loop uses an index and asks for the size each time; a range loop would be left
    // with invalid iterators.
    QList<QMenu*> menus = app.application->delegate().mainMenus();
    for (int i = 0; i < menus.size(); ++i)
        for (QAction* item : menus[i]->actions()) {
            if (item->menu())
                menus << item->menu();
            const QString name = ActionRouter::actionName(item);
            // Separators and other items without an action name have nobody to perform them and
            // are left out.
            if (name.isEmpty())
                continue;
            // Validated right here so that the state belongs to the present focus and not to an
            // earlier opening. The title goes into the key after that, so a title that changes
            // with the focus shows up as a different key.
            router.validateItem(item);
            states.insert(item->text() + " (" + name + ")", {item->isEnabled(), router.targetForAction(name)});
        }
    return states;
}

// A key as the keyboard sends it: press, then release, to the focus widget.
void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &up);
}

// Setting the focus is only a request; the result is true once the widget really has it. It fails
// for a widget that can't take the focus, so callers must check it before relying on the focus.
bool focusOn(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    return runEventLoopUntil([&] { return QApplication::focusWidget() == widget; });
}

// The first widget of a pane that takes the keyboard.
QWidget* focusableIn(QWidget* view) {
    // The TabFocus bit is also part of the strong and wheel policies, so testing the bit accepts
    // those too. The view itself is preferred, then the first visible and enabled widget at any
    // depth; null means the pane has none.
    if (view->focusPolicy() & Qt::TabFocus)
        return view;
    for (QWidget* child : view->findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled())
            return child;
    return nullptr;
}
} // namespace

// The chain past the window goes to the pane in front whatever holds the focus: every menu command of the
// register and of the other panes is enabled, and is performed by the same responder, with the focus in the
// toolbar's search field (or the source list, for a pane that runs no search) as with the focus in the pane.
TEST(CommandsWhateverHasTheFocus, MenuCommandsOfEachPaneAreTheSameFromTheSearchFieldAsFromThePane) {
    RegisterInApp app;
    ASSERT_TRUE(app.open());
    AccountingLibraryWindowController* controller = app.controller();
    QLineEdit* search = controller->searchField();
    ASSERT_NE(search, nullptr);

    // Each pane comes with the call that brings it up. The register's does nothing because open()
    // has already left it in front, so it must stay first in the list.
    struct Case {
        const char* pane;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"register", [] {}},
        {"currencies", [&] { controller->loadCurrencies(); }},
        {"securities", [&] { controller->loadSecurities(); }},
        {"accounts summary", [&] { controller->loadLedgers(); }},
        {"report library", [&] { controller->loadReportLibrary(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        c.show();
        // Read again for each case, since loading another pane replaces the view controller.
        AccountingLibraryViewController* pane = controller->viewController();
        ASSERT_TRUE(pane && runEventLoopUntil([&] { return pane->contentView()->isVisible(); }));
        QWidget* inPane = focusableIn(pane->contentView());
        ASSERT_NE(inPane, nullptr);
        ASSERT_TRUE(focusOn(inPane));
        const QMap<QString, MenuState> fromPane = menuStates(app);
        // The search field is disabled for a pane that runs no search and could not take the
        // focus, so the source list stands in as the widget outside the pane.
        QWidget* outside = search->isEnabled() ? static_cast<QWidget*>(search) : controller->browserOutlineView();
        ASSERT_TRUE(focusOn(outside));
        const QMap<QString, MenuState> fromOutside = menuStates(app);
        // Must hold before the loop: a key missing from the second map would be read as a default
        // state, disabled and without a target, and the comparison would blame the wrong thing.
        ASSERT_EQ(fromPane.keys(), fromOutside.keys());
        for (auto it = fromPane.cbegin(); it != fromPane.cend(); ++it) {
            // A text field takes the editing of its own text: its typing is what Undo and Redo undo and redo.
            if (outside == search && (it.key().endsWith("(undo:)") || it.key().endsWith("(redo:)")))
                continue;
            EXPECT_EQ(it.value().enabled, fromOutside.value(it.key()).enabled) << it.key().toStdString();
            EXPECT_EQ(it.value().target, fromOutside.value(it.key()).target) << it.key().toStdString();
        }
        // Makes sure the search field was really the outside widget for at least this pane; with
        // the field wrongly disabled, the source list would quietly replace it and the test would
        // still pass.
        if (c.pane == std::string("currencies"))
            EXPECT_TRUE(outside == search) << "the currencies pane runs the search";
    }

    // The View menu reaches the second window and the toolbar, whatever has the focus.
    const QMap<QString, MenuState> states = menuStates(app);
    // The strings are keys of menuStates(), title first and action name in brackets, so the titles
    // must match as well. The performer must be the window's controller itself, not the pane in
    // front.
    for (const char* item : {"Open in New Window (openBrowserSelection:)", "Show Toolbar (toggleToolbarShown:)",
                             "Customize Toolbar... (runToolbarCustomizationPalette:)"}) {
        ASSERT_TRUE(states.contains(item)) << item;
        EXPECT_TRUE(states.value(item).enabled) << item;
        EXPECT_EQ(states.value(item).target, static_cast<Responder*>(controller)) << item;
    }
    app.close();
}

// The same effect from the search field: New Transaction adds a row and Mark as Cleared marks the selected one.
TEST(CommandsWhateverHasTheFocus, TransactionCommandsActOnTheRegisterFromTheSearchField) {
    RegisterInApp app;
    ASSERT_TRUE(app.open());
    QMenu* transaction = app.menu(4);
    OutlineItem* first = app.pane->visibleRows().value(0);
    ASSERT_TRUE(first);
    // Kept together with its old state, because the command toggles: the check is that the flag
    // changed, whatever it was to begin with.
    auto* leg = objectAs<LedgerTransaction>(first->object());
    ASSERT_TRUE(leg);
    const bool cleared = leg->cleared();
    // Moving the focus leaves the row selected, and the selection is what Mark as Cleared works
    // on.
    ASSERT_TRUE(focusOn(app.controller()->searchField()));

    ASSERT_TRUE(app.show(transaction));
    for (const char* action : {"addTransaction:", "toggleClearedStatus:", "toggleSplitTransactionWindowShown:"})
        EXPECT_TRUE(itemFor({transaction}, action)->isEnabled()) << action;
    ASSERT_TRUE(app.hide(transaction));
    itemFor({transaction}, "toggleClearedStatus:")->trigger();
    EXPECT_NE(leg->cleared(), cleared);

    const qsizetype rows = app.pane->visibleRows().size();
    // Focused again, since the menu and the command before it may have moved the focus, and the
    // second command must start from the field as well.
    ASSERT_TRUE(focusOn(app.controller()->searchField()));
    itemFor({transaction}, "addTransaction:")->trigger();
    EXPECT_TRUE(runEventLoopUntil([&] { return app.pane->visibleRows().size() == rows + 1; }));
    // A new transaction may start with a cell being edited. Escape ends that before the document
    // is closed; with no editor open there is nothing to do.
    if (QLineEdit* editor = app.pane->editor())
        press(editor, Qt::Key_Escape);
    app.close();
}

// With the split pop-up open and its table in focus, the Transaction menu still asks the register: Split
// Transaction, the pop-up's own toggle, closes it.
TEST(CommandsWhateverHasTheFocus, SplitPopUpKeepsTheTransactionMenu) {
    RegisterInApp app;
    ASSERT_TRUE(app.open());
    QMenu* transaction = app.menu(4);
    QAction* split = itemFor({transaction}, "toggleSplitTransactionWindowShown:");
    ASSERT_NE(split, nullptr);
    // The same item opens the pop-up here and closes it at the end, so it must stay enabled while
    // the pop-up has the focus.
    split->trigger();
    RegisterSplitWindow* window = app.pane->splitWindow();
    ASSERT_TRUE(runEventLoopUntil([&] { return window->isShown(); }));
    TransfersView* table = window->controller()->transfersView();
    // The focus may rest on the table or on a widget inside it, such as a cell's editor, and
    // either counts as being in the table.
    ASSERT_TRUE(runEventLoopUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == table || table->isAncestorOf(focus));
    }));

    ASSERT_TRUE(app.show(transaction));
    for (const char* action : {"addTransaction:", "toggleClearedStatus:", "toggleSplitTransactionWindowShown:"})
        EXPECT_TRUE(itemFor({transaction}, action)->isEnabled()) << action;
    ASSERT_TRUE(app.hide(transaction));
    split->trigger();
    EXPECT_TRUE(runEventLoopUntil([&] { return !window->isShown(); }));
    app.close();
}

// Tab leaves the rows for the window's next part, and Shift+Tab comes back.
TEST(CommandsWhateverHasTheFocus, TabLeavesTheRegister) {
    RegisterInApp app;
    ASSERT_TRUE(app.open());
    QWidget* rows = app.pane->outlineView();
    press(rows, Qt::Key_Tab);
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() != rows; }));
    // Tab in a table can also mean moving from cell to cell; here it must leave the rows without
    // starting an edit.
    EXPECT_FALSE(app.pane->editor()) << "no cell opened";
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab. It goes to
    // whichever widget Tab reached, so the way back is tested without naming that widget.
    press(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == rows; }));
    app.close();
}

/*
 * Checks the program's secondary windows: about box, release notes, tips, license agreement,
 * backup sign-up, preferences, scheduled-transaction messages, the Windows menu and the key
 * bindings. Some tests build a single controller and read its widgets; others start an Application
 * or a ProgramWithBook and drive it by actions, clicks and key events. User defaults, the print
 * settings, PATH, the tip window and the desktop key table belong to the whole process, so tests
 * reset what they depend on. Answers to alerts, panels and sheets are queued on a
 * ScriptedSheetPresenter before the step that brings them up.
 */
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/ApplicationWindows.h"
#include "app/BundleInfo.h"
#include "app/InfoWindows.h"
#include "app/PreferencesWindowController.h"
#include "app/RemoteBackupWindows.h"
#include "app/ScheduledTransactionsMessageWindowController.h"
#include "app/WindowsMenu.h"
#include "app/support/ProgramWithBook.h"
#include "document/AccountingDocument.h"
#include "document/RecentDocuments.h"
#include "document/ui/DocumentController.h"
#include "platform/core/CommandNames.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/FolderBackupService.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/desktop/Workspace.h"
#include "support/ScheduledBooks.h"
#include "support/ScriptedPresenter.h"
#include "support/TestClock.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {
// Takes the place of the desktop's Workspace, so a launch is recorded as a path instead of
// starting a process. It reports success, and it drops the arguments, so tests can check which
// program was started but not with what.
class RecordingWorkspace : public Workspace {
public:
    QStringList launched;
    bool launchApplication(const QString& path, const QStringList&) override {
        launched << path;
        return true;
    }
};

// Stored defaults outlast a single test, so tests that construct an Application themselves call
// this first; the settings it clears are then absent when the application starts up.
void startClean() {
    for (const QString& key : {RecentDocuments::LastDocumentURLKey, RecentDocuments::RecentDocumentsKey,
                               AppDelegate::SuppressSplashWindowKey, ApplicationWindows::CalculatorPathKey,
                               EULAWindowController::AcceptedKey})
        UserDefaults::standard().removeObject(key);
    UserDefaults::standard().setInteger(40, AppDelegate::VersionKey);
}

// Flattens a menu into strings that can be compared in one step: a separator becomes "---" and a
// checked item gets a trailing "*", so a checked "Preferences" reads "Preferences*". Submenus are
// not entered.
QStringList windowItems(QMenu* menu) {
    QStringList titles;
    for (QAction* item : menu->actions())
        titles << (item->isSeparator() ? QStringLiteral("---") : item->text() + (item->isChecked() ? "*" : ""));
    return titles;
}
} // namespace

TEST(ApplicationWindows, AboutBoxShowsTheInfoPlistStringsAndIsNeverListed) {
    EXPECT_EQ(BundleInfo::shortVersionString(), "0.1");
    EXPECT_TRUE(BundleInfo::copyright().startsWith("Copyright"));
    EXPECT_EQ(BundleInfo::helpBookName(), "Wrenfold");
    // An unknown key comes back as itself, so an absent string shows up as its key and not as
    // blank text.
    EXPECT_EQ(BundleInfo::localizedInfoString("NoSuchKey"), "NoSuchKey");
    AboutBoxController about;
    about.window();
    EXPECT_EQ(about.versionOutlet()->text(), "Version 0.1");
    EXPECT_EQ(about.copyrightText()->text(), BundleInfo::copyright());
    EXPECT_TRUE(about.isExcludedFromWindowsMenu());
    EXPECT_FALSE(about.window()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

TEST(ApplicationWindows, ReleaseNotesListReleasesInFileOrderAndShowTheFirst) {
    ReleaseNotesController notes;
    notes.window();
    ASSERT_GE(notes.versionPopUp()->count(), 1);
    EXPECT_EQ(notes.versionPopUp()->currentIndex(), 0);
    EXPECT_FALSE(notes.textView()->toPlainText().isEmpty());

    QTemporaryDir dir;
    QFile list(dir.filePath("notes.plist"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // Four entries cover the combinations: title with a page that does not exist, page without
    // title, both present, title without page. Dropping the untitled second one leaves Three, One
    // and Two at indexes 0, 1 and 2, in file order.
    list.write("<plist version=\"1.0\"><array>"
               "<dict><key>title</key><string>Three</string><key>rtfFile</key><string>missing</string></dict>"
               "<dict><key>rtfFile</key><string>ReleaseNotes-0.1</string></dict>"
               "<dict><key>title</key><string>One</string><key>rtfFile</key><string>ReleaseNotes-0.1</string></dict>"
               "<dict><key>title</key><string>Two</string></dict>"
               "</array></plist>");
    // Closing flushes the buffered text to disk; the controller reads the file by its name and
    // could otherwise find it empty or cut short.
    list.close();
    notes.buildVersionPopUpWithContentsOfFile(list.fileName());
    ASSERT_EQ(notes.versionPopUp()->count(), 3) << "an entry without a title is left out";
    EXPECT_EQ(notes.versionPopUp()->itemText(0), "Three");
    EXPECT_EQ(notes.versionPopUp()->itemText(1), "One");
    notes.versionPopUp()->setCurrentIndex(0);
    notes.showReleaseNotes();
    EXPECT_TRUE(notes.textView()->toPlainText().isEmpty()) << "a missing page shows nothing";
    // Going from the absent page to an existing one shows that a failed load does not leave the
    // view stuck empty.
    notes.versionPopUp()->setCurrentIndex(1);
    notes.showReleaseNotes();
    EXPECT_FALSE(notes.textView()->toPlainText().isEmpty());

    // A list that cannot be read empties the pop-up: the three entries from before must not
    // linger.
    notes.buildVersionPopUpWithContentsOfFile(dir.filePath("absent.plist"));
    EXPECT_EQ(notes.versionPopUp()->count(), 0);
}

TEST(ApplicationWindows, ATipClosedWithItsBoxTickedStaysSuppressed) {
    const QString key = "TipWindowController Suppress FasterSaveTimeWithSQLFormat";
    UserDefaults::standard().removeObject(key);
    // The tip controller is one shared object, so its title, identifier and check box carry over
    // from one use to the next. The test therefore sets the identifier before each phase instead
    // of counting on a fresh window.
    TipWindowController& tip = TipWindowController::shared();
    tip.setTipTitle("Faster saves");
    tip.setUserDefaultsIdentifier("FasterSaveTimeWithSQLFormat");
    EXPECT_EQ(tip.userDefaultsKey(), key);
    tip.showWindow();
    ASSERT_TRUE(tip.window()->isVisible());
    tip.suppressionButton()->setChecked(true);
    tip.close();
    // Read after close(), the point by which the ticked box must have reached the defaults.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(key));
    tip.showWindow();
    EXPECT_FALSE(tip.window()->isVisible()) << "suppressed";

    // Without an identifier the defaults key is empty too, so the suppression stored a moment ago
    // under the other key has no hold on this tip, although it is the same window.
    tip.setUserDefaultsIdentifier({});
    EXPECT_TRUE(tip.userDefaultsKey().isEmpty());
    tip.showWindow();
    EXPECT_TRUE(tip.window()->isVisible()) << "a tip without identifier always shows";
    tip.suppressionButton()->setChecked(true);
    tip.close();
    // The key was set to true above; left in place, it would keep this tip hidden for whatever
    // runs later in the same defaults.
    UserDefaults::standard().removeObject(key);
}

TEST(ApplicationWindows, AcceptingTheAgreementSwitchesToTheFullLayout) {
    // The layout depends on the stored acceptance, so the key has to be gone before the first
    // controller is made.
    UserDefaults::standard().removeObject(EULAWindowController::AcceptedKey);
    {
        EULAWindowController agreement;
        EXPECT_EQ(agreement.layoutName(), "EULAWindowController");
        agreement.showWindow();
        EXPECT_TRUE(agreement.textView()->toPlainText().contains("License Agreement"));
        EXPECT_TRUE(agreement.textView()->toPlainText().contains("By clicking Accept you agree to these terms."));
        agreement.acceptEULA();
        EXPECT_FALSE(agreement.window()->isVisible());
    }
    EXPECT_TRUE(EULAWindowController::hasAcceptedEULA());
    // Made after acceptance was stored, and after the block above has destroyed the first
    // controller, so the other layout comes from the defaults and not from state kept in an
    // object.
    EULAWindowController again;
    EXPECT_EQ(again.layoutName(), "FullEULAWindowController");
    // The full agreement has no Accept button, and asks for no click on one.
    again.showWindow();
    EXPECT_FALSE(again.window()->findChild<QPushButton*>(QStringLiteral("acceptButton")));
    const QString text = again.textView()->toPlainText();
    EXPECT_TRUE(text.contains("License Agreement"));
    EXPECT_FALSE(text.contains("clicking Accept")) << text.toStdString();
    EXPECT_TRUE(text.contains("You have accepted these terms.")) << text.toStdString();
    again.close();
}

namespace {
// The shown window of a controller of the class.
template <class Controller> QWidget* shownWindowOf() {
    // A top-level widget without a matching controller fails the dynamic_cast and is passed over.
    // The first match is returned, and Qt promises no order for topLevelWidgets(), so callers
    // should have at most one visible window of the class.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && dynamic_cast<Controller*>(WindowController::forWindow(window)))
            return window;
    return nullptr;
}

// Ctrl and a letter as the keyboard sends them to the window in front: to the widget that holds its focus, with
// the control character as the text.
void pressKey(QWidget* window, int key) {
    // Control characters number the letters from 1: Ctrl+A gives 1, Ctrl+P gives 16 and Ctrl+W
    // gives 23. The formula holds for Qt::Key_A to Qt::Key_Z and for no other keys.
    const QString text(QChar(key - Qt::Key_A + 1));
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier, text);
    // A window in which nothing has the focus yet receives the key itself.
    QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
    // sendEvent() delivers before it returns and does not take ownership, so events on the stack
    // are fine. A key press the focus widget ignores travels up through its parents to the window.
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
}

QString pdfText(const QString& path) {
    QPdfDocument pdf;
    // A file that does not load gives an empty string, which makes a caller's contains() check
    // fail instead of crashing.
    if (pdf.load(path) != QPdfDocument::Error::None)
        return {};
    QString text;
    for (int page = 0; page < pdf.pageCount(); ++page)
        text += pdf.getAllText(page).text();
    // Lines break differently on paper than on screen, so all white space is dropped; text
    // compared with this result must be stripped the same way.
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}
} // namespace

// The release notes and the agreement have no menu bar, the book's window behind them has. The application's keys
// typed in them go along their own chains, whichever of their widgets holds the focus: Ctrl+P prints their text
// through the print panel (not the book's accounts summary), the notes leaving the shared settings fitting the
// page's width; Ctrl+A selects their text; Ctrl+W closes them.
TEST(ApplicationWindows, TheNotesAndTheAgreementAnswerTheApplicationsKeysWithoutAMenuBar) {
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    QTemporaryDir dir;
    ScriptedSheetPresenter presenter(failTest());
    // The function returns a reference to the shared settings. Resetting them first means that the
    // pagination and centering checked at the end come from this test's printing, not from an
    // earlier one.
    applicationPrintInfo() = PrintInfo();
    struct Case {
        QString show;
        // A function and not a widget, because the windows do not exist yet while the table is
        // built; it is called after the case's action has shown one.
        QWidget* (*window)();
        const char* focus; // the object name of the widget given the focus
        // Each case prints to its own file, so the wait for a non-empty file cannot be satisfied
        // by the output of the case before.
        QString pdf;
    };
    const Case cases[] = {
        {cmd::ShowReleaseNotes, &shownWindowOf<ReleaseNotesController>, "textView", dir.filePath("notes.pdf")},
        {cmd::ShowReleaseNotes, &shownWindowOf<ReleaseNotesController>, "versionPopUp", dir.filePath("notes2.pdf")},
        {cmd::ShowEULA, &shownWindowOf<EULAWindowController>, "textView", dir.filePath("agreement.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdf.toStdString());
        ASSERT_TRUE(program.router().sendAction(c.show));
        QWidget* window = c.window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->findChild<QMenuBar*>(), nullptr);
        auto* text = window->findChild<QTextBrowser*>(QStringLiteral("textView"));
        ASSERT_NE(text, nullptr);
        window->findChild<QWidget*>(QString::fromLatin1(c.focus))->setFocus();
        // Activation arrives through the event loop. Both conditions matter: the window must be in
        // front, and the widget named by the case must be the one pressKey() will pick.
        ASSERT_TRUE(runEventLoopUntil([&] {
            return QApplication::activeWindow() == window &&
                   window->focusWidget() == window->findChild<QWidget*>(QString::fromLatin1(c.focus));
        }));

        // Queued before the key goes out, since the press is delivered synchronously and may open
        // the panel before pressKey() returns.
        presenter.expectPrintPanel(c.pdf);
        pressKey(window, Qt::Key_P);
        ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0 && QFile(c.pdf).size() > 0; }));
        const QString printed = pdfText(c.pdf);
        // The first 40 characters are enough to recognize the text. They are cut before the white
        // space is removed, so the string compared is usually shorter than 40.
        const QString shown = text->toPlainText().left(40).remove(QRegularExpression(QStringLiteral("\\s")));
        // Every string contains the empty string, so without this check the next one would pass
        // for a window with no text.
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_TRUE(printed.contains(shown)) << printed.left(200).toStdString();
        EXPECT_FALSE(printed.contains("AccountsSummary"));

        // In the second case the pop-up holds the focus, so the focus moves to the text before
        // Ctrl+A is sent.
        text->setFocus();
        pressKey(window, Qt::Key_A);
        // Lengths are compared because selectedText() marks paragraph ends with U+2029 where
        // toPlainText() has newlines; the strings themselves would differ even with everything
        // selected.
        EXPECT_EQ(text->textCursor().selectedText().size(), text->toPlainText().size());

        // Closing also clears the way for the next case, which may look for a window of the same
        // class.
        pressKey(window, Qt::Key_W);
        EXPECT_FALSE(window->isVisible());
    }
    EXPECT_EQ(applicationPrintInfo().horizontalPagination(), PrintInfo::FitPagination);
    EXPECT_FALSE(applicationPrintInfo().isVerticallyCentered());
    EXPECT_TRUE(program.main->window()->isVisible()) << "the book's window stays";
}

TEST(ApplicationWindows, TheSignUpSheetStoresTheChosenFolder) {
    QTemporaryDir dir;
    UserDefaults::standard().removeObject(FolderBackupService::FolderKey);
    ScriptedSheetPresenter presenter(failTest());
    int answer = 1;
    auto* signup = new DotMacSignupWindowController;
    // The controller deletes itself, so the test must not delete it; the QPointer turns null on
    // deletion and lets the test watch for that without touching freed memory.
    QPointer<DotMacSignupWindowController> alive(signup);
    presenter.expectOpenPanel(dir.path());
    presenter.expectSheet("DotMacSignupWindowController", [&](QDialog*) { return answer; });
    signup->signupNewDotMacMember();
    // The folder is already stored when the open panel has been answered, before the sheet itself
    // is run.
    EXPECT_EQ(UserDefaults::standard().stringForKey(FolderBackupService::FolderKey), dir.path());
    signup->beginSheet(nullptr);
    runEventLoopUntil([&] { return alive.isNull(); });
    EXPECT_TRUE(alive.isNull()) << "the controller frees itself when its sheet ends";
}

TEST(ApplicationWindows, TheCalculatorIsFoundOnPathElseStoredElseChosen) {
    QTemporaryDir dir;
    startClean();
    QFile program(dir.filePath("kcalc"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    // Kept so it can be put back at the end. Up to that point the test uses EXPECT and not ASSERT,
    // because a failed ASSERT returns at once and would leave later tests with the changed PATH.
    const QByteArray path = qgetenv("PATH");
    RecordingWorkspace workspace;
    // The workspace, its scope and the presenter are declared before the Application. Destruction
    // runs in reverse, so they are still in place while the application shuts down.
    ScopedWorkspace scope(workspace);
    ScriptedSheetPresenter presenter(failTest());
    Application application;
    ApplicationWindows& windows = application.delegate().windows();

    qputenv("PATH", dir.path().toUtf8());
    windows.showCalculator();
    EXPECT_EQ(workspace.launched, QStringList{dir.filePath("kcalc")});

    qputenv("PATH", "/nonexistent");
    // A stored folder is no program: the user is asked, cancels, and nothing starts or is stored.
    UserDefaults::standard().setObject(dir.path(), ApplicationWindows::CalculatorPathKey);
    presenter.expectAlert("could not be found", Alert::SecondButton);
    windows.showCalculator();
    EXPECT_EQ(workspace.launched.size(), 1);

    // This time the first button leads on to the open panel, so the two answers are queued in the
    // order they are asked for. The file chosen is both stored and launched, which brings the
    // count from 1 to 2.
    presenter.expectAlert("could not be found", Alert::FirstButton);
    presenter.expectOpenPanel(dir.filePath("kcalc"));
    windows.showCalculator();
    EXPECT_EQ(UserDefaults::standard().stringForKey(ApplicationWindows::CalculatorPathKey), dir.filePath("kcalc"));
    EXPECT_EQ(workspace.launched.size(), 2);
    // Nothing is queued for this call: PATH still has no calculator, so the stored path has to be
    // enough without asking.
    windows.showCalculator();
    EXPECT_EQ(workspace.launched.size(), 3) << "the stored program is used";
    qputenv("PATH", path);
    UserDefaults::standard().removeObject(ApplicationWindows::CalculatorPathKey);
}

TEST(ApplicationWindows, TheWindowsMenuFollowsShownRetitledAndClosedWindows) {
    startClean();
    ScriptedSheetPresenter presenter(failTest());
    Application application;
    AppDelegate& delegate = application.delegate();
    EXPECT_EQ(delegate.applicationDockMenu(), nullptr);
    QMenu* menu = delegate.windowsMenu();
    // The menu's fixed items, taken before a document exists. Later checks append to this list or
    // skip its length with mid(), so they do not depend on what those items are.
    const QStringList own = windowItems(menu);
    ASSERT_EQ(own.last(), "Bring All to Front");

    AccountingDocument* document = application.documents().openUntitledDocumentAndDisplay();
    ASSERT_TRUE(runEventLoopUntil([&] { return application.documents().mainWindowController(document); }));
    QWidget* main = application.documents().mainWindowController(document)->window();
    // The check mark follows the main window, which is set through the event loop; comparing the
    // menu earlier could miss the "*".
    ASSERT_TRUE(runEventLoopUntil([&] { return MainWindowTracker::shared().mainWindow() == main; }));
    const QString name = document->displayName();
    // A document adds a separator, its name as a heading and its window indented by four spaces.
    // The mark sits on the window's line, not on the heading.
    EXPECT_EQ(windowItems(menu), (own + QStringList{"---", name, "    " + name + "*"}));

    // The about box is never listed; the preferences window is, after the documents.
    application.router().sendAction("showAboutBox:");
    application.router().sendAction("showPreferences:");
    // The mark has moved from the book's window to Preferences, which stands in a group of its own
    // behind a second separator.
    EXPECT_EQ(windowItems(menu).mid(own.size()), (QStringList{"---", name, "    " + name, "---", "Preferences*"}));

    application.delegate().windows().preferences()->window()->setWindowTitle("Settings");
    EXPECT_EQ(windowItems(menu).last(), "Settings*");

    application.delegate().windows().preferences()->close();
    // The separator goes with the last entry of its group. Right after the close the book's window
    // is listed without a mark.
    EXPECT_EQ(windowItems(menu).mid(own.size()), (QStringList{"---", name, "    " + name}));

    // An invisible window is not added.
    WindowController hidden;
    hidden.window()->setWindowTitle("Hidden");
    // Called directly, because a window that was never shown would not otherwise be reported to
    // the menu.
    delegate.windows().windowsMenu()->windowShown(hidden.window());
    EXPECT_FALSE(windowItems(menu).contains("Hidden"));
}

TEST(ApplicationWindows, EnteredScheduledTransactionsReachTheDocumentsMessageWindow) {
    startClean();
    ScriptedSheetPresenter presenter(failTest());
    TestClock clock(QDateTime(QDate(2008, 3, 15), QTime(12, 0)));
    Application application;
    AccountingDocument* document = application.documents().openUntitledDocumentAndDisplay();
    ApplicationWindows& windows = application.delegate().windows();
    test::ScheduledBooks books{*document};
    // 40 days before 15 March 2008 is 4 February, February having 29 days that year. A monthly
    // event from then on falls due twice by the clock's date, which gives the 2 expected below.
    CalendarEvent* rent = books.event(CalendarEvent::Monthly, 5, clock.currentDateTime().addDays(-40));
    // The two legs, -900 and 900, add up to zero, so the entered transaction balances.
    books.leg(rent, books.account("Cash"), -900, "Landlord");
    books.leg(rent, books.account("Rent"), 900, {});
    ASSERT_EQ(document->processPendingCalendarEvents(), 2);
    ScheduledTransactionsMessageWindowController* messages = windows.messageWindow(document);
    ASSERT_NE(messages, nullptr);
    EXPECT_FALSE(messages->window()->isVisible()) << "the list waits for the main window behind the setup assistant";
    // Stands in for the setup assistant closing; it is this call that brings the waiting message
    // window up.
    document->handleSetupWindowWillClose(true);
    EXPECT_TRUE(messages->window()->isVisible());
    EXPECT_TRUE(runEventLoopUntil([&] { return messages->window()->isActiveWindow(); }));
    EXPECT_EQ(messages->model()->rowCount(), 2);
    EXPECT_EQ(messages->document(), document);

    bool closed = false;
    // The entered transactions leave the book edited, so closing it asks first. The third button
    // lets the close go through, and the callback reports true.
    presenter.expectAlert("Do you want to save", Alert::ThirdButton);
    application.documents().closeDocument(document, [&](bool c) { closed = c; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(windows.messageWindow(document), nullptr) << "the window goes with its document";
}

// After Accept, the agreement window the program shows next is the whole text without an Accept button.
TEST(ApplicationWindows, AfterAcceptTheNextAgreementWindowHasNoAcceptButton) {
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    UserDefaults::standard().removeObject(EULAWindowController::AcceptedKey);
    ASSERT_TRUE(program.router().sendAction(cmd::ShowEULA));
    QWidget* first = shownWindowOf<EULAWindowController>();
    ASSERT_TRUE(first);
    auto* accept = first->findChild<QPushButton*>(QStringLiteral("acceptButton"));
    ASSERT_TRUE(accept);
    accept->click();
    EXPECT_TRUE(EULAWindowController::hasAcceptedEULA());
    // No agreement window may remain visible here, or the search after the next command could find
    // the old one and its button.
    EXPECT_EQ(shownWindowOf<EULAWindowController>(), nullptr);

    ASSERT_TRUE(program.router().sendAction(cmd::ShowEULA));
    QWidget* next = shownWindowOf<EULAWindowController>();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->findChild<QPushButton*>(QStringLiteral("acceptButton")), nullptr);
    EXPECT_TRUE(
        next->findChild<QTextBrowser*>(QStringLiteral("textView"))->toPlainText().contains("License Agreement"));
    // Acceptance is stored for the whole process; removing it keeps the layout seen by later tests
    // from depending on this one.
    UserDefaults::standard().removeObject(EULAWindowController::AcceptedKey);
}

// Reset User Settings, from the preferences window's button, leaves File > Open Recent as it was.
TEST(ApplicationWindows, ResettingUserSettingsKeepsTheRecentDocuments) {
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    ASSERT_TRUE(program.router().sendAction(cmd::ShowPreferences));
    PreferencesWindowController* preferences = program.application->delegate().windows().preferences();
    ASSERT_TRUE(preferences);
    ScriptedSheetPresenter presenter(failTest());
    presenter.expectAlert("Reset user settings", Alert::FirstButton);
    preferences->window()->findChild<QPushButton*>(QStringLiteral("resetUserDefaultsButton"))->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));

    QMenu* recent = nullptr;
    for (QAction* item : program.application->delegate().mainMenus().value(0)->actions())
        if (item->menu() && item->text() == QLatin1String("Open Recent"))
            recent = item->menu();
    ASSERT_TRUE(recent);
    // The menu is not popped up, so the signal Qt would send on opening is emitted by hand, giving
    // the program its chance to fill in the items; aboutToHide below completes the pair.
    emit recent->aboutToShow();
    EXPECT_EQ(windowItems(recent), QStringList{"Books.ledger"});
    emit recent->aboutToHide();
}

namespace {
// Walks submenus recursively and keeps the end items. The set matters: the same action can also
// turn up among a window's children, and counting it twice would look like a key conflict.
void collectItems(QMenu* menu, QSet<QObject*>& items) {
    for (QAction* item : menu->actions()) {
        if (item->menu())
            collectItems(item->menu(), items);
        else
            items.insert(item);
    }
}
} // namespace

// A key bound to two commands of one window does nothing (Qt finds it ambiguous). Every shown window is checked:
// the items of its menu bar (without one, the program's menus, whose keys reach it through the router), and the
// actions and shortcuts of its own widgets. The desktop's Delete keys hold Ctrl+D on X11: Ctrl+D is Duplicate's,
// and Delete keeps Delete and Backspace.
TEST(ProgramKeys, NoKeyIsBoundToTwoCommandsOfOneWindow) {
    // The keys of an X11 desktop, whatever platform the test runs on.
    struct X11Keys {
        // A member initializer runs before the constructor's body, so this holds the real function
        // before it is replaced.
        AppDelegate::KeyBindings kept = AppDelegate::desktopKeyBindings();
        X11Keys() {
            AppDelegate::desktopKeyBindings() = [](QKeySequence::StandardKey key) {
                if (key == QKeySequence::Delete)
                    return QList<QKeySequence>{QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_D)};
                return QKeySequence::keyBindings(key);
            };
        }
        // The destructor restores the function even when a failed ASSERT leaves the test early. As
        // x11 is declared before the program, that happens after the program is gone.
        ~X11Keys() { AppDelegate::desktopKeyBindings() = kept; }
    } x11;
    // Started after the key table is replaced, so that its menus are built with the X11 keys.
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    for (const QString& show : {QString(cmd::ShowReleaseNotes), QString(cmd::ShowEULA), QString(cmd::ShowPreferences),
                                QString(cmd::ShowAboutBox)})
        ASSERT_TRUE(program.router().sendAction(show));
    AppDelegate& delegate = program.application->delegate();
    // Counted so that the loop cannot pass by finding nothing: the book's window and the four
    // shown above make at least 5.
    int windows = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !WindowController::forWindow(window))
            continue;
        SCOPED_TRACE(window->objectName().toStdString());
        ++windows;
        QSet<QObject*> items;
        if (auto* bar = window->findChild<QMenuBar*>()) {
            for (QAction* item : bar->actions())
                if (item->menu())
                    collectItems(item->menu(), items);
        } else {
            for (QMenu* menu : delegate.mainMenus())
                collectItems(menu, items);
        }
        for (QAction* item : window->findChildren<QAction*>())
            items.insert(item);
        // Maps a key's text to the commands holding it. "Ctrl+D" with just "Duplicate" passes;
        // with a second name the list has size 2 and the failure message names both.
        QHash<QString, QStringList> holders;
        for (QObject* item : std::as_const(items)) {
            // The cast holds because the set is filled from menu actions and
            // findChildren<QAction*>() alone; QShortcut objects are handled separately below.
            const auto* action = static_cast<QAction*>(item);
            for (const QKeySequence& key : action->shortcuts())
                holders[key.toString()] << action->text();
        }
        // Entered in the same map, so a shortcut object clashes with a menu item as well as with
        // another shortcut.
        for (QShortcut* shortcut : window->findChildren<QShortcut*>())
            holders[shortcut->key().toString()] << QStringLiteral("a shortcut of the window");
        for (auto held = holders.cbegin(); held != holders.cend(); ++held)
            EXPECT_EQ(held.value().size(), 1)
                << held.key().toStdString() << " is bound to " << held.value().join(", ").toStdString();
    }
    EXPECT_GE(windows, 5);

    QSet<QObject*> items;
    for (QMenu* menu : delegate.mainMenus())
        collectItems(menu, items);
    QAction* duplicate = nullptr;
    // Found by the action it sends and not by its title, so a reworded menu item does not break
    // the test.
    for (QObject* item : std::as_const(items))
        if (ActionRouter::actionName(static_cast<QAction*>(item)) == cmd::Duplicate)
            duplicate = static_cast<QAction*>(item);
    ASSERT_TRUE(duplicate);
    EXPECT_TRUE(duplicate->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_D)));
    const QList<QKeySequence> deleting = delegate.deleteMenuItem()->shortcuts();
    EXPECT_TRUE(deleting.contains(QKeySequence(Qt::Key_Delete)));
    EXPECT_TRUE(deleting.contains(QKeySequence(Qt::Key_Backspace)));
    // The replaced table offers Ctrl+D for Delete, so its absence here shows that the program
    // filtered it out, not that the desktop lacked it.
    EXPECT_FALSE(deleting.contains(QKeySequence(Qt::CTRL | Qt::Key_D)));
}

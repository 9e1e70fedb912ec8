#include "app/AppDelegate.h"
#include "app/Application.h"
#include "document/AccountingDocument.h"
#include "document/RecentDocuments.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentWindowController.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "../register/support/RegisterBooks.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LibraryOutlineView.h"
#include "platform/core/RunLoop.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {
void forgetDocuments() {
    UserDefaults& defaults = UserDefaults::standard();
    for (const QString& key : {RecentDocuments::LastDocumentURLKey, RecentDocuments::RecentDocumentsKey,
                               AppDelegate::VersionKey, AppDelegate::SuppressSplashWindowKey})
        defaults.removeObject(key);
}

QString saveBooks(const QString& path) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    Error error;
    EXPECT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
    return path;
}

QAction* itemFor(const QList<QMenu*>& menus, const QString& action) {
    for (QMenu* menu : menus)
        for (QAction* item : menu->actions())
            if (ActionRouter::actionName(item) == action)
                return item;
    return nullptr;
}
} // namespace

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
        ScriptedSheetPresenter presenter(failTest());
        forgetDocuments();
        UserDefaults::standard().setObject(c.stored, AppDelegate::VersionKey);
        Application application;
        application.delegate().applicationDidFinishLaunching();
        EXPECT_EQ(application.delegate().releaseNotesShown(), c.shown ? 1 : 0);
        EXPECT_EQ(UserDefaults::standard().integerForKey(AppDelegate::VersionKey), c.after);
        EXPECT_TRUE(application.delegate().finishedLaunching());
        EXPECT_EQ(application.delegate().splashWindow(), nullptr) << "the road ends with the splash hidden";
    }
}

TEST(AppDelegate, StartUpReopensTheLastDocumentElseANewOne) {
    QTemporaryDir dir;
    ScriptedSheetPresenter presenter(failTest());
    forgetDocuments();
    const QString path = saveBooks(dir.filePath("Books.ledger"));
    ASSERT_EQ(RecentDocuments::lastDocumentURL(), path);
    {
        Application application;
        EXPECT_FALSE(application.delegate().applicationShouldOpenUntitledFile());
        application.delegate().applicationDidFinishLaunching();
        EXPECT_TRUE(application.delegate().applicationShouldOpenUntitledFile());
        ASSERT_EQ(application.documents().documents().size(), 1);
        EXPECT_EQ(application.documents().documents()[0]->fileURL(), path);
    }
    // Gone since: a new document takes its place, without a word.
    QFile::remove(path);
    Application application;
    application.delegate().applicationDidFinishLaunching();
    ASSERT_EQ(application.documents().documents().size(), 1);
    EXPECT_TRUE(application.documents().documents()[0]->fileURL().isEmpty());
}

TEST(AppDelegate, SplashShowsUnlessSuppressedWithTheDocumentToReopen) {
    EXPECT_EQ(AppDelegate::splashCaption({}), "Loading...");
    EXPECT_EQ(AppDelegate::splashCaption("/home/a/Books.ledger"), "Loading \"Books.ledger\"...");
    forgetDocuments();
    Application application;
    application.delegate().showSplashWindow();
    ASSERT_NE(application.delegate().splashWindow(), nullptr);
    EXPECT_EQ(application.delegate().splashWindow()->findChild<QLabel*>("caption")->text(), "Loading...");
    EXPECT_TRUE(application.delegate().splashWindow()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    application.delegate().hideSplashWindow();
    EXPECT_EQ(application.delegate().splashWindow(), nullptr);

    UserDefaults::standard().setBool(true, AppDelegate::SuppressSplashWindowKey);
    application.delegate().showSplashWindow();
    EXPECT_EQ(application.delegate().splashWindow(), nullptr);
    UserDefaults::standard().removeObject(AppDelegate::SuppressSplashWindowKey);
}

TEST(AppDelegate, MenusValidateAgainstTheDocumentWindow) {
    QTemporaryDir dir;
    ScriptedSheetPresenter presenter(failTest());
    forgetDocuments();
    saveBooks(dir.filePath("Books.ledger"));
    Application application;
    application.delegate().applicationDidFinishLaunching();
    AccountingDocument* document = application.documents().documents().value(0);
    ASSERT_NE(document, nullptr);
    QWidget* window = application.documents().mainWindowController(document)->window();
    const QList<QMenu*> menus = application.delegate().mainMenus();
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

    // Page Setup edits the document's page settings in memory; a cancelled panel changes nothing.
    PrintInfo a4;
    a4.setPaperSize(QSizeF(595, 842));
    a4.setMargins(QMarginsF(20, 30, 20, 30));
    presenter.expectPageLayout(a4.pageLayout());
    presenter.expectPageLayout(QPageLayout());
    EXPECT_TRUE(application.router().sendAction("runPageLayout:", {}, window));
    EXPECT_EQ(document->printInfo().paperSize(), QSizeF(595, 842));
    EXPECT_EQ(document->printInfo().margins(), QMarginsF(20, 30, 20, 30));
    EXPECT_TRUE(application.router().sendAction("runPageLayout:", {}, window));
    EXPECT_EQ(document->printInfo().paperSize(), QSizeF(595, 842));
    EXPECT_FALSE(document->isDocumentEdited()) << "page settings are not kept in the file";
    EXPECT_EQ(document->property("undoManager").value<UndoManager*>(), document->managedObjectContext()->undoManager());

    // Close by name through the chain: an unedited document closes without a question.
    EXPECT_TRUE(application.router().sendAction("performClose:", {}, window));
    EXPECT_TRUE(application.documents().documents().isEmpty());
}

// The menu bar takes the keyboard when Escape closes a menu; the next menu opened still asks the register.
TEST(AppDelegate, TransactionMenuAfterAnotherMenuClosedWithEscapeAsksTheRegister) {
    QTemporaryDir dir;
    ScriptedSheetPresenter presenter(failTest());
    ScopedSheetPresenter scoped(presenter);
    forgetDocuments();
    const QString path = dir.filePath("Books.ledger");
    {
        test::RegisterBooks books;
        books.entry(books.checking, books.savings, 1000, QDate(2026, 3, 1), "Pay");
        Error error;
        ASSERT_TRUE(books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
    }
    Application application;
    application.delegate().applicationDidFinishLaunching();
    AccountingDocument* document = application.documents().documents().value(0);
    ASSERT_NE(document, nullptr);
    auto* controller =
        dynamic_cast<AccountingLibraryWindowController*>(application.documents().mainWindowController(document));
    ASSERT_NE(controller, nullptr);
    auto* main = qobject_cast<QMainWindow*>(controller->window());
    ASSERT_NE(main, nullptr);
    main->activateWindow();
    auto* checking = document->fetchObjectWithValue(QString("Checking"), "name", "LedgerAccount");
    OutlineItem* source = checking ? controller->sourceList().itemForObject(checking) : nullptr;
    ASSERT_TRUE(source);
    OutlineViewAdditions::setSelectedItems(controller->browserOutlineView(), {source->pointer()});
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(controller->viewController());
    ASSERT_TRUE(registerPane);
    LedgerTransactionsPane* pane = registerPane->registerView();
    ASSERT_TRUE(runEventLoopUntil([&] { return pane->isVisible() && !pane->visibleRows().isEmpty(); }));
    pane->setSelectedItems({pane->visibleRows()[0]->pointer()});
    pane->outlineView()->setFocus();
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == pane->outlineView(); }));

    const QList<QMenu*> menus = application.delegate().mainMenus();
    QMenu* account = menus[2];
    QMenu* transaction = menus[3];
    QMenuBar* bar = main->menuBar();
    bar->setActiveAction(account->menuAction());
    ASSERT_TRUE(runEventLoopUntil([&] { return account->isVisible(); }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(account, &escape);
    ASSERT_TRUE(runEventLoopUntil([&] { return !account->isVisible(); }));

    bar->setActiveAction(transaction->menuAction());
    ASSERT_TRUE(runEventLoopUntil([&] { return transaction->isVisible(); }));
    for (const char* action : {"addTransaction:", "toggleClearedStatus:"})
        EXPECT_TRUE(itemFor({transaction}, action)->isEnabled()) << action;
    transaction->hide();
    ASSERT_TRUE(runEventLoopUntil([&] { return !transaction->isVisible(); }));
    presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    application.documents().closeDocument(document, {});
}

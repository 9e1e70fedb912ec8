#include "app/ApplicationWindows.h"
#include "app/support/ProgramWithBook.h"
#include "chequeeditor/ui/ChequeEditorWindowController.h"
#include "chequeeditor/ui/ChequeEditors.h"
#include "document/ui/ErrorRecoveryWindowController.h"
#include "library/LibraryWindowSettings.h"
#include "model/CalendarDateInterval.h"
#include "model/GenericGroup.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/CommandNames.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/ui/LedgerOutlineView.h"
#include "reports/Report.h"
#include "reports/ui/ReportViewController.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "translators/ui/ExportWindowController.h"
#include "uikit/ui/PagesView.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::ProgramWithBook;

namespace {

// The register of the account in the window, chosen in its source list.
LedgerTransactionsPane* showAccount(AccountingLibraryWindowController& window, AccountingDocument& document,
                                    const QString& name) {
    auto* account = document.fetchObjectWithValue(name, "name", "LedgerAccount");
    OutlineItem* row = account ? window.sourceList().itemForObject(account) : nullptr;
    if (!row)
        return nullptr;
    OutlineViewAdditions::setSelectedItems(window.browserOutlineView(), {row->pointer()});
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(window.viewController());
    LedgerTransactionsPane* pane = registerPane ? registerPane->registerView() : nullptr;
    if (!pane || !runEventLoopUntil([&] { return pane->isVisible() && !pane->visibleRows().isEmpty(); }))
        return nullptr;
    return pane;
}

// A click on a column's heading, as the mouse gives it.
void clickHeading(QHeaderView* header, int logical) {
    const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                    header->viewport()->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &event);
    }
}

// The objects of the rows as the register shows them, top to bottom.
QList<const Object*> shownObjects(LedgerTransactionsPane* pane) {
    QList<const Object*> objects;
    for (OutlineItem* row : pane->visibleRows())
        objects << toObject(row->object());
    return objects;
}

// Checking's withdrawals on days other than their size's order, and an expanded group of two of them.
void withdrawalsAndABillsGroup(test::RegisterBooks& books) {
    for (const auto& [name, amount, day] : {std::tuple{"Bakery", 30.0, 2},
                                            {"Rent", 200.0, 3},
                                            {"Coffee", 5.0, 4},
                                            {"Phone", 80.0, 5},
                                            {"Water", 60.0, 6},
                                            {"Power", 120.0, 7}})
        books.entry(books.checking, books.groceries, -amount, QDate(2026, 3, day), QString::fromLatin1(name));
    auto* group = books.context->insert<ManagedObject>(QStringLiteral("LedgerTransactionGroup"));
    group->setValueForKey(objectValue(books.checking), QStringLiteral("account"));
    group->setValueForKey(QStringLiteral("Bills"), QStringLiteral("name"));
    group->setValueForKey(true, QStringLiteral("expanded"));
    for (LedgerTransaction* leg : books.checking->transactions())
        if (leg->name() == QLatin1String("Water") || leg->name() == QLatin1String("Power"))
            leg->setValueForKey(objectValue(group), QStringLiteral("transactionGroup"));
}

// The report of the title in the window, chosen in its source list and loaded.
ReportViewController* showReport(AccountingLibraryWindowController& window, const QString& title) {
    OutlineItem* heading = window.sourceList().topLevelItem("Reports");
    OutlineItemPtr row;
    for (const OutlineItemPtr& item : heading ? heading->items() : OutlineItemList())
        if (auto* report = dynamic_cast<Report*>(toObject(item->object())); report && report->title() == title)
            row = item;
    if (!row)
        return nullptr;
    OutlineViewAdditions::setSelectedItems(window.browserOutlineView(), {row});
    auto* pane = dynamic_cast<ReportViewController*>(window.viewController());
    if (!pane || !runEventLoopUntil([&] { return pane->reportView()->isVisible() && !pane->isLoading(); }))
        return nullptr;
    return pane;
}

// The window at the width, its report pages wrapped again for the width they now have.
void resizeAndRetile(QWidget* window, int width, PagesView* pages) {
    const int before = pages->maximumViewportSize().width();
    window->resize(width, window->height());
    ASSERT_TRUE(runEventLoopUntil([&] { return pages->maximumViewportSize().width() != before; }));
    test::runTurns(3);
}

// Where the view draws the top left corner of its first page.
QPoint firstPageInView(PagesView* pages) {
    return pages->pageCount() > 0 ? pages->mapFromScene(pages->pages().first()->frame().topLeft()) : QPoint(-1, -1);
}

ExportWindowController* shownExportAssistant() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* assistant = dynamic_cast<ExportWindowController*>(WindowController::forWindow(window)))
            if (window->isVisible())
                return assistant;
    return nullptr;
}

} // namespace

class SecondWindowRoad : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // View > Open in New Window from the main window: the second window, shown.
    AccountingLibraryWindowController* openSecondWindow() {
        const qsizetype before = program.main->otherWindows().size();
        if (!program.router().sendAction("openBrowserSelection:", {}, program.main->window()) ||
            program.main->otherWindows().size() != before + 1)
            return nullptr;
        AccountingLibraryWindowController* second = program.main->otherWindows().last();
        return runEventLoopUntil([&] { return second->window()->isVisible(); }) ? second : nullptr;
    }

    ScriptedSheetPresenter presenter{failTest()};
    ProgramWithBook program;
};

// Revert to Saved from either window: every window of the book shows the reverted books and keeps nothing of
// the old ones, the cheque editor on the new undo history, the export assistant closed.
TEST_F(SecondWindowRoad, RevertFromEitherWindowReloadsEveryWindowOfTheBook) {
    for (bool fromSecond : {false, true}) {
        SCOPED_TRACE(fromSecond ? "reverted from the second window" : "reverted from the main window");
        ASSERT_TRUE(program.open());
        ActionRouter& router = program.router();
        LedgerTransactionsPane* pane = program.showChecking();
        ASSERT_TRUE(pane);
        AccountingLibraryWindowController* second = openSecondWindow();
        ASSERT_TRUE(second);
        presenter.expectSheet("ChequeTemplatesSheet", [](QDialog*) { return 1; });
        ASSERT_TRUE(router.sendAction("newChequeTemplate:", {}, program.main->window()));
        ASSERT_EQ(presenter.pendingCount(), 0);
        QPointer<ChequeEditorWindowController> editor =
            program.application->delegate().windows().chequeEditors().editorFor(program.document);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(router.sendAction("export:", {}, program.main->window()));
        ASSERT_TRUE(shownExportAssistant());
        pane->setSelectedItems({pane->visibleRows()[0]->pointer()});
        ASSERT_TRUE(router.sendAction("toggleClearedStatus:", {}, pane->outlineView()));
        ASSERT_TRUE(program.document->isDocumentEdited());
        ObjectContext* before = program.document->managedObjectContext();

        presenter.expectAlert("Do you want to revert", Alert::FirstButton);
        ASSERT_TRUE(
            router.sendAction("revertDocumentToSaved:", {}, fromSecond ? second->window() : program.main->window()));
        EXPECT_EQ(presenter.pendingCount(), 0);
        ASSERT_NE(program.document->managedObjectContext(), before);
        EXPECT_FALSE(program.document->isDocumentEdited());
        test::runTurns(3); // what the windows dropped goes

        for (AccountingLibraryWindowController* window : {program.main, second}) {
            EXPECT_EQ(window->sourceList().library(), program.document->accountingLibrary());
            ASSERT_TRUE(window->viewController());
            // Each window goes on with the reverted books: its register shows the saved row, not cleared.
            LedgerTransactionsPane* shown = showAccount(*window, *program.document, "Checking");
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->visibleRows().size(), 1);
            EXPECT_EQ(shown->cellText(shown->visibleRows()[0], "name"), "Pay");
            auto* leg = objectAs<LedgerTransaction>(shown->visibleRows()[0]->object());
            ASSERT_TRUE(leg);
            EXPECT_EQ(leg->managedObjectContext(), program.document->managedObjectContext());
            EXPECT_FALSE(leg->cleared());
        }
        EXPECT_FALSE(editor) << "the editor of the old books is gone";
        ChequeEditorWindowController* fresh =
            program.application->delegate().windows().chequeEditors().editorFor(program.document);
        ASSERT_TRUE(fresh);
        EXPECT_TRUE(fresh->window()->isVisible());
        Responder* undo = router.targetForAction("undo:", fresh->window());
        EXPECT_FALSE(undo && undo->validateAction("undo:", {})) << "nothing to undo in the reverted books";
        EXPECT_FALSE(shownExportAssistant());

        program.application->documents().closeDocument(program.document, {});
        ASSERT_TRUE(program.application->documents().documents().isEmpty());
        program.application.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// File > Save As from either window: every window of the book names the new file.
TEST_F(SecondWindowRoad, SaveAsFromEitherWindowRenamesEveryWindowOfTheBook) {
    for (bool fromSecond : {false, true}) {
        SCOPED_TRACE(fromSecond ? "saved from the second window" : "saved from the main window");
        ASSERT_TRUE(program.open());
        ASSERT_TRUE(program.showChecking());
        AccountingLibraryWindowController* second = openSecondWindow();
        ASSERT_TRUE(second);
        for (AccountingLibraryWindowController* window : {program.main, second})
            ASSERT_TRUE(window->window()->windowTitle().contains("Books"))
                << window->window()->windowTitle().toStdString();

        const QString name = fromSecond ? QStringLiteral("Renamed in second") : QStringLiteral("Renamed in main");
        presenter.expectSavePanel(program.dir.filePath(name + ".ledger"));
        ASSERT_TRUE(
            program.router().sendAction("saveDocumentAs:", {}, fromSecond ? second->window() : program.main->window()));
        EXPECT_EQ(presenter.pendingCount(), 0);
        for (AccountingLibraryWindowController* window : {program.main, second})
            EXPECT_TRUE(window->window()->windowTitle().contains(name))
                << window->window()->windowTitle().toStdString();

        program.application->documents().closeDocument(program.document, {});
        program.application.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The Windows menu as it reads: each document's heading followed by its windows' titles, indented.
QStringList windowsMenuLines(const ProgramWithBook& program) {
    QStringList lines;
    for (QAction* item : program.application->delegate().windowsMenu()->actions())
        if (!item->isSeparator() && ActionRouter::actionName(item).isEmpty())
            lines << item->text();
    return lines;
}

// Save As with the book in several windows: the Windows menu lists them under the new name, in its place among the
// other books, and the Errors window is titled by it too.
TEST_F(SecondWindowRoad, SaveAsRenamesTheBooksGroupInTheWindowsMenuAndItsErrorsWindow) {
    ASSERT_TRUE(program.open());
    ASSERT_TRUE(program.showChecking());
    ASSERT_TRUE(openSecondWindow());
    ASSERT_TRUE(program.router().sendAction(cmd::VerifyDocumentIntegrity, {}, program.main->window()));
    QWidget* errors = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (dynamic_cast<ErrorRecoveryWindowController*>(WindowController::forWindow(window)) && window->isVisible())
            errors = window;
    ASSERT_TRUE(errors);
    const QString middle = program.dir.filePath("Middle.ledger");
    Error error;
    ASSERT_TRUE(AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName)
                    ->saveToURL(middle, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error));
    DocumentController& documents = program.application->documents();
    AccountingDocument* other = documents.openDocument(middle, &error);
    ASSERT_TRUE(other);
    ASSERT_TRUE(runEventLoopUntil([&] { return documents.mainWindowController(other)->window()->isVisible(); }));
    const QStringList before = windowsMenuLines(program);
    ASSERT_TRUE(before.indexOf("Books.ledger") < before.indexOf("Middle.ledger")) << before.join('|').toStdString();

    presenter.expectSavePanel(program.dir.filePath("Zed.ledger"));
    ASSERT_TRUE(program.router().sendAction(cmd::SaveDocumentAs, {}, program.main->window()));
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_TRUE(errors->windowTitle().startsWith("Zed.ledger")) << errors->windowTitle().toStdString();
    const QStringList after = windowsMenuLines(program);
    QStringList headings;
    for (const QString& line : after)
        if (!line.startsWith(' '))
            headings << line;
    EXPECT_EQ(headings, (QStringList{"Middle.ledger", "Zed.ledger"})) << after.join('|').toStdString();
    // The book's three windows follow its heading, none of them under the other book's.
    const qsizetype zed = after.indexOf("Zed.ledger");
    EXPECT_EQ(after.size() - zed - 1, 3) << after.join('|').toStdString();
    for (const QString& line : after.mid(zed + 1))
        EXPECT_FALSE(line.contains("Books")) << line.toStdString();

    documents.closeDocument(other, {});
    documents.closeDocument(program.document, {});
}

// Only the main window writes the book's window settings; the second one opens whole on the main window's screen
// with its source list as the preference says, and keeps what is done to it to itself.
TEST_F(SecondWindowRoad, ASecondWindowStaysAWindowOfItsOwn) {
    ASSERT_TRUE(program.open());
    ActionRouter& router = program.router();
    ASSERT_TRUE(program.showChecking());
    test::runTurns(2);
    const LibraryWindowSettings book(program.document->accountingLibrary());
    const std::optional<QRect> frame = book.windowFrame();
    const std::optional<double> width = book.browserWidth();
    ASSERT_TRUE(book.browserShown());
    const bool unsaved = program.document->hasUnsavedSettings();

    AccountingLibraryWindowController* second = openSecondWindow();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isBrowserVisible());
    const QRect screen = program.main->window()->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(second->window()->frameGeometry()))
        << "on " << screen.width() << "x" << screen.height() << " at " << second->window()->frameGeometry().x() << ","
        << second->window()->frameGeometry().y() << " " << second->window()->frameGeometry().width() << "x"
        << second->window()->frameGeometry().height() << " main " << program.main->window()->geometry().width() << "x"
        << program.main->window()->geometry().height();
    EXPECT_NE(second->window()->geometry().topLeft(), program.main->window()->geometry().topLeft());

    // Shown, moved, resized and its source list's groups opened and closed: the book keeps the main window's.
    ASSERT_TRUE(router.sendAction("toggleBrowserShown:", {}, second->window()));
    EXPECT_TRUE(second->isBrowserVisible());
    second->window()->resize(second->window()->size() - QSize(40, 30));
    second->window()->move(second->window()->pos() + QPoint(5, 5));
    for (bool expanded : {true, false})
        for (int row = 0; row < second->browserOutlineView()->model()->rowCount(); ++row)
            second->browserOutlineView()->setExpanded(second->browserOutlineView()->model()->index(row, 0), expanded);
    ASSERT_TRUE(router.sendAction("toggleBrowserShown:", {}, second->window()));
    test::runTurns(2);
    const LibraryWindowSettings after(program.document->accountingLibrary());
    EXPECT_EQ(after.windowFrame(), frame);
    EXPECT_EQ(after.browserWidth(), width);
    EXPECT_TRUE(after.browserShown());
    EXPECT_EQ(program.document->hasUnsavedSettings(), unsaved);
    EXPECT_TRUE(program.main->isBrowserVisible());

    // The book reopens as its main window left it.
    program.application->documents().closeDocument(program.document, {});
    program.application.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(program.reopen());
    EXPECT_TRUE(program.main->isBrowserVisible());
    EXPECT_EQ(LibraryWindowSettings(program.document->accountingLibrary()).windowFrame(), frame);
}

// A register shown in two windows: a sort made by the headings of one shows in the other when its register is
// shown again, its rows in the order its heading shows, its open group with its members below it and its selected
// row still selected; Delete there then takes the selected row's entry and nothing else.
TEST_F(SecondWindowRoad, ASortMadeInOneWindowReachesTheOtherWithItsRowsAndSelection) {
    struct Case {
        const char* heading;
        int clicks;
        const char* what;
    };
    const Case cases[] = {{"creditAmount", 2, "another key, the other way"},
                          {"creditAmount", 1, "another key"},
                          {"date", 1, "the same key, the other way"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults& defaults = UserDefaults::standard();
        for (const QString& key : defaults.dictionaryRepresentation().keys())
            if (key.startsWith(QStringLiteral("LedgerTransactionsView")) && defaults.hasStoredValue(key))
                defaults.removeObject(key);
        ASSERT_TRUE(program.open(withdrawalsAndABillsGroup));
        LedgerTransactionsPane* first = program.showChecking();
        ASSERT_TRUE(first);
        OutlineItemPtr coffee;
        for (OutlineItem* row : first->visibleRows())
            if (first->cellText(row, "name") == QLatin1String("Coffee"))
                coffee = row->pointer();
        ASSERT_TRUE(coffee);
        first->setSelectedItems({coffee});
        auto* coffeeLeg = objectAs<LedgerTransaction>(coffee->object());
        ASSERT_TRUE(coffeeLeg);

        AccountingLibraryWindowController* second = openSecondWindow();
        ASSERT_TRUE(second);
        auto* secondRegister = dynamic_cast<RegisterLibraryPane*>(second->viewController());
        ASSERT_TRUE(secondRegister);
        LedgerTransactionsPane* other = secondRegister->registerView();
        ASSERT_TRUE(runEventLoopUntil([&] { return other->isVisible() && other->visibleRows().size() == 8; }));
        QHeaderView* otherHeader = other->outlineView()->header();
        for (int click = 0; click < c.clicks; ++click)
            clickHeading(otherHeader, other->model()->columnForIdentifier(QString::fromLatin1(c.heading)));
        ASSERT_EQ(otherHeader->sortIndicatorSection(),
                  other->model()->columnForIdentifier(QString::fromLatin1(c.heading)));

        // Another account, then Checking again: the same register, shown again.
        ASSERT_TRUE(showAccount(*program.main, *program.document, "Savings"));
        ASSERT_EQ(program.showChecking(), first);
        QHeaderView* header = first->outlineView()->header();
        EXPECT_EQ(header->sortIndicatorSection(), first->model()->columnForIdentifier(QString::fromLatin1(c.heading)));
        EXPECT_EQ(header->sortIndicatorOrder(), otherHeader->sortIndicatorOrder());
        EXPECT_EQ(shownObjects(first), shownObjects(other)) << "the rows stand in the order the heading shows";
        OutlineItem* bills = nullptr;
        for (OutlineItem* row : first->visibleRows())
            if (row->expandable())
                bills = row;
        ASSERT_TRUE(bills);
        EXPECT_TRUE(first->isItemExpanded(bills));
        EXPECT_EQ(bills->numberOfVisibleItems(), 2);
        ASSERT_EQ(first->selectedItems().size(), 1);
        EXPECT_EQ(toObject(first->selectedItems().first()->object()), coffeeLeg);

        // Delete takes the selected row's entry alone.
        JournalEntry* coffeeEntry = coffeeLeg->journalEntry();
        LedgerAccount* checking = coffeeLeg->account();
        ASSERT_TRUE(checking && coffeeEntry);
        const qsizetype checkingLegs = checking->transactions().size();
        ASSERT_TRUE(program.router().sendAction(cmd::Delete, {}, first->outlineView()));
        EXPECT_TRUE(coffeeEntry->isDeleted());
        EXPECT_EQ(checking->transactions().size(), checkingLegs - 1);
        QStringList left;
        for (OutlineItem* row : first->visibleRows())
            left << first->cellText(row, "name");
        left.sort();
        EXPECT_EQ(left, (QStringList{"Bakery", "Bills", "Pay", "Phone", "Power", "Rent", "Water"}));

        presenter.expectAlert("Do you want to save", Alert::ThirdButton);
        program.application->documents().closeDocument(program.document, {});
        program.application.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// Checking's groceries every few days from January to April, and its rent on the third of each month.
void groceriesAndRent(test::RegisterBooks& books) {
    for (int month = 1; month <= 4; ++month) {
        for (int day = 2; day <= 26; day += 6)
            books.entry(books.checking, books.groceries, -(day + month), QDate(2026, month, day), "Grocer");
        books.entry(books.checking, books.rent, -300, QDate(2026, month, 3), "Landlord");
    }
}

const QDateTime MarchStart(QDate(2026, 3, 1), QTime(0, 0));
const QDateTime MarchEnd(QDate(2026, 3, 31), QTime(23, 59, 59));

// The register shows Checking's legs of March, by date, each with the books' balance after it: every leg before.
void expectMarchOfTheBooks(LedgerTransactionsPane* pane, LedgerAccount* checking) {
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return !pane->controller().outlineController()->isRunningBalanceWalking(QStringLiteral("balance")); }));
    QList<LedgerTransaction*> legs;
    for (LedgerTransaction* leg : checking->transactions())
        if (!leg->isDeleted() && leg->date() <= MarchEnd)
            legs << leg;
    std::stable_sort(legs.begin(), legs.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
    QStringList expected, shown;
    Decimal running;
    for (LedgerTransaction* leg : legs) {
        running = running + leg->amountValue();
        if (leg->date() >= MarchStart)
            expected << leg->name() + QStringLiteral(" ") + running.toString();
    }
    for (OutlineItem* row : pane->visibleRows()) {
        const auto* leg = objectAs<LedgerTransaction>(row->object());
        const QVariant balance = row->attributeValueForKey(QStringLiteral("balance"));
        shown << (leg ? leg->name() : QStringLiteral("?")) + QStringLiteral(" ") +
                     (balance.canConvert<Decimal>() ? balance.value<Decimal>().toString() : QStringLiteral("none"));
    }
    EXPECT_EQ(shown, expected);
}

} // namespace

// The second window's register of Checking focused on March; in the first, Groceries deleted, then Undo and Redo:
// the focused register lists March's rows alone with the books' balances at every step, and the first window's
// Checking, shown again with the range the second stored, lists March's rows too.
TEST_F(SecondWindowRoad, AFocusedRegisterKeepsItsRangeWhateverAnotherWindowDoes) {
    UserDefaults& defaults = UserDefaults::standard();
    for (const QString& key : defaults.dictionaryRepresentation().keys())
        if (key.startsWith(QStringLiteral("LedgerTransactionsView")) && defaults.hasStoredValue(key))
            defaults.removeObject(key);
    ASSERT_TRUE(program.open(groceriesAndRent));
    ASSERT_TRUE(program.showChecking());
    AccountingLibraryWindowController* second = openSecondWindow();
    ASSERT_TRUE(second);
    auto* secondRegister = dynamic_cast<RegisterLibraryPane*>(second->viewController());
    ASSERT_TRUE(secondRegister);
    LedgerTransactionsPane* focused = secondRegister->registerView();
    ActionSender march;
    march.representedObject = QVariant::fromValue(CalendarDateInterval(MarchStart, MarchEnd));
    ASSERT_TRUE(program.router().sendAction("focusOnDateRange:", march, focused->outlineView()));
    auto* checking = dynamic_cast<LedgerAccount*>(
        program.document->fetchObjectWithValue(QString("Checking"), "name", "LedgerAccount"));
    ASSERT_TRUE(checking);
    expectMarchOfTheBooks(focused, checking);
    ASSERT_EQ(focused->visibleRows().size(), 7);

    // Groceries chosen in the first window's source list and deleted with the "−" button.
    ASSERT_TRUE(showAccount(*program.main, *program.document, "Groceries"));
    presenter.expectAlert("Are you sure you want to delete the selected account?", Alert::FirstButton);
    program.main->window()->findChild<QToolButton*>("browserRemoveButton")->click();
    ASSERT_EQ(presenter.pendingCount(), 0);
    ASSERT_TRUE(runEventLoopUntil([&] { return program.document->undoManager()->groupingLevel() == 0; }));
    {
        SCOPED_TRACE("deleted");
        expectMarchOfTheBooks(focused, checking);
        EXPECT_EQ(focused->visibleRows().size(), 2);
    }
    for (const char* step : {"undo:", "redo:", "undo:"}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(program.router().sendAction(QString::fromLatin1(step), {}, program.main->window()));
        expectMarchOfTheBooks(focused, checking);
    }
    EXPECT_EQ(focused->visibleRows().size(), 7);

    // The first window's Checking shown again takes the range stored for it, with its rows.
    LedgerTransactionsPane* first = program.showChecking();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->statusCaption().startsWith(QStringLiteral("7 items"))) << first->statusCaption().toStdString();
    expectMarchOfTheBooks(first, checking);

    if (program.document->isDocumentEdited())
        presenter.expectAlert("Do you want to save", Alert::ThirdButton);
    program.application->documents().closeDocument(program.document, {});
    program.application.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A report shown in two windows draws its first page below the same strip of desk in both, whether the page fits
// beside the source list or not: in the second window as it opens and when the report is chosen there, and in the
// first once it is widened enough for the page to fit beside its source list.
TEST_F(SecondWindowRoad, AReportsFirstPageSitsAtTheSamePlaceInEveryWindow) {
    ASSERT_TRUE(program.open());
    const QString title = QStringLiteral("Transactions by Account");
    program.main->window()->resize(800, 640);
    ReportViewController* first = showReport(*program.main, title);
    ASSERT_TRUE(first);
    PagesView* firstPages = first->reportView();
    ASSERT_GT(firstPages->pageCount(), 0);
    const QSizeF spacing = firstPages->interpageSpacing();
    const QPoint margin(qRound(spacing.width()), qRound(spacing.height()));
    ASSERT_LT(firstPages->maximumViewportSize().width(), firstPages->pages().first()->frame().width() + 2 * margin.x())
        << "the page does not fit beside the first window's source list";
    test::runTurns(5); // settled, as it is by the time the user asks for another window
    EXPECT_EQ(firstPageInView(firstPages), margin);

    AccountingLibraryWindowController* second = openSecondWindow();
    ASSERT_TRUE(second);
    auto* copy = dynamic_cast<ReportViewController*>(second->viewController());
    ASSERT_TRUE(copy);
    ASSERT_TRUE(runEventLoopUntil([&] { return !copy->isLoading() && copy->reportView()->pageCount() > 0; }));
    test::runTurns(3);
    EXPECT_EQ(firstPageInView(copy->reportView()), margin) << "the second window as it opens";

    ASSERT_TRUE(program.router().sendAction("toggleBrowserShown:", {}, second->window()));
    ReportViewController* chosen = showReport(*second, title);
    ASSERT_TRUE(chosen);
    test::runTurns(3);
    EXPECT_EQ(firstPageInView(chosen->reportView()), margin) << "the report chosen in the second window";

    resizeAndRetile(program.main->window(), 1200, firstPages);
    EXPECT_EQ(firstPageInView(firstPages), margin) << "the first window widened";
}

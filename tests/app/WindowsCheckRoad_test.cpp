// Two windows of one book: while the first holds an alert, a sheet, a print panel or a running import, the
// second deletes many entries and undoes it, renames an account, changes an account's type, reverts to saved or
// changes the password, and still shows the books as they are; the first's print is one moment's books.
#include "app/Assistants.h"
#include "app/support/ProgramWithBook.h"
#include "app/support/ReportPageTexts.h"
#include "app/support/SavedBooks.h"
#include "document/ui/DocumentPasswordWindowController.h"
#include "document/ui/DocumentUpgradeWindowController.h"
#include "library/LedgerSummary.h"
#include "library/ui/LedgerAccountsView.h"
#include "library/ui/LedgerViewController.h"
#include "library/ui/LibrarySheetControllers.h"
#include "model/AccountType.h"
#include "model/GenericGroup.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/CommandNames.h"
#include "platform/core/ModalDepth.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "reports/Report.h"
#include "reports/ui/PageContentView.h"
#include "reports/ui/ReportViewController.h"
#include "support/EventLoop.h"
#include "support/Fixtures.h"
#include "support/ScriptedPresenter.h"
#include "support/SlowMachineClock.h"
#include "translators/Translator.h"
#include "translators/ui/ImportWindowController.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/PagesView.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::ProgramWithBook;
using wf::test::SlowMachineClock;

namespace {

// Checking's hundred withdrawals to Groceries, one a day, the last two in an open group "Bills".
void hundredWithdrawals(test::RegisterBooks& books) {
    // Each day has its own amount, so a missing or misplaced row changes the balances after it:
    // day 0 is Shop 0 with -1 on 1 January, day 99 is Shop 99 with -100 on 10 April, and all
    // hundred come to -5050.
    for (int day = 0; day < 100; ++day)
        books.entry(books.checking, books.groceries, -(day + 1), QDate(2026, 1, 1).addDays(day),
                    QStringLiteral("Shop %1").arg(day));
    auto* group = books.context->insert<ManagedObject>(QStringLiteral("LedgerTransactionGroup"));
    group->setValueForKey(objectValue(books.checking), QStringLiteral("account"));
    group->setValueForKey(QStringLiteral("Bills"), QStringLiteral("name"));
    // Expanded, so that the two members are visible rows; expectRegisterOfTheBooks checks that the
    // group is still open after the change.
    group->setValueForKey(true, QStringLiteral("expanded"));
    for (LedgerTransaction* leg : books.checking->transactions())
        if (leg->name() == QLatin1String("Shop 98") || leg->name() == QLatin1String("Shop 99"))
            leg->setValueForKey(objectValue(group), QStringLiteral("transactionGroup"));
}

// Running balances walked while an import runs on the slow machine share its slices, a few objects each: under the
// sanitizers and a full machine the walk takes seconds.
constexpr std::chrono::seconds WalkBound(60);

// Null when nothing is found by that name or the object is of another kind. The tests look
// accounts up again after a change instead of keeping the pointer, because a revert may put other
// objects in their place.
LedgerAccount* accountNamed(AccountingDocument& document, const QString& name) {
    return dynamic_cast<LedgerAccount*>(document.fetchObjectWithValue(name, "name", "LedgerAccount"));
}

// The balance worked out straight from the legs, as a measure for what the windows show. Legs
// marked deleted are left out, and an account without legs gives a default Decimal.
Decimal balanceOf(const LedgerAccount* account) {
    Decimal sum;
    for (LedgerTransaction* leg : account->transactions())
        if (!leg->isDeleted())
            sum = sum + leg->amountValue();
    return sum;
}

// The window's view once the source list row is chosen in it.
QObject* choose(AccountingLibraryWindowController& window, OutlineItem* row) {
    if (!row)
        return nullptr;
    // Selecting the row in the outline view makes the window change its view by its own route; two
    // turns of the event loop then pass before the view controller is read.
    OutlineViewAdditions::setSelectedItems(window.browserOutlineView(), {row->pointer()});
    test::runTurns(2);
    return window.viewController();
}

// Null covers every way this can fail: no such account row, a view that is not a register, or rows
// that do not appear in time. An account without entries ends there too, since at least one
// visible row is awaited.
LedgerTransactionsPane* showAccount(AccountingLibraryWindowController& window, LedgerAccount* account) {
    auto* pane = dynamic_cast<RegisterLibraryPane*>(choose(window, window.sourceList().itemForObject(account)));
    LedgerTransactionsPane* shown = pane ? pane->registerView() : nullptr;
    if (!shown || !runEventLoopUntil([&] { return shown->isVisible() && !shown->visibleRows().isEmpty(); }))
        return nullptr;
    return shown;
}

// A null leg counts as outside a group, so a row without an entry lands in the main list as "?"
// and fails the comparison there.
bool inAGroup(const LedgerTransaction* leg) {
    return leg && !leg->valueForKey(QStringLiteral("transactionGroup")).isNull();
}

// The register lists the account's legs in date order, each with the balance after it, the open group's members
// below it, and counts them in its caption.
void expectRegisterOfTheBooks(LedgerTransactionsPane* pane, LedgerAccount* account) {
    // Balances are filled in over several turns of the event loop, so the rows are read only once
    // the walk has ended.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return !pane->controller().outlineController()->isRunningBalanceWalking(QStringLiteral("balance")); },
        WalkBound));
    QList<LedgerTransaction*> legs;
    for (LedgerTransaction* leg : account->transactions())
        if (!leg->isDeleted())
            legs << leg;
    // A stable sort keeps legs of the same date in the order the account gives them.
    std::stable_sort(legs.begin(), legs.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
    // The rows outside the group in their order; the group's members, by name.
    QStringList expected, expectedMembers, shown, shownMembers;
    Decimal running;
    // The balance runs through all legs by date, grouped or not, and only then is the line put in
    // one list or the other. From the hundred withdrawals alone, Shop 0, 1 and 2 stand at -1, -3
    // and -6, and the group's Shop 98 and 99 at -4950 and -5050.
    for (LedgerTransaction* leg : legs) {
        running = running + leg->amountValue();
        (inAGroup(leg) ? expectedMembers : expected) << leg->name() + QStringLiteral(" ") + running.toString();
    }
    int groups = 0;
    for (OutlineItem* row : pane->visibleRows()) {
        // An expandable row is taken for the group itself: it is counted and must be open, but has
        // no entry or balance to compare.
        if (row->expandable()) {
            ++groups;
            EXPECT_TRUE(pane->isItemExpanded(row));
            continue;
        }
        const auto* leg = objectAs<LedgerTransaction>(row->object());
        // A balance that is not a Decimal is written as "none", so a row whose balance was never
        // filled in shows up as a difference and is not passed over.
        const QVariant balance = row->attributeValueForKey(QStringLiteral("balance"));
        (inAGroup(leg) ? shownMembers : shown)
            << (leg ? leg->name() : QStringLiteral("?")) + QStringLiteral(" ") +
                   (balance.canConvert<Decimal>() ? balance.value<Decimal>().toString() : QStringLiteral("none"));
    }
    EXPECT_EQ(shown.join('\n').toStdString(), expected.join('\n').toStdString());
    // Both lists are sorted as text, so the order of the members within the group is left open;
    // their names and balances still have to match.
    expectedMembers.sort();
    shownMembers.sort();
    EXPECT_EQ(shownMembers, expectedMembers) << "the group's members stand below it";
    EXPECT_EQ(groups, 1);
    // The caption counts the rows, with or without the group's own.
    const QString caption = pane->statusCaption().remove(QLatin1Char(','));
    // Commas were taken out above so that a count written as 1,000 compares with plain digits.
    // With a hundred legs both "100 items" and "101 items" pass.
    EXPECT_TRUE(caption.startsWith(QString::number(legs.size()) + QStringLiteral(" items")) ||
                caption.startsWith(QString::number(legs.size() + 1) + QStringLiteral(" items")))
        << pane->statusCaption().toStdString();
}

// Every account of the books in the summary's lists, with its balance (owed sums shown without their sign).
void expectSummaryOfTheBooks(LedgerViewController* pane, AccountingDocument& document) {
    // The caller passes the result of a dynamic_cast, so a wrong kind of view arrives here as
    // null.
    ASSERT_TRUE(pane);
    OutlineController& tree = pane->summary().tree();
    ASSERT_TRUE(runEventLoopUntil([&] { return !tree.isRunningBalanceWalking(LedgerSummary::BalanceKey); }, WalkBound));
    QMap<QString, QString> shown;
    // A std::function, because the lambda calls itself for the children of each row. Names from
    // column 0 are the keys and column 1 gives the balance, so nested accounts end in the same
    // flat map as top-level ones.
    std::function<void(QAbstractItemModel*, const QModelIndex&)> read = [&](QAbstractItemModel* model,
                                                                            const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            shown[index.data().toString()] = index.siblingAtColumn(1).data().toString();
            read(model, index);
        }
    };
    // A tag without a list gives null and is skipped; an account missing for that reason is caught
    // by the lookup below.
    for (int tag = 0; tag < 3; ++tag)
        if (LedgerAccountsOutlineView* list = pane->ledgerView()->outlineView(tag))
            read(list->model(), {});
    for (LedgerAccount* account : document.accountingLibrary()->generalLedger()->accounts()) {
        ASSERT_TRUE(shown.contains(account->name())) << account->name().toStdString();
        const QString figure = shown[account->name()];
        // Only digits and the point are kept: a figure such as "-5,050.00" becomes "5050.00". The
        // sign is lost that way, which is why the comparison uses the absolute balance.
        const QString digits = QString(figure).remove(QRegularExpression("[^0-9.]"));
        // An account without legs shows a dash.
        const std::optional<Decimal> value = digits.isEmpty() ? Decimal() : Decimal::fromString(digits);
        // Text that is no number leaves the optional empty and fails. Testing the difference for
        // zero compares the values and not the way they are written, so 5050.00 agrees with 5050.
        EXPECT_TRUE(value && (*value - balanceOf(account).abs()).isZero())
            << account->name().toStdString() << " shows " << figure.toStdString() << ", not "
            << balanceOf(account).toString().toStdString();
    }
}

// Looks through the rows under Reports for one whose object is a report of this title. It waits
// until loading has ended, since the caller reads the page texts at once. Null means no such row,
// another kind of view, or a report that did not finish in time.
ReportViewController* showReport(AccountingLibraryWindowController& window, const QString& title) {
    OutlineItem* heading = window.sourceList().topLevelItem("Reports");
    for (const OutlineItemPtr& row : heading ? heading->items() : OutlineItemList())
        if (auto* report = dynamic_cast<Report*>(toObject(row->object())); report && report->title() == title) {
            auto* pane = dynamic_cast<ReportViewController*>(choose(window, row.get()));
            if (pane && runEventLoopUntil([&] { return pane->reportView()->isVisible() && !pane->isLoading(); }))
                return pane;
            return nullptr;
        }
    return nullptr;
}

// A file that is missing or cannot be read gives an empty text, which the caller's check for
// emptiness turns into a failure.
QString pdfText(const QString& path) {
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return {};
    QString text;
    for (int page = 0; page < pdf.pageCount(); ++page)
        text += pdf.getAllText(page).text() + QLatin1Char('\n');
    return text;
}

// The import action does not hand back its window, so the assistant is searched for among the
// top-level widgets. Hidden ones are passed over, as a closed assistant may still be waiting for
// its deletion.
ImportWindowController* shownImportAssistant() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* assistant = dynamic_cast<ImportWindowController*>(WindowController::forWindow(widget)))
            if (widget->isVisible())
                return assistant;
    return nullptr;
}

// A bank statement of four hundred withdrawals from Checking, one a day before the book's own, as a QIF file in
// the folder.
QString bankStatement(const QTemporaryDir& dir) {
    const QString path = dir.filePath("Statement.qif");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // ADD_FAILURE and not ASSERT, which can be used only in functions returning void. The path
        // is returned all the same and the test goes on to fail.
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
    // In QIF a line with "^" ends a record. The first record names Checking as the account, so
    // that the entries after !Type:Bank belong to it.
    QByteArray text = "!Account\nNChecking\nTBank\n^\n!Type:Bank\n";
    // Amounts repeat every fifty entries: entry 0 is -1.37, entry 49 is -50.37 and entry 50 is
    // -1.37 again. The dates run from 1 October 2024 to 4 November 2025, before the book's first
    // entry.
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("D%1\nT-%2.37\nPStatement %3\nLGroceries\n^\n")
                    .arg(QDate(2024, 10, 1).addDays(i).toString("MM/dd/yyyy"))
                    .arg(i % 50 + 1)
                    .arg(i)
                    .toUtf8();
    file.write(text);
    return path;
}

// What the second window does while the first holds.
enum class Change { DeleteAndUndo, Rename, TypeChange, Revert, Password };

// The name goes into SCOPED_TRACE, so a failure deep in a helper still tells which change was
// being tried.
const struct {
    Change change;
    const char* name;
} Changes[] = {{Change::DeleteAndUndo, "ninety entries deleted, then undone"},
               {Change::Rename, "Groceries renamed Food"},
               {Change::TypeChange, "Groceries made income"},
               {Change::Revert, "reverted to saved"},
               {Change::Password, "a password set"}};

// What the first window holds while the second changes the books.
enum class Hold { Alert, Sheet, Print, Import };

} // namespace

// Each of the four hold tests runs all five changes, twenty runs in all. The work is nested:
// runWhileHeld starts something modal or long in the first window, and from inside it calls
// makeChange and expectSecondWindowShowsTheBooks on the second. Answers to alerts, sheets and
// panels are queued in the presenter before the action that brings them up.
class WindowsCheckRoad : public ::testing::Test {
protected:
    // An ASSERT that fails in checkEveryChangeWhile leaves it before its own sending of deferred
    // deletions, so they are sent here as well.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Each change made in the second window while the first holds; then the second window's register, summary
    // and report, the files and the books checked.
    void checkEveryChangeWhile(Hold hold) {
        for (const auto& c : Changes) {
            SCOPED_TRACE(c.name);
            // A new program and book for each change, so that no change starts from what an
            // earlier one left.
            ProgramWithBook program;
            ASSERT_TRUE(program.open(hundredWithdrawals));
            // A failed ASSERT in a helper returns from that helper only, so the checks and the
            // closing below still run.
            runWhileHeld(program, hold, c.change);
            expectOneBookPerFile(program);
            test::expectBookInvariants(*program.document);
            // The question is queued only when the close will ask it; whether the book is edited
            // here depends on the change made.
            if (program.document->isDocumentEdited())
                presenter.expectAlert("Do you want to save", Alert::ThirdButton);
            program.application->documents().closeDocument(program.document, {});
            program.application.reset();
            // Sent after the application is gone, so its leftover windows are destroyed before the
            // next round opens a book.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void runWhileHeld(ProgramWithBook& program, Hold hold, Change change);
    void makeChange(ProgramWithBook& program, AccountingLibraryWindowController& second, Change change);
    void expectSecondWindowShowsTheBooks(ProgramWithBook& program, AccountingLibraryWindowController& second,
                                         Change change);
    void runWhilePrinting(ProgramWithBook& program, Change change, const std::function<void()>& inSecondWindow);
    void runWhileImporting(ProgramWithBook& program, const std::function<void()>& inSecondWindow);
    void editAccount(ProgramWithBook& program, AccountingLibraryWindowController& window, const QString& name,
                     const std::function<void(NewAccountWindowController&)>& script);

    // View > Open in New Window from the main window showing Checking: the second window, its source list shown.
    AccountingLibraryWindowController* openSecondWindow(ProgramWithBook& program) {
        if (!program.showChecking() ||
            !program.router().sendAction("openBrowserSelection:", {}, program.main->window()))
            return nullptr;
        // QList::value gives null for an empty list, so a window that did not open is caught by
        // the test below.
        AccountingLibraryWindowController* second = program.main->otherWindows().value(0);
        if (!second || !runEventLoopUntil([&] { return second->window()->isVisible(); }))
            return nullptr;
        program.router().sendAction("toggleBrowserShown:", {}, second->window());
        return second;
    }

    static void expectOneBookPerFile(ProgramWithBook& program) {
        DocumentController& documents = program.application->documents();
        ASSERT_EQ(documents.documents().size(), 1);
        EXPECT_EQ(documents.documentForPath(program.path), program.document);
        EXPECT_EQ(program.document->fileURL(), program.path);
    }

    // True only while runWhileImporting has the second window at work; makeChange then waits for
    // the import to end before it looks at the register after a deletion.
    bool m_importing = false;
    // Declared before scopedClock, which refers to it: members are built in this order and
    // destroyed in reverse, so the clock outlives its use. The time set lies after the dates of
    // the book's entries.
    ManualClock clock{QDateTime(QDate(2026, 12, 1), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
};

void WindowsCheckRoad::editAccount(ProgramWithBook& program, AccountingLibraryWindowController& window,
                                   const QString& name,
                                   const std::function<void(NewAccountWindowController&)>& script) {
    LedgerAccount* account = accountNamed(*program.document, name);
    ASSERT_TRUE(account);
    ASSERT_TRUE(choose(window, window.sourceList().itemForObject(account)));
    // The script is captured by reference, so the sheet has to be answered within the sendAction
    // below, before this function returns. The result 1 is QDialog::Accepted, which lets the edit
    // take effect.
    presenter.expectSheet("NewAccountWindowController", [&](QDialog* sheet) {
        script(*static_cast<NewAccountWindowController*>(sheet));
        return 1;
    });
    ASSERT_TRUE(program.router().sendAction("editBrowserSelection:", {}, window.window()));
}

void WindowsCheckRoad::makeChange(ProgramWithBook& program, AccountingLibraryWindowController& second, Change change) {
    ActionRouter& router = program.router();
    switch (change) {
    case Change::DeleteAndUndo: {
        LedgerTransactionsPane* pane = showAccount(second, accountNamed(*program.document, "Checking"));
        ASSERT_TRUE(pane);
        // The number after "Shop " picks the entries: Shop 0 to Shop 89 go, while Shop 90 to 99
        // stay, so the group keeps both its members. The group's own row has no leg and statement
        // entries have other names, so neither is chosen.
        QList<OutlineItemPtr> doomed;
        for (OutlineItem* row : pane->visibleRows())
            if (const auto* leg = objectAs<LedgerTransaction>(row->object());
                leg && leg->name().startsWith("Shop ") && leg->name().mid(5).toInt() < 90)
                doomed << row->pointer();
        ASSERT_EQ(doomed.size(), 90);
        pane->setSelectedItems(doomed);
        ASSERT_TRUE(router.sendAction(cmd::Delete, {}, pane->outlineView()));
        {
            SCOPED_TRACE("deleted");
            // An import holds the rows of its own book until it ends.
            if (m_importing)
                ASSERT_TRUE(runEventLoopUntil([] { return !ModalDepth::isModal(); }));
            // Of the book's own entries ten are left, with Shop 90 now at -91, Shop 91 at -183 and
            // the last at -955 if nothing was imported. The balances have to be worked out anew
            // and not just lose rows.
            expectRegisterOfTheBooks(pane, accountNamed(*program.document, "Checking"));
        }
        // What the undo brings back is checked by the caller, in expectSecondWindowShowsTheBooks.
        ASSERT_TRUE(router.sendAction(cmd::Undo, {}, second.window()));
        break;
    }
    case Change::Rename:
        editAccount(program, second, "Groceries",
                    [](NewAccountWindowController& sheet) { sheet.nameTextField()->setText("Food"); });
        break;
    case Change::TypeChange:
        editAccount(program, second, "Groceries", [](NewAccountWindowController& sheet) {
            // The entry is found by the account type it carries as data, so the test does not
            // depend on the order or wording of the menu.
            sheet.typePopUpButton()->setCurrentIndex(sheet.typePopUpButton()->findData(qint64(AccountType::Income)));
        });
        break;
    case Change::Revert: {
        LedgerTransactionsPane* pane = showAccount(second, accountNamed(*program.document, "Checking"));
        ASSERT_TRUE(pane);
        // A revert needs something to take back, so the first row's cleared status is changed
        // beforehand.
        pane->setSelectedItems({pane->visibleRows()[0]->pointer()});
        ASSERT_TRUE(router.sendAction("toggleClearedStatus:", {}, pane->outlineView()));
        presenter.expectAlert("Do you want to revert", Alert::FirstButton);
        ASSERT_TRUE(router.sendAction(cmd::RevertDocumentToSaved, {}, second.window()));
        // A few turns of the event loop let the windows move over to the reverted books before
        // they are examined.
        test::runTurns(3);
        break;
    }
    case Change::Password:
        presenter.expectSheet(DocumentPasswordWindowController::SetPasswordLayoutName, [](QDialog* sheet) {
            // The controller is looked up from the dialog and may be null. Then the fields stay
            // untouched and the failed expectation tells why the password check after the sheet
            // fails too.
            auto* controller = dynamic_cast<DocumentPasswordWindowController*>(WindowController::forWindow(sheet));
            EXPECT_TRUE(controller);
            if (controller) {
                controller->passwordOutlet()->setText("pw7");
                controller->verificationOutlet()->setText("pw7");
                sheet->findChild<QPushButton*>(QStringLiteral("ok"))->click();
            }
            return sheet->result();
        });
        ASSERT_TRUE(router.sendAction(cmd::ShowDocumentPassword, {}, second.window()));
        EXPECT_TRUE(program.document->isDocumentPassword("pw7"));
        break;
    }
}

void WindowsCheckRoad::expectSecondWindowShowsTheBooks(ProgramWithBook& program,
                                                       AccountingLibraryWindowController& second, Change change) {
    AccountingDocument& document = *program.document;
    // A source list still tied to another library, as could be left behind by a revert, would make
    // every later check look at the wrong books.
    EXPECT_EQ(second.sourceList().library(), document.accountingLibrary());
    {
        SCOPED_TRACE("the register");
        LedgerAccount* checking = accountNamed(document, "Checking");
        ASSERT_TRUE(checking);
        LedgerTransactionsPane* pane = showAccount(second, checking);
        ASSERT_TRUE(pane);
        expectRegisterOfTheBooks(pane, checking);
    }
    {
        SCOPED_TRACE("the summary");
        OutlineItem* accounts = second.sourceList().topLevelItem("Accounts");
        ASSERT_TRUE(accounts);
        // The summary is reached through the first row under Accounts; a different view there
        // becomes null and is refused by the helper.
        expectSummaryOfTheBooks(dynamic_cast<LedgerViewController*>(choose(second, accounts->itemAtIndex(0).get())),
                                document);
    }
    {
        SCOPED_TRACE("the report");
        ReportViewController* report = showReport(second, QStringLiteral("Transactions by Account"));
        ASSERT_TRUE(report);
        const QString text = test::reportPageTexts(*report).join('|');
        const bool renamed = change == Change::Rename;
        // Exactly one of the two names may appear. After the rename it is Food alone and after the
        // other changes Groceries alone, so a report with old pages among new ones fails.
        EXPECT_EQ(text.contains("Food"), renamed);
        EXPECT_EQ(text.contains("Groceries"), !renamed);
    }
}

void WindowsCheckRoad::runWhileHeld(ProgramWithBook& program, Hold hold, Change change) {
    AccountingLibraryWindowController* second = openSecondWindow(program);
    ASSERT_TRUE(second);
    ActionRouter& router = program.router();
    AccountingLibraryWindowController& first = *program.main;
    // Set at the end of the callback, so the last check can tell that the second window's work was
    // really reached while the first was holding.
    bool changed = false;
    const auto inSecondWindow = [&] {
        // Confirms that the hold is in force at this moment; without it the change would be made
        // in a program that is merely idle.
        EXPECT_TRUE(ModalDepth::isModal()) << "the first window holds";
        makeChange(program, *second, change);
        expectSecondWindowShowsTheBooks(program, *second, change);
        changed = true;
    };
    switch (hold) {
    case Hold::Alert:
        // Savings is used for the hold because the changes touch Checking and Groceries, so what
        // the first window asks about is not what the second one changes.
        ASSERT_TRUE(choose(first, first.sourceList().itemForObject(accountNamed(*program.document, "Savings"))));
        // The callback runs while the alert is up, so the whole change and its checks take place
        // before the alert is answered.
        presenter.expectAlert("Are you sure you want to delete the selected account?", Alert::SecondButton,
                              inSecondWindow);
        first.window()->findChild<QToolButton*>("browserRemoveButton")->click();
        break;
    case Hold::Sheet:
        ASSERT_TRUE(choose(first, first.sourceList().itemForObject(accountNamed(*program.document, "Savings"))));
        presenter.expectSheet("NewAccountWindowController", [&](QDialog*) {
            inSecondWindow();
            // Zero is QDialog::Rejected: the first window's sheet is cancelled and adds no change
            // of its own to the books.
            return 0;
        });
        ASSERT_TRUE(router.sendAction("editBrowserSelection:", {}, first.window()));
        break;
    case Hold::Print:
        runWhilePrinting(program, change, inSecondWindow);
        break;
    case Hold::Import:
        runWhileImporting(program, inSecondWindow);
        break;
    }
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_TRUE(changed);
}

// Checking printed from the first window, its print panel open while the second changes the books: the pages
// hold one moment's books whole, or the print stops and says why.
void WindowsCheckRoad::runWhilePrinting(ProgramWithBook& program, Change change,
                                        const std::function<void()>& inSecondWindow) {
    LedgerTransactionsPane* pane = showAccount(*program.main, accountNamed(*program.document, "Checking"));
    ASSERT_TRUE(pane);
    // Names are copied as strings before the panel opens, because the legs themselves may be gone
    // after the second window's change.
    QStringList names;
    for (LedgerTransaction* leg : accountNamed(*program.document, "Checking")->transactions())
        names << leg->name();
    const QString pdfPath = program.dir.filePath("Checking.pdf");
    presenter.expectPrintPanel(pdfPath, [&] {
        // The change comes first and the alert is queued after it: makeChange queues an alert of
        // its own for a revert, and that one has to be used up before the one about printing.
        inSecondWindow();
        if (change == Change::Revert)
            presenter.expectAlert("The pages could not be printed", Alert::FirstButton);
    });
    ASSERT_TRUE(program.router().sendAction(cmd::PrintDocument, {}, pane->outlineView()));
    // Waits until the panel, and after a revert the alert as well, have been answered; the turns
    // that follow leave room for the printing to finish.
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    test::runTurns(3);
    if (change == Change::Revert) {
        // A print stopped by the revert must leave no file behind, not even one with part of the
        // pages.
        EXPECT_FALSE(QFile::exists(pdfPath));
        return;
    }
    // Text taken from a PDF may have spaces or line ends in other places than the page shows, so
    // white space is removed on both sides: "Shop 12" is looked for as "Shop12".
    const QString printed = pdfText(pdfPath).remove(QRegularExpression("\\s"));
    ASSERT_FALSE(printed.isEmpty());
    for (const QString& name : names)
        EXPECT_TRUE(printed.contains(QString(name).remove(' '))) << name.toStdString();
    // Either name is accepted, since the print may hold the books from before or after the rename.
    // Both together would mean pages from two moments.
    EXPECT_FALSE(printed.contains("Groceries") && printed.contains("Food")) << "one moment's names";
}

// A QIF read into the book through the import assistant of the first window: the second changes the books while
// the import runs, and the import then ends as it may.
void WindowsCheckRoad::runWhileImporting(ProgramWithBook& program, const std::function<void()>& inSecondWindow) {
    ASSERT_TRUE(program.router().sendAction("import:", {}, program.main->window()));
    ImportWindowController* assistant = shownImportAssistant();
    ASSERT_TRUE(assistant);
    // A QPointer becomes null when its window is deleted. After the second window's work, each use
    // of the assistant comes after a test of this pointer, because the window may be gone by then.
    QPointer<QWidget> window = assistant->window();
    assistant->fileFormatPopUpButton()->setCurrentIndex(1);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so it is
    // emitted by hand. The assertion that follows confirms that index 1 is QIF.
    emit assistant->fileFormatPopUpButton()->activated(1);
    ASSERT_EQ(assistant->translator()->fileFormat(), Translator::QIF);
    // Queued before Next is pressed, since that press brings up the panel asking for the file.
    presenter.expectOpenPanel(bankStatement(program.dir));
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->translatorProgressIndicator()->value() == 1000; }));
    clock.advance(1.0);
    // Through the pages the statement needs, to the import.
    for (int page = 0; page < 4 && assistant->currentPage() != int(ImportPage::Importing); ++page) {
        // Clicking a disabled button does nothing, so each round first waits for an enabled Next
        // on a page after Reading. Four rounds at most: an assistant that stays on one page ends
        // in the assertion below and not in an endless loop.
        ASSERT_TRUE(runEventLoopUntil([&] {
            return assistant->currentPage() > int(ImportPage::Reading) && assistant->nextPageButton()->isEnabled();
        }));
        assistant->nextPageButton()->click();
    }
    ASSERT_EQ(assistant->currentPage(), int(ImportPage::Importing));
    // A machine slow enough that the import is still running when the other window's work is done.
    SlowMachineClock slow(clock.currentDateTime());
    ScopedClock slowly(slow);
    m_importing = true;
    inSecondWindow();
    m_importing = false;
    // The change may already have brought the import to its end and closed the assistant; then no
    // pages are left to go through.
    if (!window || !window->isVisible())
        return;
    // Three ends are accepted: the window is gone, the assistant has left the Importing page, or
    // the indicator has reached 1000.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return !window || assistant->currentPage() != int(ImportPage::Importing) ||
               assistant->importProgressIndicator()->value() == 1000;
    }));
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return !window || assistant->currentPage() == int(ImportPage::Summary); }));
    if (window)
        assistant->nextPageButton()->click();
    // Next on the Summary page closes the assistant; a window already deleted counts as closed
    // too.
    EXPECT_TRUE(runEventLoopUntil([&] { return !window || !window->isVisible(); }));
}

TEST_F(WindowsCheckRoad, TheOtherWindowFollowsTheBooksWhileAnAlertIsOpen) { checkEveryChangeWhile(Hold::Alert); }

TEST_F(WindowsCheckRoad, TheOtherWindowFollowsTheBooksWhileASheetIsOpen) { checkEveryChangeWhile(Hold::Sheet); }

TEST_F(WindowsCheckRoad, TheOtherWindowFollowsTheBooksWhileAPrintPanelIsOpen) { checkEveryChangeWhile(Hold::Print); }

TEST_F(WindowsCheckRoad, TheOtherWindowFollowsTheBooksWhileAnImportRuns) { checkEveryChangeWhile(Hold::Import); }

// A book in two windows: a second document on its file, by Save As of another book, by Open, or by Save As onto
// an older book's file while that book's upgrade waits, is refused or brings the book there to the front; each
// file keeps the one book its window shows.
TEST_F(WindowsCheckRoad, ASecondDocumentOnAFileIsRefusedOrBroughtToTheFront) {
    enum class Way { SaveAsOther, OpenAgain, DuringUpgrade };
    const struct {
        Way way;
        const char* name;
    } cases[] = {{Way::SaveAsOther, "another book saved as its file"},
                 {Way::OpenAgain, "its file opened again"},
                 {Way::DuringUpgrade, "saved as an older book's file, and that file opened again, while its "
                                      "upgrade waits"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the program, so the folder is removed only after the program with its
        // open books has been destroyed.
        QTemporaryDir dir;
        // Each book has an account with a name of its own, Alpha, Beta or Cash, by which the
        // checks can tell whose books a document holds.
        const QString path = test::savedBook(dir, "A.ledger", "Alpha");
        test::ProgramWindows program;
        AccountingLibraryWindowController* first = program.open(path);
        ASSERT_TRUE(first);
        AccountingDocument* held = program.document;
        ASSERT_TRUE(program.router.sendAction("openBrowserSelection:", {}, first->window()));
        ASSERT_EQ(first->otherWindows().size(), 1);
        QWidget* second = first->otherWindows().first()->window();
        ASSERT_TRUE(runEventLoopUntil([&] { return second->isVisible(); }));
        // Taken once both windows are open, so the comparison at the end shows whether the
        // attempts below wrote to the file.
        const QByteArray before = test::contents(path);

        switch (c.way) {
        case Way::SaveAsOther: {
            AccountingDocument* other =
                program.documents.openDocument(test::savedBook(dir, "B.ledger", "Beta"), nullptr);
            ASSERT_TRUE(other);
            presenter.expectSavePanel(path);
            presenter.expectAlert("could not be saved as \"A.ledger\"", Alert::FirstButton);
            program.router.sendAction(cmd::SaveDocumentAs, {}, test::mainWindowOf(program, other));
            // The refused Save As must leave the other book where it was, still known under
            // B.ledger.
            EXPECT_NE(program.documents.documentForPath(dir.filePath("B.ledger")), nullptr);
            break;
        }
        case Way::OpenAgain:
            // The same pointer has to come back: opening the file again yields the document
            // already held, not a second one.
            EXPECT_EQ(program.documents.openDocument(path, nullptr), held);
            EXPECT_TRUE(first->window()->isVisible());
            EXPECT_TRUE(second->isVisible());
            break;
        case Way::DuringUpgrade: {
            const QString older = test::olderBook(dir, "Old.ledger", "Cash");
            ASSERT_FALSE(older.isEmpty());
            // This runs inside the openDocument call below, which does not return until the sheet
            // is answered. The Save As and the second opening therefore meet the older file while
            // its first opening is still under way.
            presenter.expectSheet("DocumentUpgradeWindowController", [&](QDialog* sheet) {
                auto* upgrade = dynamic_cast<DocumentUpgradeWindowController*>(WindowController::forWindow(sheet));
                if (!upgrade)
                    return 0;
                presenter.expectSavePanel(older);
                presenter.expectAlert("could not be saved as \"Old.ledger\"", Alert::FirstButton);
                // Sent from a window of the first book, which thus tries to take over the file
                // that is waiting for its upgrade.
                program.router.sendAction(cmd::SaveDocumentAs, {}, second);
                EXPECT_EQ(program.documents.openDocument(older, nullptr), nullptr) << "still being read";
                upgrade->nextPageButton()->click();
                EXPECT_TRUE(
                    runEventLoopUntil([&] { return upgrade->currentPage() == DocumentUpgradeWindowController::End; }));
                // The first press of Next carried the upgrade through to its End page; this one
                // closes the sheet, whose result is then passed on.
                upgrade->nextPageButton()->click();
                return sheet->result();
            });
            AccountingDocument* upgraded = program.documents.openDocument(older, nullptr);
            ASSERT_TRUE(upgraded);
            EXPECT_EQ(program.documents.documentForPath(older), upgraded);
            EXPECT_TRUE(upgraded->fetchObjectWithValue(QString("Cash"), "name", "LedgerAccount"));
            break;
        }
        }
        EXPECT_EQ(presenter.pendingCount(), 0);
        EXPECT_EQ(program.documents.documentForPath(path), held);
        EXPECT_EQ(held->fileURL(), path);
        EXPECT_EQ(test::contents(path), before) << "the file still holds the book its windows show";
        EXPECT_TRUE(held->fetchObjectWithValue(QString("Alpha"), "name", "LedgerAccount"));
        QStringList files;
        for (AccountingDocument* document : program.documents.documents())
            files << document->fileURL();
        // A set drops duplicates, so two documents on one path would give a set of one against a
        // list of two.
        EXPECT_EQ(QSet<QString>(files.begin(), files.end()).size(), files.size()) << "one book per file";
        for (AccountingDocument* document : program.documents.documents())
            test::expectBookInvariants(*document);
    }
}

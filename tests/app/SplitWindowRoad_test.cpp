/*
 * Drives one register window through a chain of edits to a single transfer (split, copy, paste,
 * drag, group, ungroup, delete), then undoes them one by one and checks that the saved books open
 * with the rows they started with. makeSplitBooks writes the starting books, and SplitRoadWindow
 * opens them, brings up Checking's register and turns what the user sees into plain text that can
 * be compared. The stages build on each other: rows and objects kept at one stage are the
 * yardstick for a later one, and the undo names are expected in the reverse order of the edits.
 * The first program is closed before the second one reads the file.
 */
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/GenericGroup.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/Decimal.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/support/RegisterTyping.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/SplitTransactionWindowController.h"
#include "register/ui/TransfersView.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"
#include "uikit/ui/PopUpInspectorPanel.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Checking with a 100.00 transfer from Savings among two other payments, and the accounts a split may use.
QString makeSplitBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    LedgerAccount* checking = test::addAccount(*document, "Checking", AccountType::Bank);
    LedgerAccount* savings = test::addAccount(*document, "Savings", AccountType::Bank);
    LedgerAccount* groceries = test::addAccount(*document, "Groceries", AccountType::Expense);
    test::addAccount(*document, "Rent", AccountType::Expense);
    // Amounts are seen from Checking: {5, savings, 100} puts 100 into Checking and takes 100 out
    // of Savings, while the two negative ones are spending on Groceries.
    const struct {
        int day;
        LedgerAccount* from;
        double amount;
        const char* name;
    } entries[] = {{2, groceries, -25, "Corner Shop"}, {5, savings, 100, "Transfer"}, {9, groceries, -12, "Bakery"}};
    for (const auto& e : entries) {
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
        entry->setDate(QDateTime(QDate(2026, 3, e.day), QTime(12, 0)));
        // The two legs carry opposite amounts, so each entry balances: for Corner Shop, Checking
        // gets -25 and Groceries gets 25.
        for (auto [account, amount] : {std::pair{checking, e.amount}, std::pair{e.from, -e.amount}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(leg);
            leg->setAccount(account);
            leg->setAmount(amount);
            leg->setName(QString::fromUtf8(e.name));
        }
    }
    const QString path = dir.filePath("Split.ledger");
    Error error;
    // A failed save is recorded as a test failure, but the path is still returned and the test
    // goes on to its own check of opening.
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Keys reach an editor as typing does: one key event per character.
void typeInto(QWidget* editor, const QString& text) {
    for (QChar c : text) {
        // The key code is 0 and the character travels as the event's text, which is what a line
        // edit inserts. Setting the text directly would bypass the key handling that type-ahead
        // depends on.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
    }
}
void pressKey(QWidget* editor, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(editor, &event);
}

// Both pointers stay null until open() has succeeded, and the helpers below use the pane without
// checking it, so open() must be asserted first.
struct SplitRoadWindow {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = nullptr;
    LedgerTransactionsPane* pane = nullptr;

    bool open(const QString& path) {
        window = program.open(path);
        if (!window)
            return false;
        // A fixed size, because later steps click at pixel positions and compare the geometry of
        // the panel with that of the row.
        window->window()->resize(1300, 620);
        auto* account = dynamic_cast<LedgerAccount*>(
            program.document->fetchObjectWithValue("Checking", "name", LedgerAccount::EntityName));
        OutlineItem* row = account ? window->sourceList().itemForObject(account) : nullptr;
        if (!row)
            return false;
        // Selecting the account is what brings up its register, so the view controller is asked
        // for only afterwards. If another kind of pane is showing, the cast gives null and open()
        // returns false.
        OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {row->pointer()});
        auto* registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        pane = registerPane ? registerPane->registerView() : nullptr;
        // The register fills while the event loop runs. Three rows are the three entries that have
        // a leg in Checking, a number that holds again on reopening because every edit has been
        // undone by then.
        return pane && runEventLoopUntil([&] { return pane->isVisible() && pane->visibleRows().size() == 3; });
    }
    // The rows as displayed text, top to bottom, so that order and contents are compared at once,
    // even between two programs that share no objects.
    QStringList rows() {
        QStringList out;
        for (OutlineItem* item : pane->visibleRows()) {
            QStringList cells;
            for (const char* id : {"date", "name", "transferAccount", "debitAmount", "creditAmount"})
                cells << pane->cellText(item, id);
            out << cells.join(" | ");
        }
        return out;
    }
    // Gives the uppermost match. While both the original and its copy are in the register, that is
    // the copy, so callers that need a certain one must hold its transaction instead.
    OutlineItem* transferRow() {
        for (OutlineItem* item : pane->visibleRows())
            if (pane->cellText(item, "name") == QStringLiteral("Transfer"))
                return item;
        return nullptr;
    }
    bool send(const QString& action) { return program.router.sendAction(action, {}, pane->outlineView()); }
    TransfersView* table() { return pane->splitWindow()->controller()->transfersView(); }
    QStringList transfers() {
        QStringList out;
        auto& controller = table()->controller();
        for (int row = 0; row < controller.numberOfRows(); ++row) {
            // A leg without an account shows its placeholder in brackets, which keeps it apart
            // from an account that happened to have that name.
            const auto account = controller.cell(row, "account", false);
            out << (account.text.isEmpty() ? "[" + account.placeholder + "]" : account.text) + " | " +
                       controller.cell(row, "amount", false).text;
        }
        return out;
    }
    // Types into a cell of the split window's table and commits it with Return.
    bool typeInCell(int row, const QString& column, const QString& text) {
        return test::RegisterTyping{pane, {}}.typeInSplitCell(row, column, text);
    }
};

} // namespace

// The road runs on 20 March 2026, after the three entries of the 2nd, 5th and 9th. The base class
// is handed the function that writes the books, and the tests open the result by its path.
class SplitWindowRoad : public test::RoadTest {
protected:
    SplitWindowRoad() : RoadTest(QDateTime(QDate(2026, 3, 20), QTime(9, 0)), makeSplitBooks) {}
};

TEST_F(SplitWindowRoad, SplitCopyPasteDragGroupAndDeleteThenUndoEveryStepSaveAndReopen) {
    // Declared outside the block because it is compared once more after the first window is gone.
    QStringList before;
    {
        SplitRoadWindow w;
        // A copy of the books, to look at the window in the program.
        if (qEnvironmentVariableIsSet("WF_SPLIT_BOOKS"))
            QFile::copy(path, qEnvironmentVariable("WF_SPLIT_BOOKS"));
        ASSERT_TRUE(w.open(path));
        before = w.rows();
        OutlineItem* row = w.transferRow();
        ASSERT_TRUE(row);
        EXPECT_EQ(w.pane->cellText(row, "transferAccount"), QStringLiteral("Savings"));

        // The split image of the selected row opens the window under the row with the one other leg.
        w.pane->setSelectedItems({row->pointer()});
        LedgerOutlineView* view = w.pane->outlineView();
        // The column is found by its identifier, not by a fixed position; indexOf gives -1 if it
        // is missing, which the next check catches.
        const int column = w.pane->tableColumnIdentifiers().indexOf(QStringLiteral("transferAccount"));
        ASSERT_GE(column, 0);
        const QModelIndex index = w.pane->model()->indexForItem(row, column);
        // The cell must offer the split image before the click, or the click would test nothing.
        ASSERT_EQ(index.data(Qt::UserRole + 1).toString(), QStringLiteral("SplitTransactionIcon"));
        const QRect cell = view->visualRect(index);
        // Seven pixels in from the right edge of the cell, at half its height, is where the image
        // is hit.
        test::clickInView(view, QPoint(cell.right() - 7, cell.center().y()));
        RegisterSplitWindow* split = w.pane->splitWindow();
        ASSERT_TRUE(split->isShown());
        PopUpInspectorPanel* panel = split->controller()->window();
        // The cell's rectangle is in viewport coordinates and the panel's top is compared in those
        // of the window, so the middle of the row is mapped across first. One pixel is allowed for
        // rounding.
        const int rowMiddle = view->viewport()->mapTo(w.window->window(), cell.center()).y();
        EXPECT_EQ(panel->indicatorEdge(), 3) << "under the row, its arrow at the row";
        EXPECT_NEAR(panel->geometry().top(), rowMiddle, 1);
        // The Savings leg holds -100 in the books; the table shows it as a positive share of the
        // transfer.
        EXPECT_EQ(w.transfers(), QStringList{"Savings | 100.00"});
        // The table opens an editor of its own once the event loop runs, and typing has to wait
        // for it.
        ASSERT_TRUE(runEventLoopUntil([&] { return w.table()->editor() != nullptr; }));

        // 60.00 of it from Savings: the rest is an unassigned leg, last.
        ASSERT_TRUE(w.typeInCell(0, "amount", "60"));
        // The shares still add up to the transfer: 100.00 less 60.00 leaves 40.00, and the caption
        // repeats that amount until the leg has an account.
        EXPECT_EQ(w.transfers(), (QStringList{"Savings | 60.00", "[unassigned] | 40.00"}));
        EXPECT_EQ(w.table()->captionLabel()->text(), QStringLiteral("Unassigned: 40.00"));
        if (qEnvironmentVariableIsSet("WF_SPLIT_SHOT"))
            w.window->window()->grab().save(qEnvironmentVariable("WF_SPLIT_SHOT"));

        // Its account by type-ahead: "R" completes "Rent".
        w.table()->editCell(1, "account");
        ASSERT_TRUE(w.table()->editor());
        // One letter is enough: of the accounts added to these books only Rent begins with R.
        typeInto(w.table()->editor(), "R");
        EXPECT_EQ(w.table()->editor()->text(), QStringLiteral("Rent"));
        pressKey(w.table()->editor(), Qt::Key_Return);
        EXPECT_EQ(w.transfers(), (QStringList{"Savings | 60.00", "Rent | 40.00"}));
        EXPECT_EQ(w.table()->captionLabel()->text(), QString());

        // Closed, the row names a split.
        ASSERT_TRUE(w.send("toggleSplitTransactionWindowShown:"));
        EXPECT_FALSE(split->isShown());
        row = w.transferRow();
        ASSERT_TRUE(row);
        // The two accounts are Savings and Rent; the register's own account, Checking, is not
        // counted.
        EXPECT_EQ(w.pane->cellText(row, "transferAccount"), QStringLiteral("[2 accounts]"));
        // The yardstick for the undo of everything that follows the split.
        const QStringList splitRows = w.rows();
        UndoManager* um = w.program.document->managedObjectContext()->undoManager();

        // Copied and pasted: a second balanced posting of three legs, the copy selected.
        auto* original = objectAs<LedgerTransaction>(row->object());
        w.pane->setSelectedItems({row->pointer()});
        ASSERT_TRUE(w.send("copy:"));
        ASSERT_TRUE(w.send("paste:"));
        EXPECT_EQ(um->undoActionName(), QStringLiteral("Paste"));
        ASSERT_EQ(w.pane->selectedItems().size(), 1);
        auto* copy = objectAs<LedgerTransaction>(w.pane->selectedItems().first()->object());
        // The paste must make a journal entry of its own, not add legs to the original's.
        ASSERT_TRUE(copy && copy != original && copy->journalEntry() != original->journalEntry());
        ASSERT_EQ(copy->journalEntry()->transactions().size(), 3);
        // Summed as decimals so that the test for zero needs no tolerance: 100 - 60 - 40 = 0.
        Decimal sum;
        for (LedgerTransaction* leg : copy->journalEntry()->transactions())
            sum = sum.adding(Decimal::fromDouble(leg->amount()));
        EXPECT_TRUE(sum.isZero()) << "the copy balances";
        // Three new legs add only one row, because the register shows just the leg in its own
        // account.
        EXPECT_EQ(w.rows().size(), splitRows.size() + 1);

        // Dragged to the top of the register: the drop keeps to its date's rows, so it keeps its date and stays
        // first among them.
        OutlineItemModel* model = w.pane->model();
        const QModelIndex dragged =
            model->indexForItem(w.pane->controller().outlineController()->itemForObject(objectValue(copy)).get());
        ASSERT_TRUE(dragged.isValid());
        // The drag context is set before the data is made and cleared after the drop, so the view
        // and modifiers of this drag do not linger in the model.
        model->setDragContext(view, Qt::NoModifier);
        std::unique_ptr<QMimeData> data(model->mimeData({dragged}));
        ASSERT_TRUE(data);
        // Row 0 under an invalid parent is the very top of the register, above the rows of other
        // dates too.
        ASSERT_TRUE(model->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
        ASSERT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
        model->setDragContext(nullptr, {});
        // The paste already put the copy first among its date's rows: the drop changes nothing in the books and
        // leaves no step of its own.
        EXPECT_EQ(um->undoActionName(), QStringLiteral("Paste"));
        EXPECT_EQ(copy->date(), original->date());
        QList<LedgerTransaction*> transfers;
        for (OutlineItem* shown : w.pane->visibleRows())
            if (auto* leg = objectAs<LedgerTransaction>(shown->object());
                leg && leg->name() == QStringLiteral("Transfer"))
                transfers << leg;
        EXPECT_EQ(transfers, (QList<LedgerTransaction*>{copy, original}));

        // Both grouped, the group renamed, then ungrouped.
        auto itemOf = [&](ManagedObject* o) {
            return w.pane->controller().outlineController()->itemForObject(objectValue(o));
        };
        w.pane->setSelectedItems({itemOf(copy), itemOf(original)});
        ASSERT_TRUE(w.send("groupSelection:"));
        EXPECT_EQ(um->undoActionName(), QStringLiteral("Group"));
        // Grouping leaves the new group's name open for editing, and the edited item is the way to
        // get hold of the group.
        ASSERT_TRUE(w.pane->editor());
        auto* group = objectAs<GenericGroup>(w.pane->editedItem()->object());
        ASSERT_TRUE(group);
        w.pane->editor()->setText(QStringLiteral("Savings moves"));
        // Passing true commits the name. That commit is an undo step separate from the grouping,
        // and the undo loop below counts on it.
        w.pane->endEditing(true);
        EXPECT_EQ(group->name(), QStringLiteral("Savings moves"));
        w.pane->setSelectedItems({itemOf(group)});
        ASSERT_TRUE(w.send("ungroupSelection:"));
        EXPECT_EQ(um->undoActionName(), QStringLiteral("Ungroup"));
        EXPECT_TRUE(group->isDeleted());

        // Still four rows, the copy and the original among them: what undoing the deletion has to
        // bring back.
        const QStringList ungroupedRows = w.rows();

        // Deleting the register's leg of the original split takes its whole posting; the copy stays.
        w.pane->setSelectedItems({itemOf(original)});
        ASSERT_TRUE(w.send("delete:"));
        ASSERT_TRUE(runEventLoopUntil([&] { return w.pane->visibleRows().size() == 3; }));
        EXPECT_TRUE(original->isDeleted());
        // With the original gone, the search by name can only find the copy.
        EXPECT_EQ(w.transferRow(), itemOf(copy).get());

        // Every step undone, one at a time. The deleted posting comes back in its place among its date's rows.
        ASSERT_TRUE(w.send("undo:"));
        EXPECT_TRUE(runEventLoopUntil([&] { return w.rows() == ungroupedRows; })) << w.rows().join("\n").toStdString();
        // The group's new name was its own step, named as the register names a commit.
        for (const char* step : {"Ungroup", "Payee", "Group", "Paste"}) {
            EXPECT_TRUE(um->undoActionName().startsWith(QLatin1String(step)))
                << step << " " << um->undoActionName().toStdString();
            ASSERT_TRUE(w.send("undo:"));
        }
        EXPECT_TRUE(runEventLoopUntil([&] { return w.rows() == splitRows; })) << w.rows().join("\n").toStdString();
        EXPECT_TRUE(copy->isDeleted());
        // The two characters are the curly opening and closing quotation marks around the
        // committed value.
        EXPECT_EQ(um->undoActionName(), QStringLiteral("Account %1%2%3").arg(QChar(0x201C), "Rent", QChar(0x201D)));
        ASSERT_TRUE(w.send("undo:"));
        EXPECT_EQ(um->undoActionName(), QStringLiteral("Amount %1%2%3").arg(QChar(0x201C), "60.00", QChar(0x201D)));
        // Typing 60 both lowered the Savings leg and made the unassigned one, yet it is a single
        // step: one undo brings back the unsplit transfer.
        ASSERT_TRUE(w.send("undo:"));
        EXPECT_TRUE(runEventLoopUntil([&] { return w.rows() == before; })) << w.rows().join("\n").toStdString();
        EXPECT_EQ(w.pane->cellText(w.transferRow(), "transferAccount"), QStringLiteral("Savings"));

        ASSERT_TRUE(w.send("saveDocument:"));
        // A saved document no longer counts as edited, so it closes without a question, and the
        // callback has reported by the time the call returns.
        EXPECT_FALSE(w.program.document->isDocumentEdited());
        bool closed = false;
        w.program.documents.closeDocument(w.program.document, [&](bool c) { closed = c; });
        EXPECT_TRUE(closed);
    }
    // A second program reads the file afresh, so what it shows comes from the saved books and not
    // from objects in memory.
    SplitRoadWindow again;
    ASSERT_TRUE(again.open(path));
    EXPECT_EQ(again.rows(), before);
}

/*
 * Drives one long session of register editing in the main window, from copy and paste to undo,
 * saving and reopening. The books are written to disk first, and postings() turns a document's
 * journal into sorted text, so that the states at the start, after undo and after reopening
 * compare as plain string lists. Commands go through the action router from the register's outline
 * view, while the drag is made by calling the item model directly. The steps depend on one
 * another: each works on the rows and selection the last one left, and the undo count at the end
 * adds them up.
 */
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LedgerAccountsView.h"
#include "library/ui/LedgerViewController.h"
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
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Checking with a coffee and a 100.00 transfer to Savings on the 5th, and rent on the 1st.
QString makeTransferBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    LedgerAccount* checking = test::addAccount(*document, "Checking", AccountType::Bank);
    LedgerAccount* savings = test::addAccount(*document, "Savings", AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, "Food", AccountType::Expense);
    // The amount is the Checking side and the other leg takes its negation, so each entry sums to
    // zero: Rent is -900 in Checking and 900 in Food. The index settles the order within a date,
    // which puts Coffee (0) before To savings (1).
    struct Row {
        int day;
        const char* name;
        LedgerAccount* to;
        double amount;
        int index;
    };
    for (const Row& r :
         {Row{1, "Rent", food, -900, 0}, Row{5, "Coffee", food, -4, 0}, Row{5, "To savings", savings, -100, 1}}) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2024, 3, r.day), QTime(12, 0)));
        for (auto [into, value] : {std::pair{checking, r.amount}, std::pair{r.to, -r.amount}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(into);
            leg->setAmount(value);
            leg->setName(r.name);
            leg->setValueForKey(r.index, "sortedIndex");
        }
    }
    const QString path = dir.filePath("Transfers.ledger");
    Error error;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed save is
    // recorded and the path is returned all the same.
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Every posting, as text: its date and each leg's account, name and amount, in a fixed order.
QStringList postings(AccountingDocument& document) {
    QStringList lines;
    for (JournalEntry* entry : document.accountingLibrary()->generalJournal()->journalEntries()) {
        // An entry marked deleted may still be listed by the journal; counting it would make an
        // undone paste look like an extra posting.
        if (entry->isDeleted())
            continue;
        QStringList legs;
        for (LedgerTransaction* leg : entry->transactions())
            legs << QStringLiteral("%1 %2 %3")
                        .arg(leg->account() ? leg->account()->name() : "-", leg->name(),
                             Decimal::fromDouble(leg->amount()).toString());
        // Legs and lines are both sorted, so two documents compare equal whatever order their
        // collections come back in.
        legs.sort();
        // Turned to UTC first, so that the same instant gives the same text however its QDateTime
        // holds the zone.
        lines << entry->date().toUTC().toString(Qt::ISODate) + ": " + legs.join("; ");
    }
    lines.sort();
    return lines;
}

} // namespace

// Gives the base a fixed time, 10 March 2024 at 9:00, which is later than the dates in the books,
// and the builder that writes them.
class RegisterClipboardRoad : public test::RoadTest {
protected:
    RegisterClipboardRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeTransferBooks) {}
    // The body's locals are gone by now, so objects they released with deleteLater() are destroyed
    // here and do not linger into the next test.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(RegisterClipboardRoad, CopyPasteDragGroupAndUndoThroughTheMainWindow) {
    test::ProgramWindows program;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    UndoManager* undo = document->managedObjectContext()->undoManager();
    const QStringList original = postings(*document);

    auto* summary = dynamic_cast<LedgerViewController*>(window->viewController());
    ASSERT_TRUE(summary);
    LedgerAccountsOutlineView* assets = summary->ledgerView()->outlineView(0);
    QModelIndex checking;
    // The search is repeated while the event loop runs, because the row may not be in the model
    // yet. The index is used right after the wait, since a plain QModelIndex does not survive
    // changes to the model.
    ASSERT_TRUE(runEventLoopUntil([&] {
        const QModelIndexList found = assets->model()->match(assets->model()->index(0, 0), Qt::DisplayRole, "Checking",
                                                             1, Qt::MatchExactly | Qt::MatchRecursive);
        checking = found.isEmpty() ? QModelIndex() : found.first();
        return checking.isValid();
    }));
    // Clicking the account's link swaps the window's view controller, so it has to be read again
    // below.
    test::clickInView(assets, assets->linkRect(checking).center());
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
    ASSERT_TRUE(registerPane);
    LedgerTransactionsPane* pane = registerPane->registerView();
    LedgerOutlineView* view = pane->outlineView();
    // Finds the nth visible transaction row of a name, counting from 0. The countdown runs only on
    // a name that matches: with nth 1 the first match lowers it to 0 and the second is returned.
    // Group rows hold no transaction and are passed over.
    auto rowNamed = [&](const QString& name, int nth = 0) -> OutlineItem* {
        for (OutlineItem* row : pane->visibleRows())
            if (auto* leg = objectAs<LedgerTransaction>(row->object()); leg && leg->name() == name && nth-- == 0)
                return row;
        return nullptr;
    };
    auto names = [&] {
        QStringList shown;
        for (OutlineItem* row : pane->visibleRows())
            shown << objectAs<ManagedObject>(row->object())->valueForKey("name").toString();
        return shown;
    };
    ASSERT_TRUE(runEventLoopUntil([&] { return rowNamed("To savings") != nullptr; }));
    EXPECT_EQ(names(), (QStringList{"Rent", "Coffee", "To savings"}));

    // Copy the transfer and paste it: a second balanced posting, the copy selected.
    OutlineItem* transfer = rowNamed("To savings");
    pane->setSelectedItems({transfer->pointer()});
    ASSERT_TRUE(router.sendAction("copy:", {}, view));
    ASSERT_TRUE(router.sendAction("paste:", {}, view));
    EXPECT_EQ(undo->undoActionName(), "Paste");
    EXPECT_EQ(postings(*document).size(), original.size() + 1);
    // The transfer sorts last: both entries of the 5th begin with the same date and "Checking",
    // and "Coffee" comes before "To savings". Finding its line twice shows that the paste copied
    // date, accounts, names and amounts of both legs.
    EXPECT_EQ(postings(*document).count(original.last()), 2) << postings(*document).join("\n").toStdString();
    ASSERT_EQ(pane->selectedItems().size(), 1);
    auto* copy = objectAs<LedgerTransaction>(pane->selectedItems().first()->object());
    ASSERT_TRUE(copy && copy->name() == "To savings" && copy != objectAs<LedgerTransaction>(transfer->object()));
    EXPECT_EQ(names(), (QStringList{"Rent", "Coffee", "To savings", "To savings"}));

    // Drag the copy above its date's first row (Coffee): it keeps its date and comes first among them.
    OutlineItemModel* model = pane->model();
    const QModelIndex dragged =
        model->indexForItem(pane->controller().outlineController()->itemForObject(objectValue(copy)).get());
    // Rows are now Rent 0, Coffee 1, the copy 2 and the original 3.
    ASSERT_EQ(dragged.row(), 2) << "the copy is pasted at the selected row";
    EXPECT_TRUE(model->flags(dragged) & Qt::ItemIsDragEnabled);
    // Stands in for the view and keys of a real drag. It is set before the data is made and
    // cleared after the drop, so that later model calls do not see a drag under way.
    model->setDragContext(view, Qt::NoModifier);
    std::unique_ptr<QMimeData> data(model->mimeData({dragged}));
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->formats().join(' ').contains("Pointers")) << "ids are no format";
    // Dropped on top of the register, the drop keeps to the rows of its date.
    ASSERT_TRUE(model->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
    ASSERT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
    model->setDragContext(nullptr, {});
    EXPECT_EQ(undo->undoActionName(), "Move");
    // Row 0 lies above Rent, which is dated the 1st. The copy lands at row 1 instead, the first
    // place among the rows of the 5th.
    EXPECT_EQ(names(), (QStringList{"Rent", "To savings", "Coffee", "To savings"}));
    EXPECT_EQ(copy->date(), QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    EXPECT_EQ(objectAs<LedgerTransaction>(rowNamed("To savings")->object()), copy);

    // Group both transfers, rename the group, ungroup.
    pane->setSelectedItems({rowNamed("To savings")->pointer(), rowNamed("To savings", 1)->pointer()});
    ASSERT_TRUE(router.sendAction("groupSelection:", {}, view));
    EXPECT_EQ(undo->undoActionName(), "Group");
    // Grouping opens an editor on the new group's name, so the rename needs no command of its own.
    ASSERT_TRUE(pane->editor());
    auto* group = objectAs<GenericGroup>(pane->editedItem()->object());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name(), "untitled group");
    EXPECT_EQ(pane->editedItem()->numberOfItems(), 2);
    pane->editor()->setText("Savings moves");
    pane->endEditing(true);
    EXPECT_EQ(group->name(), "Savings moves");
    ASSERT_TRUE(router.sendAction("collapseSelection:", {}, view));
    // The group is looked up by its object, since the selection must be the group's row and not
    // its members for ungrouping.
    pane->setSelectedItems({pane->controller().outlineController()->itemForObject(objectValue(group))});
    ASSERT_TRUE(router.sendAction("ungroupSelection:", {}, view));
    EXPECT_EQ(undo->undoActionName(), "Ungroup");
    EXPECT_TRUE(group->isDeleted());
    EXPECT_EQ(pane->selectedItems().size(), 2) << "the members stay selected";

    // Every step undone: the books as they were; saved and read again, the same.
    int steps = 0;
    // The cap of 20 ends the loop should undo keep offering steps.
    while (undo->canUndo() && steps < 20) {
        ASSERT_TRUE(router.sendAction("undo:", {}, view));
        ++steps;
    }
    // Paste, move, group, rename and ungroup make five; copying and collapsing are not among them.
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(postings(*document), original);
    EXPECT_EQ(names(), (QStringList{"Rent", "Coffee", "To savings"}));
    Error error;
    ASSERT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::Save, &error))
        << error.localizedDescription().toStdString();
    // Read into a second document, so the comparison rests on what the file holds and not on
    // objects still in memory.
    auto reopened = AccountingDocument::open(path, &error);
    ASSERT_TRUE(reopened) << error.localizedDescription().toStdString();
    EXPECT_EQ(postings(*reopened), original);
    EXPECT_EQ(presenter.pendingCount(), 0);
}

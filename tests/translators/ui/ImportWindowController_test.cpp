/*
 * Drives the import assistant as a user would, from the choice of format and file through reading,
 * matching and importing to the summary, and checks both the window and the books behind it. A
 * shared fixture supplies an untitled document, a clock moved by hand and a presenter that answers
 * panels, sheets and alerts from a queue. Each answer has to be queued before the action that
 * raises its dialog. Reading and importing run on the event loop, so the tests wait for a progress
 * value of 1000 and then advance the clock until the page turns. When a test body ends, the
 * fixture checks the invariants of the document's books.
 */
#include "translators/ui/ExportWindowController.h"
#include "translators/ui/ImportWindowController.h"

#include "document/AccountingDocument.h"
#include "legacy/KXUserDefaults.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/HelpService.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/BookInvariants.h"
#include "support/DocumentBooks.h"
#include "support/Fixtures.h"
#include "support/ScriptedPresenter.h"
#include "translators/DelimitedTextReader.h"
#include "translators/ImportController.h"
#include "translators/Translator.h"
#include "uikit/CellGeometry.h"
#include "uikit/OutlineItem.h"
#include "uikit/ui/EnumeratedTextFieldDelegate.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// The bytes are written without text conversion, so line ends and embedded zeros reach the reader
// as given. The QFile destructor closes and flushes the file on return, so the path can be read at
// once.
QString writeImportFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Keeps the order of the columns as the assistant holds them. An empty string in the result is a
// column set to "None".
QStringList identifiers(const QList<ImportColumnInfo>& columns) {
    QStringList out;
    for (const ImportColumnInfo& column : columns)
        out << column.identifier;
    return out;
}

// Objects in the relation that are not legs are passed over. The order is that of the relation, so
// callers that compare texts sort them first.
QList<LedgerTransaction*> importedLegs(AccountingDocument& document) {
    QList<LedgerTransaction*> legs;
    for (ManagedObject* object : ImportController::objectsForRelation(QStringLiteral("entries"), &document))
        if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
            legs << leg;
    return legs;
}

// Gives null when the view has another kind of model, when the index has no item, or when the item
// stands for something other than a managed object.
ManagedObject* outlineObject(QTreeView* outline, const QModelIndex& index) {
    auto* model = dynamic_cast<OutlineItemModel*>(outline->model());
    OutlineItem* item = model ? model->itemForIndex(index) : nullptr;
    return item ? dynamic_cast<ManagedObject*>(item->object().value<Object*>()) : nullptr;
}

// Looks only at the direct children of the given parent, or at the top level when none is given.
// The parent matters because one candidate can stand under several imported rows. An invalid index
// means not found, and a null object would match the first row that has no managed object.
QModelIndex rowOf(QTreeView* outline, const ManagedObject* object, const QModelIndex& parent = {}) {
    for (int row = 0; row < outline->model()->rowCount(parent); ++row)
        if (outlineObject(outline, outline->model()->index(row, 0, parent)) == object)
            return outline->model()->index(row, 0, parent);
    return {};
}

// A click on the outline; a press that opens a list has its release taken by the list, never the outline.
void clickViewport(QTreeView* outline, QPoint at, bool opensList = false) {
    // An item view takes its mouse events on the viewport, and visualRect gives positions in the
    // viewport's coordinates, so both the target and the points agree.
    QWidget* viewport = outline->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers the press before it returns; processEvents afterwards runs whatever the
    // press has queued.
    QApplication::sendEvent(viewport, &press);
    if (opensList) {
        QApplication::processEvents();
        return;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    QApplication::processEvents();
}

// The disclosure triangle of a row: the branch area left of its first cell.
QPoint triangleOf(QTreeView* outline, const QModelIndex& row) {
    // With an indentation of 20 and a first cell that starts at x = 40, the point lies at x = 30,
    // the middle of the row's own branch step. The row has to be visible, since a hidden row has
    // no rectangle.
    const QRect cell = outline->visualRect(row);
    return QPoint(cell.left() - outline->indentation() / 2, cell.center().y());
}

// An assistant on a fresh document, its clock and presenter scripted, with the columns' saved layouts cleared.
class ImportAssistantFixture : public ::testing::Test {
protected:
    // The clock and the presenter are declared before the scoped objects that refer to them, and
    // the document after all of these. Members are destroyed in reverse order, so the document
    // goes while clock and presenter still stand.
    ManualClock clock{QDateTime(QDate(2024, 3, 1), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    QTemporaryDir dir;
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);

    // The settings are shared between tests, and the layout tests compare the full list of saved
    // names, so a layout left over from another test would make them fail.
    void SetUp() override { UserDefaults::standard().removeObject(ImportWindowController::ColumnSetsIdentifier); }
    // Runs after the test body, when assistants local to it are already destroyed but the document
    // still lives.
    void TearDown() override { test::expectBookInvariantsAtEnd({document.get()}, plantedFaults); }
    // The invariants a test expects its books to break. It stays empty unless the test fills it.
    std::set<test::BookInvariant> plantedFaults;

    // Chooses the format and the file, and waits for the page after it.
    void chooseFile(ImportWindowController& assistant, int formatIndex, const QString& path, int expectedPage) {
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so the signal is emitted by hand.
        assistant.fileFormatPopUpButton()->setCurrentIndex(formatIndex);
        emit assistant.fileFormatPopUpButton()->activated(formatIndex);
        presenter.expectOpenPanel(path);
        assistant.nextPageButton()->click();
        // A failed assertion in this helper returns from the helper only; the calling test goes
        // on.
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == expectedPage; }));
    }
    // The read ends; a second later the page turns.
    void finishRead(ImportWindowController& assistant, int expectedPage) {
        // The clock is advanced only after the progress is full, because the second before the
        // page turns starts when the read ends. The scripted clock does not pass that second
        // unaided.
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.translatorProgressIndicator()->value() == 1000; }));
        clock.advance(1.0);
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == expectedPage; }));
    }
    // From the matching pages on: Next on each, the import, and a second later the summary.
    void importToSummary(ImportWindowController& assistant) {
        // Loops over the matching pages instead of counting them, so it can be started from either
        // one.
        while (assistant.currentPage() == int(ImportPage::Accounts) ||
               assistant.currentPage() == int(ImportPage::Transactions)) {
            const int page = assistant.currentPage();
            // Next stays disabled while a matching page is still at work, and a click on a
            // disabled button does nothing, so the loop waits for it first.
            ASSERT_TRUE(runEventLoopUntil([&] { return assistant.nextPageButton()->isEnabled(); }));
            assistant.nextPageButton()->click();
            ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() != page; }));
        }
        ASSERT_EQ(assistant.currentPage(), int(ImportPage::Importing));
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.importProgressIndicator()->value() == 1000; }));
        // The import's last slices may still run: the clock moves on until the page turns after them.
        ASSERT_TRUE(runEventLoopUntil([&] {
            // The condition itself moves the clock, a quarter of a second for each poll that does
            // not find the summary. Once the last slice is done, four polls make up the one-second
            // wait.
            if (assistant.currentPage() == int(ImportPage::Summary))
                return true;
            clock.advance(0.25);
            return false;
        }));
    }
};

using ImportWindowDelimited = ImportAssistantFixture;
using ImportWindowColumnSets = ImportAssistantFixture;
using ImportWindowClosing = ImportAssistantFixture;
using ImportWindowMatching = ImportAssistantFixture;

} // namespace

// Follows one file through two reads: the first without its memo column, the second with it after
// going back. The two results show that the columns on screen decide what a read takes in.
TEST_F(ImportWindowDelimited, TitlesNameColumnsMovesHandAttributesOnAndBackReadsAgainWithTheColumnsShown) {
    const QString path = writeImportFile(dir, "legs.csv",
                                         "when,NAME,amount,Memo\n01/05/2024,Bakery,-12.50,bread\n"
                                         "01/06/2024,Garage,-80.00,tyres\n");
    // Lines with no category come in one-sided, their other side left for the user to assign.
    plantedFaults = {test::BookInvariant::EntriesBalance, test::BookInvariant::NetWorthIsEquity,
                     test::BookInvariant::NoErrorsFound};
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    chooseFile(assistant, 2, path, int(ImportPage::Columns));
    // Every column starts as "None"; the title row names those whose titles the menu has, ignoring case.
    EXPECT_EQ(identifiers(assistant.columnInfo()), (QStringList{"", "", "", ""}));
    // The title line still counts as data here, so three lines show; with the box on, it leaves
    // the preview and two remain.
    EXPECT_EQ(assistant.attributesTableView()->model()->rowCount(), 3);
    assistant.useTitleRowButton()->click();
    EXPECT_EQ(identifiers(assistant.columnInfo()), (QStringList{"", "name", "amount", "memo"}));
    EXPECT_EQ(assistant.attributesTableView()->model()->rowCount(), 2);
    // A chosen attribute is offered once only.
    assistant.performClickInAttributesTableColumn(0);
    for (QAction* item : assistant.attributeHeaderMenu()->actions())
        if (item->data().toString() == QLatin1String("amount"))
            EXPECT_FALSE(item->isEnabled());
    assistant.attributeHeaderMenu()->hide();

    // Dragging the memo column first: the values stay by position, so the first field now reads as memo.
    QHeaderView* header = assistant.attributesTableView()->horizontalHeader();
    // Moves visual position 3 to position 0, which turns "", name, amount, memo into memo, "",
    // name, amount. The file's own fields do not move.
    header->moveSection(3, 0);
    EXPECT_EQ(identifiers(assistant.columnInfo()), (QStringList{"memo", "", "name", "amount"}));
    EXPECT_EQ(assistant.attributesTableView()->model()->index(0, 0).data().toString(), QStringLiteral("01/05/2024"));
    // Section 0 is still at visual position 0 after the drag, so the header's own order has been
    // put back and the move lives in the column list alone.
    EXPECT_EQ(header->visualIndex(0), 0);
    // As the header is in its natural order again, moving position 0 to 3 undoes the drag and
    // restores "", name, amount, memo.
    header->moveSection(0, 3);
    assistant.selectColumnAttribute(0, QStringLiteral("journalEntry.date"));
    // Memo is set to "None" for the first read, which is why its legs are expected to have empty
    // memos.
    assistant.selectColumnAttribute(3, QString());

    assistant.nextPageButton()->click();
    finishRead(assistant, int(ImportPage::ImportAccount));
    AccountingDocument* firstRead = assistant.importDocument();
    QList<LedgerTransaction*> legs = importedLegs(*firstRead);
    ASSERT_EQ(legs.size(), 2); // the title row is no record
    for (LedgerTransaction* leg : legs)
        EXPECT_TRUE(leg->memo().isEmpty());

    // Back leads to the columns, shown afresh: named from the titles the reader still has, the box off until
    // the user says so again. Next reads the file again, into a new import document.
    assistant.previousPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), int(ImportPage::Columns));
    EXPECT_EQ(identifiers(assistant.columnInfo()), (QStringList{"", "name", "amount", "memo"}));
    EXPECT_FALSE(assistant.useTitleRowButton()->isChecked());
    assistant.useTitleRowButton()->click();
    // The date chosen earlier is gone, since the page names its columns from the titles and "when"
    // is not among those it knows. Memo is named again and left so, hence the two memos after this
    // read.
    assistant.selectColumnAttribute(0, QStringLiteral("journalEntry.date"));
    assistant.nextPageButton()->click();
    finishRead(assistant, int(ImportPage::ImportAccount));
    // The list is filled anew because the earlier legs came from the first import document, which
    // this read has replaced.
    legs = importedLegs(*assistant.importDocument());
    ASSERT_EQ(legs.size(), 2);
    QStringList memos;
    for (LedgerTransaction* leg : legs)
        memos << leg->memo();
    // Sorted so that the check does not rest on the order of the relation.
    memos.sort();
    EXPECT_EQ(memos, (QStringList{"bread", "tyres"}));
    EXPECT_NE(assistant.importDocument(), firstRead);

    // "New Account" gives the books a bank account named "untitled" holding the file's legs.
    EXPECT_EQ(assistant.importAccountsPopUpButton()->text(), QStringLiteral("New Account"));
    assistant.nextPageButton()->click();
    // The books are looked at as soon as the progress is full; this test does not go on to the
    // summary page.
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant.importProgressIndicator()->value() == 1000; }));
    LedgerAccount* untitled = nullptr;
    for (LedgerAccount* account : document->accountingLibrary()->accounts())
        if (account->name() == QLatin1String("untitled"))
            untitled = account;
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->type(), AccountType::Bank);
    EXPECT_EQ(untitled->transactions().size(), 2);
}

// Takes layouts through saving, choosing, a name clash, renaming, deleting and an unknown key,
// checking the stored settings as well as what the assistant shows.
TEST_F(ImportWindowColumnSets, LayoutsAreSavedChosenRenamedAndDeletedPerRelation) {
    const QString path = writeImportFile(dir, "legs.csv", "Name,Amount,Memo\nBakery,-12.50,bread\n");
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    chooseFile(assistant, 2, path, int(ImportPage::Columns));
    assistant.useTitleRowButton()->click();
    const QStringList named{"name", "amount", "memo"};
    ASSERT_EQ(identifiers(assistant.columnInfo()), named);

    // Queues an answer for the name sheet. The name and the code are captured by value because the
    // function runs later, when the sheet is raised; the returned code closes the sheet as OK or
    // Cancel.
    auto nameSheet = [&](const QString& name, int code) {
        presenter.expectSheet("saveColumnSetWindow", [name, code](QDialog* sheet) {
            sheet->findChild<QLineEdit*>("saveColumnSetTextField")->setText(name);
            return code;
        });
    };
    nameSheet("Bank", QDialog::Accepted);
    assistant.saveColumnSet();
    EXPECT_TRUE(assistant.currentSetIsUserDefined());
    EXPECT_EQ(assistant.currentColumnSet(), QStringLiteral("Bank"));
    // Under the relation's key, here "entries", the settings hold a map from layout name to a list
    // of columns, each a map with an "identifier". Reading it directly shows that the layout was
    // stored and not just kept in the window.
    const QVariantMap stored =
        KXUserDefaults(ImportWindowController::ColumnSetsIdentifier).objectForKey("entries").toMap();
    ASSERT_TRUE(stored.contains("Bank"));

    // Custom keeps the columns; choosing the layout again brings its columns back.
    assistant.selectColumnAttribute(2, QString());
    assistant.chooseCustomColumnSet();
    EXPECT_FALSE(assistant.currentSetIsUserDefined());
    EXPECT_EQ(identifiers(assistant.columnInfo()), (QStringList{"name", "amount", ""}));
    // Clearing the third column while "Bank" was current did not change the stored layout, so all
    // three columns return.
    assistant.chooseColumnSet("Bank");
    EXPECT_EQ(identifiers(assistant.columnInfo()), named);

    // A second layout; saving under the first one's name asks, and Cancel leaves the sheet for another name.
    nameSheet("Card", QDialog::Accepted);
    assistant.saveColumnSet();
    // One save raises the next three answers in this order: the sheet with a taken name, the
    // alert, then the sheet again. The second button declines to replace "Bank", and the rejected
    // sheet drops "Other", so "Card" stays current.
    nameSheet("Bank", QDialog::Accepted);
    presenter.expectAlert("already exists", Alert::SecondButton);
    nameSheet("Other", QDialog::Rejected);
    assistant.saveColumnSet();
    // The sheet comes back through the event loop after the alert, so the test waits until every
    // queued answer is used before it looks at the result.
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    EXPECT_EQ(assistant.currentColumnSet(), QStringLiteral("Card"));

    // Renaming moves the layout; deleting leaves the columns under "Custom".
    nameSheet("Cards", QDialog::Accepted);
    assistant.renameColumnSet();
    QVariantMap sets = KXUserDefaults(ImportWindowController::ColumnSetsIdentifier).objectForKey("entries").toMap();
    // QVariantMap keeps its keys sorted, so the order is fixed. "Card" is missing because renaming
    // took the old key away.
    EXPECT_EQ(sets.keys(), (QStringList{"Bank", "Cards"}));
    presenter.expectAlert("delete the column layout \"Cards\"", Alert::FirstButton);
    assistant.deleteCurrentColumnSet();
    sets = KXUserDefaults(ImportWindowController::ColumnSetsIdentifier).objectForKey("entries").toMap();
    EXPECT_EQ(sets.keys(), QStringList{"Bank"});
    EXPECT_FALSE(assistant.currentSetIsUserDefined());
    // Position 0 of the pop-up is "Custom". The columns do not change, since the deleted layout
    // had been saved with these same three.
    EXPECT_EQ(assistant.columnSetsPopUpButton()->currentIndex(), 0);
    EXPECT_EQ(identifiers(assistant.columnInfo()), named);

    // A layout naming keys transactions do not have loads them as "None".
    QVariantList layout = sets.value("Bank").toList();
    // toList and toMap give copies, so the changed column is put back into the list and the list
    // into the map before it is stored. "Bank" itself keeps its layout.
    QVariantMap first = layout[0].toMap();
    first["identifier"] = QStringLiteral("noSuchKey");
    layout[0] = first;
    sets["Odd"] = layout;
    // Written to the settings behind the assistant's back; choosing "Odd" finds it, so the layout
    // is looked up there when it is chosen. Only the column with the unknown key becomes "", the
    // other two load as saved.
    KXUserDefaults(ImportWindowController::ColumnSetsIdentifier).setObject(sets, "entries");
    assistant.chooseColumnSet("Odd");
    EXPECT_EQ(identifiers(assistant.columnInfo()), (QStringList{"", "amount", "memo"}));
}

// Covers three moments of closing: before anything is read, after a read that failed, and during a
// running read, which alone asks nothing.
TEST_F(ImportWindowClosing, AbortIsAskedBeforeTheImportAndAFailedReadIsToldThenAsked) {
    // Becomes null if the window is destroyed, so the waits below accept either a hidden window or
    // one that is gone.
    QPointer<QWidget> window;
    {
        ImportWindowController assistant(document.get());
        assistant.showWindow();
        window = assistant.window();
        // Nothing imported yet: the user is asked; Continue keeps the window.
        presenter.expectAlert("Do you wish to abort the import?", Alert::SecondButton);
        assistant.close();
        EXPECT_TRUE(window->isVisible());

        // A binary file chosen as QIF fails its read, says why, then asks.
        const QString binary = writeImportFile(dir, "photo.qif", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        // The fixture's helper is not used here, as it waits for a next page and this read ends in
        // two alerts. They are queued in the order they appear: the error first, then the
        // question, whose first button closes the window.
        assistant.fileFormatPopUpButton()->setCurrentIndex(1);
        emit assistant.fileFormatPopUpButton()->activated(1);
        presenter.expectOpenPanel(binary);
        presenter.expectAlert("An error occurred while reading the import file", Alert::FirstButton);
        presenter.expectAlert("Do you wish to abort the import?", Alert::FirstButton);
        assistant.nextPageButton()->click();
        ASSERT_TRUE(runEventLoopUntil([&] { return !window || !window->isVisible(); }));
        EXPECT_TRUE(document->accountingLibrary()->accounts().isEmpty());
    }

    // Given files (from the desktop), the format is fixed and the files shown.
    const QString statement = test::fixturePath(QStringLiteral("translators/checking.ofx"));
    ImportWindowController one(document.get(), {statement}, Translator::OFX);
    one.showWindow();
    EXPECT_FALSE(one.fileFormatPopUpButton()->isEnabled());
    EXPECT_EQ(one.fileFormatPopUpButton()->currentData().toUInt(), uint(Translator::OFX));
    EXPECT_TRUE(one.displayFileTextField()->text().contains(statement));
    // The same path given twice counts as two files. With more than one file the field shows their
    // number instead of the path.
    ImportWindowController two(document.get(), {statement, statement}, Translator::OFX);
    two.showWindow();
    EXPECT_EQ(two.displayFileTextField()->text(), QStringLiteral("2 files have been selected for import."));
    // Next goes straight to the read; closing while it runs closes at once.
    one.nextPageButton()->click();
    // The page has turned by the time click returns, so no event loop is run, and the read is
    // still under way when the window closes.
    EXPECT_EQ(one.currentPage(), int(ImportPage::Reading));
    QPointer<QWidget> reading = one.window();
    // No alert is queued, so a question raised here would find no answer.
    one.close();
    EXPECT_FALSE(reading->isVisible());
}

// The open panel takes several files where the format reads several; they are read in the panel's order.
TEST_F(ImportWindowClosing, SeveralFilesChosenInTheOpenPanelAreAllRead) {
    // Each file holds one account and one transaction with its own payee, so finding both payees
    // after the read shows that neither file was left out.
    const auto qif = [](const char* account, const char* payee) {
        return QByteArray("!Account\nN") + account + "\nTBank\n^\n!Type:Bank\nD01/05/2024\nT-12.50\nP" + payee +
               "\n^\n";
    };
    const QString first = writeImportFile(dir, "first.qif", qif("Everyday", "Bakery"));
    const QString second = writeImportFile(dir, "second.qif", qif("Holiday", "Garage"));
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    assistant.fileFormatPopUpButton()->setCurrentIndex(1);
    emit assistant.fileFormatPopUpButton()->activated(1);
    // The fixture's helper queues a panel with a single path, so the steps are written out here
    // with the panel that returns two.
    presenter.expectOpenPanelFiles({first, second});
    assistant.nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == int(ImportPage::Reading); }));
    EXPECT_EQ(assistant.translator()->importFiles(), (QStringList{first, second}));
    finishRead(assistant, int(ImportPage::Accounts));
    QStringList payees;
    for (LedgerTransaction* leg : importedLegs(*assistant.importDocument()))
        payees << leg->name();
    payees.sort();
    EXPECT_EQ(payees, (QStringList{"Bakery", "Garage"}));
    // The files have been read but not imported, so closing still asks. The first button agrees to
    // abort, and the answer is queued before the close that needs it.
    presenter.expectAlert("Do you wish to abort the import?", Alert::FirstButton);
    assistant.close();
}

// What changes the books between two slices of the import (another window's timer, a scheduled entry) is a
// step of its own: Undo Import takes back the import's own changes only.
TEST_F(ImportWindowClosing, TheImportsUndoStepHoldsOnlyItsOwnChanges) {
    LedgerAccount* rent = test::addAccount(*document, QStringLiteral("Rent"), AccountType::Expense);
    UndoManager* undo = document->undoManager();
    // The undo group that holds the adding of Rent is left to close before the history is cleared.
    // Otherwise that step could survive, and the last check expects nothing left to undo.
    ASSERT_TRUE(runEventLoopUntil([&] { return undo->groupingLevel() == 0; }));
    undo->removeAllActions();
    const QString path = writeImportFile(dir, "two.qif",
                                         "!Account\nNEveryday\nTBank\n^\n!Type:Bank\nD01/05/2024\nT-12.50\nPBakery\n"
                                         "LFood\n^\nD01/06/2024\nT-3\nPCafe\nLFood\n^\n");
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    chooseFile(assistant, 1, path, int(ImportPage::Reading));
    finishRead(assistant, int(ImportPage::Accounts));
    // Each object imported uses up its slice; between two slices a timer renames Rent.
    int imported = 0;
    bool renamed = false;
    assistant.importController()->willImportObject = [&](ManagedObject*) {
        // Slices are timed by the scripted clock, so without this advance several objects could
        // share one slice and the timer might find no gap before the import ends.
        clock.advance(0.1);
        if (++imported == 2)
            QTimer::singleShot(0, [&] {
                // Runs when control is back in the event loop and not inside the hook, so the
                // rename falls between two slices and makes an undo step of its own.
                rent->setName(QStringLiteral("Housing"));
                renamed = true;
            });
    };
    importToSummary(assistant);
    ASSERT_TRUE(renamed);
    // More objects came after the second one, at which the timer was set, so the rename was asked
    // for in the middle of the import and not at its end.
    ASSERT_GT(imported, 3);
    QPointer<QWidget> window = assistant.window();
    // On the summary page, Next closes the window, and no question is queued because the import is
    // complete.
    assistant.nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !window || !window->isVisible(); }));
    auto everyday = [&] {
        for (LedgerAccount* account : document->accountingLibrary()->accounts())
            if (account->name() == QLatin1String("Everyday"))
                return true;
        return false;
    };
    ASSERT_TRUE(everyday());

    ASSERT_EQ(undo->undoMenuItemTitle(), QStringLiteral("Undo Import"));
    // The import is the top step although the rename took place while it ran. The first undo
    // removes the account "Everyday", the second gives Rent its old name, and then the history is
    // empty.
    undo->undo();
    EXPECT_FALSE(everyday());
    EXPECT_EQ(rent->name(), QStringLiteral("Housing")) << "the timer's change is no part of the import";
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(rent->name(), QStringLiteral("Rent"));
    EXPECT_FALSE(undo->canUndo());
}

// The summary says how many records the read skipped, and why.
TEST_F(ImportWindowClosing, TheSummarySaysWhichRecordsWereSkippedAndWhy) {
    // After one full transaction come three short records. The first has an empty amount and
    // nothing else, which gives the "1 record" line. The second has only a cleared mark and the
    // third a date with a mark, which together give the "2 records" line.
    const QString path =
        writeImportFile(dir, "marks.qif",
                        "!Account\nNEveryday\nTBank\n^\n!Type:Bank\nD01/05/2024\nT-12.50\nPBakery\nLFood\n^\n"
                        "T\n^\nC*\n^\nD01/07/2024\nC*\n^\n");
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    chooseFile(assistant, 1, path, int(ImportPage::Reading));
    finishRead(assistant, int(ImportPage::Accounts));
    importToSummary(assistant);
    EXPECT_TRUE(assistant.importNotesTextField()->isVisible());
    EXPECT_EQ(assistant.importNotesTextField()->text(),
              QStringLiteral("1 record was skipped: none of its fields held anything to import.\n"
                             "2 records were skipped: they held only a date or a cleared mark, nothing to post."));
    QPointer<QWidget> window = assistant.window();
    assistant.nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !window || !window->isVisible(); }));
}

// Works on the matching page through the assistant's own row methods and reads the result from
// both the outline and the controller, which have to agree after each step.
TEST_F(ImportWindowMatching, ActionsStrikeAndExpandRowsAndAReservedCandidateIsAskedFor) {
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    chooseFile(assistant, 1, test::fixturePath(QStringLiteral("../translators/fixtures/books.qif")),
               int(ImportPage::Reading));
    finishRead(assistant, int(ImportPage::Accounts));
    ImportController& controller = *assistant.importController();
    QTreeView* outline = assistant.accountsOutlineView();
    // Finds an account of the import document by name, or null. The static cast relies on the
    // "accounts" relation holding nothing but accounts.
    auto imported = [&](const char* name) {
        for (ManagedObject* object : ImportController::objectsForRelation("accounts", assistant.importDocument()))
            if (static_cast<LedgerAccount*>(object)->name() == QLatin1String(name))
                return static_cast<LedgerAccount*>(object);
        return static_cast<LedgerAccount*>(nullptr);
    };
    LedgerAccount* importedChecking = imported("Checking");
    LedgerAccount* importedSavings = imported("Savings");
    ASSERT_TRUE(importedChecking && importedSavings);
    EXPECT_EQ(assistant.accountsOutlineCaption()->text(), QStringLiteral("7 accounts"));

    // Ignore strikes the row through and drops its match; Match takes the preferred one back and opens it.
    QModelIndex row = rowOf(outline, importedChecking);
    assistant.setActionOfRow(outline, row, ImportController::Ignore);
    // The row is looked up again after each action, because a plain QModelIndex must not be kept
    // across changes to its model.
    row = rowOf(outline, importedChecking);
    EXPECT_TRUE(outline->model()->index(row.row(), 1).data(Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_FALSE(controller.selectedMatchForObject(importedChecking));
    assistant.setActionOfRow(outline, row, ImportController::Merge);
    row = rowOf(outline, importedChecking);
    EXPECT_EQ(controller.selectedMatchForObject(importedChecking), checking);
    EXPECT_TRUE(outline->isExpanded(row));
    const QModelIndex candidate = rowOf(outline, checking, row);
    ASSERT_TRUE(candidate.isValid());
    // The check mark in the first column is what shows a candidate as the chosen match.
    EXPECT_EQ(candidate.data().toString(), QString(QChar(0x2713)));

    // Double-clicking the checked candidate unmatches the row, which shows red while it merges with nothing.
    assistant.selectMatchingRow(outline, candidate);
    // Choosing a candidate works as a toggle: on the checked one it takes the match away, and on
    // the same one again, a few lines below, it sets it.
    EXPECT_FALSE(controller.selectedMatchForObject(importedChecking));
    row = rowOf(outline, importedChecking);
    EXPECT_EQ(outline->model()->index(row.row(), 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    assistant.selectMatchingRow(outline, rowOf(outline, checking, row));
    EXPECT_EQ(controller.selectedMatchForObject(importedChecking), checking);

    // Savings may take Checking's candidate only after the user agrees; Checking is then unmatched.
    assistant.recommendedAccountsButton()->click();
    assistant.setActionOfRow(outline, rowOf(outline, importedSavings), ImportController::Merge);
    QModelIndex savingsRow = rowOf(outline, importedSavings);
    outline->expand(savingsRow);
    const QModelIndex reserved = rowOf(outline, checking, savingsRow);
    ASSERT_TRUE(reserved.isValid());
    // The alert names the account that holds the candidate now. The first button agrees to take it
    // over.
    presenter.expectAlert("The specified match is assigned to the \"Checking\" account.", Alert::FirstButton);
    assistant.selectMatchingRow(outline, reserved);
    EXPECT_EQ(controller.selectedMatchForObject(importedSavings), checking);
    EXPECT_FALSE(controller.selectedMatchForObject(importedChecking));
    // Losing the match does not change the action: Checking stays on Merge with nothing to merge
    // with, the state shown in red above.
    EXPECT_EQ(controller.actionForObject(importedChecking), ImportController::Merge);
}

// Match chosen from a row's pop-up opens the row, and the first click on its triangle closes it again; the
// candidates under it take no action, so their action cells neither draw nor open a pop-up.
TEST_F(ImportWindowMatching, MatchFromThePopUpLeavesTheTriangleAnsweringAndCandidatesWithoutAPopUp) {
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    chooseFile(assistant, 1, test::fixturePath(QStringLiteral("../translators/fixtures/books.qif")),
               int(ImportPage::Reading));
    finishRead(assistant, int(ImportPage::Accounts));
    QTreeView* outline = assistant.accountsOutlineView();
    // The first column draws the action cells, so its delegate is the one that opens the list and
    // knows where the pop-up sits.
    auto* cell = dynamic_cast<EnumeratedTextFieldDelegate*>(outline->itemDelegateForColumn(0));
    ASSERT_TRUE(cell);
    int listsOpened = 0;
    FourCharCode choice = ImportController::Merge;
    // Stands in for the way the cell shows its menu: it counts the openings and picks the item
    // whose data equals the current choice. The choice is captured by reference, so the test can
    // change it between clicks.
    cell->setMenuPresenter([&](QMenu& menu, const QPoint& at) -> QAction* {
        ++listsOpened;
        QAction* chosen = nullptr;
        for (QAction* action : menu.actions())
            if (FourCharCode(action->data().toUInt()) == choice)
                chosen = action;
        // The list is answered from inside its own event loop, as a user's click on an item would.
        QTimer::singleShot(0, &menu, [&menu, chosen] {
            // Without a matching item the menu is closed, since exec would otherwise wait for an
            // answer that never comes.
            if (!chosen) {
                menu.close();
                return;
            }
            // A press and a release at the item's centre trigger it inside the menu, and exec then
            // returns that action.
            const QPoint p = menu.actionGeometry(chosen).center();
            QMouseEvent press(QEvent::MouseButtonPress, p, menu.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&menu, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, p, menu.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(&menu, &release);
        });
        // Blocks in a nested event loop until the menu closes, which is why the timer that answers
        // it is set beforehand.
        return menu.exec(at);
    });
    LedgerAccount* importedChecking = nullptr;
    for (ManagedObject* object : ImportController::objectsForRelation("accounts", assistant.importDocument()))
        if (static_cast<LedgerAccount*>(object)->name() == QLatin1String("Checking"))
            importedChecking = static_cast<LedgerAccount*>(object);
    ASSERT_TRUE(importedChecking);
    auto popUpOf = [&](const QModelIndex& index) {
        // The point is computed from the cell's rectangle and the delegate's own edge, so the
        // click lands where the pop-up is drawn.
        return CellGeometry::enumerationPopUpFrame(outline->visualRect(index), cell->popUpEdge()).center().toPoint();
    };

    // Ignore comes first so that the Merge after it is a real change of action, the one that opens
    // the row.
    choice = ImportController::Ignore;
    clickViewport(outline, popUpOf(rowOf(outline, importedChecking)), true);
    ASSERT_EQ(assistant.importController()->actionForObject(importedChecking), ImportController::Ignore);
    choice = ImportController::Merge;
    clickViewport(outline, popUpOf(rowOf(outline, importedChecking)), true);
    ASSERT_EQ(listsOpened, 2);
    ASSERT_EQ(assistant.importController()->actionForObject(importedChecking), ImportController::Merge);
    ASSERT_TRUE(outline->isExpanded(rowOf(outline, importedChecking)));

    clickViewport(outline, triangleOf(outline, rowOf(outline, importedChecking)));
    EXPECT_FALSE(outline->isExpanded(rowOf(outline, importedChecking))) << "the first click closes the row";
    // The row has to be open again for the rest of the test: a candidate under a closed row has no
    // visible rectangle to click.
    clickViewport(outline, triangleOf(outline, rowOf(outline, importedChecking)));
    ASSERT_TRUE(outline->isExpanded(rowOf(outline, importedChecking)));

    const QModelIndex candidate = rowOf(outline, checking, rowOf(outline, importedChecking));
    ASSERT_TRUE(candidate.isValid());
    EXPECT_TRUE(cell->showsPopUp(rowOf(outline, importedChecking)));
    EXPECT_FALSE(cell->showsPopUp(candidate));
    // Two clicks, one where a pop-up would sit and one at the middle of the cell. The count stays
    // at the two lists opened for the imported row.
    clickViewport(outline, popUpOf(candidate));
    clickViewport(outline, outline->visualRect(candidate).center());
    EXPECT_EQ(listsOpened, 2) << "a candidate's action cell opens no list";
}

// Lets the import fail part way and checks that the books hold what they held before it.
TEST_F(ImportWindowClosing, AFailedImportIsRolledBackSaysSoAndCloses) {
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    // Counted after Checking was added, so it is the number of accounts the rollback has to
    // restore.
    const int accountsBefore = int(document->accountingLibrary()->accounts().size());
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    QPointer<QWidget> window = assistant.window();
    chooseFile(assistant, 1, test::fixturePath(QStringLiteral("../translators/fixtures/books.qif")),
               int(ImportPage::Reading));
    finishRead(assistant, int(ImportPage::Accounts));
    int imported = 0;
    assistant.importController()->willImportObject = [&](ManagedObject*) {
        // The exception comes at the fifth object, after four have been let through, so there is
        // work to roll back. The import turns it into the alert expected below.
        if (++imported == 5)
            throw std::runtime_error("the disk is full");
    };
    // Matching is on by default: the matched account's transactions come first.
    assistant.nextPageButton()->click();
    // Waits for both the page and its Next button, since the page can show before its matching is
    // done and a click made too early would be lost.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return assistant.currentPage() == int(ImportPage::Transactions) && assistant.nextPageButton()->isEnabled();
    }));
    presenter.expectAlert("An error occurred while importing into the current document", Alert::FirstButton);
    assistant.nextPageButton()->click();
    // The error alert is the only one queued: after a failed import the window closes without
    // asking whether to abort.
    ASSERT_TRUE(runEventLoopUntil([&] { return !window || !window->isVisible(); }));
    EXPECT_EQ(int(document->accountingLibrary()->accounts().size()), accountsBefore);
    EXPECT_TRUE(checking->transactions().isEmpty());
}

// The formats are titled by what they are, and the window of days reads in words as the slider moves.
TEST_F(ImportWindowMatching, TheFormatListAndTheDaysCaptionReadAsWords) {
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    QStringList formats;
    for (int i = 0; i < assistant.fileFormatPopUpButton()->count(); ++i)
        formats << assistant.fileFormatPopUpButton()->itemText(i);
    // The tests here choose formats by position in this list, 1 for QIF and 2 for comma-delimited
    // text, so a change of order would change what they read.
    EXPECT_EQ(formats, (QStringList{"OFX or QFX statement", "QIF file", "Comma-delimited text", "Tab-delimited text"}));

    presenter.expectSheet("advancedOptionsWindow", [&](QDialog* sheet) {
        auto* slider = sheet->findChild<QSlider*>("matchingDateRangeSlider");
        // The label is found by how its text begins, and an empty string is returned when none
        // fits, which then fails the comparison.
        const auto caption = [&] {
            for (QLabel* label : sheet->findChildren<QLabel*>())
                if (label->text().startsWith("Match transactions"))
                    return label->text();
            return QString();
        };
        // Only 1 takes the singular "day"; 2 and 0 both take "days".
        for (auto [days, text] : {std::pair{1, "Match transactions up to 1 day before or after the imported date."},
                                  std::pair{2, "Match transactions up to 2 days before or after the imported date."},
                                  std::pair{0, "Match transactions up to 0 days before or after the imported date."}}) {
            slider->setValue(days);
            EXPECT_EQ(caption(), text);
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(assistant.performAction("showAdvancedOptions:", {}));
    // The sheet was raised inside the call, so an empty queue shows that the checks in its
    // function have run.
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// Fills in the same sheet twice, first rejecting it and then accepting it, so that the only
// difference between the two runs is the button.
TEST_F(ImportWindowMatching, TheOptionsSheetStoresTheMatchingSettingsOnlyOnOK) {
    ImportWindowController assistant(document.get());
    assistant.showWindow();
    ImportController& controller = *assistant.importController();
    const uint32_t daysBefore = controller.matchesNumberOfDaysBefore();
    auto fill = [](QDialog* sheet) {
        sheet->findChild<QSlider*>("matchingDateRangeSlider")->setValue(5);
        for (const char* name : {"matchesClearedButton", "autocompletesButton", "clearsTransactionsButton"}) {
            auto* box = sheet->findChild<QCheckBox*>(name);
            // The boxes are flipped and not set to fixed values, so accepting changes each setting
            // whatever it was before.
            box->setChecked(!box->isChecked());
        }
    };
    presenter.expectSheet("advancedOptionsWindow", [&](QDialog* sheet) {
        fill(sheet);
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(assistant.performAction("showAdvancedOptions:", {}));
    EXPECT_EQ(controller.matchesNumberOfDaysBefore(), daysBefore);

    // Read after the rejected sheet and before the accepted one, both for the comparison and for
    // putting the settings back at the end.
    const bool cleared = controller.matchesClearedTransactions();
    const bool clears = controller.clearsImportedTransactions();
    presenter.expectSheet("advancedOptionsWindow", [&](QDialog* sheet) {
        fill(sheet);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(assistant.performAction("showAdvancedOptions:", {}));
    // The single slider sets both sides of the range, so a value of 5 gives five days before and
    // five after.
    EXPECT_EQ(controller.matchesNumberOfDaysBefore(), 5u);
    EXPECT_EQ(controller.matchesNumberOfDaysAfter(), 5u);
    EXPECT_NE(controller.matchesClearedTransactions(), cleared);
    EXPECT_NE(controller.clearsImportedTransactions(), clears);
    // Put back for the tests after this one: the controller keeps them in the settings.
    controller.setMatchesClearedTransactions(cleared);
    controller.setClearsImportedTransactions(clears);
    // This setting was not noted beforehand; flipping it once more undoes the flip made when the
    // sheet was accepted.
    controller.setAutocompletesTransactions(!controller.autocompletesTransactions());
    controller.setMatchesNumberOfDaysBefore(daysBefore);
    controller.setMatchesNumberOfDaysAfter(daysBefore);
}

// Both windows are open at once while the help browser is shared, so each button has to lead to
// its own topic and not to the page shown last.
TEST_F(ImportWindowClosing, TheHelpButtonsOpenTheImportingAndExportingTopicsOfTheProgramsBook) {
    ImportWindowController importing(document.get());
    importing.showWindow();
    ExportWindowController exporting(document.get());
    exporting.showWindow();
    const std::pair<QWidget*, const char*> cases[] = {{importing.window(), "importing.html#importing"},
                                                      {exporting.window(), "exporting.html#exporting"}};
    for (const auto& [window, page] : cases) {
        auto* help = window->findChild<QPushButton*>("showRelatedHelpTopics");
        ASSERT_TRUE(help) << page;
        help->click();
        QTextBrowser* browser = HelpService::shared().browser();
        ASSERT_TRUE(browser);
        // Only the end of the address is compared, the page with its anchor, because what comes
        // before it depends on where the help book lies.
        EXPECT_TRUE(browser->source().toString().endsWith(QLatin1String(page)))
            << browser->source().toString().toStdString();
        // The browser's window is closed after each case, so the next button starts without one on
        // screen.
        browser->window()->close();
    }
}

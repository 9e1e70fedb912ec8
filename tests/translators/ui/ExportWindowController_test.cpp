/*
 * Drives the export assistant page by page against small books built in memory, then checks the
 * written file, the kept date ranges, and the column layouts and account sets stored in the
 * document. Pages go by number: 0 format, 1 columns, 2 accounts, 3 date range, 4 writing, 5 the
 * end. Answers to panels, alerts and sheets are scripted on the presenter before the step that
 * brings them up, and pendingCount() tells whether they were all used. Tests that write a file run
 * under a manual clock, and the recent ranges sit in shared user defaults, so tests reading them
 * set or clear that key first.
 */
#include "translators/ui/ExportWindowController.h"

#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "translators/ExportAccountSets.h"
#include "translators/ExportColumnSets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Builds one balanced entry of two legs: the sign is fixed in the pair list, so 12.5 from Checking
// to Food gives -12.5 on Checking and 12.5 on Food. An export covering the whole entry therefore
// has two lines to write, one per leg.
void addExportLeg(AccountingDocument& document, LedgerAccount* from, LedgerAccount* to, const QDate& day,
                  double amount) {
    ObjectContext& context = *document.managedObjectContext();
    auto* entry = context.insert<JournalEntry>(JournalEntry::EntityName);
    // Noon is twelve hours from either midnight, so a shift of a few hours cannot move the entry
    // to a neighbouring day and out of a tested range.
    entry->setDate(QDateTime(day, QTime(12, 0)));
    entry->setJournal(document.accountingLibrary()->generalJournal());
    for (auto [account, value] : {std::pair{from, -amount}, std::pair{to, amount}}) {
        auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
        leg->setAccount(account);
        entry->addTransactionsObject(leg);
        leg->setAmount(value);
    }
}

// The text typed into the date fields and the text they are compared with both come from this
// formatter, so the tests hold whatever short date form it uses.
QString shortDay(const QDate& day) {
    return CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(QVariant(day));
}

} // namespace

// Two entries lie on either side of a month's end, 31 January and 1 February, and both touch Food.
// A range starting on 1 February must keep the second whole and drop the first, which the line
// count at the end shows.
TEST(ExportWindowControllerDelimited, OneRelationColumnsAccountsAndARangeThatHoldsThePage) {
    // Time moves here when the test calls advance(). The scoped object is declared after the clock
    // it refers to, so it is destroyed first; keep that order, as with the presenter and its scope
    // below.
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(failTest());
    ScopedSheetPresenter scoped(presenter);
    // The test ends by comparing the whole list of recent ranges, so a range left by an earlier
    // run would make that comparison fail.
    UserDefaults::standard().removeObject(ExportWindowController::RecentDateRangesKey);
    QTemporaryDir dir;
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    LedgerAccount* savings = test::addAccount(*document, QStringLiteral("Savings"), AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, QStringLiteral("Food"), AccountType::Expense);
    addExportLeg(*document, checking, food, QDate(2026, 1, 31), 12.5);
    addExportLeg(*document, savings, food, QDate(2026, 2, 1), 7.25);

    // The assistant gets a plain pointer and is declared after the document, so it is gone before
    // the document is destroyed.
    ExportWindowController assistant(document.get());
    assistant.showWindow();
    ASSERT_EQ(assistant.currentPage(), 0);
    assistant.fileFormatPopUpButton()->setCurrentIndex(1); // comma-delimited
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand for the assistant to react to the new format.
    emit assistant.fileFormatPopUpButton()->activated(1);
    // A delimited file holds one kind of record, so the full export is not on offer and the custom
    // one is chosen already.
    EXPECT_FALSE(assistant.fullExportButton()->isEnabled());
    EXPECT_TRUE(assistant.customExportButton()->isChecked());
    // In this format the boxes act as a single choice: ticking Entries unticks Accounts.
    assistant.customExportBox(ExportContents::EntriesBox)->click();
    EXPECT_FALSE(assistant.customExportBox(ExportContents::AccountsBox)->isChecked());
    EXPECT_TRUE(assistant.customExportBox(ExportContents::EntriesBox)->isChecked());

    const QString path = dir.filePath(QStringLiteral("legs.csv"));
    presenter.expectSavePanel(path);
    assistant.nextPageButton()->click();
    // ASSERT rather than EXPECT, because the steps that follow use the widgets of page 1 and mean
    // nothing on another page.
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == 1; }));
    // One column to begin with, and a sample of the last account's legs.
    EXPECT_EQ(assistant.attributesTableView()->rowCount(), 1);
    EXPECT_EQ(assistant.sampleDelimitedTextView()->toPlainText().count(QLatin1Char('\n')), 1);

    assistant.nextPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), 2);
    // Two type groups, every box on: no selection means every account.
    EXPECT_EQ(assistant.accountSetsOutlineView()->topLevelItemCount(), 2);
    // All boxes are on, yet the answer is an empty optional and not a set of the three accounts;
    // whoever reads it has to take the absent value as no restriction.
    EXPECT_FALSE(assistant.selectedAccounts().has_value());

    assistant.nextPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), 3);
    assistant.customDateRangeButton()->click();
    // The start lies one day after the end, 2 February against 1 February, which is the smallest
    // range that runs backwards.
    assistant.startDateTextField()->setText(shortDay(QDate(2026, 2, 2)));
    assistant.endDateTextField()->setText(shortDay(QDate(2026, 2, 1)));
    presenter.expectAlert(QStringLiteral("Invalid Date Range"), Alert::FirstButton);
    assistant.nextPageButton()->click();
    EXPECT_EQ(assistant.currentPage(), 3);
    // An expectation is used up by one alert, so the second attempt to leave the page needs its
    // own.
    presenter.expectAlert(QStringLiteral("Invalid Date Range"), Alert::FirstButton);
    // Previous checks the range just as Next does: an invalid one cannot be left in either
    // direction, and the page stays at 3.
    assistant.previousPageButton()->click();
    EXPECT_EQ(assistant.currentPage(), 3);
    // Zero pending shows that the save panel and both alerts really came up; an alert that was
    // never asked for would still be counted here.
    EXPECT_EQ(presenter.pendingCount(), 0);

    // From 1 February on, the end open.
    assistant.startDateTextField()->setText(shortDay(QDate(2026, 2, 1)));
    // An empty end field leaves the range open, and it is kept as "2026-02-01/" with nothing after
    // the slash.
    assistant.endDateTextField()->clear();
    assistant.nextPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), 4);
    ASSERT_TRUE(runEventLoopUntil([&] { return QFile::exists(path); }));
    // Under the manual clock no time passes by itself, so the second that may lie between the
    // written file and the last page is supplied here before page 5 is awaited.
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == 5; }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Trimming takes off the newline at the end; without it split() would return one more, empty,
    // element and the count would be off by one.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // Of the four legs in the book, the two of 31 January fall outside the range; Savings and Food
    // each have one leg on 1 February.
    EXPECT_EQ(lines.size(), 2) << "one leg on each side of the February entry";
    EXPECT_EQ(UserDefaults::standard().objectForKey(ExportWindowController::RecentDateRangesKey).toStringList(),
              QStringList{QStringLiteral("2026-02-01/")});
    // The defaults are shared with the other tests, so the range is taken out again once it has
    // been checked.
    UserDefaults::standard().removeObject(ExportWindowController::RecentDateRangesKey);
}

// The range page starts a chosen range from the most recent one kept, and keeps what was typed in it across
// Previous and Next.
TEST(ExportWindowControllerDateRange, ARangeStartsFromTheLastOneKeptAndIsKeptWhenThePageShowsAgain) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(failTest());
    ScopedSheetPresenter scoped(presenter);
    // A kept range is its start and end as ISO dates with a slash between. This one is what the
    // page should offer as soon as a custom range is chosen.
    UserDefaults::standard().setObject(QStringList{QStringLiteral("2026-01-05/2026-01-20")},
                                       ExportWindowController::RecentDateRangesKey);
    QTemporaryDir dir;
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, QStringLiteral("Food"), AccountType::Expense);
    addExportLeg(*document, checking, food, QDate(2026, 1, 10), 12.5);
    addExportLeg(*document, checking, food, QDate(2026, 3, 4), 7.25);

    ExportWindowController assistant(document.get());
    assistant.showWindow();
    assistant.fileFormatPopUpButton()->setCurrentIndex(1); // comma-delimited
    emit assistant.fileFormatPopUpButton()->activated(1);
    assistant.customExportBox(ExportContents::EntriesBox)->click();
    const QString path = dir.filePath(QStringLiteral("legs.csv"));
    presenter.expectSavePanel(path);
    assistant.nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == 1; }));
    assistant.nextPageButton()->click();
    assistant.nextPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), 3);
    // Until the custom range is chosen the date fields cannot be edited; choosing it both enables
    // and fills them.
    EXPECT_FALSE(assistant.startDateTextField()->isEnabled());

    assistant.customDateRangeButton()->click();
    EXPECT_EQ(assistant.startDateTextField()->text(), shortDay(QDate(2026, 1, 5)));
    EXPECT_EQ(assistant.endDateTextField()->text(), shortDay(QDate(2026, 1, 20)));

    // These dates differ from the kept range on purpose of the check below: a page that filled
    // itself from the defaults whenever it was shown would come back with 5 and 20 January
    // instead.
    assistant.startDateTextField()->setText(shortDay(QDate(2026, 3, 2)));
    assistant.endDateTextField()->setText(shortDay(QDate(2026, 3, 6)));
    assistant.previousPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), 2);
    assistant.nextPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), 3);
    // The choice of a custom range has to survive the round trip along with the two texts, or the
    // typed dates would sit in disabled fields.
    EXPECT_TRUE(assistant.customDateRangeButton()->isChecked());
    EXPECT_TRUE(assistant.startDateTextField()->isEnabled());
    EXPECT_EQ(assistant.startDateTextField()->text(), shortDay(QDate(2026, 3, 2)));
    EXPECT_EQ(assistant.endDateTextField()->text(), shortDay(QDate(2026, 3, 6)));

    assistant.nextPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), 4);
    ASSERT_TRUE(runEventLoopUntil([&] { return QFile::exists(path); }));
    // The new range goes to the front and the older one stays behind it. The list is already up to
    // date once the file exists, so the test can stop on page 4 without moving the clock.
    EXPECT_EQ(UserDefaults::standard().objectForKey(ExportWindowController::RecentDateRangesKey).toStringList(),
              (QStringList{QStringLiteral("2026-03-02/2026-03-06"), QStringLiteral("2026-01-05/2026-01-20")}));
    UserDefaults::standard().removeObject(ExportWindowController::RecentDateRangesKey);
}

// Both entries run between the same two accounts, so each account has two legs. A writer that
// stopped after the first leg of an account would give two lines instead of four.
TEST(ExportWindowControllerEntries, AnAccountWithSeveralLegsIsWritten) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(failTest());
    ScopedSheetPresenter scoped(presenter);
    QTemporaryDir dir;
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, QStringLiteral("Food"), AccountType::Expense);
    addExportLeg(*document, checking, food, QDate(2026, 1, 31), 12.5);
    addExportLeg(*document, checking, food, QDate(2026, 2, 1), 7.25);

    ExportWindowController assistant(document.get());
    assistant.showWindow();
    assistant.fileFormatPopUpButton()->setCurrentIndex(2); // tab-delimited
    // As with the other formats, the signal has to follow the index by hand, with the same number.
    emit assistant.fileFormatPopUpButton()->activated(2);
    assistant.customExportBox(ExportContents::EntriesBox)->click();
    const QString path = dir.filePath(QStringLiteral("legs.txt"));
    presenter.expectSavePanel(path);
    assistant.nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == 1; }));
    assistant.nextPageButton()->click();
    assistant.nextPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), 3);
    // The range page is passed as it stands, with no custom range chosen, so the entries of
    // January and February both belong in the file.
    assistant.nextPageButton()->click();
    ASSERT_EQ(assistant.currentPage(), 4);
    ASSERT_TRUE(runEventLoopUntil([&] { return QFile::exists(path); }));
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == 5; }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // Two entries of two legs each make four lines, and no title row is counted among them.
    EXPECT_EQ(lines.size(), 4) << "both entries' legs, grouped by account";
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// Column layouts are kept in the document, per exported relation: saved under a name, chosen again, renamed and
// deleted, each replacing name asked about first.
TEST(ExportWindowControllerColumnSets, LayoutsAreSavedChosenRenamedAndDeletedInTheDocument) {
    ScriptedSheetPresenter presenter(failTest());
    ScopedSheetPresenter scoped(presenter);
    QTemporaryDir dir;
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    LedgerAccount* food = test::addAccount(*document, QStringLiteral("Food"), AccountType::Expense);
    addExportLeg(*document, checking, food, QDate(2026, 1, 31), 12.5);
    AccountingLibrary* library = document->accountingLibrary();
    UndoManager* undo = document->managedObjectContext()->undoManager();
    // Building the book may leave undo steps behind. Clearing them lets canUndo() further down
    // speak for the saving of a layout alone.
    undo->removeAllActions();

    ExportWindowController assistant(document.get());
    assistant.showWindow();
    assistant.fileFormatPopUpButton()->setCurrentIndex(1); // comma-delimited, accounts
    emit assistant.fileFormatPopUpButton()->activated(1);
    presenter.expectSavePanel(dir.filePath(QStringLiteral("accounts.csv")));
    assistant.nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == 1; }));
    QComboBox* sets = assistant.attributeSetsPopUpButton();
    EXPECT_EQ(sets->currentText(), "Custom");
    // Reads the layout as it stands on the page: the combo box in the first cell of a row carries
    // the column's key as item data, and the keys are returned from top to bottom, so order counts
    // in the comparisons.
    const auto columns = [&] {
        QStringList keys;
        for (int row = 0; row < assistant.attributesTableView()->rowCount(); ++row)
            keys << qobject_cast<QComboBox*>(assistant.attributesTableView()->cellWidget(row, 0))
                        ->currentData()
                        .toString();
        return keys;
    };
    // Makes the scripted answer to the name sheet: type the name, then accept. The inner lambda
    // runs after this call has returned, so it holds a copy of the name and not a reference to the
    // argument.
    const auto named = [](const QString& name) {
        return [name](QDialog* sheet) {
            sheet->findChild<QLineEdit*>("saveAttributeSetTextField")->setText(name);
            return int(QDialog::Accepted);
        };
    };
    // Looks the layout up in the library's own settings, past the assistant, so a layout that
    // exists in the window alone would not pass. A name that is not stored gives an invalid
    // QVariant.
    const auto stored = [&](const QString& name) {
        return ManagedObjectUserDefaults::userDefaultsValueForKey(library, "AttributeSets:accounts." + name,
                                                                  "ExportWindow");
    };
    assistant.attributesTableView()->selectRow(0);
    assistant.performAction("addAttribute:", {});
    // This pair of keys is the reference for the rest of the test: storing, choosing again,
    // renaming and deleting must all leave it the same.
    const QStringList two = columns();
    ASSERT_EQ(two.size(), 2);

    // Saved: kept on the library under the relation's key, the keys joined by ":/:"; no undo step.
    presenter.expectSheet("saveAttributeSetWindow", named("Mine"));
    assistant.saveAttributeSet();
    // With keys a and b, the stored text would be "a:/:b".
    EXPECT_EQ(stored("Mine").toString(), two.join(":/:"));
    EXPECT_EQ(assistant.attributeSet(), "Mine");
    EXPECT_EQ(sets->currentText(), "Mine");
    EXPECT_FALSE(undo->canUndo());

    // Custom, a column fewer, then the layout again: its columns come back.
    assistant.chooseCustomAttributeSet();
    // Row 1 is the second of the two columns; with it gone the page differs from "Mine", so
    // choosing the layout again has something to restore.
    assistant.attributesTableView()->selectRow(1);
    assistant.performAction("removeAttribute:", {});
    ASSERT_EQ(columns().size(), 1);
    assistant.chooseAttributeSet("Mine");
    EXPECT_EQ(columns(), two);

    // Saving as a name that exists asks; Cancel opens the sheet again, where Cancel leaves things as they were.
    presenter.expectSheet("saveAttributeSetWindow", named("Other"));
    assistant.saveAttributeSet();
    ASSERT_TRUE(stored("Other").isValid());
    // Saving made "Other" the current layout, so "Mine" has to be chosen again for the rename to
    // apply to it.
    assistant.chooseAttributeSet("Mine");
    presenter.expectSheet("saveAttributeSetWindow", named("Other"));
    presenter.expectAlert("The column layout \"Other\" already exists", Alert::SecondButton);
    presenter.expectSheet("saveAttributeSetWindow", [](QDialog*) { return int(QDialog::Rejected); });
    assistant.renameAttributeSet();
    // The second sheet may open after renameAttributeSet() has returned, so the event loop runs
    // until all three scripted answers are used.
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    EXPECT_TRUE(stored("Mine").isValid());

    // Renamed: the old name's setting goes.
    presenter.expectSheet("saveAttributeSetWindow", named("Ours"));
    assistant.renameAttributeSet();
    EXPECT_FALSE(stored("Mine").isValid());
    // The rename carries the columns over unchanged; only the name in the key is different.
    EXPECT_EQ(stored("Ours").toString(), two.join(":/:"));

    // Deleted after the question: gone, and the columns stay under "Custom".
    presenter.expectAlert("Are you sure you want to delete the column layout \"Ours\"?", Alert::FirstButton);
    assistant.deleteCurrentAttributeSet();
    EXPECT_FALSE(stored("Ours").isValid());
    EXPECT_FALSE(assistant.attributeSetIsUserDefined());
    EXPECT_EQ(sets->currentText(), "Custom");
    EXPECT_EQ(columns(), two);
    // Deleting takes away the current layout and leaves its neighbour in the pop-up.
    EXPECT_EQ(sets->findText("Other") >= 0, true);

    // Another relation lists none of the accounts' layouts.
    EXPECT_TRUE(ExportColumnSets::layouts(library, "entries").isEmpty());
    // "Mine" became "Ours" and "Ours" was deleted, so "Other" is what remains for this relation.
    EXPECT_EQ(ExportColumnSets::layouts(library, "accounts").keys(), QStringList{"Other"});
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// Account sets are kept in the document too: a changed selection is "Custom", a saved set names its accounts and
// is chosen again in another assistant, renamed and deleted.
TEST(ExportWindowControllerAccountSets, SetsAreSavedInTheDocumentAndChosenAgain) {
    ScriptedSheetPresenter presenter(failTest());
    ScopedSheetPresenter scoped(presenter);
    QTemporaryDir dir;
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), AccountType::Bank);
    LedgerAccount* savings = test::addAccount(*document, QStringLiteral("Savings"), AccountType::Bank);
    test::addAccount(*document, QStringLiteral("Food"), AccountType::Expense);
    AccountingLibrary* library = document->accountingLibrary();
    // Takes a fresh assistant from the format page to the accounts page. Two assistants go this
    // way, and each asks for a file, so the save panel is scripted inside. The lambda returns
    // nothing, as the ASSERT macros require.
    const auto toAccounts = [&](ExportWindowController& assistant) {
        assistant.showWindow();
        assistant.fileFormatPopUpButton()->setCurrentIndex(1);
        emit assistant.fileFormatPopUpButton()->activated(1);
        presenter.expectSavePanel(dir.filePath(QStringLiteral("accounts.csv")));
        assistant.nextPageButton()->click();
        ASSERT_TRUE(runEventLoopUntil([&] { return assistant.currentPage() == 1; }));
        assistant.nextPageButton()->click();
        ASSERT_EQ(assistant.currentPage(), 2);
    };
    // Top-level items are the account types, so the accounts are found one level down. The names
    // are sorted to keep the comparison independent of the order in the tree.
    const auto checked = [](ExportWindowController& assistant) {
        QStringList names;
        QTreeWidget* outline = assistant.accountSetsOutlineView();
        for (int g = 0; g < outline->topLevelItemCount(); ++g)
            for (int i = 0; i < outline->topLevelItem(g)->childCount(); ++i)
                if (outline->topLevelItem(g)->child(i)->checkState(0) == Qt::Checked)
                    names << outline->topLevelItem(g)->child(i)->text(0);
        names.sort();
        return names;
    };
    const auto named = [](const QString& name) {
        return [name](QDialog* sheet) {
            sheet->findChild<QLineEdit*>("saveAccountSetTextField")->setText(name);
            return int(QDialog::Accepted);
        };
    };

    ExportWindowController assistant(document.get());
    toAccounts(assistant);
    QComboBox* sets = assistant.accountSetsPopUpButton();
    EXPECT_EQ(sets->currentText(), "All Accounts");
    EXPECT_EQ(checked(assistant), (QStringList{"Checking", "Food", "Savings"}));
    // Unticking Food makes the set "Custom".
    QTreeWidget* outline = assistant.accountSetsOutlineView();
    // Setting the state from code makes the tree report a changed item just as a click would, and
    // the assistant answers by leaving "All Accounts".
    for (int g = 0; g < outline->topLevelItemCount(); ++g)
        for (int i = 0; i < outline->topLevelItem(g)->childCount(); ++i)
            if (outline->topLevelItem(g)->child(i)->text(0) == QLatin1String("Food"))
                outline->topLevelItem(g)->child(i)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(sets->currentText(), "Custom");
    presenter.expectSheet("saveAccountSetWindow", named("Banks"));
    assistant.saveAccountSet();
    EXPECT_EQ(sets->currentText(), "Banks");
    // Asked of the library and not of the window, the saved set gives back the same two account
    // objects.
    EXPECT_EQ(ExportAccountSets::accounts(library, "Banks", {checking, savings}),
              (QSet<LedgerAccount*>{checking, savings}));
    // Clearing the ticks first matters: Checking and Savings are still ticked from the saving, and
    // the check after choosing "Banks" would pass without the set doing anything.
    assistant.selectNoAccounts();
    EXPECT_TRUE(checked(assistant).isEmpty());
    assistant.chooseAccountSet("Banks");
    EXPECT_EQ(checked(assistant), (QStringList{"Checking", "Savings"}));

    // Another assistant of the document lists it; renamed, then deleted.
    ExportWindowController again(document.get());
    // The first assistant is still open. The second one knows "Banks" because the set lives in the
    // document and not in a window.
    toAccounts(again);
    ASSERT_GE(again.accountSetsPopUpButton()->findText("Banks"), 0);
    again.chooseAccountSet("Banks");
    EXPECT_EQ(checked(again), (QStringList{"Checking", "Savings"}));
    presenter.expectSheet("saveAccountSetWindow", named("Current"));
    again.renameAccountSet();
    // A rename replaces the name; the list holds one set, not the old and the new.
    EXPECT_EQ(ExportAccountSets::names(library), QStringList{"Current"});
    presenter.expectAlert("Are you sure you want to delete the account set \"Current\"?", Alert::FirstButton);
    again.deleteCurrentAccountSet();
    EXPECT_TRUE(ExportAccountSets::names(library).isEmpty());
    // With its set deleted, the selection falls to "Custom" and not to "All Accounts".
    EXPECT_EQ(again.accountSetsPopUpButton()->currentText(), "Custom");
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// The register over one bank account of 100,000 legs (its widgets' figures are the second benchmark's): the first
// attempt at loading within the window's budget, the full load with its three balance walks, a header-click re-sort
// beside a plain stable sort of the same keys, the reversing second click, and an amount commit until the visible rows
// show their new balances.
#include "document/AccountingDocument.h"
#include "foundation/RelationalPasteboard.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Decimal.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/LedgerTransactionsViewTransfersController.h"
#include "register/LedgerView.h"
#include "register/RegisterSearch.h"
#include "register/SplitTransactionFrame.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterInspectorView.h"
#include "register/ui/RegisterPrinting.h"
#include "support/RegisterBook.h"
#include "uikit/OutlineEnumerator.h"
#include "uikit/ui/ListPrinting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

using namespace wf;

namespace {

// The clipboard benchmark selects rows by fixed positions up to 50,000, so a much smaller book
// would silently shorten its selections.
constexpr int Legs = 100000;
// The rows taken as one visible screen. The benchmarks pick rows by index within it, up to 8, so
// it cannot go below nine.
constexpr int ScreenRows = 40;

// The view asks nothing of a screen here: the figures are the register's own work.
struct NullView : LedgerView {
    // The columns the controller sets are kept and handed back, and the clipboard benchmark reads
    // them to prepare the same cells that a copy covers.
    QStringList columns;
    void setTableColumns(const QStringList& ids, const QString&) override { columns = ids; }
    QStringList tableColumnIdentifiers() const override { return columns; }
    void reloadData() override {}
    void reloadItem(OutlineItem*, bool) override {}
    void redrawItem(OutlineItem*) override {}
    void redrawColumn(const QString&) override {}
    OutlineItemList selectedItems() const override { return {}; }
    void setSelectedItems(const OutlineItemList&) override {}
    bool isItemExpanded(const OutlineItem*) const override { return true; }
    void expandItem(OutlineItem*) override {}
    OutlineItem* editedItem() const override { return nullptr; }
    QString editedColumn() const override { return {}; }
    void editCell(OutlineItem*, const QString&) override {}
    void endEditing(bool) override {}
    // An alert is answered at once with its first button, inside the call, so a command that asks
    // a question goes on without a user.
    void beginAlert(const Alert&, std::function<void(int)> completion) override { completion(Alert::FirstButton); }
    void setHeadingCaption(const QString&) override {}
    void setStatusCaption(const QString&) override {}
    void setBalanceCaptions(const QStringList&) override {}
};

// True once none of the three balance walks is running. The benchmarks wait on this between
// measurements, since a walk left over from one step would otherwise take time from the next.
bool walksDone(LedgerTransactionsViewController& pane) {
    auto& tree = *pane.outlineController();
    return !tree.isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey) &&
           !tree.isRunningBalanceWalking(LedgerTransactionsViewController::ClearedBalanceKey) &&
           !tree.isRunningBalanceWalking(LedgerTransactionsViewController::CurrentBalanceKey);
}

// The pointers are plain and do not keep the rows alive, so the list has to be taken again after
// rows are added, removed or sorted anew.
QList<OutlineItem*> rowsInOrder(LedgerTransactionsViewController& pane) {
    QList<OutlineItem*> rows;
    rows.reserve(Legs);
    for (OutlineEnumerator e = pane.outlineController()->depthFirstEnumerator(); OutlineItemPtr item = e.nextObject();)
        rows << item.get();
    return rows;
}

// Seconds from an amount commit in the row until every row of the screen shows a balance again.
double commitUntilScreenShows(LedgerTransactionsViewController& pane, OutlineItem* row,
                              const QList<OutlineItem*>& screen, const QString& amount) {
    QElapsedTimer timer;
    timer.start();
    // The new amount goes in as text, through the same editing path as a typed cell. The clock
    // already runs, so parsing and storing it are part of the figure.
    pane.editing().commitEditedText(*row, QStringLiteral("creditAmount"), amount);
    runEventLoopUntil(
        [&] {
            // As the view reads it: a figure the restarted walk has yet to reach shows blank.
            return std::all_of(screen.begin(), screen.end(), [&](OutlineItem* r) {
                return pane.valueForKey(LedgerTransactionsViewController::BalanceKey, *r).isValid();
            });
        },
        std::chrono::milliseconds(120000));
    // The result includes the turns of the event loop that the walk needed. If the balances never
    // come, it is about the 120 seconds of the limit, which shows plainly in the report.
    return timer.nsecsElapsed() / 1e9;
}

// Seconds from selecting a split row (three legs) to its transfers table filled, every cell formatted, the caption
// made and the split window's frame placed at the row; the slowest of a few selections after another row's.
double selectSplitRow(LedgerTransactionsViewController& pane, OutlineItem* splitRow, OutlineItem* otherRow) {
    // A table that draws nothing and has no selection, so the time measured is the controller's
    // own. It is declared before the controller that holds its address and therefore outlives it.
    struct Table : TransfersTableView {
        void reloadData() override {}
        void setStatusCaption(const QString&) override {}
        void setAddEnabled(bool) override {}
        void setRemoveEnabled(bool) override {}
        QList<int> selectedRows() const override { return {}; }
        void deselectAll() override {}
        void focusTable() override {}
        bool isEditing() const override { return false; }
        void editCell(int, const QString&) override {}
    } table;
    LedgerTransactionsViewTransfersController transfers;
    transfers.setView(&table);
    auto* split = dynamic_cast<ManagedObject*>(toObject(splitRow->object()));
    transfers.setTransaction(split);
    // This edit and the processing of its changes are preparation: they run before the loop, so
    // none of the five timed selections pays for them.
    transfers.commitText(0, LedgerTransactionsViewTransfersController::AmountColumn, QStringLiteral("1.00"));
    pane.context()->processPendingChanges();
    double slowest = 0;
    for (int i = 0; i < 5; ++i) {
        // Selecting the other row first makes the timed call a real change of transaction, not a
        // repeat of the one already shown.
        transfers.setTransaction(dynamic_cast<ManagedObject*>(toObject(otherRow->object())));
        QElapsedTimer timer;
        timer.start();
        transfers.setTransaction(split);
        // Adding up the text lengths gives the formatted cells a use, so the formatting cannot be
        // optimised away.
        int characters = 0;
        for (int row = 0; row < transfers.numberOfRows(); ++row)
            for (const QString& column : {LedgerTransactionsViewTransfersController::AccountColumn,
                                          LedgerTransactionsViewTransfersController::AmountColumn,
                                          LedgerTransactionsViewTransfersController::MemoColumn})
                characters += int(transfers.cell(row, column, false).text.size());
        // The row's top edge moves from 400 to 480 over the five rounds, so the frame is worked
        // out for a different position each time.
        const auto placed = splitTransactionWindowFrame(QRect(0, 400 + i * 20, 1200, 20), 20, QSize(472, 182), 900);
        benchmark::DoNotOptimize(characters);
        benchmark::DoNotOptimize(placed);
        // The goal is a limit for a single selection, so the slowest round counts; an average
        // could hide one that misses it.
        slowest = std::max(slowest, timer.nsecsElapsed() / 1e9);
    }
    // The controller lets go of the transaction before it and the table are destroyed at the end
    // of the function.
    transfers.setTransaction(nullptr);
    return slowest;
}

using Book = bench::RegisterBook;

// The generator is passed by reference, so what the caller draws later, such as the shuffle of the
// sort keys, continues from the state the book left behind.
Book makeBook(std::mt19937_64& random) { return bench::makeRegisterBook(random, Legs); }

void BM_Register(benchmark::State& state) {
    for (auto _ : state) {
        // The fixed seed gives the same book in each run, which keeps figures comparable.
        // BM_RegisterTools uses the same seed and so measures the same book.
        std::mt19937_64 random(20240305);
        Book book = makeBook(random);
        AccountingDocument* document = book.document.get();
        LedgerAccount* bank = book.bank;
        const double buildSeconds = book.buildSeconds;
        QElapsedTimer timer;

        // The view is declared before the pane that keeps its address, so it is destroyed after
        // the pane.
        NullView view;
        LedgerTransactionsViewController pane(document);
        pane.setView(&view);
        pane.setAccounts({bank});

        timer.restart();
        // The answer tells whether the rows were ready within 0.33 s. A false is a valid result
        // and goes into the report; the load below then runs in either case.
        const bool firstAnswer = pane.reloadWithTimeout(0.33);
        const double firstSeconds = timer.nsecsElapsed() / 1e9;

        timer.restart();
        // A limit of 1e9 seconds is in effect none, so the rows are complete when this returns and
        // only the balance walks remain.
        pane.reloadWithTimeout(1e9);
        const double loadSeconds = timer.nsecsElapsed() / 1e9;
        // The loading's work in the background, the balance walks: the longest gap between turns of the loop.
        double longestWalkSlice = 0;
        {
            QElapsedTimer gap;
            QTimer ticker;
            // A timer with interval 0 fires on each turn of the event loop, so the time between
            // two firings shows how long other work held the loop. Gaps of 3, 12 and 5 ms leave 12
            // as the result.
            ticker.setInterval(0);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                longestWalkSlice = std::max(longestWalkSlice, gap.nsecsElapsed() / 1e9);
                gap.restart();
            });
            gap.start();
            ticker.start();
            // The ticker belongs to the inner block, so it stops before the later measurements and
            // adds nothing to them.
            runEventLoopUntil([&] { return walksDone(pane); }, std::chrono::milliseconds(300000));
        }
        // The timer has not been restarted since the load began, so this figure holds the loading
        // of the rows and the walks together.
        const double fullSeconds = timer.nsecsElapsed() / 1e9;

        // A header click on the payee column, then the same keys sorted by the standard library.
        timer.restart();
        pane.didClickTableColumn(QStringLiteral("name"));
        const double resortSeconds = timer.nsecsElapsed() / 1e9;
        std::vector<std::pair<QString, QDateTime>> keys;
        // The keys are collected before the clock is restarted, so the comparison covers sorting
        // alone. A pair compares by name first and by date where the names are equal.
        keys.reserve(Legs);
        for (LedgerTransaction* leg : bank->transactions())
            keys.emplace_back(leg->name(), leg->date());
        // The shuffle takes away whatever order the account's legs came in, which could make the
        // plain sort look faster than it is on unsorted keys.
        std::shuffle(keys.begin(), keys.end(), random);
        timer.restart();
        std::stable_sort(keys.begin(), keys.end());
        const double stableSortSeconds = timer.nsecsElapsed() / 1e9;
        timer.restart();
        // The column is already the sort column, so this click only turns the order round, which
        // has a much tighter goal than a sort.
        pane.didClickTableColumn(QStringLiteral("name"));
        const double reverseSeconds = timer.nsecsElapsed() / 1e9;
        // Back to date order for the balance figures.
        pane.didClickTableColumn(QStringLiteral("date"));
        pane.didClickTableColumn(QStringLiteral("date"));
        // The commits below are timed by the return of balances, so no walk may still be under way
        // from the changes of order.
        runEventLoopUntil([&] { return walksDone(pane); }, std::chrono::milliseconds(300000));

        const QList<OutlineItem*> rows = rowsInOrder(pane);
        const QList<OutlineItem*> firstScreen = rows.mid(0, ScreenRows);
        // With 100,000 rows this begins at row 99,960. A register with fewer rows than a screen
        // would give a negative start here.
        const QList<OutlineItem*> lastScreen = rows.mid(rows.size() - ScreenRows);
        const double firstCommit = commitUntilScreenShows(pane, firstScreen[5], firstScreen, QStringLiteral("12.34"));
        // The commit returns as soon as its own screen is filled, while the walk may still have
        // the rest of the register to cover. Letting it end keeps that work out of the next
        // figure.
        runEventLoopUntil([&] { return walksDone(pane); }, std::chrono::milliseconds(300000));
        // Both ends of the register are tried because the time depends on how far the restarted
        // walk has to go before it reaches the rows on the screen.
        const double lastCommit = commitUntilScreenShows(pane, lastScreen[5], lastScreen, QStringLiteral("56.78"));
        runEventLoopUntil([&] { return walksDone(pane); }, std::chrono::milliseconds(300000));
        // Rows 7 and 8 are used, so the row whose amount has just been changed is not part of this
        // measurement.
        const double splitSelection = selectSplitRow(pane, lastScreen[7], lastScreen[8]);

        std::printf("\nregister of %d legs in one bank account (book built in %.1f s)\n", Legs, buildSeconds);
        // A NO shows the loading view and loads again without a limit: the rows are painted after both.
        const double firstScreenSeconds = firstAnswer ? firstSeconds : firstSeconds + loadSeconds;
        std::printf("  first attempt within 0.33 s: %s, %.3f s (goal YES: no loading view)\n",
                    firstAnswer ? "YES" : "NO", firstSeconds);
        std::printf("  time to the first painted screen of rows: %.3f s\n", firstScreenSeconds);
        std::printf("  full load: rows %.3f s, until the three balance walks end %.3f s (goal under 1 s)\n",
                    loadSeconds, fullSeconds);
        std::printf("  longest slice of the loading's background work (the balance walks): %.1f ms (goal <= 50 ms)\n",
                    longestWalkSlice * 1000);
        std::printf("  header-click re-sort by payee: %.3f s; std::stable_sort of the extracted keys: %.3f s "
                    "(goal under 0.33 s)\n",
                    resortSeconds, stableSortSeconds);
        std::printf("  second click, a reversal: %.4f s (goal under 0.016 s)\n", reverseSeconds);
        std::printf("  amount commit to new balances on the first screen: %.4f s, on the last screen: %.4f s "
                    "(goal 0.016 s)\n",
                    firstCommit, lastCommit);
        std::printf("  a split row selected to its transfers table filled and the window moved: %.3f ms "
                    "(goal under 16 ms)\n",
                    splitSelection * 1000);
        state.counters["split_selection_s"] = splitSelection;
        state.counters["first_attempt_yes"] = firstAnswer ? 1 : 0;
        state.counters["first_screen_s"] = firstScreenSeconds;
        state.counters["full_load_s"] = fullSeconds;
        state.counters["walk_slice_s"] = longestWalkSlice;
        state.counters["resort_s"] = resortSeconds;
        state.counters["reverse_s"] = reverseSeconds;
        state.counters["commit_first_s"] = firstCommit;
        state.counters["commit_last_s"] = lastCommit;
    }
}

// The clipboard, drops and groups on the same kind of book: copying 10,000 rows (closure, text, archive) beside
// preparing their cells alone; pasting 1,000 rows beside pasting the same archive with no register open;
// deleting 1,000 selected postings; grouping 10,000 rows with the gaps between progress reports; and the
// validation of one drag move.
struct SelectingView : NullView {
    // The benchmark fills this list directly and the commands read it back through selectedItems,
    // so no widget is needed to select thousands of rows.
    OutlineItemList selection;
    QList<qint64> captions; // when each progress caption came, in ns of the timer
    // Null except while grouping is timed; without a timer no caption is recorded.
    QElapsedTimer* timer = nullptr;
    OutlineItemList selectedItems() const override { return selection; }
    void setSelectedItems(const OutlineItemList& items) override { selection = items; }
    void setStatusCaption(const QString& text) override {
        // A percent sign tells a progress caption from other status text. The time stored counts
        // from the timer's last restart.
        if (timer && text.contains(QLatin1Char('%')))
            captions << timer->nsecsElapsed();
    }
};

void BM_RegisterClipboard(benchmark::State& state) {
    for (auto _ : state) {
        auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
        ObjectContext* context = document->managedObjectContext();
        AccountingLibrary* library = document->accountingLibrary();
        UndoManager* undo = context->undoManager();
        // Undo is off while the book is built, so the insertions do not pile up as undo actions.
        // Pending changes are processed before it is turned on again, so they are not registered
        // late.
        undo->disableUndoRegistration();
        auto account = [&](const QString& name, FourCharCode type) {
            auto* a = context->insert<LedgerAccount>(LedgerAccount::EntityName);
            a->setName(name);
            a->setType(type);
            library->generalLedger()->addAccountsObject(a);
            return a;
        };
        LedgerAccount* bank = account(QStringLiteral("Checking"), fourCC("Bank"));
        LedgerAccount* food = account(QStringLiteral("Food"), fourCC("Expn"));
        std::mt19937_64 random(20240306);
        const QDateTime start(QDate(2000, 1, 1), QTime(12, 0));
        QList<ManagedObject*> legs;
        for (int i = 0; i < Legs; ++i) {
            auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
            library->generalJournal()->addJournalEntriesObject(entry);
            // Twelve entries share a day: entries 0 to 11 fall on 1 January 2000, entry 12 on the
            // next day and the last, 99,999, on day 8,333 after the start. Many rows therefore
            // have equal dates.
            entry->setDate(start.addDays(i / 12));
            // The remainder is turned into an int before the subtraction, as an unsigned value
            // would wrap below zero. The range 0 to 199,999 becomes -1,000.00 to 999.99.
            const double amount = double(int(random() % 200000) - 100000) / 100.0;
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(leg);
            leg->setAccount(bank);
            leg->setAmount(amount);
            leg->setName(QStringLiteral("Payee %1").arg(random() % 5000));
            auto* other = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            entry->addTransactionsObject(other);
            other->setAccount(food);
            // The second leg takes the opposite amount, so each entry adds up to zero.
            other->setAmount(-amount);
            legs << leg;
        }
        context->processPendingChanges();
        undo->enableUndoRegistration();
        undo->removeAllActions();
        const QString identifier = document->documentIdentifier();
        const QSet<QString> entities{"LedgerTransaction", "LedgerTransactionGroup", "JournalEntry",
                                     "Journal",           "LedgerAccount",          "Currency"};
        QElapsedTimer timer;

        // Pasting 1,000 rows with no register open: the archive's own work.
        const QByteArray thousand = RelationalPasteboard::archive(legs.mid(Legs / 2, 1000), identifier);
        // The archive of legs 50,000 to 50,999 is made before the clock starts. The paste into the
        // open register uses the same bytes, so the two figures differ by the register's share.
        timer.start();
        {
            Error error;
            // The step covers the paste and the processing of its changes, and the block closes it
            // before the undo below, which can then take the whole paste back at once.
            UndoManager::Step step(undo, QStringLiteral("Paste"));
            RelationalPasteboard::paste(thousand, *context, entities, identifier, &error);
            context->processPendingChanges();
        }
        const double bareSeconds = timer.nsecsElapsed() / 1e9;
        // Undoing the paste brings the book back to its 100,000 bank legs before the register
        // opens on it; clearing the actions then drops the redo as well.
        undo->undo();
        undo->removeAllActions();

        SelectingView view;
        LedgerTransactionsViewController pane(document.get());
        pane.setView(&view);
        pane.setAccounts({bank});
        pane.reloadWithTimeout(1e9);
        runEventLoopUntil([&] { return walksDone(pane); }, std::chrono::milliseconds(300000));
        QList<OutlineItem*> rows = rowsInOrder(pane);
        // Puts the given range into the view's selection and stops at the end of the list. It
        // refers to rows itself, not to a copy, so it uses the new list after each refresh:
        // select(1000, 10000) takes rows 1,000 to 10,999.
        auto select = [&](qsizetype from, qsizetype count) {
            view.selection.clear();
            for (qsizetype i = from; i < from + count && i < rows.size(); ++i)
                view.selection << rows[i]->pointer();
        };

        // Copying 10,000 rows, beside preparing the same cells alone.
        select(1000, 10000);
        timer.restart();
        const auto copied = pane.clipboard().copySelection();
        const double copySeconds = timer.nsecsElapsed() / 1e9;
        timer.restart();
        // The cells are prepared for the same rows and columns as the copy, so the difference
        // between the two times is what the closure, the text layout and the archive cost.
        qsizetype characters = 0;
        for (const OutlineItemPtr& row : view.selection)
            for (const QString& id : view.columns)
                characters += pane.prepareCell(id, *row).text.size();
        const double cellsSeconds = timer.nsecsElapsed() / 1e9;

        // Pasting 1,000 rows into the register at a selected row.
        select(Legs / 3, 1);
        timer.restart();
        const auto pasted = pane.clipboard().pasteArchive(thousand, QStringLiteral("Paste"));
        // The time is taken before the wait for the walks, so it covers the paste itself and not
        // the balances that follow in the background.
        const double pasteSeconds = timer.nsecsElapsed() / 1e9;
        runEventLoopUntil([&] { return walksDone(pane); }, std::chrono::milliseconds(300000));

        // Deleting 1,000 selected postings.
        rows = rowsInOrder(pane);
        // The rows were listed again just above because the paste changed them. Positions 20,000
        // to 20,999 in the new list are deleted.
        select(20000, 1000);
        timer.restart();
        pane.commands().deleteSelectedTransactions();
        const double deleteSeconds = timer.nsecsElapsed() / 1e9;
        runEventLoopUntil([&] { return walksDone(pane); }, std::chrono::milliseconds(300000));

        // One drag move's validation: a row dragged onto the top of the register, kept to its date.
        rows = rowsInOrder(pane);
        auto* dragged = objectAs<ManagedObject>(rows[Legs / 2]->object());
        // A single validation is too short to time well, so a thousand are run and the total is
        // divided by this number.
        constexpr int Validations = 1000;
        timer.restart();
        int index = 0;
        // The drop position runs through 0 to 99 ten times, and adding up the resulting indexes
        // keeps the calls from being optimised away.
        for (int i = 0; i < Validations; ++i)
            index += pane.clipboard().validateDrop(nullptr, i % 100, dragged).index;
        const double validateSeconds = timer.nsecsElapsed() / 1e9 / Validations;

        // Grouping 10,000 rows through the progress runner.
        select(40000, 10000);
        // The timer is handed to the view only now, after the selection, so only captions from the
        // grouping are recorded, and the restart below sets their zero point.
        view.timer = &timer;
        timer.restart();
        pane.groups().groupSelection();
        const qint64 groupNs = timer.nsecsElapsed();
        // The start and the end count as marks too, so silence before the first report or after
        // the last is seen. Reports at 200 and 500 ms in a run of 600 ms give gaps of 200, 300 and
        // 100, so 300 is the longest.
        QList<qint64> marks{0};
        marks << view.captions << groupNs;
        qint64 longest = 0;
        for (qsizetype i = 1; i < marks.size(); ++i)
            longest = std::max(longest, marks[i] - marks[i - 1]);
        // Recording ends here, so the number of captions printed below belongs to the grouping
        // alone.
        view.timer = nullptr;

        std::printf("\nregister clipboard, drops and groups over %d legs\n", Legs);
        std::printf("  copy of 10,000 rows (closure, text, archive of %lld bytes): %.3f s; preparing the same "
                    "cells alone: %.3f s (goal under 0.33 s)\n",
                    (long long)copied.archive.size(), copySeconds, cellsSeconds);
        std::printf("  paste of 1,000 rows in the register: %.3f s (%lld rows); the same archive with no register "
                    "open: %.3f s (goal under 0.33 s)\n",
                    pasteSeconds, (long long)pasted.size(), bareSeconds);
        std::printf("  delete of 1,000 selected postings: %.3f s (goal under 0.33 s)\n", deleteSeconds);
        std::printf("  group of 10,000 rows: %.3f s in all, %lld progress reports, longest gap %.3f s "
                    "(goals: 1 s, gaps 0.34 s)\n",
                    groupNs / 1e9, (long long)view.captions.size(), longest / 1e9);
        std::printf("  one drag move's validation: %.6f s (goal under 0.001 s)\n", validateSeconds);
        state.counters["copy_s"] = copySeconds;
        state.counters["cells_s"] = cellsSeconds;
        state.counters["paste_s"] = pasteSeconds;
        state.counters["bare_paste_s"] = bareSeconds;
        state.counters["delete_s"] = deleteSeconds;
        state.counters["group_s"] = groupNs / 1e9;
        state.counters["group_gap_s"] = longest / 1e9;
        state.counters["validate_s"] = validateSeconds;
        benchmark::DoNotOptimize(characters + index);
    }
}

// The register's widgets over the same book: a search against a plain loop over the same cell texts, Show All,
// page breaks after a scroll, 2,000 rows printed beside a plain tree view of the same texts, a view switch and
// back, an inspector refresh, a column toggle and a text-size change.
void BM_RegisterTools(benchmark::State& state) {
    for (auto _ : state) {
        std::mt19937_64 random(20240305);
        Book book = makeBook(random);
        // The presenter stands in for a user at sheets and panels. One that was not announced
        // beforehand is reported on stderr, where it can explain an odd figure.
        ScriptedSheetPresenter presenter(
            [](const QString& m) { std::fprintf(stderr, "unexpected: %s\n", qPrintable(m)); });
        ScopedSheetPresenter scopedPresenter(presenter);
        QWidget window;
        window.resize(1200, 800);
        auto* pane = new LedgerTransactionsPane(book.document.get(), &window);
        pane->resize(1200, 800);
        pane->controller().setAccounts({book.bank});
        pane->controller().reloadWithTimeout(1e9);
        window.show();
        // Showing the window and handling its events gets the first layout and painting done
        // before anything is timed.
        QCoreApplication::processEvents();
        LedgerTransactionsViewController& controller = pane->controller();
        runEventLoopUntil([&] { return walksDone(controller); }, std::chrono::milliseconds(300000));
        QElapsedTimer timer;

        // The search, then a plain loop over the same prepareCell texts.
        timer.start();
        controller.search().performSearch(QStringLiteral("flagged"));
        // The search works in slices on the event loop, so the loop has to run until it ends. The
        // longest slice matters as much as the total, since the window cannot respond during one.
        runEventLoopUntil([&] { return !controller.search().isSearching(); }, std::chrono::milliseconds(300000));
        const double searchSeconds = timer.nsecsElapsed() / 1e9;
        const double longestSlice = controller.search().longestSlice();
        // Expandable rows are left out, so the number shown counts the rows without children that
        // the search left visible.
        qint64 shown = 0;
        for (OutlineItem* row : pane->visibleRows())
            shown += row->expandable() ? 0 : 1;
        const QStringList columns = pane->tableColumnIdentifiers();
        const QMap<QString, double> widths = controller.columnWidths();
        const QString needle = QStringLiteral("flagged");
        // Columns and widths are fetched before the clock restarts, so the loop pays only for
        // preparing and comparing texts.
        timer.restart();
        qint64 found = 0;
        for (OutlineEnumerator e = controller.outlineController()->depthFirstEnumerator();
             OutlineItemPtr item = e.nextObject();)
            for (const QString& id : columns)
                if (controller.prepareCell(id, *item, widths.value(id, 1e9))
                        .text.contains(needle, Qt::CaseInsensitive)) {
                    ++found;
                    // One matching column is enough, so a row is counted once however many of its
                    // cells hold the word.
                    break;
                }
        const double loopSeconds = timer.nsecsElapsed() / 1e9;

        timer.restart();
        pane->showAll();
        // Events are handled inside the timed part, so layout and painting that Show All puts off
        // are counted with it.
        QCoreApplication::processEvents();
        const double showAllSeconds = timer.nsecsElapsed() / 1e9;

        // Page breaks: shown, then the rows scrolled and the pages worked out again.
        pane->printing().togglePageBreaksShown();
        QCoreApplication::processEvents();
        // The scroll to the middle happens before the restart, so only working out the pages again
        // is measured.
        pane->outlineView()->verticalScrollBar()->setValue(pane->outlineView()->verticalScrollBar()->maximum() / 2);
        timer.restart();
        pane->printing().followPageBreaks(true);
        const double pageBreakSeconds = timer.nsecsElapsed() / 1e9;
        // The page breaks are taken off again so that their upkeep does not add to the printing
        // and switching figures.
        pane->printing().removePageBreaks();

        // 2,000 rows printed, beside a plain tree view of the same texts.
        OutlineItemList firstRows;
        for (OutlineItem* row : pane->visibleRows().mid(0, 2000))
            firstRows << row->pointer();
        // Selecting the first 2,000 rows and focusing on them narrows the register to these rows,
        // so the printout and the plain copy made later from visibleRows have the same content.
        pane->setSelectedItems(firstRows);
        pane->focusOnSelection();
        QCoreApplication::processEvents();
        QTemporaryDir dir;
        // The answer to the print panel, with the file to write, has to be in place before
        // printing asks for it.
        presenter.expectPrintPanel(dir.filePath(QStringLiteral("register.pdf")));
        bool printed = false;
        timer.restart();
        pane->printing().print([&](const PrintResult&) { printed = true; });
        // Printing reports its end through the callback, so the loop runs until the flag is set
        // and the time covers the whole job.
        runEventLoopUntil([&] { return printed; }, std::chrono::milliseconds(300000));
        const double printSeconds = timer.nsecsElapsed() / 1e9;
        // The plain model holds the same cell texts as the focused register. Filling it is not
        // timed, because only the printing is compared.
        QStandardItemModel plainModel;
        plainModel.setHorizontalHeaderLabels(columns);
        for (OutlineItem* row : pane->visibleRows()) {
            QList<QStandardItem*> cells;
            for (const QString& id : columns)
                cells << new QStandardItem(pane->cellText(row, id));
            plainModel.appendRow(cells);
        }
        QTreeView plainView(&window);
        plainView.setModel(&plainModel);
        plainView.resize(1200, 800);
        // Equal column widths keep the two printouts comparable, as width affects how the columns
        // fit on the pages.
        for (int c = 0; c < columns.size(); ++c)
            plainView.setColumnWidth(c, pane->outlineView()->columnWidth(c));
        plainView.show();
        QCoreApplication::processEvents();
        presenter.expectPrintPanel(dir.filePath(QStringLiteral("plain.pdf")));
        // The flag is still true from the first printout; without this reset the wait below would
        // end at once.
        printed = false;
        timer.restart();
        // The pages object is kept in a local so that it lives until the callback has come.
        // Dividing the view into pages falls within the timed part.
        std::unique_ptr<PagesView> plainPages = ListPrinting(&plainView).paginatedView(pane->printing().printInfo());
        plainPages->print([&](const PrintResult&) { printed = true; });
        runEventLoopUntil([&] { return printed; }, std::chrono::milliseconds(300000));
        const double plainPrintSeconds = timer.nsecsElapsed() / 1e9;
        // The plain view is hidden and the full register brought back, so the switch below is
        // measured on all the rows again.
        plainView.hide();
        pane->showAll();

        // To the scheduled view and back, each to its first screen.
        timer.restart();
        pane->switchViewType(LedgerTransactionsViewController::ScheduledViewType);
        // A repaint draws at once, where an update would only ask for drawing later, so both first
        // screens are really painted within the measured time.
        pane->outlineView()->viewport()->repaint();
        pane->switchViewType(LedgerTransactionsViewController::LedgerViewType);
        pane->outlineView()->viewport()->repaint();
        const double switchSeconds = timer.nsecsElapsed() / 1e9;
        // The walks that may follow the switch back must not run into the inspector's short
        // measurements.
        runEventLoopUntil([&] { return walksDone(controller); }, std::chrono::milliseconds(300000));

        // The inspector shown, then a selection change refreshed in it.
        pane->toggleInspectorShown();
        QCoreApplication::processEvents();
        const QList<OutlineItem*> screen = pane->visibleRows().mid(0, ScreenRows);
        timer.restart();
        // This figure covers the selection, the status caption and the inspector together; the
        // next one repeats only the inspector's part, so the difference shows where the time goes.
        pane->setSelectedItems({screen[3]->pointer()});
        pane->inspectorView()->repaint();
        const double inspectorSeconds = timer.nsecsElapsed() / 1e9;
        // The inspector's own part: the same refresh again, without the view's selection and status caption.
        timer.restart();
        pane->refreshInspector();
        pane->inspectorView()->repaint();
        const double inspectorOwnSeconds = timer.nsecsElapsed() / 1e9;

        timer.restart();
        pane->setColumnShown(QStringLiteral("memo"), true);
        pane->outlineView()->viewport()->repaint();
        // The column's change and the painting of the rows with it are both inside this time; the
        // text size below is measured in the same way.
        const double toggleSeconds = timer.nsecsElapsed() / 1e9;
        timer.restart();
        pane->changeTextSize(14);
        pane->outlineView()->viewport()->repaint();
        const double sizeSeconds = timer.nsecsElapsed() / 1e9;

        std::printf("\nregister tools over %d legs, %lld shown after the search (%lld by the loop)\n", Legs,
                    static_cast<long long>(shown), static_cast<long long>(found));
        std::printf("  search, one row in ten: total %.3f s, longest slice %.3f s; plain loop over prepareCell %.3f s "
                    "(goals: slice under 0.34 s, total under 1.5 x the loop)\n",
                    searchSeconds, longestSlice, loopSeconds);
        std::printf("  Show All after it: %.3f s (goal under 0.33 s)\n", showAllSeconds);
        std::printf("  page breaks recalculated after a scroll: %.4f s (goal under 0.016 s)\n", pageBreakSeconds);
        std::printf("  2,000 rows printed to PDF: %.3f s; ListPrinting over a plain tree view: %.3f s "
                    "(goal under 1.5 x)\n",
                    printSeconds, plainPrintSeconds);
        std::printf("  to the scheduled view and back, to the first screen: %.3f s (goal under 0.33 s)\n",
                    switchSeconds);
        std::printf("  selection change to the inspector refreshed: %.4f s, of which the inspector's refresh %.4f s "
                    "(goal under 0.016 s)\n",
                    inspectorSeconds, inspectorOwnSeconds);
        std::printf("  column toggle: %.4f s, text-size change: %.4f s (goal under 0.016 s each)\n", toggleSeconds,
                    sizeSeconds);
        state.counters["search_s"] = searchSeconds;
        state.counters["search_slice_s"] = longestSlice;
        state.counters["search_loop_s"] = loopSeconds;
        state.counters["show_all_s"] = showAllSeconds;
        state.counters["page_breaks_s"] = pageBreakSeconds;
        state.counters["print_s"] = printSeconds;
        state.counters["print_plain_s"] = plainPrintSeconds;
        state.counters["switch_s"] = switchSeconds;
        state.counters["inspector_s"] = inspectorSeconds;
        state.counters["inspector_own_s"] = inspectorOwnSeconds;
        state.counters["toggle_s"] = toggleSeconds;
        state.counters["text_size_s"] = sizeSeconds;
        // The pane goes while its document and window still exist. Deleting a child widget takes
        // it off its parent's list, so the window does not delete it a second time.
        delete pane;
    }
}

} // namespace

// One iteration is enough because each builds its own book and prints a full report. The time the
// library shows includes that building, so the counters and the printed lines are the figures to
// compare.
BENCHMARK(BM_Register)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RegisterClipboard)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RegisterTools)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // The tools' figures need widgets; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt chooses its platform when the application object is made, so the variable has to be set
    // before this line. A value the user has already set is kept.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The export assistant over the 100,000-entry book, offscreen: a full QIF export through its pages (Next, the
// save panel answered by script, the writing) beside the bare writer given the same segments, and the delimited
// sample refreshed after a change of its columns. Goals: the assistant's export within 1.1 times the bare write;
// the sample within 16 ms.
// The import assistant over the same book: a 10,000-transaction OFX statement into one of its bank accounts, new
// transactions only, through every page (read, import account, transactions matched, import), beside the
// headless road (read, setDocument, the account, matching, importInBackground) in the same run; each import is
// undone after. The assistant's one-second turns are waited out untimed. Goals: the windows add at most 15%;
// page 5's first screen within 0.33 s after matching; an action change redrawn within 16 ms; the longest time the
// event loop waits for a turn while the assistant reads, matches and imports (its longest slice), 50 ms.
#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/LedgerAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/BenchRun.h"
#include "support/BookBuilder.h"
#include "support/OFXStatement.h"
#include "translators/DelimitedTextWriter.h"
#include "translators/ExportSegments.h"
#include "translators/ImportController.h"
#include "translators/Translator.h"
#include "translators/ui/ExportColumnsPage.h"
#include "translators/ui/ExportWindowController.h"
#include "translators/ui/ImportWindowController.h"
#include "uikit/ui/GroupedMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>

using namespace wf;

namespace {

// Times exports and imports driven through the assistant windows beside the same work done by the
// translators and the import controller directly. The benchmarks share one book, built, saved and
// opened on first use, and leave their results in the file-wide figures, from which main prints
// ratios against the goals after the run. Work runs through the event loop: a benchmark starts it,
// waits for a status or a progress bar, and reports its own clock reading as the iteration time.
// Order matters: the bare delimited write takes its columns and segments from the assistant's
// delimited export. Imports are undone, so that the next one meets the same book.
struct Figures {
    // Durations here are in seconds. Zero means that the benchmark has not run, which main tests
    // before it divides or prints.
    double bareWrite = 0;
    double assistantWrite = 0;
    double sample = 0;
    double segments = 0;
    double headlessImport = 0;
    double assistantImport = 0;
    double transactionsPage = 0;
    double actionRedraw = 0;
    double longestSlice[3] = {0, 0, 0}; // read, matching, import
    double assistantDelimited = 0;
    double bareDelimited = 0;
    // Seconds for a separate cut of the segments, made before the clock of assistantDelimited
    // starts; that clock covers the assistant's own cut as well.
    double delimitedCut = 0;
    // From here on the fields are a hand-over: the assistant's export fills them and the bare
    // delimited write reads them, so both write the same columns and rows.
    QString delimitedRelation;
    QStringList delimitedAttributes;
    QStringList delimitedTitles;
    QVariantList delimitedSegments;
} figures;

// The longest gap between turns of the event loop while it runs: the longest slice of work on the main thread,
// the click that starts the work included.
class TurnGaps {
public:
    // A timer of interval 0 fires once per turn of the event loop, so the time between two
    // timeouts is the length of one turn. The gap clock starts before the ticker, so work done
    // before the first turn counts too: a click of 30 ms followed by turns of 5 ms gives 0.030.
    // The lambda holds this, so the object must stay where it was constructed.
    TurnGaps() {
        m_ticker.setInterval(0);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_gap.nsecsElapsed()) / 1e9);
            m_gap.restart();
        });
        m_gap.start();
        m_ticker.start();
    }
    // Returns seconds. The gap still open since the last timeout is compared as well, or a long
    // final slice with no turn after it would be lost.
    double stop() {
        m_ticker.stop();
        return std::max(m_longest, double(m_gap.nsecsElapsed()) / 1e9);
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_gap;
    double m_longest = 0;
};

// The static is initialised by the first call, which builds and saves the book; later calls return
// the path at once. A caller that measures something must therefore make the first call before its
// clock starts.
const QString& documentPath() {
    static const QString path = [] {
        const QString p = bench::scratch().filePath(QStringLiteral("Books.ledgersql"));
        CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
        // The manager is shared by the whole process, so calculations must be enabled again after
        // the build, or the imports timed later would run without them.
        gains.disableCapitalGainCalculations();
        bench::Book book = bench::buildBook(bench::bookEntries());
        gains.enableCapitalGainCalculations();
        // Choosing the general ledger is part of the setup and is kept off the undo stack. The
        // disable and enable calls must stay paired.
        book.context->undoManager()->disableUndoRegistration();
        book.library->setGeneralLedger(book.library->ledgers().first());
        book.context->undoManager()->enableUndoRegistration();
        book.context->setMetadata(
            {{MetadataKey::DocumentVersion, qulonglong(3)}, {MetadataKey::ApplicationVersion, qulonglong(40)}});
        Error error;
        // Without the file no benchmark here can run, so a failed save ends the program.
        if (!book.context->saveTo(p, StoreKind::SQLite, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
        return p;
    }();
    return path;
}

// Opens the saved book on the first call and keeps it for the rest of the process. Callers get a
// reference and never own it; what one benchmark changes in the book, the next one sees.
AccountingDocument& document() {
    static std::unique_ptr<AccountingDocument> opened = [] {
        Error error;
        auto d = AccountingDocument::open(documentPath(), &error);
        if (!d)
            qFatal("%s", qPrintable(error.localizedDescription()));
        return d;
    }();
    return *opened;
}

// Reads the timer without stopping it, so one timer can be read several times: 1,500,000 ns gives
// 0.0015.
double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The writer reports its end by a notification, so the time runs from externaliseSegments until
// the event loop has seen the status change. Cutting the segments is timed apart, since the
// assistant's figure includes it.
void BM_BareQifWrite(benchmark::State& state) {
    AccountingDocument& books = document(); // built and opened before the clock starts
    QElapsedTimer cut;
    cut.start();
    const QVariantList segments =
        ExportSegments::selectedSegments(books, {Translator::QIF, ExportContents::relations(), {}, {}});
    figures.segments = seconds(cut);
    for (auto _ : state) {
        auto writer = Translator::make(Translator::QIF, Translator::Write);
        writer->setDocument(&document());
        writer->setExportFile(bench::scratch().filePath(QStringLiteral("bare.qif")));
        // 0 stands for not finished and 1 for success. If the ten minutes run out the status is
        // still 0, and the check after the wait ends the program.
        int status = 0;
        // Observed before the writer starts, so that an end reported during externaliseSegments
        // itself is not missed.
        NotificationObservation finish(Translator::DidFinishNotification, writer.get(), [&](const Notification& n) {
            status = n.userInfo.value(Translator::StatusKey).toInt();
        });
        QElapsedTimer timer;
        timer.start();
        writer->externaliseSegments(segments);
        runEventLoopUntil([&] { return status != 0; }, std::chrono::minutes(10));
        if (status != 1)
            qFatal("the bare export failed");
        figures.bareWrite = seconds(timer);
        state.SetIterationTime(figures.bareWrite);
    }
}

// Each iteration uses a new assistant, made and shown before the clock starts. The presenter
// answers the save panel from its script, and its message callback ends the program instead of
// leaving the run waiting for a user.
void BM_AssistantQifExport(benchmark::State& state) {
    ScriptedSheetPresenter presenter([](const QString& message) { qFatal("%s", qPrintable(message)); });
    ScopedSheetPresenter scoped(presenter);
    for (auto _ : state) {
        ExportWindowController assistant(&document());
        assistant.showWindow();
        // The answer must be in place before the click on Next, which brings up the panel.
        presenter.expectSavePanel(bench::scratch().filePath(QStringLiteral("assistant.qif")));
        // From the choice of the file (Next) to the writing's end, segments included.
        QElapsedTimer timer;
        timer.start();
        assistant.nextPageButton()->click();
        // The progress bar reaching 1000 marks the end of the writing.
        runEventLoopUntil([&] { return assistant.exportProgressIndicator()->value() == 1000; },
                          std::chrono::minutes(10));
        figures.assistantWrite = seconds(timer);
        // The wait can also end at its time limit, so page and progress are checked before the
        // time is reported.
        if (assistant.currentPage() != 4 || assistant.exportProgressIndicator()->value() != 1000)
            qFatal("the assistant's export did not finish");
        state.SetIterationTime(figures.assistantWrite);
    }
}

// Brings one assistant to the columns page and then times the click alone, with no event loop turn
// in between, so what counts is the work done inside the click. The check box toggles, so the
// sample is written in turn with and without its title row.
void BM_DelimitedSample(benchmark::State& state) {
    ScriptedSheetPresenter presenter([](const QString& message) { qFatal("%s", qPrintable(message)); });
    ScopedSheetPresenter scoped(presenter);
    ExportWindowController assistant(&document());
    assistant.showWindow();
    assistant.fileFormatPopUpButton()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to make the assistant take the new format.
    emit assistant.fileFormatPopUpButton()->activated(1);
    presenter.expectSavePanel(bench::scratch().filePath(QStringLiteral("accounts.csv")));
    assistant.nextPageButton()->click();
    runEventLoopUntil([&] { return assistant.currentPage() == 1; });
    // The goal is set for a single refresh, so the slowest one is kept; the benchmark's own mean
    // would hide it.
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        assistant.usesTitleRowButton()->click(); // a column change: the sample is written again
        const double s = seconds(timer);
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    figures.sample = worst;
}

// The delimited export of the whole book through the assistant: CSV, the columns the page proposes for the last
// relation, Next from the columns page to the writing's end, segments included.
void BM_AssistantDelimitedExport(benchmark::State& state) {
    // Walks the pages untimed, records the writer's settings and segments for
    // BM_BareDelimitedWrite, then times the last step.
    ScriptedSheetPresenter presenter([](const QString& message) { qFatal("%s", qPrintable(message)); });
    ScopedSheetPresenter scoped(presenter);
    for (auto _ : state) {
        ExportWindowController assistant(&document());
        assistant.showWindow();
        assistant.fileFormatPopUpButton()->setCurrentIndex(1);
        emit assistant.fileFormatPopUpButton()->activated(1);
        assistant.customExportBox(ExportContents::EntriesBox)->click();
        presenter.expectSavePanel(bench::scratch().filePath(QStringLiteral("assistant.csv")));
        // The columns page with a register's columns, the accounts page (every account), the date range page
        // (every date).
        for (const ExportPage page : {ExportPage::Columns, ExportPage::Accounts, ExportPage::DateRange}) {
            // Each page must be showing before the next click, so the loop waits for it and names
            // the page that was not reached.
            assistant.nextPageButton()->click();
            if (!runEventLoopUntil([&] { return assistant.currentPage() == int(page); }, std::chrono::seconds(30)))
                qFatal("the delimited export did not reach page %d (at %d)", int(page), assistant.currentPage());
            if (page == ExportPage::Columns)
                assistant.columnsPage().setColumnAttributes(
                    {"entryDate", "account", "chequeNumber", "name", "amount", "memo"});
        }
        // The settings are read from the assistant's own writer after the last page before the
        // writing, when the columns have been chosen.
        auto* columns = dynamic_cast<DelimitedTextWriter*>(assistant.translator().get());
        if (!columns)
            qFatal("the assistant has no delimited writer");
        figures.delimitedRelation = columns->relation();
        figures.delimitedAttributes = columns->attributes();
        figures.delimitedTitles = columns->titles();
        QElapsedTimer cut;
        cut.start();
        // This extra cut serves the bare writer and gives its time for the report. It stays
        // outside the timed part below, in which the assistant cuts its segments itself.
        figures.delimitedSegments = assistant.selectedSegments();
        figures.delimitedCut = seconds(cut);
        // From the last Next to the writing's end, segments included.
        QElapsedTimer timer;
        timer.start();
        assistant.nextPageButton()->click();
        runEventLoopUntil([&] { return assistant.exportProgressIndicator()->value() == 1000; },
                          std::chrono::minutes(10));
        figures.assistantDelimited = seconds(timer);
        if (assistant.currentPage() != int(ExportPage::Writing) || assistant.exportProgressIndicator()->value() != 1000)
            qFatal("the assistant's delimited export did not finish");
        state.SetIterationTime(figures.assistantDelimited);
    }
}

// The bare delimited writer with the assistant's columns and segments (cut beforehand, untimed).
void BM_BareDelimitedWrite(benchmark::State& state) {
    // A benchmark filter that leaves out the assistant's export would leave nothing to write, so
    // the run stops here rather than time an empty file.
    if (figures.delimitedSegments.isEmpty())
        qFatal("the assistant's delimited export did not run first");
    for (auto _ : state) {
        auto writer = Translator::make(Translator::CSV, Translator::Write);
        auto* delimited = dynamic_cast<DelimitedTextWriter*>(writer.get());
        writer->setDocument(&document());
        delimited->setRelation(figures.delimitedRelation);
        delimited->setAttributes(figures.delimitedAttributes);
        delimited->setTitles(figures.delimitedTitles);
        writer->setExportFile(bench::scratch().filePath(QStringLiteral("bare.csv")));
        int status = 0;
        NotificationObservation finish(Translator::DidFinishNotification, writer.get(), [&](const Notification& n) {
            status = n.userInfo.value(Translator::StatusKey).toInt();
        });
        // The clock starts after the writer has been set up, so the figure holds the writing and
        // the wait for its end.
        QElapsedTimer timer;
        timer.start();
        writer->externaliseSegments(figures.delimitedSegments);
        runEventLoopUntil([&] { return status != 0; }, std::chrono::minutes(10));
        if (status != 1)
            qFatal("the bare delimited export failed");
        figures.bareDelimited = seconds(timer);
        state.SetIterationTime(figures.bareDelimited);
    }
}

// The statement, written once.
const QString& statementPath() {
    // The file object is destroyed when the lambda returns, which closes and flushes it before the
    // path reaches a reader.
    static const QString path = [] {
        const QString p = bench::scratch().filePath(QStringLiteral("statement.ofx"));
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::ofxStatement(10000, false)) < 0)
            qFatal("the statement could not be written");
        return p;
    }();
    return path;
}

// The account the statement goes into: the book's first bank account.
LedgerAccount* statementAccount() {
    // Takes the first match in the order of the relation, so both roads import into the same
    // account. Objects that are not ledger accounts fail the cast and are passed over.
    for (ManagedObject* object : ImportController::objectsForRelation(QStringLiteral("accounts"), &document()))
        if (auto* account = dynamic_cast<LedgerAccount*>(object); account && account->type() == AccountType::Bank)
            return account;
    qFatal("the book has no bank account");
}

// Takes back one undo step, so the import must be the latest one on the stack. An empty stack
// means that the import changed nothing, which would make its time meaningless.
void undoImport() {
    UndoManager* undo = document().undoManager();
    if (!undo->canUndo())
        qFatal("the import left nothing to undo");
    undo->undo();
}

// The statement imported through the headless road and undone. Run once untimed before both roads: the book is
// built with lot matching off, so the first import into it matches the lots of the whole account, once.
double headlessImport() {
    // The account is looked up before the clock starts; making the untitled document for the
    // statement is timed, as part of the road.
    LedgerAccount* into = statementAccount();
    QElapsedTimer timer;
    timer.start();
    auto imported = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    auto reader = Translator::make(Translator::OFX, Translator::Read);
    // The statement is read into a document of its own. It is declared before the controller that
    // compares it with the book, and so outlives it.
    reader->setDocument(imported.get());
    reader->setImportFiles({statementPath()});
    int read = 0;
    NotificationObservation readEnd(Translator::DidFinishNotification, reader.get(), [&](const Notification& n) {
        read = n.userInfo.value(Translator::StatusKey).toInt();
    });
    reader->internaliseInBackground(true);
    runEventLoopUntil([&] { return read != 0; }, std::chrono::minutes(10));
    if (read != 1)
        qFatal("the statement was not read");
    auto controller = ImportController::create();
    controller->setDocument(&document());
    controller->setImportedDocument(imported.get());
    controller->setImportsNewTransactionsOnly(true);
    controller->setImportAccount(into);
    // The import must wait for matching to end, since with new transactions only its result
    // depends on what was matched.
    runEventLoopUntil([&] { return !controller->isBusyMatchingObjects(); }, std::chrono::minutes(10));
    int status = 0;
    NotificationObservation importEnd(ImportController::DidFinishImportingNotification, controller.get(),
                                      [&](const Notification& n) { status = n.userInfo.value("status").toInt(); });
    controller->importInBackground(true);
    runEventLoopUntil([&] { return status != 0; }, std::chrono::minutes(10));
    if (status != 1)
        qFatal("the headless import failed");
    // The time is taken before the undo, which is no part of an import.
    const double s = seconds(timer);
    undoImport();
    return s;
}

// The static makes the warm-up run once, whichever import benchmark comes first. Asking for the
// statement's path here also writes the file before a timed import needs it.
void warmUpImport() {
    static const bool done = [] {
        statementPath();
        headlessImport();
        return true;
    }();
    (void)done;
}

void BM_HeadlessImport(benchmark::State& state) {
    warmUpImport();
    for (auto _ : state) {
        figures.headlessImport = headlessImport();
        state.SetIterationTime(figures.headlessImport);
    }
}

// Adds up three timed stretches: opening the window and reading, choosing the account and
// matching, and importing. The wait for the page to turn and the two drawing measurements fall
// between them and are left out of the total, so it compares with headlessImport.
void BM_AssistantImport(benchmark::State& state) {
    ScriptedSheetPresenter presenter([](const QString& message) { qFatal("%s", qPrintable(message)); });
    ScopedSheetPresenter scoped(presenter);
    warmUpImport();
    LedgerAccount* into = statementAccount();
    for (auto _ : state) {
        double timed = 0;
        QElapsedTimer timer;
        // Started before the window is made, since building the window is part of what the
        // assistant adds.
        timer.start();
        auto assistant =
            std::make_unique<ImportWindowController>(&document(), QStringList{statementPath()}, Translator::OFX);
        assistant->showWindow();
        // A click toggles the box, so it is made just when the box is off; the headless road has
        // the same setting.
        if (!assistant->importNewTransactionsButton()->isChecked())
            assistant->importNewTransactionsButton()->click();
        // Constructed in place because a TurnGaps cannot be moved. Each later emplace destroys the
        // old one and starts measuring afresh, just before the click that starts the next piece of
        // work.
        std::optional<TurnGaps> gaps(std::in_place);
        assistant->nextPageButton()->click();
        runEventLoopUntil([&] { return assistant->translatorProgressIndicator()->value() == 1000; },
                          std::chrono::minutes(10));
        timed += seconds(timer);
        figures.longestSlice[0] = gaps->stop();
        // The turn a second after the read, untimed.
        runEventLoopUntil([&] { return assistant->currentPage() == int(ImportPage::ImportAccount); },
                          std::chrono::seconds(30));
        timer.restart();
        // The menu item is found by the object it carries, not by its title, and the check below
        // confirms that the controller took that account.
        for (QAction* item : assistant->importAccountsMenu()->actions())
            if (item->data().value<Object*>() == into)
                item->trigger();
        if (assistant->importController()->importAccount() != into)
            qFatal("the account was not chosen");
        gaps.emplace();
        assistant->nextPageButton()->click();
        // Next being enabled again is the sign that matching is over.
        runEventLoopUntil([&] { return assistant->nextPageButton()->isEnabled(); }, std::chrono::minutes(10));
        timed += seconds(timer);
        figures.longestSlice[1] = gaps->stop();
        if (assistant->currentPage() != int(ImportPage::Transactions))
            qFatal("the transactions page was not shown");
        // Page 5's first screen once matching is over: its outline made again and painted.
        QTreeView* outline = assistant->transactionsOutlineView();
        timer.restart();
        for (QAction* item : assistant->transactionAccountsMenu()->actions())
            if (item->data().isValid())
                emit item->triggered();
        // repaint paints at once, where update would wait for the event loop, so the painting
        // falls inside the measured time.
        outline->viewport()->repaint();
        figures.transactionsPage = seconds(timer);
        // An action changed and redrawn, at worst.
        const QModelIndex row = outline->model()->index(0, 0);
        double worst = 0;
        // Even turns set Ignore and odd ones Create. The last turn, 9, leaves the row at Create,
        // so it is not left out of the import timed below.
        for (int i = 0; i < 10; ++i) {
            timer.restart();
            assistant->setActionOfRow(outline, row, i % 2 == 0 ? ImportController::Ignore : ImportController::Create);
            outline->viewport()->repaint();
            worst = std::max(worst, seconds(timer));
        }
        figures.actionRedraw = worst;
        // Restarted so that the drawing measurements above do not enter the import's time.
        timer.restart();
        gaps.emplace();
        assistant->nextPageButton()->click();
        runEventLoopUntil([&] { return assistant->importProgressIndicator()->value() == 1000; },
                          std::chrono::minutes(10));
        timed += seconds(timer);
        figures.longestSlice[2] = gaps->stop();
        if (assistant->currentPage() != int(ImportPage::Importing))
            qFatal("the assistant's import did not finish");
        figures.assistantImport = timed;
        state.SetIterationTime(timed);
        // The window is destroyed first, so the undo runs with no assistant open on the book. Both
        // come after the time has been reported.
        assistant.reset();
        undoImport();
    }
}

} // namespace

// Manual time makes the library use the value given to SetIterationTime, so setup, checks and undo
// inside the loop do not count. One iteration is enough for runs this long.
BENCHMARK(BM_BareQifWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssistantQifExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Must stay registered before BM_BareDelimitedWrite, which uses the columns and segments this one
// leaves behind.
BENCHMARK(BM_AssistantDelimitedExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDelimitedWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Twenty clicks, so that the worst of them means something.
BENCHMARK(BM_DelimitedSample)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessImport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssistantImport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must be set before the QApplication is constructed, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::runBenchmarks(argc, argv);
    // Printed after the benchmarks have finished, and just when the divisor is known. For example,
    // 2.0 s bare and 2.1 s through the assistant print as 1.05 times.
    if (figures.bareWrite > 0)
        std::printf("Full QIF export: bare writer %.3f s (segments cut beforehand in %.3f s); through the assistant "
                    "%.3f s, %.2f times (goal: <= 1.1)\n"
                    "Delimited sample after a column change: %.1f ms at worst (goal: <= 16 ms)\n",
                    figures.bareWrite, figures.segments, figures.assistantWrite,
                    figures.assistantWrite / figures.bareWrite, figures.sample * 1000);
    if (figures.bareDelimited > 0)
        std::printf("Delimited export of every transaction: bare writer %.3f s (segments cut beforehand in %.3f s); "
                    "through the assistant %.3f s, %.2f times (goal: <= 1.2)\n",
                    figures.bareDelimited, figures.delimitedCut, figures.assistantDelimited,
                    figures.assistantDelimited / figures.bareDelimited);
    // The extra cost is a share of the headless time: 2.0 s headless and 2.2 s through the pages
    // print as 10% more.
    if (figures.headlessImport > 0)
        std::printf("10,000-line statement into a bank account of the book, new transactions only: headless %.3f s; "
                    "through the assistant's pages %.3f s, %.0f%% more (goal: <= 15%%)\n"
                    "Transactions page after matching: %.1f ms to its first screen (goal: <= 330 ms); an action "
                    "change redrawn in %.1f ms at worst (goal: <= 16 ms)\n",
                    figures.headlessImport, figures.assistantImport,
                    (figures.assistantImport / figures.headlessImport - 1) * 100, figures.transactionsPage * 1000,
                    figures.actionRedraw * 1000);
    // Tested apart from the headless figure, as the slices need no comparison.
    if (figures.assistantImport > 0)
        std::printf("Longest slice on the main thread through the assistant: read %.1f ms, matching %.1f ms, "
                    "import %.1f ms (goal: <= 50 ms each)\n",
                    figures.longestSlice[0] * 1000, figures.longestSlice[1] * 1000, figures.longestSlice[2] * 1000);
    return 0;
}

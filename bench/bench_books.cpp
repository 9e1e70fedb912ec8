// Builds a book of 100,000 journal entries (2 or 3 legs each, 100 accounts in 3 currencies) through the entities'
// own setters and autobalancing, with change notifications observed and undo registered per entry as the program
// does it, with the capital-gains manager queueing foreign-currency legs; reports entries per second and heap bytes
// per leg, the manager's drain before the save, then saves the book to SQLite and opens it again.
#include "model/CapitalGainsManager.h"
#include "model/DocumentModel.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "support/BookBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

using namespace wf;

namespace {

using namespace wf::bench;

// Takes one generated book through building, emptying the undo stack, a balance check, the
// capital-gains drain, saving and reopening, all inside a single benchmark iteration. One timer is
// restarted for each timed stage, and heap readings taken between stages are subtracted from each
// other, so moving a step changes what its neighbours report. The results go out twice, as
// benchmark counters and as printed lines. The entry count is read once, when the program starts.
const int Entries = bookEntries();

void BM_BuildSaveReopenBooks(benchmark::State& state) {
    for (auto _ : state) {
        qint64 notifications = 0;
        // The observers live until the end of the iteration, so notifications posted by the later
        // stages are counted along with those of the build. The counter they refer to is declared
        // first and outlives them.
        std::vector<NotificationObservation> observers;
        for (const QString& name :
             {Notifying::DidUpdateNotification, Notifying::DidInsertNotification, Notifying::DidRemoveNotification})
            observers.emplace_back(name, nullptr, [&](const Notification&) { ++notifications; });

        // Read before the frame of the book is made, so the accounts and the rest of the frame are
        // spread over the legs too.
        const size_t heapBefore = heapInUse();
        Book book = makeBookFrame();
        // A fixed seed gives the same sequence of numbers in each run, which keeps runs
        // comparable.
        std::mt19937_64 random(20240305);
        const QDateTime day(QDate(2020, 1, 1), QTime(9, 0), Qt::LocalTime);
        QElapsedTimer timer;
        timer.start();
        {
            // The block ends before the build time is read, so work done when the deferral ends
            // counts as building.
            const DeferredGains deferred(*book.context);
            for (int i = 0; i < Entries; ++i)
                enterEntry(book, random, day, i);
        }
        const double buildSeconds = timer.nsecsElapsed() / 1e9;
        // Read while the undo actions still exist; the reading after removeAllActions shows the
        // objects alone, and the difference is the cost of undo.
        const size_t heapWithUndo = heapInUse();
        book.context->undoManager()->removeAllActions();
        const size_t heapGraph = heapInUse();

        qint64 unbalanced = 0;
        for (int i = 0; i < 1000; ++i) {
            // A stride of 97 spreads the 1000 samples over the book: with 100,000 entries they run
            // from 0 to 96,903 without a repeat. The remainder keeps the index in range for a
            // smaller book.
            auto* e = book.library->generalJournal()->journalEntries().value(i * 97 % Entries);
            if (e && !e->transactions().first()->balanced())
                ++unbalanced;
        }

        // The foreign-currency accounts were queued once the entries were in; a save finishes that work first.
        CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
        // Cleared so that the statistics read below describe this drain and not the build.
        gains.resetStatistics();
        timer.restart();
        gains.processPendingCapitalGainsObjects();
        const double drainSeconds = timer.nsecsElapsed() / 1e9;
        const CapitalGainsManager::Statistics drained = gains.statistics();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("books.sqlite"));
        Error error;
        timer.restart();
        if (!book.context->saveAs(path, StoreKind::SQLite, &error))
            state.SkipWithError(qPrintable(error.localizedDescription()));
        const double saveSeconds = timer.nsecsElapsed() / 1e9;

        // A second context that holds none of the book's objects, so opening has to read them from
        // the file.
        ObjectContext reopened(documentModel());
        timer.restart();
        if (!reopened.open(path, &error))
            state.SkipWithError(qPrintable(error.localizedDescription()));
        const double openSeconds = timer.nsecsElapsed() / 1e9;

        state.counters["entries_per_s"] = Entries / buildSeconds;
        state.counters["legs"] = double(book.legs);
        // For example, 100,000,000 bytes over 250,000 legs give 400 bytes per leg.
        state.counters["bytes_per_leg_graph"] = double(heapGraph - heapBefore) / double(book.legs);
        state.counters["bytes_per_leg_with_undo"] = double(heapWithUndo - heapBefore) / double(book.legs);
        state.counters["notifications"] = double(notifications);
        state.counters["unbalanced_of_1000"] = double(unbalanced);
        state.counters["save_s"] = saveSeconds;
        state.counters["drain_s"] = drainSeconds;
        state.counters["drain_trades_per_s"] = double(drained.steps) / drainSeconds;
        state.counters["reopen_s"] = openSeconds;
        std::printf("build %.2f s (%.0f entries/s), %lld legs, %.0f bytes per leg (%.0f with undo), save %.2f s, "
                    "reopen %.2f s, %lld unbalanced of 1000 checked\n",
                    buildSeconds, Entries / buildSeconds, static_cast<long long>(book.legs),
                    double(heapGraph - heapBefore) / double(book.legs),
                    double(heapWithUndo - heapBefore) / double(book.legs), saveSeconds, openSeconds,
                    static_cast<long long>(unbalanced));
        std::printf("drain before the save: %.2f s, %lld foreign-currency legs stepped (%.0f trades/s) in %lld "
                    "groups, %lld allocations written, %lld failures\n",
                    drainSeconds, static_cast<long long>(drained.steps), double(drained.steps) / drainSeconds,
                    static_cast<long long>(drained.groupsFinished), static_cast<long long>(drained.allocationsInserted),
                    static_cast<long long>(drained.failures));
    }
}

} // namespace

// Fixed at one iteration, as the library would otherwise choose a count itself and might repeat
// the whole build.
BENCHMARK(BM_BuildSaveReopenBooks)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The error finder and the upgrade over the 100,000-entry book (WF_BENCH_ENTRIES for another size).
// Search: the finder's search in its time slices beside a bare loop that calls validateForUpdate on every object,
// in the same run; prints both, their ratio and the longest slice. Goals: within 1.5 times, no slice over 50 ms.
// Upgrade: the book saved under the previous model and copied into the current one, beside a bare
// ObjectContext::open of that file; prints both and their ratio. Goal: within 3 times.
#include "../tests/support/PreviousModelBooks.h"
#include "document/AccountingDocument.h"
#include "document/ErrorFinder.h"
#include "document/TessaroMigrator.h"
#include "model/CapitalGainsManager.h"
#include "model/DocumentModel.h"
#include "platform/core/RunLoop.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/StoreMetadata.h"
#include "support/BenchRun.h"
#include "support/BookBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

using namespace wf;

namespace {

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// Both paths lie in the bench scratch directory and come from one book in memory, so the two
// benchmarks measure the same data.
struct Files {
    QString current;  // the book, current model, version 3
    QString previous; // the same book under the previous model, version 2
};

// The static local builds and saves both files on the first call, and later calls return the same
// paths. Each benchmark calls this before starting a timer, so building the book is in none of the
// figures.
const Files& files() {
    static const Files made = [] {
        Files f;
        CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
        // Gain calculations are off only while the book is built, and on again before either file
        // is written.
        gains.disableCapitalGainCalculations();
        bench::Book book = bench::buildBook(bench::bookEntries());
        gains.enableCapitalGainCalculations();
        book.context->setUndoManager(nullptr);
        // The metadata is read, changed and set back whole, so entries other than these two keys
        // survive. It has to be set before the save below for the file to carry the versions.
        StoreMetadata metadata = book.context->metadata();
        metadata.insert(MetadataKey::DocumentVersion, AccountingDocument::CurrentDocumentVersion);
        metadata.insert(MetadataKey::ApplicationVersion, 40);
        book.context->setMetadata(metadata);
        f.current = bench::scratch().filePath(QStringLiteral("Repair.ledger"));
        Error error;
        // A failed save ends the whole process, since neither benchmark has anything to measure
        // without its file.
        if (!book.context->saveTo(f.current, StoreKind::Binary, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
        std::unique_ptr<ObjectContext> old = test::copyToPreviousModel(*book.context);
        f.previous = bench::scratch().filePath(QStringLiteral("Previous.ledger"));
        if (!test::savePreviousModelBook(*old, f.previous, StoreKind::Binary, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
        return f;
    }();
    return made;
}

void BM_ErrorFinderSearch(benchmark::State& state) {
    Error error;
    std::unique_ptr<AccountingDocument> document = AccountingDocument::open(files().current, &error);
    if (!document) {
        state.SkipWithError(qPrintable(error.localizedDescription()));
        return;
    }
    ObjectContext& context = *document->managedObjectContext();
    for (auto _ : state) {
        // The bare loop: every object validated once, as a save would.
        QElapsedTimer bareTimer;
        bareTimer.start();
        qint64 objects = 0;
        int invalid = 0;
        for (const EntityDescription* entity : context.model().entities()) {
            // Only entities without a parent are fetched. This relies on such a fetch bringing in
            // the objects of sub-entities too; fetching those again by their own name would
            // validate and count them twice.
            if (entity->parent())
                continue;
            for (ManagedObject* o : context.executeFetch(FetchRequest(entity->name()))) {
                Error e;
                // The negated result adds 1 for each object that fails validation and 0 for the
                // others, so one invalid object does not stop the loop.
                invalid += !o->validateForUpdate(&e);
                ++objects;
            }
        }
        const double bare = seconds(bareTimer);

        ErrorFinder finder(*document);
        QElapsedTimer slice;
        double longest = 0;
        int slices = 0;
        // Each change notice closes one slice and opens the next. Notices at 0.03, 0.07 and 0.09 s
        // give slices of 0.03, 0.04 and 0.02 s, so the longest is 0.04 s and the count 3. The time
        // includes whatever the event loop did between notices.
        finder.setChangeHandler([&] {
            longest = std::max(longest, seconds(slice));
            ++slices;
            slice.restart();
        });
        QElapsedTimer searchTimer;
        searchTimer.start();
        // Started before the search because the first notice already reads this timer.
        slice.start();
        finder.find();
        // The search goes on in turns of the event loop after find() returns, so the loop has to
        // run here; the wait lasts ten minutes at most.
        runEventLoopUntil([&] { return !finder.isSearching(); }, std::chrono::minutes(10));
        const double search = seconds(searchTimer);
        std::printf("search: %.3f s in %d slices (longest %.3f s, goal <= 0.050 s) beside bare validation %.3f s, "
                    "ratio %.2f; %lld "
                    "objects, %d invalid, %d listed\n",
                    search, slices, longest, bare, search / bare, static_cast<long long>(objects), invalid,
                    int(finder.rows().size()));
        state.counters["objects"] = double(objects);
        state.counters["search_s"] = search;
        state.counters["bare_validate_s"] = bare;
        state.counters["ratio_to_bare"] = search / bare;
        state.counters["longest_slice_s"] = longest;
    }
}
BENCHMARK(BM_ErrorFinderSearch)->Iterations(1)->Unit(benchmark::kSecond);

void BM_UpgradePreviousModel(benchmark::State& state) {
    const QString path = files().previous;
    for (auto _ : state) {
        QElapsedTimer bareTimer;
        bareTimer.start();
        qint64 objects = 0;
        {
            // The inner scope destroys this context before the timer is read, so the bare figure
            // covers its teardown too, and its objects are gone before the upgrade starts.
            ObjectContext bare(TessaroMigrator::previousModel());
            bare.setUndoManager(nullptr);
            Error error;
            if (!bare.open(path, &error)) {
                state.SkipWithError(qPrintable(error.localizedDescription()));
                return;
            }
            objects = bare.registeredObjectCount();
        }
        const double bareOpen = seconds(bareTimer);

        QElapsedTimer upgradeTimer;
        upgradeTimer.start();
        ObjectContext target(documentModel());
        TessaroMigrator migrator;
        Error error;
        // The copy is tried only if the old file opened, and either failure leaves its message in
        // the same error. The result stays in memory: no save is timed.
        if (!migrator.open(path, &error) || !migrator.copyAll(target, &error)) {
            state.SkipWithError(qPrintable(error.localizedDescription()));
            return;
        }
        const double upgrade = seconds(upgradeTimer);
        std::printf("upgrade: %.3f s beside a bare open %.3f s, ratio %.2f; %lld objects\n", upgrade, bareOpen,
                    upgrade / bareOpen, static_cast<long long>(objects));
        state.counters["objects"] = double(objects);
        state.counters["upgrade_s"] = upgrade;
        state.counters["bare_open_s"] = bareOpen;
        state.counters["ratio_to_bare"] = upgrade / bareOpen;
    }
}
BENCHMARK(BM_UpgradePreviousModel)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // The search benchmark runs an event loop, which needs an application object; no widgets are
    // shown, so the core one is enough.
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}

// Opening the synthetic book of 100,000 journal entries (about 360,000 objects) into an object context from
// each store kind: the time, and the bytes of memory per managed object (malloc in-use bytes before and after,
// the context alive and the store's records gone); then the time of a save after one object changed.
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "support/SyntheticBook.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace wf;

namespace {

// Writes the synthetic book to a temporary folder, once per store kind, and times an ObjectContext
// opening those files and saving to them. One Fixture, made on first use, shares the model, the
// registry and the files between the benchmarks, and its folder is removed when the program ends.
// The save benchmark edits a copy, so the file that the open benchmark reads stays as generated.
struct Fixture {
    std::shared_ptr<const ObjectModel> model = bench::SyntheticBook::model();
    QTemporaryDir dir;
    StoreMetadata metadata{{MetadataKey::DocumentVersion, 3u}, {MetadataKey::ApplicationVersion, 40u}};
    // Plain managed objects: the benchmark measures the layer, not entity classes.
    EntityClassRegistry registry;

    QString pathFor(StoreKind kind) { return dir.filePath(QStringLiteral("book.") + PersistentStore::kindName(kind)); }
    // Generates and saves the book only if this kind has no file yet. A failure ends the program,
    // since there would be nothing to measure.
    QString file(StoreKind kind) {
        const QString path = pathFor(kind);
        if (!QFile::exists(path)) {
            const std::vector<ObjectRecord> records = bench::SyntheticBook::generate(*model, {});
            Error error;
            if (!PersistentStore::create(kind, model)->saveTo(path, metadata, records, &error))
                qFatal("%s", qPrintable(error.localizedDescription()));
        }
        return path;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

StoreKind kindOf(const benchmark::State& state) { return StoreKind(state.range(0)); }

void BM_ContextOpen(benchmark::State& state) {
    Fixture& f = fixture();
    // Fetched ahead of the loop, so that generating the book is not timed.
    const QString path = f.file(kindOf(state));
    double bytesPerObject = 0;
    qsizetype objects = 0;
    for (auto _ : state) {
        // Returns free memory to the system, so each opening has to grow the heap again instead of
        // reusing what the last one left.
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        auto context = std::make_unique<ObjectContext>(f.model, &f.registry);
        Error error;
        if (!context->open(path, &error)) {
            state.SkipWithError(qPrintable(error.localizedDescription()));
            break;
        }
        // Counting and tearing down are not part of opening. The context is destroyed while
        // paused, before the next iteration takes its starting figure.
        state.PauseTiming();
        const size_t after = mallinfo2().uordblks;
        objects = context->registeredObjectCount();
        // For example, 180,000,000 bytes over 360,000 objects are 500 bytes each.
        bytesPerObject = double(after - before) / double(objects);
        context.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = double(objects);
    state.counters["bytes_per_object"] = bytesPerObject;
}

void BM_ContextSaveOneChange(benchmark::State& state) {
    Fixture& f = fixture();
    const QString path = f.pathFor(kindOf(state)) + QStringLiteral(".edited");
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(path);
    QFile::copy(f.file(kindOf(state)), path);
    ObjectContext context(f.model, &f.registry);
    Error error;
    if (!context.open(path, &error)) {
        state.SkipWithError(qPrintable(error.localizedDescription()));
        return;
    }
    // One journal entry's memo changes; everything else stays.
    ManagedObject* entry = nullptr;
    // Tries serials upwards from 1 and passes over those without an object. It has no upper limit,
    // so the book must hold at least one JournalEntry.
    for (quint64 serial = 1; !entry; ++serial)
        if (ManagedObject* o = context.objectWithSerial(serial);
            o && o->entity()->name() == QStringLiteral("JournalEntry"))
            entry = o;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter makes each memo differ from the last, so each save has a real change to
        // write. Setting it is not timed.
        entry->setValueForKey(QStringLiteral("edited %1").arg(++round), QStringLiteral("memo"));
        state.ResumeTiming();
        if (!context.save(&error)) {
            state.SkipWithError(qPrintable(error.localizedDescription()));
            break;
        }
    }
    QFile::remove(path);
}

void kinds(benchmark::internal::Benchmark* b) {
    // Registers one run per store kind; kindOf turns the number back into the kind.
    for (StoreKind kind : {StoreKind::Binary, StoreKind::SQLite, StoreKind::XML})
        b->Arg(int(kind));
    b->ArgNames({"kind(1=binary,2=sqlite,3=xml)"});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

// Wall-clock time, because waiting for the disk does not show in processor time.
BENCHMARK(BM_ContextOpen)->Apply(kinds)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ContextSaveOneChange)->Apply(kinds)->Iterations(5)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Open, full save and one-object save of a synthetic book of about 360,000 objects in each store kind; for
// SQLite also the ratio of our open to a bare sqlite3_step scan of the same rows, measured in the same run; for a
// full save the peak memory it takes beyond its records, beside the file's size.
#include "platform/store/PersistentStore.h"
#include "platform/store/SqliteStore.h"
#include "support/BenchRun.h"
#include "support/SyntheticBook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace wf;

namespace {

// The members are initialised in the order they stand in, and the records are generated from
// *model, so model has to stay above them. The records also refer to the model's entities, which
// it must outlive.
struct Fixture {
    std::shared_ptr<const ObjectModel> model = bench::SyntheticBook::model();
    std::vector<ObjectRecord> records = bench::SyntheticBook::generate(*model, {});
    QTemporaryDir dir;
    StoreMetadata metadata{{MetadataKey::DocumentVersion, 3u}, {MetadataKey::ApplicationVersion, 40u}};

    QString pathFor(StoreKind kind) { return dir.filePath(QStringLiteral("book.") + PersistentStore::kindName(kind)); }
    // The file of a kind, written once.
    QString file(StoreKind kind) {
        // The file is shared by the benchmarks of a kind. BM_StoreSaveOneChange saves into it,
        // while the opens, registered earlier, read it as it was first written. A failed write
        // ends the program, as nothing could be measured without it.
        const QString path = pathFor(kind);
        if (!QFile::exists(path)) {
            Error error;
            if (!PersistentStore::create(kind, model)->saveTo(path, metadata, records, &error))
                qFatal("%s", qPrintable(error.localizedDescription()));
        }
        return path;
    }
};

Fixture& fixture() {
    // Built on the first call, which each benchmark makes before its loop, so generating the
    // records is not timed.
    static Fixture f;
    return f;
}

// The argument is the enum's own value, put there by kinds().
StoreKind kindOf(const benchmark::State& state) { return StoreKind(state.range(0)); }

// Every column of every table read with the plain C API, nothing kept.
qint64 bareScan(const QString& path, const ObjectModel& model) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 rows = 0;
    for (const EntityDescription* e : model.entities()) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = QStringLiteral("SELECT * FROM %1").arg(SqliteStore::quoted(e->name())).toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The type is asked before the value and each column is then read as what it is, so
            // SQLite converts nothing. NULL falls to the default case, with nothing to read.
            const int columns = sqlite3_column_count(stmt);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_TEXT:
                    // The text is fetched before its length, the order in which the byte count
                    // belongs to the UTF-8 text just returned.
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, c));
                    break;
                case SQLITE_BLOB:
                    benchmark::DoNotOptimize(sqlite3_column_blob(stmt, c));
                    break;
                default:
                    break;
                }
            }
            ++rows;
        }
        // A statement left open would keep sqlite3_close from closing the database.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

void BM_StoreOpen(benchmark::State& state) {
    Fixture& f = fixture();
    const QString path = f.file(kindOf(state));
    auto store = PersistentStore::create(kindOf(state), f.model);
    double ours = 0, bare = 0;
    size_t objects = 0;
    for (auto _ : state) {
        // Only the load counts, not freeing the records afterwards.
        QElapsedTimer timer;
        timer.start();
        std::optional<StoreContents> contents = store->load(path, nullptr);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        ours += seconds;
        // Taken up because the benchmark is registered with UseManualTime; the bare scan and the
        // freeing of the records stay out of the reported time.
        state.SetIterationTime(seconds);
        if (!contents)
            state.SkipWithError("load failed");
        else
            objects = contents->records.size();
        contents.reset();
        if (kindOf(state) == StoreKind::SQLite) {
            // One scan follows each load, so both sums cover the same number of rounds and can be
            // divided as they are: loads of 2 s and scans of 1 s over three rounds give 6 / 3 = 2.
            timer.restart();
            benchmark::DoNotOptimize(bareScan(path, *f.model));
            bare += double(timer.nsecsElapsed()) / 1e9;
        }
    }
    state.counters["objects"] = double(objects);
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    // Stays zero for the other kinds, which then report no ratio.
    if (bare > 0)
        state.counters["ratio_to_bare_scan"] = ours / bare;
}

// Also the memory a save takes beyond the records it is given (peak resident less resident before), against the
// size of the file it writes: the writers stream through bounded buffers.
void BM_StoreFullSave(benchmark::State& state) {
    Fixture& f = fixture();
    auto store = PersistentStore::create(kindOf(state), f.model);
    // A file of its own, so that the one the other benchmarks share is left alone.
    const QString path = f.pathFor(kindOf(state)) + QStringLiteral(".full");
    qint64 extra = 0;
    for (auto _ : state) {
        // The reset comes first, so the peak read after the save belongs to this save and not to
        // the generating of the records.
        bench::resetPeakResident();
        const qint64 before = bench::residentBytes("VmRSS");
        Error error;
        if (!store->saveTo(path, f.metadata, f.records, &error))
            state.SkipWithError("save failed");
        // The largest of the rounds is kept. Memory an earlier save left resident is already in
        // the later rounds' starting figure, so those can show less.
        extra = std::max(extra, bench::residentBytes("VmHWM") - before);
    }
    state.counters["save_peak_extra_MB"] = double(extra) / 1e6;
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    QFile::remove(path);
}

void BM_StoreSaveOneChange(benchmark::State& state) {
    Fixture& f = fixture();
    const QString path = f.file(kindOf(state));
    auto store = PersistentStore::create(kindOf(state), f.model);
    // An entry's memo changes; the others stay.
    ObjectRecord& changed = f.records.back();
    // The place of the memo among the record's attributes. The last record's entity must therefore
    // have an attribute of that name.
    const size_t memo = size_t(changed.id.entity->attribute(QStringLiteral("memo"))->recordIndex());
    int round = 0;
    for (auto _ : state) {
        // The number makes each round's text differ from the one before. The record belongs to the
        // fixture, so the edit stays for benchmarks that run later.
        changed.attributes[memo] = QStringLiteral("edited %1").arg(++round);
        // A view of the record inside f.records, not a copy, so the change and the full list
        // passed beside it agree.
        const std::span<const ObjectRecord> updated(&changed, 1);
        Error error;
        if (!store->save(path, f.metadata, {{}, updated, {}}, f.records, &error))
            state.SkipWithError("save failed");
    }
}

void BM_RecordBytes(benchmark::State& state) {
    Fixture& f = fixture();
    size_t bytes = 0;
    for (auto _ : state) {
        // Starts again each round, so the average is over one pass however many rounds run.
        bytes = 0;
        for (const ObjectRecord& r : f.records)
            bytes += r.memoryFootprint();
    }
    state.counters["bytes_per_record"] = double(bytes) / double(f.records.size());
}

void kinds(benchmark::internal::Benchmark* b) {
    for (StoreKind kind : {StoreKind::Binary, StoreKind::SQLite, StoreKind::XML})
        b->Arg(int(kind));
    // This label is fixed text and has to follow the values of StoreKind.
    b->ArgNames({"kind(1=binary,2=sqlite,3=xml)"});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_StoreOpen)->Apply(kinds)->Iterations(3)->UseManualTime();
// Saves are timed by the wall clock, since waiting for the disk takes no processor time.
BENCHMARK(BM_StoreFullSave)->Apply(kinds)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StoreSaveOneChange)->Apply(kinds)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RecordBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

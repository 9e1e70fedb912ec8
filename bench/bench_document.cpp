// Opening a document to a ready library, and saving an older document in place with its backup, beside the
// bare store operations, for each store kind. Goals: open within 1.5 s; save with backup within 1.2 times a
// bare save-as (the backup is one rename, and the version stamps cost no second write); the binary book's save
// within 0.5 s, so that it needs no progress. Beside them, File > Save of the current binary book after one small
// edit, with the backup the preferences may ask for: within 0.5 s.
#include "document/AccountingDocument.h"
#include "document/DocumentFiles.h"
#include "document/DocumentInteraction.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/DocumentModel.h"
#include "model/Journal.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "support/BenchRun.h"
#include "support/BookBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

using namespace wf;

namespace {

// The upgrade assistant's part in the benchmark: the older store's objects, copied as they are.
class CopyingUpgrade : public DocumentInteraction {
public:
    bool runUpgradeAssistant(const QString& path, StoreKind, ObjectContext& context) override {
        Error error;
        return context.open(path, &error);
    }
};

// One book written as a current and as a version-2 file of each kind, made once.
QString bookFile(StoreKind kind, int version) {
    static std::map<std::pair<StoreKind, int>, QString> files;
    auto it = files.find({kind, version});
    if (it != files.end())
        return it->second;
    static bench::Book book = [] {
        // The book holds no investments: building it owes no gain matching.
        CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
        gains.disableCapitalGainCalculations();
        bench::Book built = bench::buildBook(bench::bookEntries());
        gains.enableCapitalGainCalculations();
        return built;
    }();
    const QString path = bench::scratch().filePath(
        QStringLiteral("Books-v%1.%2").arg(version).arg(Document::extensionForStoreKind(kind)));
    book.context->setMetadata(
        {{MetadataKey::DocumentVersion, qulonglong(version)}, {MetadataKey::ApplicationVersion, qulonglong(40)}});
    Error error;
    if (!book.context->saveTo(path, kind, &error))
        qFatal("%s", qPrintable(error.localizedDescription()));
    files[{kind, version}] = path;
    return path;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A first, cold open faults in fresh memory (as a new process does) and is printed on its own; the document and
// the bare context are then timed alike, on memory the process already holds, so that their difference is the
// document's own work.
// The seconds of one open to a ready library; the objects and heap bytes it holds go to the counters given.
double openDocument(const QString& path, DocumentInteraction& upgrade, benchmark::State& state,
                    qsizetype* objects = nullptr, double* heapBytes = nullptr) {
    const size_t heapBefore = bench::heapInUse();
    QElapsedTimer timer;
    timer.start();
    Error error;
    auto document = AccountingDocument::open(path, &error, &upgrade);
    if (!document || !document->accountingLibrary())
        state.SkipWithError(qPrintable(error.localizedDescription()));
    const double elapsed = seconds(timer);
    if (heapBytes)
        *heapBytes = double(bench::heapInUse() - heapBefore);
    if (objects)
        *objects = document ? document->managedObjectContext()->registeredObjectCount() : 0;
    return elapsed;
}

void BM_Document(benchmark::State& state) {
    const StoreKind kind = StoreKind(state.range(0));
    const QString current = bookFile(kind, 3);
    const QString older = bookFile(kind, 2);
    CopyingUpgrade upgrade;
    double heap = 0, firstOpen = 0, open = 0, bareOpen = 0, save = 0, bareSave = 0;
    qsizetype objects = 0;
    for (auto _ : state) {
        // A first, cold open faults in fresh memory (as a new process does) and is printed on its own; the
        // document and the bare context are then timed alike, on memory the process already holds, so that their
        // difference is the document's own work.
        firstOpen = openDocument(current, upgrade, state);
        open = openDocument(current, upgrade, state, &objects, &heap);

        Error error;
        QElapsedTimer timer;
        timer.start();
        {
            ObjectContext context(documentModel());
            if (!context.open(current, &error))
                state.SkipWithError(qPrintable(error.localizedDescription()));
            bareOpen = seconds(timer);

            // A bare save-as of the same graph.
            const QString bareTarget =
                bench::scratch().filePath(QStringLiteral("Bare.") + Document::extensionForStoreKind(kind));
            QFile::remove(bareTarget);
            timer.restart();
            if (!context.saveAs(bareTarget, kind, &error))
                state.SkipWithError(qPrintable(error.localizedDescription()));
            bareSave = seconds(timer);
        }

        // A version-2 file saved in place: moved aside, then written afresh with its stamps.
        const QString inPlace =
            bench::scratch().filePath(QStringLiteral("InPlace.") + Document::extensionForStoreKind(kind));
        QFile::remove(inPlace);
        QFile::copy(older, inPlace);
        auto upgraded = AccountingDocument::open(inPlace, &error, &upgrade);
        if (!upgraded)
            state.SkipWithError(qPrintable(error.localizedDescription()));
        timer.restart();
        if (!upgraded->saveDocument(&error))
            state.SkipWithError(qPrintable(error.localizedDescription()));
        save = seconds(timer);
        upgraded.reset();
        QFile::remove(DocumentFiles::uniqueBackupPathForURL(inPlace).replace(QStringLiteral(" Backup2"),
                                                                             QStringLiteral(" Backup")));
    }
    state.counters["objects"] = double(objects);
    state.counters["first_open_s"] = firstOpen;
    state.counters["open_s"] = open;
    state.counters["bytes_per_object"] = objects ? heap / double(objects) : 0;
    state.counters["bare_open_s"] = bareOpen;
    state.counters["save_backup_s"] = save;
    state.counters["bare_save_as_s"] = bareSave;
    state.counters["save_ratio"] = bareSave > 0 ? save / bareSave : 0;
    state.SetLabel(PersistentStore::kindName(kind).toStdString());
    std::printf("%s: open %.3f s (goal <= 1.5 s); save with backup %.3f s, %.2f times a bare save-as (goal <= 1.2)%s\n",
                qPrintable(PersistentStore::kindName(kind)), open, save, bareSave > 0 ? save / bareSave : 0,
                kind == StoreKind::Binary ? " and <= 0.5 s" : "");
}

// The current book opened as a document, one name changed as a user would, then saved in place as File > Save
// does: checked against the file as read, written beside it, flushed and renamed into place, the older file kept
// as "~" when the preference asks for it.
void BM_SaveEdited(benchmark::State& state) {
    const bool keepsBackup = state.range(0) != 0;
    const QString current = bookFile(StoreKind::Binary, 3);
    const QString path = bench::scratch().filePath(QStringLiteral("Edited.ledger"));
    UserDefaults::standard().setObject(keepsBackup, Document::KeepsBackupFileKey);
    CopyingUpgrade upgrade;
    double save = 0, cpu = 0;
    for (auto _ : state) {
        QFile::remove(path);
        QFile::remove(Document::keptBackupPath(path));
        QFile::copy(current, path);
        Error error;
        auto document = AccountingDocument::open(path, &error, &upgrade);
        if (!document) {
            state.SkipWithError(qPrintable(error.localizedDescription()));
            break;
        }
        {
            UndoManager::Step step(document->undoManager(), QStringLiteral("Rename"));
            document->accountingLibrary()->generalJournal()->setName(QStringLiteral("Renamed"));
        }
        QElapsedTimer timer;
        const double cpuBefore = threadCpuSeconds();
        timer.start();
        if (!document->saveDocument(&error))
            state.SkipWithError(qPrintable(error.localizedDescription()));
        save = seconds(timer);
        cpu = threadCpuSeconds() - cpuBefore;
        if (document->isDocumentEdited())
            state.SkipWithError("the save left the document edited");
    }
    UserDefaults::standard().removeObject(Document::KeepsBackupFileKey);
    state.counters["save_s"] = save;
    state.counters["save_cpu_s"] = cpu;
    state.SetLabel(keepsBackup ? "binary, backup kept" : "binary");
    // On a loaded machine the wall time is mostly waiting for a core; the window's thread's own time beside it.
    std::printf("save %s after one edit %.3f s (goal <= 0.5 s): %s; %.3f s of the window's thread\n",
                keepsBackup ? "with backup" : "without backup", save, save <= 0.5 ? "met" : "NOT met", cpu);
}

} // namespace

BENCHMARK(BM_SaveEdited)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK(BM_Document)
    ->Arg(int(StoreKind::Binary))
    ->Arg(int(StoreKind::SQLite))
    ->Arg(int(StoreKind::XML))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}

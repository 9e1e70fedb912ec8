// Opening a document's main window offscreen: the time from the document loaded to the first page (the summary)
// or the loading view painted, and the time to build the source list, for a 100,000-entry SQLite document beside an
// empty one. Goal: the first page within 0.33 s, or the loading view shown meanwhile.
#include "document/AccountingDocument.h"
#include "document/DocumentFiles.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "model/CapitalGainsManager.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "support/BenchRun.h"
#include "support/BookBuilder.h"
#include "uikit/OutlineController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace wf;

namespace {

// The books benchmark's book saved once as SQLite; an empty document beside it.
QString documentFile(bool full) {
    static QString paths[2];
    QString& path = paths[full];
    if (!path.isEmpty())
        return path;
    path = bench::scratch().filePath(full ? QStringLiteral("Books.ledgersql") : QStringLiteral("Empty.ledgersql"));
    Error error;
    if (full) {
        CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
        gains.disableCapitalGainCalculations();
        bench::Book book = bench::buildBook(bench::bookEntries());
        gains.enableCapitalGainCalculations();
        // The book's one ledger is the general ledger, whose accounts the source list shows.
        book.context->undoManager()->disableUndoRegistration();
        book.library->setGeneralLedger(book.library->ledgers().first());
        book.context->undoManager()->enableUndoRegistration();
        // Stamped as the program writes it, so it opens without the upgrade assistant.
        book.context->setMetadata(
            {{MetadataKey::DocumentVersion, qulonglong(3)}, {MetadataKey::ApplicationVersion, qulonglong(40)}});
        if (!book.context->saveTo(path, StoreKind::SQLite, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
    } else {
        auto document = AccountingDocument::makeUntitled(AccountingDocument::SQLTypeName);
        if (!document->saveToURL(path, AccountingDocument::SQLTypeName, SaveOperation::SaveAs, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
    }
    return path;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

void BM_MainWindow(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    const QString path = documentFile(full);
    double firstPage = 0, sourceList = 0;
    qsizetype rowCount = 0;
    for (auto _ : state) {
        Error error;
        auto document = AccountingDocument::open(path, &error);
        if (!document || !document->accountingLibrary()) {
            state.SkipWithError(qPrintable(error.localizedDescription()));
            break;
        }
        QElapsedTimer timer;
        timer.start();
        {
            AccountingLibraryWindowController window(document.get(), nullptr);
            window.showWindow();
            // Painted at once, as the screen would show it.
            window.window()->repaint();
            firstPage = seconds(timer);
            timer.restart();
            window.sourceList().reload();
            sourceList = seconds(timer);
            std::function<qsizetype(const OutlineItem*)> rows = [&](const OutlineItem* item) {
                qsizetype count = 0;
                if (item->expandable())
                    for (const OutlineItemPtr& child : item->items())
                        count += 1 + rows(child.get());
                return count;
            };
            rowCount = rows(window.sourceList().tree().get());
            window.close();
        }
        document.reset();
    }
    state.counters["first_page_s"] = firstPage;
    state.counters["source_list_s"] = sourceList;
    state.counters["source_list_rows"] = double(rowCount);
    state.SetLabel(full ? "100,000 entries" : "empty");
}

} // namespace

// The empty document runs again last, once the first window has warmed up the toolkit.
BENCHMARK(BM_MainWindow)->Arg(0)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}

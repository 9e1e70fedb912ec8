// The export assistant over the 100,000-entry book, offscreen: a full QIF export through its pages (Next, the
// save panel answered by script, the writing) beside the bare writer given the same segments, and the delimited
// sample refreshed after a change of its columns. Goals: the assistant's export within 1.1 times the bare write;
// the sample within 16 ms. The import assistant has no window yet, so its half of the goals is not measured.
#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/BenchRun.h"
#include "support/BookBuilder.h"
#include "translators/ExportSegments.h"
#include "translators/Translator.h"
#include "translators/ui/ExportWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace wf;

namespace {

struct Figures {
    double bareWrite = 0;
    double assistantWrite = 0;
    double sample = 0;
    double segments = 0;
} figures;

const QString& documentPath() {
    static const QString path = [] {
        const QString p = bench::scratch().filePath(QStringLiteral("Books.ledgersql"));
        CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
        gains.disableCapitalGainCalculations();
        bench::Book book = bench::buildBook(bench::bookEntries());
        gains.enableCapitalGainCalculations();
        book.context->undoManager()->disableUndoRegistration();
        book.library->setGeneralLedger(book.library->ledgers().first());
        book.context->undoManager()->enableUndoRegistration();
        book.context->setMetadata(
            {{MetadataKey::DocumentVersion, qulonglong(3)}, {MetadataKey::ApplicationVersion, qulonglong(40)}});
        Error error;
        if (!book.context->saveTo(p, StoreKind::SQLite, &error))
            qFatal("%s", qPrintable(error.localizedDescription()));
        return p;
    }();
    return path;
}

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

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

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
        int status = 0;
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

void BM_AssistantQifExport(benchmark::State& state) {
    ScriptedSheetPresenter presenter([](const QString& message) { qFatal("%s", qPrintable(message)); });
    ScopedSheetPresenter scoped(presenter);
    for (auto _ : state) {
        ExportWindowController assistant(&document());
        assistant.showWindow();
        presenter.expectSavePanel(bench::scratch().filePath(QStringLiteral("assistant.qif")));
        // From the choice of the file (Next) to the writing's end, segments included.
        QElapsedTimer timer;
        timer.start();
        assistant.nextPageButton()->click();
        runEventLoopUntil([&] { return assistant.exportProgressIndicator()->value() == 1000; },
                          std::chrono::minutes(10));
        figures.assistantWrite = seconds(timer);
        if (assistant.currentPage() != 4 || assistant.exportProgressIndicator()->value() != 1000)
            qFatal("the assistant's export did not finish");
        state.SetIterationTime(figures.assistantWrite);
    }
}

void BM_DelimitedSample(benchmark::State& state) {
    ScriptedSheetPresenter presenter([](const QString& message) { qFatal("%s", qPrintable(message)); });
    ScopedSheetPresenter scoped(presenter);
    ExportWindowController assistant(&document());
    assistant.showWindow();
    assistant.fileFormatPopUpButton()->setCurrentIndex(1);
    emit assistant.fileFormatPopUpButton()->activated(1);
    presenter.expectSavePanel(bench::scratch().filePath(QStringLiteral("accounts.csv")));
    assistant.nextPageButton()->click();
    runEventLoopUntil([&] { return assistant.currentPage() == 1; });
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

} // namespace

BENCHMARK(BM_BareQifWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssistantQifExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelimitedSample)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::runBenchmarks(argc, argv);
    if (figures.bareWrite > 0)
        std::printf("Full QIF export: bare writer %.3f s (segments cut beforehand in %.3f s); through the assistant "
                    "%.3f s, %.2f times (goal: <= 1.1)\n"
                    "Delimited sample after a column change: %.1f ms at worst (goal: <= 16 ms)\n",
                    figures.bareWrite, figures.segments, figures.assistantWrite,
                    figures.assistantWrite / figures.bareWrite, figures.sample * 1000);
    return 0;
}

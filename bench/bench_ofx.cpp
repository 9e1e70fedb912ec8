// A 50,000-transaction statement (fixed seed) read end to end into a new import document, as OFX 1 SGML
// through the converter and as OFX 2 XML: transactions per second, the converter's share of the time, and
// the time spent in setImportFiles (it blocks the window while the file is converted and parsed).
#include "document/AccountingDocument.h"
#include "support/BenchRun.h"
#include "support/OFXStatement.h"
#include "translators/OFXReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace wf;

namespace {

constexpr int Transactions = 50000;

void BM_OFXRead(benchmark::State& state) {
    const bool xml = state.range(0) != 0;
    const QString path =
        bench::scratch().filePath(xml ? QStringLiteral("statement.xml.ofx") : QStringLiteral("statement.ofx"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bench::ofxStatement(Transactions, xml));
    }
    for (auto _ : state) {
        auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
        auto reader = std::make_shared<OFXReader>();
        QElapsedTimer total;
        total.start();
        reader->setDocument(document.get());
        QElapsedTimer files;
        files.start();
        reader->setImportFiles({path});
        const double filesSeconds = double(files.nsecsElapsed()) / 1e9;
        reader->internaliseInBackground(false);
        const double seconds = double(total.nsecsElapsed()) / 1e9;
        if (!reader->completed())
            state.SkipWithError(reader->readError().toStdString().c_str());
        state.counters["transactions_per_s"] = Transactions / seconds;
        state.counters["setImportFiles_s"] = filesSeconds;
        state.counters["converter_s"] = reader->conversionSeconds();
        state.counters["converter_share"] = reader->conversionSeconds() / seconds;
        state.counters["total_s"] = seconds;
    }
}

} // namespace

BENCHMARK(BM_OFXRead)->ArgName("xml")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}

#include "support/BenchRun.h"

#include "platform/core/UserDefaults.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace wf::bench {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

int runBenchmarks(int& argc, char** argv) {
    UserDefaults::useTestConfiguration(scratch().filePath(QStringLiteral("Wrenfold.conf")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace wf::bench

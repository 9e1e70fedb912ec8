/*
 * Starts a benchmark program on settings kept in its own scratch folder, and measures the
 * process's resident memory through Linux's /proc. The folder is made when first asked for.
 */
#include "support/BenchRun.h"

#include "platform/core/UserDefaults.h"

#include <QFile>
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

qint64 residentBytes(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   1234 kB" gives 1234 x 1024 = 1,263,616; an absent key gives 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace wf::bench

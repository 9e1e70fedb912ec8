#pragma once

#include <QtGlobal>

class QByteArray;
class QTemporaryDir;

namespace wf::bench {

// A folder of this run for files a benchmark writes; gone at exit.
QTemporaryDir& scratch();

// Runs the benchmarks named on the command line with en-US defaults from a file of this run, never the user's own.
// The caller makes the application first.
int runBenchmarks(int& argc, char** argv);

// A size line of /proc/self/status ("VmHWM", the peak since the last reset; "VmRSS", the current), in bytes.
qint64 residentBytes(const QByteArray& key);
// Starts a new peak for "VmHWM".
void resetPeakResident();

} // namespace wf::bench

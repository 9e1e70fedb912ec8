#pragma once

#include <QByteArray>
#include <QString>

namespace wf::fuzz {

// Sets up what every target needs once per process: an application object (a GUI one, offscreen, for
// targets that make fonts and colours), test paths, user defaults in a scratch file, and silent logs so
// that millions of rejected inputs do not flood the terminal or syslog. The objects live until exit.
void startApplication(int* argc, char*** argv, bool gui = false);

// A file in a scratch folder of this process, rewritten with the bytes on each call.
QString writeScratchFile(const QByteArray& bytes);

// The object model the store targets load with.
inline constexpr const char* modelPath = WF_FUZZ_MODEL;

} // namespace wf::fuzz

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace wf {

// Runs a program from its own file, never through a shell and never found by a search, with exactly the
// arguments and environment given. The input goes to its standard input while standard output and error are
// read at once, so neither side can block the other. Output past its bound or the time limit stops the child.
struct ChildProcess {
    struct Request {
        QString program;         // the file to run
        QStringList arguments;   // argv, the program's own name first
        QStringList environment; // "NAME=value"; nothing else is passed on
        QByteArray input;
        qint64 outputBound = 0; // bytes of standard output at the most
        qint64 errorBound = 0;  // bytes of standard error kept; the rest is read and dropped
        int timeoutMs = 30000;
    };

    enum class Ending { Exited, Signalled, NoPipes, NotStarted, Unreadable, TimedOut, OutputTooLong };

    struct Result {
        Ending ending = Ending::NotStarted;
        QByteArray output; // empty unless the child exited or was signalled
        QByteArray errors;
        int exitCode = -1;   // when Exited
        int signal = 0;      // when Signalled
        QString systemError; // when NoPipes, NotStarted or Unreadable
    };

    static Result run(const Request& request);
};

} // namespace wf

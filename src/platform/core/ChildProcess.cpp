/*
 * Spawns a program with its three standard streams on pipes, then feeds and drains them from one
 * poll loop until both outputs are closed or something stops the run. The loop only notes why it
 * stopped. Killing and reaping the child and choosing the ending come after it, on one path, so a
 * started child is waited for however the loop ended.
 */
#include "platform/core/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace wf {

namespace {

// Owns both ends of a pipe. A closed end is -1, so closing it again does nothing and the
// destructor covers the early returns.
struct Pipe {
    int fd[2] = {-1, -1};
    // The child keeps only the copies made by dup2, which drop the close-on-exec flag. If it
    // inherited the write end of its own input it would never see the end of that input.
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void close(int end) {
        if (fd[end] >= 0)
            ::close(fd[end]);
        fd[end] = -1;
    }
    ~Pipe() {
        close(0);
        close(1);
    }
};

// A child that exits while we still write would otherwise kill us with SIGPIPE.
void ignoreBrokenPipes() {
    // The static runs this once per process, and a handler the program has already set is left
    // alone.
    static const bool once = [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// NUL-terminated copies that live as long as the spawn needs them.
struct CStrings {
    explicit CStrings(const QStringList& texts) {
        for (const QString& text : texts)
            bytes.push_back(text.toLocal8Bit());
        for (QByteArray& b : bytes)
            pointers.push_back(b.data());
        // Both argv and the environment must end with a null pointer.
        pointers.push_back(nullptr);
    }
    std::vector<QByteArray> bytes;
    std::vector<char*> pointers;
};

} // namespace

ChildProcess::Result ChildProcess::run(const Request& request) {
    Result result;
    ignoreBrokenPipes();
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        result.ending = Ending::NoPipes;
        result.systemError = systemError(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    const QByteArray path = request.program.toLocal8Bit();
    CStrings argv(request.arguments);
    CStrings envp(request.environment);
    pid_t pid = -1;
    // posix_spawn answers its error code instead of setting errno. On failure the ending keeps its
    // default, NotStarted.
    const int spawned =
        ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv.pointers.data(), envp.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here: while we hold a write end of its output, read never
    // reports the end and the loop would run into the deadline.
    in.close(0);
    out.close(1);
    err.close(1);
    if (spawned != 0) {
        result.systemError = systemError(spawned);
        return result;
    }
    // Without this, a large write could block us while the child waits for its output to be read.
    for (int fd : {in.fd[1], out.fd[0], err.fd[0]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    const QByteArray& input = request.input;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);
    qint64 written = 0;
    std::optional<Ending> stopped;
    char buffer[65536];
    if (input.isEmpty())
        in.close(1);
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        int n = 0;
        int inIndex = -1, outIndex = -1, errIndex = -1;
        if (in.fd[1] >= 0) {
            inIndex = n;
            fds[n++] = {in.fd[1], POLLOUT, 0};
        }
        if (out.fd[0] >= 0) {
            outIndex = n;
            fds[n++] = {out.fd[0], POLLIN, 0};
        }
        if (err.fd[0] >= 0) {
            errIndex = n;
            fds[n++] = {err.fd[0], POLLIN, 0};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            stopped = Ending::TimedOut;
            break;
        }
        const int ready = ::poll(fds, nfds_t(n), int(std::min<qint64>(left.count(), 1000)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result.systemError = systemError(errno);
            stopped = Ending::Unreadable;
            break;
        }
        // Any event counts, errors too: the write then fails and the input is closed.
        if (inIndex >= 0 && fds[inIndex].revents) {
            const ssize_t w = ::write(in.fd[1], input.constData() + written, size_t(input.size() - written));
            if (w > 0)
                written += w;
            if (w < 0 && errno != EAGAIN && errno != EINTR)
                in.close(1); // the child stopped reading; its exit tells why
            else if (written >= input.size())
                in.close(1);
        }
        if (outIndex >= 0 && fds[outIndex].revents) {
            const ssize_t r = ::read(out.fd[0], buffer, sizeof buffer);
            if (r > 0) {
                result.output.append(buffer, r);
                if (result.output.size() > request.outputBound) {
                    stopped = Ending::OutputTooLong;
                    break;
                }
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                out.close(0);
            }
        }
        if (errIndex >= 0 && fds[errIndex].revents) {
            const ssize_t r = ::read(err.fd[0], buffer, sizeof buffer);
            if (r > 0) {
                // Past the bound the bytes are still read, so the child does not block on a full
                // pipe.
                if (result.errors.size() < request.errorBound)
                    result.errors.append(buffer, std::min<qint64>(r, request.errorBound - result.errors.size()));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                err.close(0);
            }
        }
    }
    // A child still reading its input sees the end of it now, before we wait for its exit.
    in.close(1);
    out.close(0);
    err.close(0);
    if (stopped)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The reason we stopped outranks the status, which would only show our own SIGKILL.
    if (stopped) {
        result.output.clear();
        result.ending = *stopped;
    } else if (WIFSIGNALED(status)) {
        result.output.clear();
        result.ending = Ending::Signalled;
        result.signal = WTERMSIG(status);
    } else {
        result.ending = Ending::Exited;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

} // namespace wf

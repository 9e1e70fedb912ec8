#include "translators/OFXConverter.h"

#include "platform/core/Log.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wf {

namespace {

struct Pipe {
    int fd[2] = {-1, -1};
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
    static const bool once = [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

QString firstErrorLine(const QByteArray& errors) {
    const QList<QByteArray> lines = errors.split('\n');
    for (const QByteArray& line : lines)
        if (!line.trimmed().isEmpty())
            return QString::fromUtf8(line.trimmed());
    return {};
}

} // namespace

OFXConverter::Result OFXConverter::convert(const QByteArray& sgml) const {
    Result result;
    ignoreBrokenPipes();
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        result.error = QStringLiteral("The OFX converter could not be started: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    const QByteArray path = executable.toLocal8Bit();
    char arg0[] = "osx";
    char argR[] = "-R";
    char argE[] = "-E20";
    char* argv[] = {arg0, argR, argE, nullptr};
    char env0[] = "SP_ENCODING=utf-8";
    char* envp[] = {env0, nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    in.close(0);
    out.close(1);
    err.close(1);
    if (spawned != 0) {
        result.error = QStringLiteral("The OFX converter %1 could not be started: %2")
                           .arg(executable, QString::fromLocal8Bit(std::strerror(spawned)));
        return result;
    }
    for (int fd : {in.fd[1], out.fd[0], err.fd[0]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    const qint64 outBound = outputBound(sgml.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    qint64 written = 0;
    QByteArray errors;
    QString failure;
    char buffer[65536];
    if (sgml.isEmpty())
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
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failure = QStringLiteral("The OFX converter did not finish within %1 seconds and was stopped.")
                          .arg(timeoutMs / 1000.0);
            break;
        }
        const int ready = ::poll(fds, nfds_t(n), int(std::min<qint64>(left.count(), 1000)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            failure = QStringLiteral("The OFX converter could not be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (inIndex >= 0 && fds[inIndex].revents) {
            const ssize_t w = ::write(in.fd[1], sgml.constData() + written, size_t(sgml.size() - written));
            if (w > 0)
                written += w;
            if (w < 0 && errno != EAGAIN && errno != EINTR)
                in.close(1); // the converter stopped reading; its exit tells why
            else if (written >= sgml.size())
                in.close(1);
        }
        if (outIndex >= 0 && fds[outIndex].revents) {
            const ssize_t r = ::read(out.fd[0], buffer, sizeof buffer);
            if (r > 0) {
                result.xml.append(buffer, r);
                if (result.xml.size() > outBound) {
                    failure = QStringLiteral("The OFX converter wrote more than %1 bytes and was stopped.").arg(outBound);
                    break;
                }
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                out.close(0);
            }
        }
        if (errIndex >= 0 && fds[errIndex].revents) {
            const ssize_t r = ::read(err.fd[0], buffer, sizeof buffer);
            if (r > 0) {
                if (errors.size() < MaxErrorBytes)
                    errors.append(buffer, std::min<qint64>(r, MaxErrorBytes - errors.size()));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                err.close(0);
            }
        }
    }
    in.close(1);
    out.close(0);
    err.close(0);
    if (!failure.isEmpty())
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.firstError = firstErrorLine(errors);
    if (!failure.isEmpty()) {
        result.xml.clear();
        result.error = failure;
        return result;
    }
    if (WIFSIGNALED(status)) {
        result.xml.clear();
        result.error = QStringLiteral("The OFX converter stopped on signal %1.").arg(WTERMSIG(status));
        return result;
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (result.xml.trimmed().isEmpty()) {
        result.xml.clear();
        result.error = result.firstError.isEmpty()
                           ? QStringLiteral("The OFX converter gave no output.")
                           : QStringLiteral("The OFX converter gave no output: %1").arg(result.firstError);
        return result;
    }
    if (result.exitCode != 0 && !result.firstError.isEmpty())
        log::warning(QStringLiteral("OFX converter: %1").arg(result.firstError));
    return result;
}

} // namespace wf

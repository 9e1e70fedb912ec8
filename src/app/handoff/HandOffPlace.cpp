/*
 * Chooses the path of a per-user, per-display socket and reports what currently stands there.
 * find() tries the runtime folder first, then a folder of its own under the temporary one, and
 * accepts either only after checking type, owner and mode; if both fail, the place carries the
 * reasons instead of a path. Environment and file access are passed in as values, and the place
 * keeps the file functions and user id so that socketState() can look again later.
 */
#include "app/handoff/HandOffPlace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace wf {

namespace {
// A socket's path must fit the kernel's address, 108 bytes with the terminating zero.
constexpr qsizetype LongestSocketPath = 100;
constexpr qsizetype LongestReadableDisplay = 32;

// The loose test only bars group and others, so mode 0500 passes it; the exact one also requires
// the owner's three bits. Mode 0750 fails both, as 0750 & 077 is 050.
bool isPrivateFolder(const HandOffPlace::PathStatus& status, uint userId, bool exactMode) {
    if (status.kind != HandOffPlace::PathStatus::Folder || status.owner != userId)
        return false;
    return exactMode ? (status.mode & 0777) == 0700 : (status.mode & 077) == 0;
}

// Call this only after isPrivateFolder() has refused the folder: the last message is what remains
// once type and owner have proved right.
QString describe(const QString& folder, const HandOffPlace::PathStatus& status, uint userId) {
    if (status.kind == HandOffPlace::PathStatus::Missing)
        return QStringLiteral("\"%1\" does not exist").arg(folder);
    if (status.kind != HandOffPlace::PathStatus::Folder)
        return QStringLiteral("\"%1\" is not a folder").arg(folder);
    if (status.owner != userId)
        return QStringLiteral("\"%1\" belongs to another user").arg(folder);
    return QStringLiteral("\"%1\" has mode %2, not 0700").arg(folder, QString::number(status.mode & 0777, 8));
}
} // namespace

HandOffPlace::Environment HandOffPlace::Environment::current() {
    Environment environment;
    environment.runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    environment.temporaryFolder = qEnvironmentVariable("TMPDIR");
    environment.display = qEnvironmentVariable("DISPLAY");
    if (environment.display.isEmpty())
        environment.display = qEnvironmentVariable("WAYLAND_DISPLAY");
    environment.userId = uint(getuid());
    return environment;
}

HandOffPlace::FileSystem HandOffPlace::FileSystem::real() {
    FileSystem files;
    files.status = [](const QString& path) {
        PathStatus status;
        struct stat info {};
        // lstat() does not follow a link, so a symbolic link is reported as Other and refused as a
        // folder, even if it leads to a good one.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return status;
        status.kind = S_ISDIR(info.st_mode)    ? PathStatus::Folder
                      : S_ISSOCK(info.st_mode) ? PathStatus::Socket
                                               : PathStatus::Other;
        status.owner = uint(info.st_uid);
        status.mode = uint(info.st_mode & 07777);
        return status;
    };
    files.makePrivateFolder = [](const QString& path) {
        // EEXIST counts as success whatever stands at the path, be it a file or another user's
        // folder, so the caller must still check the status.
        return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
    };
    return files;
}

// The same display gives the same name each time. ":0" needs no change and gives "wrenfold-:0",
// while "host/1" becomes "host_1" plus a hash, which keeps it apart from a display really called
// "host_1".
QString HandOffPlace::socketName(const QString& display) {
    QString plain = display;
    for (QChar& c : plain)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char(':') &&
            c != QLatin1Char('-'))
            c = QLatin1Char('_');
    if (plain.isEmpty())
        plain = QStringLiteral("none");
    // Names that had to change, or are long, keep a readable start and a hash of the whole.
    if (plain != display || plain.size() > LongestReadableDisplay) {
        const QByteArray hash = QCryptographicHash::hash(display.toUtf8(), QCryptographicHash::Sha1).toHex();
        // 23 characters, a dash and 8 hex digits make 32 at most, the longest readable length.
        plain = plain.left(LongestReadableDisplay - 9) + QLatin1Char('-') + QString::fromLatin1(hash.left(8));
    }
    return QStringLiteral("wrenfold-%1").arg(plain);
}

HandOffPlace HandOffPlace::find(const Environment& environment, const FileSystem& files) {
    HandOffPlace place;
    place.m_userId = environment.userId;
    place.m_files = files;
    QStringList problems;
    QString folder;
    // The runtime folder is the user's own by definition, but only a check shows that it is.
    if (!environment.runtimeFolder.isEmpty() && QDir::isAbsolutePath(environment.runtimeFolder)) {
        // A problem noted here is reported only if the fallback fails too.
        const PathStatus status = files.status(environment.runtimeFolder);
        if (isPrivateFolder(status, environment.userId, false))
            folder = QDir::cleanPath(environment.runtimeFolder);
        else
            problems << describe(environment.runtimeFolder, status, environment.userId);
    } else {
        problems << QStringLiteral("XDG_RUNTIME_DIR is not set");
    }
    if (folder.isEmpty()) {
        const QString temporary = QDir::isAbsolutePath(environment.temporaryFolder)
                                      ? QDir::cleanPath(environment.temporaryFolder)
                                      : QStringLiteral("/tmp");
        const QString own = temporary + QStringLiteral("/wrenfold-%1").arg(environment.userId);
        // The result is not used, because the status read next decides. With user id 1000 and no
        // TMPDIR the folder is /tmp/wrenfold-1000, and it must have exactly the mode it is created
        // with.
        files.makePrivateFolder(own);
        const PathStatus status = files.status(own);
        if (isPrivateFolder(status, environment.userId, true))
            folder = own;
        else
            problems << describe(own, status, environment.userId);
    }
    if (folder.isEmpty()) {
        place.m_problem = problems.join(QStringLiteral("; "));
        return place;
    }
    const QString path = folder + QLatin1Char('/') + socketName(environment.display);
    // Measured in encoded bytes, since a character outside ASCII can take several. A path that is
    // too long ends the search; the fallback folder is not tried for it.
    if (QFile::encodeName(path).size() > LongestSocketPath) {
        place.m_problem = QStringLiteral("the socket path \"%1\" is too long").arg(path);
        return place;
    }
    place.m_socketPath = path;
    return place;
}

// Reads the disk anew at each call, so the answer can change between calls. Foreign covers an
// unusable place, another user's socket and anything that is not a socket.
HandOffPlace::SocketState HandOffPlace::socketState() const {
    if (!isUsable())
        return SocketState::Foreign;
    const PathStatus status = m_files.status(m_socketPath);
    if (status.kind == PathStatus::Missing)
        return SocketState::Missing;
    return status.kind == PathStatus::Socket && status.owner == m_userId ? SocketState::Own : SocketState::Foreign;
}

} // namespace wf

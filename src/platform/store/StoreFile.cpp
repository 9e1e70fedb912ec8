#include "platform/store/StoreFile.h"

#include "platform/store/PersistentStore.h"
#include "platform/store/StoreError.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wf {

Error StoreFile::openError(const QString& path, const QFile& file) {
    const QFileInfo info(path);
    if (!info.exists())
        return StoreError::readError(path, StoreError::FileReadNoSuchFile, QStringLiteral("the file does not exist"));
    if (info.isDir())
        return StoreError::readError(path, StoreError::FileReadCorruptFile, QStringLiteral("it is a folder"));
    if (!info.isReadable())
        return StoreError::readError(path, StoreError::FileReadNoPermission,
                                     QStringLiteral("you do not have permission to read it"));
    return StoreError::readError(path, StoreError::FileReadUnknown, file.errorString());
}

int StoreFile::writeCode(int systemError) {
    switch (systemError) {
    case EACCES:
    case EPERM:
        return StoreError::FileWriteNoPermission;
    case EROFS:
        return StoreError::FileWriteVolumeReadOnly;
    case ENOSPC:
    case EDQUOT:
        return StoreError::FileWriteOutOfSpace;
    default:
        return StoreError::FileWriteUnknown;
    }
}

QString StoreFile::systemReason(int systemError) { return QString::fromLocal8Bit(std::strerror(systemError)); }

namespace {

// A write-only device over a file descriptor with a buffer of its own, keeping the errno of the first failed
// write: QFileDevice reports "Unknown error" for such failures, and loses them when they happen in a flush.
// A writer may seek back over what it wrote and write there again (a header completed last).
class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int systemError() const { return m_errno; }
    bool flushAll() { return m_errno == 0 && drain(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (m_errno)
            return -1;
        const qint64 at = pos();
        if (at != m_end) {
            // Over bytes already written: in place, past the buffer.
            if (at > m_end || at + size > m_end || !drain())
                return -1;
            return writeAll(data, size, at) ? size : -1;
        }
        m_end += size;
        if (m_buffer.size() + size > Capacity && !drain())
            return -1;
        if (size >= Capacity)
            return writeAll(data, size, -1) ? size : -1;
        m_buffer.append(data, qsizetype(size));
        return size;
    }

private:
    static constexpr qint64 Capacity = 1 << 20;

    bool drain() {
        const bool ok = writeAll(m_buffer.constData(), m_buffer.size(), -1);
        m_buffer.truncate(0);
        return ok;
    }
    // At the file's end when at is -1, else at that offset.
    bool writeAll(const char* data, qint64 size, qint64 at) {
        while (size > 0) {
            const ssize_t n = at < 0 ? ::write(m_fd, data, size_t(size)) : ::pwrite(m_fd, data, size_t(size), at);
            if (n > 0 && at >= 0)
                at += n;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_errno = n < 0 ? errno : EIO;
                setErrorString(StoreFile::systemReason(m_errno));
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    int m_fd;
    int m_errno = 0;
    qint64 m_end = 0; // bytes appended so far
    QByteArray m_buffer;
};

// Flushes the folder of path, so that a rename into it survives a power cut. Best effort: some file systems
// refuse to sync a folder.
void syncFolder(const QString& path) {
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

namespace {
FileStamp stampFrom(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec)};
}
} // namespace

std::optional<FileStamp> StoreFile::stampOf(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return stampFrom(st);
}

std::optional<FileStamp> StoreFile::stampOf(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return stampFrom(st);
}

bool StoreFile::writeAtomically(const QString& path, const std::function<bool(QIODevice&, QString*)>& write,
                                Error* error, FileStamp* written, const std::function<bool(Error*)>& beforeRename) {
    const QString temporary = temporarySibling(path);
    const QByteArray name = QFile::encodeName(temporary);
    auto fail = [&](int code, const QString& reason) {
        ::unlink(name.constData());
        setError(error, StoreError::writeError(path, code, reason));
        return false;
    };
    auto systemFail = [&](const char* step) {
        const int e = errno;
        return fail(writeCode(e), QStringLiteral("%1 (%2)").arg(QLatin1String(step), systemReason(e)));
    };
    // A leftover of a killed save goes first; never through a link someone put in its place.
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return systemFail("the file could not be created");
    // A replaced file keeps its permissions.
    struct stat existing;
    if (::stat(QFile::encodeName(path).constData(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    QString reason;
    int systemError = 0;
    bool ok;
    {
        DescriptorDevice device(fd);
        ok = write(device, &reason) && device.flushAll();
        systemError = device.systemError();
    }
    if (ok && ::fsync(fd) != 0) {
        systemError = errno;
        ok = false;
    }
    if (ok && written)
        *written = stampOf(fd).value_or(FileStamp());
    ::close(fd);
    if (systemError)
        return fail(writeCode(systemError), QStringLiteral("writing failed (%1)").arg(systemReason(systemError)));
    if (!ok)
        return fail(StoreError::FileWriteUnknown, reason);
    if (PersistentStore::faultInjected(path))
        return fail(StoreError::FileWriteUnknown, QStringLiteral("a write failed"));
    if (beforeRename && !beforeRename(error)) {
        ::unlink(name.constData());
        return false;
    }
    if (std::rename(name.constData(), QFile::encodeName(path).constData()) != 0)
        return systemFail("the new file could not take the place of the old one");
    syncFolder(path);
    return true;
}

QString StoreFile::temporarySibling(const QString& path) {
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.%1.saving").arg(info.fileName());
}

void StoreFile::removeTemporary(const QString& path) {
    const QString temporary = temporarySibling(path);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink(QFile::encodeName(temporary + QLatin1String(suffix)).constData());
}

bool StoreFile::replace(const QString& from, const QString& to, QString* reason) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    const int fd = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *reason = systemReason(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    if (std::rename(src.constData(), dst.constData()) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    syncFolder(to);
    return true;
}

} // namespace wf

#include "platform/store/StoreFile.h"

#include "platform/store/PersistentStore.h"
#include "platform/store/StoreError.h"

#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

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
// Full buffers go to the file on a thread of the device's own, so that the writer makes the next while the system
// takes the last (copying a large book into fresh pages of the page cache costs as much as making its bytes), and
// the disk is asked to start on them at once, so that the flush at the end has little left to wait for.
class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(int fd) : m_fd(fd) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        // Room for a full buffer and the write that filled it, so that neither grows afresh (fresh pages cost).
        m_buffer.reserve(2 * Capacity);
        m_pending.reserve(2 * Capacity);
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: the buffers are written here.
        }
    }
    ~DescriptorDevice() override {
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_wake.notify_all();
            m_thread.join();
        }
    }
    DescriptorDevice(const DescriptorDevice&) = delete;
    DescriptorDevice& operator=(const DescriptorDevice&) = delete;

    int systemError() const { return m_errno.load(); }
    bool flushAll() { return handOff() && waitIdle(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failed())
            return -1;
        const qint64 at = pos();
        if (at != m_end) {
            // Over bytes already written: in place, once every buffer is in the file.
            if (at > m_end || at + size > m_end || !handOff() || !waitIdle())
                return -1;
            return writeAll(data, size, at) ? size : -1;
        }
        m_end += size;
        m_buffer.insert(m_buffer.end(), data, data + size);
        if (qint64(m_buffer.size()) >= Capacity && !handOff())
            return -1;
        return size;
    }

private:
    static constexpr qint64 Capacity = 1 << 20;

    // Whether a write failed; the first time it is seen here, its reason becomes the device's error string.
    bool failed() {
        const int e = m_errno.load();
        if (e == 0)
            return false;
        if (!m_reported) {
            setErrorString(StoreFile::systemReason(e));
            m_reported = true;
        }
        return true;
    }
    // Gives the buffer to the thread (once it has taken the one before), or writes it here when there is none.
    bool handOff() {
        if (m_buffer.empty())
            return !failed();
        if (!m_thread.joinable()) {
            const bool ok = writeAll(m_buffer.data(), qint64(m_buffer.size()), -1);
            m_buffer.clear();
            return ok && !failed();
        }
        {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [this] { return !m_busy; });
            m_pending.swap(m_buffer);
            m_busy = true;
        }
        m_wake.notify_one();
        m_buffer.clear();
        return !failed();
    }
    bool waitIdle() {
        if (m_thread.joinable()) {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [this] { return !m_busy; });
        }
        return !failed();
    }
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_busy || m_stop; });
            if (!m_busy)
                return;
            lock.unlock();
            const qint64 from = m_written;
            if (m_errno.load() == 0 && writeAll(m_pending.data(), qint64(m_pending.size()), -1)) {
                m_written += qint64(m_pending.size());
#ifdef __linux__
                ::sync_file_range(m_fd, from, m_written - from, SYNC_FILE_RANGE_WRITE);
#endif
            }
            m_pending.clear();
            lock.lock();
            m_busy = false;
            m_done.notify_all();
        }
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
                int expected = 0;
                m_errno.compare_exchange_strong(expected, n < 0 ? errno : EIO);
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    int m_fd;
    std::atomic<int> m_errno{0};
    qint64 m_end = 0;     // bytes appended so far
    qint64 m_written = 0; // by the thread, at the end of the file
    std::vector<char> m_buffer;
    std::vector<char> m_pending; // the thread's, while busy
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    bool m_busy = false;
    bool m_stop = false;
    bool m_reported = false;
    std::thread m_thread;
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

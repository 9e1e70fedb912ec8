#include "platform/store/StoreFile.h"

#include "platform/store/PersistentStore.h"
#include "platform/store/StoreError.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

namespace {
int writeCode(const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    return folder.exists() && !folder.isWritable() ? StoreError::FileWriteNoPermission : StoreError::FileWriteUnknown;
}
} // namespace

bool StoreFile::writeAtomically(const QString& path, const std::function<bool(QIODevice&, QString*)>& write,
                                Error* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, StoreError::writeError(path, writeCode(path), file.errorString()));
        return false;
    }
    QString reason;
    if (!write(file, &reason)) {
        file.cancelWriting();
        setError(error, StoreError::writeError(path, StoreError::FileWriteUnknown, reason));
        return false;
    }
    if (PersistentStore::faultInjected(path)) {
        file.cancelWriting();
        setError(error, StoreError::writeError(path, StoreError::FileWriteUnknown, QStringLiteral("a write failed")));
        return false;
    }
    if (!file.commit()) {
        setError(error, StoreError::writeError(path, writeCode(path), file.errorString()));
        return false;
    }
    return true;
}

QString StoreFile::temporarySibling(const QString& path) {
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.%1.%2.tmp")
                                     .arg(info.fileName())
                                     .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

bool StoreFile::replace(const QString& from, const QString& to, QString* reason) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    const int fd = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    if (std::rename(src.constData(), dst.constData()) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace wf

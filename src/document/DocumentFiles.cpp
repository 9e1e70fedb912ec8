/*
 * Handles document files by path, without a Document: it reads version numbers from a store's
 * metadata, finds a free backup name and makes the backup, keeps four-byte type and creator codes
 * in extended attributes, and decides whether a path can be opened as a document. Both version
 * lookups go through readMetadata and integerValue. The path check turns to the type code when the
 * name has no usable suffix. One backup function is shared by the whole process; while none is
 * set, linkOrCopy does the work.
 */
#include "document/DocumentFiles.h"

#include "model/DocumentModel.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace wf {

std::optional<StoreMetadata> DocumentFiles::readMetadata(const QString& path, Error* error) {
    Error e;
    const StoreKind kind = PersistentStore::detect(path, &e);
    if (kind == StoreKind::Unknown) {
        setError(error, e);
        return std::nullopt;
    }
    std::unique_ptr<PersistentStore> store = PersistentStore::create(kind, documentModel());
    return store->readMetadata(path, error);
}

std::optional<qint64> DocumentFiles::integerValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // A value above 9223372036854775807 would turn negative in a qint64, so it gives none.
        // Types not listed, such as a double, a string or a bool, are refused too, not rounded or
        // parsed.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// Answers the stored number, 1 when the metadata holds no version, and -1 when the metadata cannot
// be read or the value is not a whole number. Both -1 cases are logged.
qint64 DocumentFiles::documentVersionAtURL(const QString& path) {
    Error error;
    const std::optional<StoreMetadata> metadata = readMetadata(path, &error);
    if (!metadata) {
        log::error(error.localizedDescription());
        return -1;
    }
    const QVariant value = metadata->value(MetadataKey::DocumentVersion);
    if (!value.isValid())
        return 1;
    const std::optional<qint64> version = integerValue(value);
    if (!version) {
        log::error(QStringLiteral("The document \"%1\" holds a document version that is not a whole number.")
                       .arg(QFileInfo(path).fileName()));
        return -1;
    }
    return *version;
}

// An unreadable file, a missing value and one that is not a whole number all give 28, so a caller
// cannot tell them apart.
qint64 DocumentFiles::applicationVersionAtURL(const QString& path) {
    const std::optional<StoreMetadata> metadata = readMetadata(path, nullptr);
    if (!metadata)
        return 28;
    return integerValue(metadata->value(MetadataKey::ApplicationVersion)).value_or(28);
}

QString DocumentFiles::uniqueBackupPathForURL(const QString& path) {
    WF_ASSERT(QFileInfo::exists(path));
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    QString stem = info.path() + QLatin1Char('/') + (suffix.isEmpty() ? info.fileName() : info.completeBaseName());
    stem = QStringLiteral("%1 Backup").arg(stem);
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    QString candidate = stem + extension;
    // For "book.ledger" the names tried are "book Backup.ledger", "book Backup2.ledger", "book
    // Backup3.ledger" and on. exists() follows links and reports a dangling one as absent although
    // its name is taken, hence the second test.
    for (qint64 n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
        if (n > 100000)
            Exception::raise(ExceptionName::InternalInconsistency,
                             QStringLiteral("No free backup name beside \"%1\".").arg(info.fileName()));
        candidate = stem + QString::number(n) + extension;
    }
    return candidate;
}

namespace {

// A static inside a function is built on first use, so the backup function can be set even while
// other static objects are being initialized.
DocumentFiles::BackupFunction& backupFunction() {
    static DocumentFiles::BackupFunction backup;
    return backup;
}

} // namespace

bool DocumentFiles::makeBackup(const QString& from, const QString& to, QString* reason) {
    return backupFunction() ? backupFunction()(from, to, reason) : linkOrCopy(from, to, reason);
}

bool DocumentFiles::linkOrCopy(const QString& from, const QString& to, QString* reason) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // A second name for the file: nothing is copied and the file never leaves its place. The file a link names
    // is linked, not the link.
    if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Saved at once, since a later call may overwrite errno.
    const int linkError = errno;
    // These errors mean that a link cannot be made here, for instance across file systems (EXDEV)
    // or with too many links already (EMLINK), and a copy may still work. Others end the backup,
    // among them EEXIST, when the target name is already taken.
    if (linkError != EXDEV && linkError != EPERM && linkError != EOPNOTSUPP && linkError != EMLINK &&
        linkError != ENOSYS) {
        if (reason)
            *reason = StoreFile::systemReason(linkError);
        return false;
    }
    // A file system without links: a copy written beside the backup's name, flushed, then given the name, so
    // the name never holds part of a book.
    const QString temporary = StoreFile::temporarySibling(to);
    // Clears what an interrupted copy may have left, as QFile::copy refuses to write to a name
    // that exists.
    StoreFile::removeTemporary(to);
    if (!QFile::copy(from, temporary)) {
        StoreFile::removeTemporary(to);
        if (reason)
            *reason = QStringLiteral("the older file could not be copied");
        return false;
    }
    if (!StoreFile::replace(temporary, to, reason)) {
        StoreFile::removeTemporary(to);
        return false;
    }
    return true;
}

void DocumentFiles::setBackupFunction(BackupFunction backup) { backupFunction() = std::move(backup); }

namespace {

QByteArray codeBytes(FourCharCode code) {
    QByteArray bytes(4, '\0');
    // The highest byte goes first whatever the machine's byte order: 0x41424344 is stored as 41 42
    // 43 44. fileTypeCode reads it back in the same order.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((code >> (24 - 8 * i)) & 0xff);
    return bytes;
}

bool setAttribute(const QString& path, const QString& name, FourCharCode code) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray bytes = codeBytes(code);
    // Works on a link itself, not on the file it names, as does the read in fileTypeCode. Flags of
    // 0 create the attribute or replace it.
    return lsetxattr(file.constData(), name.toLatin1().constData(), bytes.constData(), size_t(bytes.size()), 0) == 0;
}

} // namespace

bool DocumentFiles::setFileCodes(const QString& path) {
    // Both attributes are attempted before the results are combined, so a failure of the first
    // does not skip the second.
    const bool type = setAttribute(path, TypeAttribute, TypeCode);
    const bool creator = setAttribute(path, CreatorAttribute, CreatorCode);
    return type && creator;
}

bool DocumentFiles::setFileTypeCode(const QString& path, FourCharCode code) {
    return setAttribute(path, TypeAttribute, code);
}

FourCharCode DocumentFiles::fileTypeCode(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    char bytes[4];
    const ssize_t n = lgetxattr(file.constData(), TypeAttribute.toLatin1().constData(), bytes, sizeof bytes);
    // A longer value does not fit the buffer and makes the call fail with -1, and a shorter one
    // gives fewer than 4; both answer 0, as a missing attribute does.
    if (n != 4)
        return 0;
    FourCharCode code = 0;
    // Without the cast to quint8, a byte of 0x80 or more would be negative where char is signed
    // and would overwrite the bytes already gathered.
    for (char b : bytes)
        code = (code << 8) | quint8(b);
    return code;
}

bool DocumentFiles::isValidDocumentURL(const QString& path) {
    if (path.isEmpty())
        return false;
    QString local = path;
    if (path.startsWith(QLatin1String("file:"))) {
        const QUrl url(path);
        if (!url.isLocalFile())
            return false;
        local = url.toLocalFile();
    } else if (path.contains(QLatin1String("://"))) {
        return false;
    }
    const QFileInfo info(local);
    if (!info.exists() || !info.isFile() || !info.isReadable())
        return false;
    const QString absolute = info.absoluteFilePath();
    const QStringList components = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The prefix also catches per-user names such as ".Trash-1000" on mounted volumes, at any
    // depth of the path.
    for (const QString& component : components)
        if (component.startsWith(QLatin1String(".Trash")))
            return false;
    // The desktop's own trash keeps files under $XDG_DATA_HOME/Trash.
    const QString trash = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                              .absoluteFilePath(QStringLiteral("Trash"));
    // The added slash keeps a neighbour such as "Trash2" from being taken for the trash.
    if (absolute == trash || absolute.startsWith(trash + QLatin1Char('/')))
        return false;
    const QString suffix = info.suffix();
    // The type code decides only for a name without a suffix or one like ".ledger". A "book.txt"
    // is refused whatever its code, and the suffix test is case-sensitive.
    if (suffix.isEmpty() || info.completeBaseName().isEmpty()) {
        const FourCharCode type = fileTypeCode(local);
        return type == fourCC("WrfB") || type == fourCC("WrfS") || type == fourCC("WrfX");
    }
    return suffix == QLatin1String("ledger") || suffix == QLatin1String("ledgersql") ||
           suffix == QLatin1String("ledgerxml");
}

} // namespace wf

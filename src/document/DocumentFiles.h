#pragma once

#include "platform/core/Error.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/StoreMetadata.h"

#include <QString>
#include <functional>
#include <optional>

namespace wf {

// What the document reads and writes about its files besides their contents: versions from the metadata,
// backup names, file type codes, and which files count as documents.
class DocumentFiles {
public:
    static constexpr FourCharCode CreatorCode = fourCC("WnFo");
    static constexpr FourCharCode TypeCode = fourCC("WnFO");
    // Extended attributes that carry the type and creator codes (four bytes each).
    static inline const QString TypeAttribute = QStringLiteral("user.wrenfold.type");
    static inline const QString CreatorAttribute = QStringLiteral("user.wrenfold.creator");

    // The store's metadata, without loading its objects; nothing (and *error) when it cannot be read.
    static std::optional<StoreMetadata> readMetadata(const QString& path, Error* error);
    // "DocumentVersion": 1 when absent, -1 when the metadata cannot be read or holds no whole number.
    static qint64 documentVersionAtURL(const QString& path);
    // "ApplicationVersion": 28 when absent or unreadable.
    static qint64 applicationVersionAtURL(const QString& path);
    // A whole number from a metadata value; nothing for another type.
    static std::optional<qint64> integerValue(const QVariant& value);

    // "Name Backup.ext", then "Name Backup2.ext", ...: the first free name beside the file, which must exist.
    static QString uniqueBackupPathForURL(const QString& path);

    // Makes to a backup of the file from, which stays where it is: a second name for it, or a whole copy where
    // the file system has no links; to never holds part of it. False, with the reason, when it cannot be made.
    // Tests replace it to make a backup fail.
    using BackupFunction = std::function<bool(const QString& from, const QString& to, QString* reason)>;
    static bool makeBackup(const QString& from, const QString& to, QString* reason = nullptr);
    static void setBackupFunction(BackupFunction backup);
    // What makeBackup does when no function is set.
    static bool linkOrCopy(const QString& from, const QString& to, QString* reason = nullptr);

    // Marks a written file with the document's type and creator codes; false when the file system refuses.
    static bool setFileCodes(const QString& path);
    // The file's type code; 0 when it has none. Links are not followed.
    static FourCharCode fileTypeCode(const QString& path);
    static bool setFileTypeCode(const QString& path, FourCharCode code);

    // A file that may be reopened as the last document: present and readable, "ledger", "ledgersql" or
    // "ledgerxml" as its extension (or, without one, a store's type code), and not in a trash folder.
    static bool isValidDocumentURL(const QString& path);
};

} // namespace wf

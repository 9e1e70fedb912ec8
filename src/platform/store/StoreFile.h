#pragma once

#include "platform/core/Error.h"

#include <QFile>
#include <QString>
#include <functional>
#include <optional>

struct stat;

namespace wf {

// One version of a file as the system sees it: which file it is (device and inode, new with every replace), its
// size and its modification time.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
    bool isSameFile(const FileStamp& other) const { return device == other.device && inode == other.inode; }
};

// File handling the stores share.
class StoreFile {
public:
    // The error for a file that would not open for reading: missing, not permitted or other.
    static Error openError(const QString& path, const QFile& file);
    // Writes a temporary file beside path (see temporarySibling), flushes it to the disk and renames it over
    // path, so the old file stays until the new one is complete. write answers false with a reason when it
    // fails; a failing system call gives the system's reason. The fault injector is asked before the rename.
    // written gets the stamp of the new file; beforeRename, when given, may still refuse the rename (it sets
    // *error itself).
    static bool writeAtomically(const QString& path, const std::function<bool(QIODevice& out, QString* reason)>& write,
                                Error* error, FileStamp* written = nullptr,
                                const std::function<bool(Error* error)>& beforeRename = {});
    // The stamp of the file at path (symbolic links followed), or of an open descriptor; none when it cannot be
    // had.
    static std::optional<FileStamp> stampOf(const QString& path);
    static std::optional<FileStamp> stampOf(int fd);
    // The one temporary name for a save to path, in its folder: a save that was killed leaves at most this file
    // (and, for SQLite, its journal), which the next save to path replaces.
    static QString temporarySibling(const QString& path);
    // Removes the temporary file of a save to path and its SQLite companions.
    static void removeTemporary(const QString& path);
    // Renames from over to in one step (replacing to), after flushing from to the disk, then flushes the folder
    // so the rename itself survives a power cut.
    static bool replace(const QString& from, const QString& to, QString* reason);
    // The store error code for a failed system call of a save.
    static int writeCode(int systemError);
    // The system's text for an errno value.
    static QString systemReason(int systemError);
};

} // namespace wf

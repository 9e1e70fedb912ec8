#pragma once

#include "platform/core/Error.h"

#include <QFile>
#include <QString>
#include <functional>

namespace wf {

// File handling the stores share.
class StoreFile {
public:
    // The error for a file that would not open for reading: missing, not permitted or other.
    static Error openError(const QString& path, const QFile& file);
    // Writes through QSaveFile, so the old file stays until the new one is complete and renamed over it.
    // write answers false with a reason when it fails; the fault injector is asked before the commit.
    static bool writeAtomically(const QString& path, const std::function<bool(QIODevice& out, QString* reason)>& write,
                                Error* error);
    // A path in the folder of path for a temporary file that is renamed into place later.
    static QString temporarySibling(const QString& path);
    // Renames from over to in one step (replacing to), after flushing from to the disk.
    static bool replace(const QString& from, const QString& to, QString* reason);
};

} // namespace wf

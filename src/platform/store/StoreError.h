#pragma once

#include "platform/core/Error.h"

namespace wf {

// Errors of the object model and the stores. Every one that concerns a file names it (ErrorKey::FilePath) and
// says what went wrong in its description.
class StoreError {
public:
    enum Code : int {
        FileReadUnknown = 256,
        FileReadNoPermission = 257,
        FileReadCorruptFile = 259,
        FileReadNoSuchFile = 260,
        FileWriteUnknown = 512,
        FileWriteNoPermission = 513,
        FileWriteOutOfSpace = 640,
        FileWriteVolumeReadOnly = 642,
        InvalidModel = 134000,
        // The file is sound but does not fit the model (unknown entity, property or type).
        IncompatibleModel = 134100,
        // A record handed to a save does not fit the model.
        InvalidRecord = 134030,
        // The file was changed by someone else since it was read or last saved: a save in place would lose
        // their work. Nothing was written.
        FileChangedSinceRead = 134050,
    };

    // "The store file "path" could not be read: reason."
    static Error readError(const QString& path, int code, const QString& reason);
    // "The store file "path" could not be saved: reason."
    static Error writeError(const QString& path, int code, const QString& reason);
    // The save error of FileChangedSinceRead.
    static Error changedFileError(const QString& path);
    // "The object model "path" is invalid: reason."
    static Error modelError(const QString& path, const QString& reason);
    // The reason that an Error above carries.
    static QString reason(const Error& error);
};

} // namespace wf

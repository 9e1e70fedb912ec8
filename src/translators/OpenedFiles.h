#pragma once

#include "platform/core/FourCharCode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace wf {

// What a file opened from the desktop or the command line is: one of our documents, or a
// statement for the import assistant (OFX and QFX read as OFX, QIF as QIF).
enum class OpenedFileKind { Document, ImportOFX, ImportQIF, Unknown };

// Where an import file opened from outside goes.
enum class OpenedImportTarget {
    FrontDocument, // the document of the main window in front
    LastDocument,  // none in front: the document used last is opened first
    Alert,         // neither: "The file cannot be imported."
};

namespace OpenedFiles {

// By extension, ignoring case; a name of no kind of ours by its content, as File > Open tells it.
OpenedFileKind kindForPath(const QString& path);
// '.OFX' or '.QIF' for import kinds.
std::optional<FourCharCode> importFormat(OpenedFileKind kind);
OpenedImportTarget importTarget(bool hasFrontDocument, bool hasLastDocument);

// A path a running program takes from outside: absolute, naming an existing regular file (no
// folder, device or socket, after links) of one of our kinds.
bool acceptsPath(const QString& path);

// The message a second start sends the first: a JSON array of absolute paths.
QByteArray encodeHandOff(const QStringList& paths);
struct HandOff {
    bool wellFormed = false; // a JSON array of strings, within the size bounds
    QStringList accepted;    // in the message's order
    QStringList refused;
};
HandOff decodeHandOff(const QByteArray& message);
inline constexpr qsizetype MaxHandOffBytes = 1 << 20;
inline constexpr qsizetype MaxHandOffPaths = 1000;

// Command-line arguments made absolute against the working folder.
QStringList absolutePaths(const QStringList& arguments, const QString& workingFolder);

} // namespace OpenedFiles

} // namespace wf

#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// XML property lists (<plist version="1.0">) to and from QVariant:
// dict ↔ QVariantMap, array ↔ QVariantList, string ↔ QString, integer ↔ qint64, real ↔ double,
// true/false ↔ bool, date ↔ QDateTime (UTC), data ↔ QByteArray.
namespace wf::PropertyList {

// Errors of malformed input: domain ErrorDomain::Cocoa, code 3840, a description naming the line.
constexpr int ReadCorruptError = 3840;
constexpr int WriteInvalidError = 3851;
constexpr int FileReadNoSuchFileError = 260;
constexpr int FileReadUnknownError = 256;
// Deeper nesting is refused on reading and writing.
constexpr int MaxDepth = 256;

// Untrusted input: no DTD processing, no entities besides the five predefined ones, bounded depth.
// On failure: an invalid QVariant and *error set.
QVariant read(const QByteArray& xml, Error* error);
// Also reads Qt resources (":/name.plist"). The error carries the path under ErrorKey::FilePath.
QVariant readFile(const QString& path, Error* error);
// Dict keys are written sorted. A value of another type (or nil) fails with WriteInvalidError
// and an empty result.
QByteArray write(const QVariant& value, Error* error = nullptr);

} // namespace wf::PropertyList

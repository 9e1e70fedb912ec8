#pragma once

#include <QString>
#include <QVariantMap>

namespace wf {

// A store's metadata: the document's keys ("DocumentVersion", "ApplicationVersion", ...) and the store's own.
// Values may be bool, signed and unsigned integers, double, QString, QDateTime, QByteArray, and lists and maps
// of these; signed integers come back as qlonglong and unsigned ones as qulonglong.
using StoreMetadata = QVariantMap;

namespace MetadataKey {
inline const QString DocumentVersion = QStringLiteral("DocumentVersion");
inline const QString ApplicationVersion = QStringLiteral("ApplicationVersion");
// Written by every store on save, whatever the caller gave: "Binary", "SQLite" or "XML".
inline const QString StoreType = QStringLiteral("StoreType");
// The object model's name and version identifier, written on save.
inline const QString ModelName = QStringLiteral("ModelName");
inline const QString ModelVersion = QStringLiteral("ModelVersion");
} // namespace MetadataKey

} // namespace wf

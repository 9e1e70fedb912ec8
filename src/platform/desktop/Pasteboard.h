#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QClipboard;
class QMimeData;

namespace wf {

// Copied object graphs on the clipboard and in drags: each pasteboard type ("LedgerTransactions") is one MIME
// type whose data carries the source document's identifier and the archive.
class Pasteboard {
public:
    struct Contents {
        QString documentIdentifier;
        QByteArray archive;
        bool operator==(const Contents&) const = default;
    };

    // "application/x-wrenfold-<type>"; the type's characters outside letters, digits, '.', '-' and '_' are
    // dropped.
    static QString mimeTypeForType(const QString& type);
    static QByteArray encode(const Contents& contents);
    // None when the data is not one this program wrote.
    static std::optional<Contents> decode(const QByteArray& data);

    // Data of the type on the mime data; the caller owns it.
    static QMimeData* mimeData(const QString& type, const Contents& contents);
    static void addContents(QMimeData& mime, const QString& type, const Contents& contents);
    static std::optional<Contents> contents(const QMimeData* mime, const QString& type);
    static bool hasType(const QMimeData* mime, const QString& type);

    // The general pasteboard: the desktop clipboard.
    static void writeToClipboard(const QString& type, const Contents& contents);
    static std::optional<Contents> readFromClipboard(const QString& type);
};

} // namespace wf

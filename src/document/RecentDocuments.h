#pragma once

#include <QString>
#include <QStringList>

namespace wf {

// The documents opened or saved lately, most recent first, kept in the user defaults; and the last document,
// which the application reopens at start-up.
class RecentDocuments {
public:
    static inline const QString RecentDocumentsKey = QStringLiteral("RecentDocumentPaths");
    static inline const QString LastDocumentURLKey = QStringLiteral("LastDocumentURL");
    static constexpr int MaximumCount = 10;

    static QStringList paths();
    static void noteDocument(const QString& path);
    static void clear();

    // The first valid document among the recent ones.
    static QString findLastDocumentURL();
    // "LastDocumentURL" when it names a valid document, else findLastDocumentURL().
    static QString lastDocumentURL();
    static void setLastDocumentURL(const QString& path);
};

} // namespace wf

/*
 * Keeps the paths of recently used documents, and of the last one, in the standard user defaults.
 * The class holds no state of its own: each call reads the stored list again, and noteDocument()
 * writes the whole list back.
 */
#include "document/RecentDocuments.h"

#include "document/DocumentFiles.h"
#include "platform/core/UserDefaults.h"

#include <QFileInfo>

namespace wf {

QStringList RecentDocuments::paths() {
    QStringList result;
    // The stored array may hold anything, so entries that are not strings, or are empty, are
    // passed over.
    for (const QVariant& v : UserDefaults::standard().arrayForKey(RecentDocumentsKey))
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
            result.append(v.toString());
    return result;
}

void RecentDocuments::noteDocument(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = paths();
    // Removing before prepending keeps a path from appearing twice: noting C in A, B, C gives C,
    // A, B.
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > MaximumCount)
        list.removeLast();
    UserDefaults::standard().setObject(QVariant(list).toList(), RecentDocumentsKey);
}

void RecentDocuments::clear() { UserDefaults::standard().setObject(QVariant(), RecentDocumentsKey); }

QString RecentDocuments::findLastDocumentURL() {
    for (const QString& path : paths())
        if (DocumentFiles::isValidDocumentURL(path))
            return path;
    return {};
}

QString RecentDocuments::lastDocumentURL() {
    const QVariant stored = UserDefaults::standard().objectForKey(LastDocumentURLKey);
    if (stored.typeId() == QMetaType::QString && DocumentFiles::isValidDocumentURL(stored.toString()))
        return stored.toString();
    return findLastDocumentURL();
}

void RecentDocuments::setLastDocumentURL(const QString& path) {
    UserDefaults::standard().setObject(path, LastDocumentURLKey);
}

} // namespace wf

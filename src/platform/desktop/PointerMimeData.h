#pragma once

#include "platform/desktop/Pasteboard.h"

#include <QHash>
#include <QMimeData>

namespace wf {

// Mime data of a drag that also carries data meant only for this running program ("LedgerTransactionPointers":
// object ids). That data is held by the object itself, never offered as a format: it is not serialised, never
// reaches the clipboard or another program, and a drop reads it only from the very object the drag made.
class PointerMimeData : public QMimeData {
public:
    void setPointers(const QString& type, const Pasteboard::Contents& contents) { m_pointers.insert(type, contents); }
    // None unless the mime data is a PointerMimeData of this program holding the type.
    static std::optional<Pasteboard::Contents> pointers(const QMimeData* mime, const QString& type);

private:
    QHash<QString, Pasteboard::Contents> m_pointers;
};

} // namespace wf

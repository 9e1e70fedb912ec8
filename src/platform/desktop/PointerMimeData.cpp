/*
 * Finds contents held in the object itself by casting the mime data to this class; null, other
 * mime data or an unset type gives nothing.
 */
#include "platform/desktop/PointerMimeData.h"

namespace wf {

std::optional<Pasteboard::Contents> PointerMimeData::pointers(const QMimeData* mime, const QString& type) {
    const auto* own = dynamic_cast<const PointerMimeData*>(mime);
    if (!own)
        return std::nullopt;
    const auto it = own->m_pointers.constFind(type);
    if (it == own->m_pointers.cend())
        return std::nullopt;
    return *it;
}

} // namespace wf

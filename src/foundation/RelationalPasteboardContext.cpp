/*
 * Creates the pasteboard objects and keeps them alive until the context goes.
 */
#include "foundation/RelationalPasteboardContext.h"

#include "foundation/RelationalPasteboardObject.h"

namespace wf {

// Defined here because destroying the owned objects needs their complete type.
RelationalPasteboardContext::RelationalPasteboardContext() = default;
RelationalPasteboardContext::~RelationalPasteboardContext() = default;

RelationalPasteboardObject* RelationalPasteboardContext::make(const QString& entityName, bool isProxy) {
    m_objects.push_back(std::make_unique<RelationalPasteboardObject>(entityName, isProxy));
    return m_objects.back().get();
}

} // namespace wf

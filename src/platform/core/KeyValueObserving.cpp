/*
 * Ends a token's observation through its store; an empty or already removed token does nothing.
 */
#include "platform/core/KeyValueObserving.h"

#include "platform/core/KeyValueObservers.h"

namespace wf {

void ObservationToken::remove() {
    if (m_slot)
        KeyValueObservers::remove(*m_slot);
    m_slot.reset();
}

bool ObservationToken::isActive() const { return m_slot && m_slot->owner; }

} // namespace wf

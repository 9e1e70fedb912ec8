/*
 * Guards the stub's own disable count, separate from the base class's private one: after one
 * disable, a second enable raises.
 */
#include "model/CapitalGainsManagerStub.h"

#include "platform/core/Exception.h"

namespace wf {

void CapitalGainsManagerStub::enableCapitalGainCalculations() {
    if (m_disabled < 1)
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("Error: Illegal attempt to enable a CapitalGainsManager without a previous "
                                        "disable request."));
    --m_disabled;
}

} // namespace wf

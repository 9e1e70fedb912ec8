/*
 * Returns the base currency of the ledger for a scheduled group, logging a note on each call so
 * the caller can be traced.
 */
#include "model/ScheduledTransactionGroup.h"

#include "platform/core/Log.h"

namespace wf {

Currency* ScheduledTransactionGroup::baseCurrency() const {
    log::note(
        QStringLiteral("-[ScheduledTransactionGroup baseCurrency] is being called and probably shouldn't be. Set a "
                       "breakpoint to see who's invoking this method."));
    return ledgerBaseCurrency();
}

} // namespace wf

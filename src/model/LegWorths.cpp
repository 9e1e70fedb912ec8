#include "model/LegWorths.h"

#include "model/LedgerTransaction.h"
#include "model/LedgerTransactionGroup.h"

namespace wf {

void LegWorths::record(ManagedObject* object) {
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object)) {
        m_kept.append({leg, leg->currency(), leg->cashValue()});
    } else if (auto* group = dynamic_cast<LedgerTransactionGroup*>(object)) {
        for (LedgerTransaction* member : group->transactions())
            record(member);
        for (LedgerTransactionGroup* inner : group->transactionGroups())
            record(inner);
    }
}

void LegWorths::restore() {
    for (const Kept& kept : std::as_const(m_kept)) {
        LedgerTransaction* leg = kept.leg;
        if (leg->isDeleted() || leg->currency() == kept.currency || leg->isForeignCurrency())
            continue;
        // In its base currency the amount is the worth; the other currencies' moves keep the base amount.
        if (leg->amount() != kept.worth)
            leg->setAmount(kept.worth);
    }
    m_kept.clear();
}

} // namespace wf

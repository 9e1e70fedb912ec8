#include "model/ScheduledTransactionGroup.h"

#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/store/SetterOrder.h"

namespace wf {

LedgerAccount* ScheduledTransactionGroup::account() const { return primitive<LedgerAccount*>(Key::account); }

// No equality test: the same account is stored and pushed again.
void ScheduledTransactionGroup::setAccount(LedgerAccount* account) {
    const PushGuard guard(this);
    if (guard.alreadyPushing())
        return;
    SetterOrder::set(this, Key::account, account, Posting::None, nullptr, &ScheduledTransactionGroup::didSetAccount);
}

// Pushes a new account to the sub-groups (whose own setters push further) and to the members.
void ScheduledTransactionGroup::didSetAccount(LedgerAccount*) {
    LedgerAccount* now = account();
    if (!now)
        return;
    for (ScheduledTransactionGroup* child : scheduledTransactionGroups())
        child->setAccount(now);
    for (ScheduledTransaction* leg : scheduledTransactions())
        leg->setAccount(now);
}

ScheduledTransactionGroup* ScheduledTransactionGroup::scheduledTransactionGroup() const {
    return primitive<ScheduledTransactionGroup*>(Key::scheduledTransactionGroup);
}
void ScheduledTransactionGroup::setScheduledTransactionGroup(ScheduledTransactionGroup* parent) {
    SetterOrder::set(this, Key::scheduledTransactionGroup, parent, Posting::None);
}
QList<ScheduledTransactionGroup*> ScheduledTransactionGroup::scheduledTransactionGroups() const {
    return membersForKey<ScheduledTransactionGroup>(Key::scheduledTransactionGroups);
}
void ScheduledTransactionGroup::setScheduledTransactionGroups(const QList<ScheduledTransactionGroup*>& groups) {
    setMembersForKey(Key::scheduledTransactionGroups, groups);
}
void ScheduledTransactionGroup::addScheduledTransactionGroupsObject(ScheduledTransactionGroup* group) {
    addObjectForKey(Key::scheduledTransactionGroups, group);
}
void ScheduledTransactionGroup::removeScheduledTransactionGroupsObject(ScheduledTransactionGroup* group) {
    removeObjectForKey(Key::scheduledTransactionGroups, group);
}
QList<ScheduledTransaction*> ScheduledTransactionGroup::scheduledTransactions() const {
    return membersForKey<ScheduledTransaction>(Key::scheduledTransactions);
}
void ScheduledTransactionGroup::setScheduledTransactions(const QList<ScheduledTransaction*>& legs) {
    setMembersForKey(Key::scheduledTransactions, legs);
}
void ScheduledTransactionGroup::addScheduledTransactionsObject(ScheduledTransaction* leg) {
    addObjectForKey(Key::scheduledTransactions, leg);
}
void ScheduledTransactionGroup::removeScheduledTransactionsObject(ScheduledTransaction* leg) {
    removeObjectForKey(Key::scheduledTransactions, leg);
}

Currency* ScheduledTransactionGroup::currency() const {
    const LedgerAccount* own = account();
    return own ? own->currency() : nullptr;
}

Currency* ScheduledTransactionGroup::baseCurrency() const {
    log::note(
        QStringLiteral("-[ScheduledTransactionGroup baseCurrency] is being called and probably shouldn't be. Set a "
                       "breakpoint to see who's invoking this method."));
    const LedgerAccount* own = account();
    const Ledger* ledger = own ? own->ledger() : nullptr;
    return ledger ? ledger->baseCurrency() : nullptr;
}

const KeyValueTable& ScheduledTransactionGroup::staticKeyTable() {
    using G = ScheduledTransactionGroup;
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<G> table = KeyTable<G>(&GenericGroup::staticKeyTable())
                                         .property(Key::account, &G::account, &G::setAccount, M)
                                         .property(Key::scheduledTransactionGroup, &G::scheduledTransactionGroup,
                                                   &G::setScheduledTransactionGroup, M)
                                         .property(Key::currency, &G::currency)
                                         .property(Key::baseCurrency, &G::baseCurrency);
    return table;
}

} // namespace wf

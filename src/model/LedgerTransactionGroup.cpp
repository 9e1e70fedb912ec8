/*
 * Keeps a group of ledger legs and its nested sub-groups on one account and exposes its relations
 * through string keys. An account change is stored first, then pushed down the tree, then
 * announced, so whoever receives the update finds the members already handled. Both currencies are
 * derived from the account on each call, so they follow it without being stored.
 */
#include "model/LedgerTransactionGroup.h"

#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/store/SetterOrder.h"

namespace wf {

LedgerAccount* LedgerTransactionGroup::account() const { return primitive<LedgerAccount*>(Key::account); }

void LedgerTransactionGroup::setAccount(LedgerAccount* account) {
    LedgerAccount* old = this->account();
    // Only a repeated non-null account stops here. Null passes even when the group has no account,
    // so clearing twice stores and posts twice.
    if (account && account == old)
        return;
    // Stays in scope until the method returns, so a call that comes back to this group during the
    // push or the posting ends at the check below.
    const PushGuard guard(this);
    if (guard.alreadyPushing())
        return;
    // Posts nothing itself, because the update goes out by hand below, once the members have been
    // handled.
    SetterOrder::set(this, Key::account, account, Posting::None);
    didSetAccount(old);
    postUpdateForKey(Key::account, objectValue(old), objectValue(account));
}

// Pushes a new account to the sub-groups (whose own setters push further) and to the members.
void LedgerTransactionGroup::didSetAccount(LedgerAccount*) {
    // Reads the stored value, so the new account must be set before this runs. When it is null the
    // members keep the account they had.
    LedgerAccount* now = account();
    if (!now)
        return;
    for (LedgerTransactionGroup* child : transactionGroups())
        child->setAccount(now);
    for (LedgerTransaction* leg : transactions())
        leg->setAccount(now);
}

LedgerTransactionGroup* LedgerTransactionGroup::transactionGroup() const {
    return primitive<LedgerTransactionGroup*>(Key::transactionGroup);
}
void LedgerTransactionGroup::setTransactionGroup(LedgerTransactionGroup* parent) {
    SetterOrder::set(this, Key::transactionGroup, parent, Posting::Update);
}
QList<LedgerTransactionGroup*> LedgerTransactionGroup::transactionGroups() const {
    return membersForKey<LedgerTransactionGroup>(Key::transactionGroups);
}
void LedgerTransactionGroup::setTransactionGroups(const QList<LedgerTransactionGroup*>& groups) {
    setMembersForKey(Key::transactionGroups, groups);
}
void LedgerTransactionGroup::addTransactionGroupsObject(LedgerTransactionGroup* group) {
    addObjectForKey(Key::transactionGroups, group);
}
void LedgerTransactionGroup::removeTransactionGroupsObject(LedgerTransactionGroup* group) {
    removeObjectForKey(Key::transactionGroups, group);
}
QList<LedgerTransaction*> LedgerTransactionGroup::transactions() const {
    return membersForKey<LedgerTransaction>(Key::transactions);
}
void LedgerTransactionGroup::setTransactions(const QList<LedgerTransaction*>& legs) {
    setMembersForKey(Key::transactions, legs);
}
void LedgerTransactionGroup::addTransactionsObject(LedgerTransaction* leg) { addObjectForKey(Key::transactions, leg); }
void LedgerTransactionGroup::removeTransactionsObject(LedgerTransaction* leg) {
    removeObjectForKey(Key::transactions, leg);
}

Currency* LedgerTransactionGroup::currency() const {
    const LedgerAccount* own = account();
    return own ? own->currency() : nullptr;
}

Currency* LedgerTransactionGroup::baseCurrency() const {
    const LedgerAccount* own = account();
    // Yields null if either the account or its ledger is absent.
    const Ledger* ledger = own ? own->ledger() : nullptr;
    return ledger ? ledger->baseCurrency() : nullptr;
}

const KeyValueTable& LedgerTransactionGroup::staticKeyTable() {
    using G = LedgerTransactionGroup;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Built once, on the first call, on top of the GenericGroup table. The two currency keys have
    // no setter because their values are derived.
    static const KeyTable<G> table =
        KeyTable<G>(&GenericGroup::staticKeyTable())
            .property(Key::account, &G::account, &G::setAccount, M)
            .property(Key::transactionGroup, &G::transactionGroup, &G::setTransactionGroup, M)
            .property(Key::currency, &G::currency)
            .property(Key::baseCurrency, &G::baseCurrency);
    return table;
}

} // namespace wf

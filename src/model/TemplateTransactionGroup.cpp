/*
 * Keeps a tree of groups and memorized legs on one account. A new account is stored in the group,
 * pushed down through the sub-groups to the legs, and only then posted. The methods that change
 * parents and members just pass on to the store's helpers and push no account themselves. Currency
 * is read through the account, so it needs no push of its own.
 */
#include "model/TemplateTransactionGroup.h"

#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/TemplateTransaction.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/store/SetterOrder.h"

namespace wf {

LedgerAccount* TemplateTransactionGroup::account() const { return primitive<LedgerAccount*>(Key::account); }

void TemplateTransactionGroup::setAccount(LedgerAccount* account) {
    // Read before the store, since the posted update needs the value that is about to be replaced.
    LedgerAccount* old = this->account();
    // Only a non-null account can take this short way out; null goes on through the store and the
    // post.
    if (account && account == old)
        return;
    // A call that comes back to this group while its push is still running leaves before it stores
    // anything. The guard is a named local so that it lasts until after the post.
    const PushGuard guard(this);
    if (guard.alreadyPushing())
        return;
    SetterOrder::set(this, Key::account, account, Posting::None);
    didSetAccount(old);
    // Posted last, so that an observer who looks at the members finds them already moved. Moving a
    // group from A to B stores B, sets B on its sub-groups and legs, then posts A as old and B as
    // new.
    postUpdateForKey(Key::account, objectValue(old), objectValue(account));
}

// Pushes a new account to the sub-groups (whose own setters push further) and to the members.
void TemplateTransactionGroup::didSetAccount(LedgerAccount*) {
    // Null stops the push: clearing a group's account leaves its sub-groups and legs on the
    // accounts they have.
    LedgerAccount* now = account();
    if (!now)
        return;
    // A sub-group already on the new account returns at once from its setter, so nothing below it
    // is visited in this push.
    for (TemplateTransactionGroup* child : templateTransactionGroups())
        child->setAccount(now);
    for (TemplateTransaction* leg : templateTransactions())
        leg->setAccount(now);
}

TemplateTransactionGroup* TemplateTransactionGroup::templateTransactionGroup() const {
    return primitive<TemplateTransactionGroup*>(Key::templateTransactionGroup);
}
void TemplateTransactionGroup::setTemplateTransactionGroup(TemplateTransactionGroup* parent) {
    SetterOrder::set(this, Key::templateTransactionGroup, parent, Posting::None);
}
QList<TemplateTransactionGroup*> TemplateTransactionGroup::templateTransactionGroups() const {
    return membersForKey<TemplateTransactionGroup>(Key::templateTransactionGroups);
}
void TemplateTransactionGroup::setTemplateTransactionGroups(const QList<TemplateTransactionGroup*>& groups) {
    setMembersForKey(Key::templateTransactionGroups, groups);
}
void TemplateTransactionGroup::addTemplateTransactionGroupsObject(TemplateTransactionGroup* group) {
    addObjectForKey(Key::templateTransactionGroups, group);
}
void TemplateTransactionGroup::removeTemplateTransactionGroupsObject(TemplateTransactionGroup* group) {
    removeObjectForKey(Key::templateTransactionGroups, group);
}
QList<TemplateTransaction*> TemplateTransactionGroup::templateTransactions() const {
    return membersForKey<TemplateTransaction>(Key::templateTransactions);
}
void TemplateTransactionGroup::setTemplateTransactions(const QList<TemplateTransaction*>& legs) {
    setMembersForKey(Key::templateTransactions, legs);
}
void TemplateTransactionGroup::addTemplateTransactionsObject(TemplateTransaction* leg) {
    addObjectForKey(Key::templateTransactions, leg);
}
void TemplateTransactionGroup::removeTemplateTransactionsObject(TemplateTransaction* leg) {
    removeObjectForKey(Key::templateTransactions, leg);
}

Currency* TemplateTransactionGroup::currency() const {
    const LedgerAccount* own = account();
    return own ? own->currency() : nullptr;
}

Currency* TemplateTransactionGroup::baseCurrency() const { return nullptr; }

const KeyValueTable& TemplateTransactionGroup::staticKeyTable() {
    using G = TemplateTransactionGroup;
    constexpr KeyNotification M = KeyNotification::Manual;
    // The GenericGroup table is finished before this one chains to it. Both currencies are
    // registered with a getter only, so they can be read by key but not set through this table.
    static const KeyTable<G> table =
        KeyTable<G>(&GenericGroup::staticKeyTable())
            .property(Key::account, &G::account, &G::setAccount, M)
            .property(Key::templateTransactionGroup, &G::templateTransactionGroup, &G::setTemplateTransactionGroup, M)
            .property(Key::currency, &G::currency)
            .property(Key::baseCurrency, &G::baseCurrency);
    return table;
}

} // namespace wf

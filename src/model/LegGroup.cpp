/*
 * Shared implementation for groups that hold legs and sub-groups of their own kind under one
 * account. The concrete class supplies the storage keys for its parent, sub-groups and legs, while
 * the template arguments choose how account changes spread and whether a new parent is posted.
 * Setting an account stores it and then walks down through the setters of sub-groups and legs. The
 * bodies are compiled here only for the kinds instantiated at the end.
 */
#include "model/LegGroup.h"

#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LedgerTransactionGroup.h"
#include "model/ScheduledTransaction.h"
#include "model/ScheduledTransactionGroup.h"
#include "model/TemplateTransaction.h"
#include "model/TemplateTransactionGroup.h"
#include "platform/core/KeyValueTable.h"

namespace wf {

template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
LedgerAccount* LegGroup<Group, Leg, Change, ParentPosting>::account() const {
    return primitive<LedgerAccount*>(Key::account);
}

// Sets the account under one of two policies, chosen at compile time. Take a group already on
// account B that is given B again: with PostedWhenChanged it returns at once, with AlwaysPushed it
// stores B and pushes it to the members once more. Moving from A to B under PostedWhenChanged
// stores B, moves the members, then posts a single update from A to B.
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
void LegGroup<Group, Leg, Change, ParentPosting>::setAccount(LedgerAccount* account) {
    // Valid only because the concrete class derives from this template with itself as Group.
    auto* self = static_cast<Group*>(this);
    if constexpr (Change == GroupAccountChange::AlwaysPushed) {
        // This branch has no equality test, so the guard alone ends a call that returns to a group
        // still pushing.
        const PushGuard guard(this);
        if (guard.alreadyPushing())
            return;
        // Hands the push to the setter helper as a callback and posts no account update from here.
        SetterOrder::set(self, Key::account, account, Posting::None, nullptr, &LegGroup::didSetAccount);
    } else {
        LedgerAccount* old = this->account();
        // Null is let through even if the old account was null, so clearing always reaches the
        // store and the posting.
        if (account && account == old)
            return;
        const PushGuard guard(this);
        if (guard.alreadyPushing())
            return;
        SetterOrder::set(self, Key::account, account, Posting::None);
        // Must follow the store, since the push reads the account back from the group instead of
        // taking it as an argument.
        didSetAccount(old);
        postUpdateForKey(Key::account, objectValue(old), objectValue(account));
    }
}

template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
void LegGroup<Group, Leg, Change, ParentPosting>::didSetAccount(LedgerAccount*) {
    // The parameter, the old account, is not needed. A cleared group leaves its sub-groups and
    // legs on their previous account.
    LedgerAccount* now = account();
    if (!now)
        return;
    // The loop runs over a list returned by value, so membership changes made by a child's setter
    // do not disturb it.
    for (Group* child : groups())
        child->setAccount(now);
    for (Leg* leg : legs())
        leg->setAccount(now);
}

template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
Currency* LegGroup<Group, Leg, Change, ParentPosting>::currency() const {
    const LedgerAccount* own = account();
    return own ? own->currency() : nullptr;
}

template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
Currency* LegGroup<Group, Leg, Change, ParentPosting>::ledgerBaseCurrency() const {
    const LedgerAccount* own = account();
    const Ledger* ledger = own ? own->ledger() : nullptr;
    return ledger ? ledger->baseCurrency() : nullptr;
}

template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
Group* LegGroup<Group, Leg, Change, ParentPosting>::parentGroup() const {
    return primitive<Group*>(Group::parentKey());
}
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
void LegGroup<Group, Leg, Change, ParentPosting>::setParentGroup(Group* parent) {
    // The posting mode is fixed per kind: of the instantiations below, only the ledger one posts
    // an update when its parent changes.
    SetterOrder::set(static_cast<Group*>(this), Group::parentKey(), parent, ParentPosting);
}
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
QList<Group*> LegGroup<Group, Leg, Change, ParentPosting>::groups() const {
    return membersForKey<Group>(Group::groupsKey());
}
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
void LegGroup<Group, Leg, Change, ParentPosting>::setGroups(const QList<Group*>& groups) {
    setMembersForKey(Group::groupsKey(), groups);
}
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
void LegGroup<Group, Leg, Change, ParentPosting>::addGroup(Group* group) {
    addObjectForKey(Group::groupsKey(), group);
}
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
void LegGroup<Group, Leg, Change, ParentPosting>::removeGroup(Group* group) {
    removeObjectForKey(Group::groupsKey(), group);
}
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
QList<Leg*> LegGroup<Group, Leg, Change, ParentPosting>::legs() const {
    return membersForKey<Leg>(Group::legsKey());
}
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
void LegGroup<Group, Leg, Change, ParentPosting>::setLegs(const QList<Leg*>& legs) {
    setMembersForKey(Group::legsKey(), legs);
}
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
void LegGroup<Group, Leg, Change, ParentPosting>::addLeg(Leg* leg) {
    addObjectForKey(Group::legsKey(), leg);
}
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
void LegGroup<Group, Leg, Change, ParentPosting>::removeLeg(Leg* leg) {
    removeObjectForKey(Group::legsKey(), leg);
}

template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
const KeyValueTable& LegGroup<Group, Leg, Change, ParentPosting>::staticKeyTable() {
    constexpr KeyNotification M = KeyNotification::Manual;
    // Each instantiation owns a separate table, filled on first use with the key names of its
    // Group.
    static const KeyTable<Group> table =
        KeyTable<Group>(&GenericGroup::staticKeyTable())
            .property(Key::account, &LegGroup::account, &LegGroup::setAccount, M)
            .property(Group::parentKey(), &LegGroup::parentGroup, &LegGroup::setParentGroup, M)
            .property(Key::currency, &LegGroup::currency)
            .property(Key::baseCurrency, &Group::baseCurrency);
    return table;
}

// Other source files link against these instantiations, so a new kind of group needs its own entry
// with exactly the arguments of its base class, and its header included above.
template class LegGroup<LedgerTransactionGroup, LedgerTransaction, GroupAccountChange::PostedWhenChanged,
                        Posting::Update>;
template class LegGroup<ScheduledTransactionGroup, ScheduledTransaction, GroupAccountChange::AlwaysPushed,
                        Posting::None>;
template class LegGroup<TemplateTransactionGroup, TemplateTransaction, GroupAccountChange::PostedWhenChanged,
                        Posting::None>;

} // namespace wf

#pragma once

#include "model/GenericGroup.h"
#include "platform/store/SetterOrder.h"

#include <QList>

namespace wf {

class Currency;
class LedgerAccount;

// How a group of legs takes a new account.
enum class GroupAccountChange {
    // The same account again does nothing; the new one is stored, pushed down, then posted.
    PostedWhenChanged,
    // Whatever it was before, the account is stored and pushed down from within the change; nothing is posted.
    AlwaysPushed,
};

// What the groups of the register's three kinds of legs share: an account pushed down to the sub-groups and
// the legs, a parent group, the sub-groups and the legs. Group names its keys with parentKey(), groupsKey() and
// legsKey() and answers baseCurrency() itself; the shared code is instantiated for the three groups only.
template <class Group, class Leg, GroupAccountChange Change, Posting ParentPosting>
class LegGroup : public GenericGroup {
public:
    struct Key : GenericGroup::Key {
        static inline const PropertyKey account{QStringLiteral("account")};
        static inline const PropertyKey currency{QStringLiteral("currency")};
        static inline const PropertyKey baseCurrency{QStringLiteral("baseCurrency")};
    };

    using GenericGroup::GenericGroup;

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);
    // Pushes a new account to the sub-groups (whose own setters push further) and to the members.
    void didSetAccount(LedgerAccount* oldAccount);

    // The account's currency.
    Currency* currency() const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }

protected:
    // The named relationships of each group answer through these.
    Group* parentGroup() const;
    void setParentGroup(Group* parent);
    QList<Group*> groups() const;
    void setGroups(const QList<Group*>& groups);
    void addGroup(Group* group);
    void removeGroup(Group* group);
    QList<Leg*> legs() const;
    void setLegs(const QList<Leg*>& legs);
    void addLeg(Leg* leg);
    void removeLeg(Leg* leg);

    // The base currency of the account's ledger.
    Currency* ledgerBaseCurrency() const;
};

} // namespace wf

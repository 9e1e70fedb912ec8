#include "model/LedgerAccountBalance.h"

#include "model/LedgerAccount.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void LedgerAccountBalance::setName(const QString& name) { SetterOrder::set(this, NameKey, name, Posting::None); }
void LedgerAccountBalance::setDate(const QDateTime& date) { SetterOrder::set(this, DateKey, date, Posting::None); }
void LedgerAccountBalance::setValue(double value) { SetterOrder::set(this, ValueKey, value, Posting::None); }
void LedgerAccountBalance::setType(FourCharCode type) { SetterOrder::set(this, TypeKey, type, Posting::None); }
void LedgerAccountBalance::setSortedIndex(int index) { SetterOrder::set(this, SortedIndexKey, index, Posting::None); }
LedgerAccount* LedgerAccountBalance::account() const { return primitive<LedgerAccount*>(AccountKey); }
void LedgerAccountBalance::setAccount(LedgerAccount* account) {
    SetterOrder::set(this, AccountKey, account, Posting::None);
}

bool LedgerAccountBalance::validateValue(const QString& key, QVariant* value, Error* error) {
    if (key == DateKey || key == TypeKey)
        return true;
    return ManagedObject::validateValue(key, value, error);
}

const KeyValueTable& LedgerAccountBalance::staticKeyTable() {
    using B = LedgerAccountBalance;
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<B> table = KeyTable<B>(&ManagedObject::staticKeyTable())
                                         .property(NameKey, &B::name, &B::setName, M)
                                         .property(DateKey, &B::date, &B::setDate, M)
                                         .property(ValueKey, &B::value, &B::setValue, M)
                                         .property(TypeKey, &B::type, &B::setType, M)
                                         .property(SortedIndexKey, &B::sortedIndex, &B::setSortedIndex, M)
                                         .property(AccountKey, &B::account, &B::setAccount, M);
    return table;
}

} // namespace wf

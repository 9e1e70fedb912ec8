/*
 * Keeps the fields of a statement balance in the managed object's keyed storage. Each setter takes
 * the same route through SetterOrder, with no hooks and no posted update, and the getters read the
 * value back under the same key. The key table ties the keys to these accessors, so code that
 * knows only a key's name reaches the same fields.
 */
#include "model/LedgerAccountBalance.h"

#include "model/LedgerAccount.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void LedgerAccountBalance::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void LedgerAccountBalance::setDate(const QDateTime& date) { SetterOrder::set(this, Key::date, date, Posting::None); }
void LedgerAccountBalance::setValue(double value) { SetterOrder::set(this, Key::value, value, Posting::None); }
void LedgerAccountBalance::setType(FourCharCode type) { SetterOrder::set(this, Key::type, type, Posting::None); }
void LedgerAccountBalance::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
LedgerAccount* LedgerAccountBalance::account() const { return primitive<LedgerAccount*>(Key::account); }
void LedgerAccountBalance::setAccount(LedgerAccount* account) {
    SetterOrder::set(this, Key::account, account, Posting::None);
}

// Date and type return before ManagedObject's own validation, so for these two keys neither *value
// nor *error is touched.
bool LedgerAccountBalance::validateValue(const QString& key, QVariant* value, Error* error) {
    if (key == Key::date || key == Key::type)
        return true;
    return ManagedObject::validateValue(key, value, error);
}

const KeyValueTable& LedgerAccountBalance::staticKeyTable() {
    using B = LedgerAccountBalance;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Built on the first call and then shared by all balances; it extends ManagedObject's table,
    // so inherited keys stay reachable.
    static const KeyTable<B> table = KeyTable<B>(&ManagedObject::staticKeyTable())
                                         .property(Key::name, &B::name, &B::setName, M)
                                         .property(Key::date, &B::date, &B::setDate, M)
                                         .property(Key::value, &B::value, &B::setValue, M)
                                         .property(Key::type, &B::type, &B::setType, M)
                                         .property(Key::sortedIndex, &B::sortedIndex, &B::setSortedIndex, M)
                                         .property(Key::account, &B::account, &B::setAccount, M);
    return table;
}

} // namespace wf

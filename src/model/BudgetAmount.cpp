/*
 * Stores one budget line's fields and describes them to the object store. Each setter hands a key
 * and the new value to SetterOrder::set with Posting::None, and the getters read the same key back
 * through primitive, so the two meet only in the store's value for that key. The key table makes
 * the same getter and setter pairs reachable by key, while the conventions say how the stored
 * values behave: nil defaults, cached keys and the archived form of the colour.
 */
#include "model/BudgetAmount.h"

#include "model/Budget.h"
#include "model/LedgerAccount.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void BudgetAmount::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void BudgetAmount::setComment(const QString& comment) { SetterOrder::set(this, Key::comment, comment, Posting::None); }
void BudgetAmount::setUserDescription(const QString& description) {
    SetterOrder::set(this, Key::userDescription, description, Posting::None);
}
void BudgetAmount::setHighlightColour(const QColor& colour) {
    // An invalid colour is stored as an empty QVariant, meaning no value. Wrapping it directly
    // would give a QVariant that counts as valid although the colour inside is not.
    SetterOrder::set(this, Key::highlightColour, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}
void BudgetAmount::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void BudgetAmount::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
void BudgetAmount::setAmount(double amount) { SetterOrder::set(this, Key::amount, amount, Posting::None); }
// Any code is accepted here, as it is in setType: neither compares the value with NoFrequency or
// FlatAmount.
void BudgetAmount::setFrequency(FourCharCode frequency) {
    SetterOrder::set(this, Key::frequency, frequency, Posting::None);
}
void BudgetAmount::setType(FourCharCode type) { SetterOrder::set(this, Key::type, type, Posting::None); }

LedgerAccount* BudgetAmount::account() const { return primitive<LedgerAccount*>(Key::account); }
// Does not look for another line of the same budget that refers to this account, so keeping one
// line per account is up to the caller.
void BudgetAmount::setAccount(LedgerAccount* account) { SetterOrder::set(this, Key::account, account, Posting::None); }
Budget* BudgetAmount::budget() const { return primitive<Budget*>(Key::budget); }
void BudgetAmount::setBudget(Budget* budget) { SetterOrder::set(this, Key::budget, budget, Posting::None); }

const KeyValueTable& BudgetAmount::staticKeyTable() {
    using B = BudgetAmount;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Built on the first call and shared by all instances afterwards. It starts from
    // ManagedObject's table, so inherited keys stay reachable. highlightColourData has no row,
    // because it is handled as the companion of highlightColour in conventions().
    static const KeyTable<B> table = KeyTable<B>(&ManagedObject::staticKeyTable())
                                         .property(Key::name, &B::name, &B::setName, M)
                                         .property(Key::comment, &B::comment, &B::setComment, M)
                                         .property(Key::userDescription, &B::userDescription, &B::setUserDescription, M)
                                         .property(Key::highlightColour, &B::highlightColour, &B::setHighlightColour, M)
                                         .property(Key::marked, &B::marked, &B::setMarked, M)
                                         .property(Key::sortedIndex, &B::sortedIndex, &B::setSortedIndex, M)
                                         .property(Key::amount, &B::amount, &B::setAmount, M)
                                         .property(Key::frequency, &B::frequency, &B::setFrequency, M)
                                         .property(Key::type, &B::type, &B::setType, M)
                                         .property(Key::account, &B::account, &B::setAccount, M)
                                         .property(Key::budget, &B::budget, &B::setBudget, M);
    return table;
}

const EntityConventions& BudgetAmount::conventions() const {
    // The defaults give a line without stored values an amount of 0.0, the frequency 'None' and
    // the type 'FlBA', the same codes that Budget uses for the lines it inserts.
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::frequency, Key::type, Key::marked, Key::sortedIndex})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::amount, 0.0)
            .nilDefault(Key::frequency, NoFrequency)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0)
            .nilDefault(Key::type, FlatAmount);
    return c;
}

} // namespace wf

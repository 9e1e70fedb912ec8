#include "model/BudgetAmount.h"

#include "model/Budget.h"
#include "model/LedgerAccount.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void BudgetAmount::setName(const QString& name) { SetterOrder::set(this, NameKey, name, Posting::None); }
void BudgetAmount::setComment(const QString& comment) { SetterOrder::set(this, CommentKey, comment, Posting::None); }
void BudgetAmount::setUserDescription(const QString& description) {
    SetterOrder::set(this, UserDescriptionKey, description, Posting::None);
}
void BudgetAmount::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, HighlightColourKey, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}
void BudgetAmount::setMarked(bool marked) { SetterOrder::set(this, MarkedKey, marked, Posting::None); }
void BudgetAmount::setSortedIndex(int index) { SetterOrder::set(this, SortedIndexKey, index, Posting::None); }
void BudgetAmount::setAmount(double amount) { SetterOrder::set(this, AmountKey, amount, Posting::None); }
void BudgetAmount::setFrequency(FourCharCode frequency) {
    SetterOrder::set(this, FrequencyKey, frequency, Posting::None);
}
void BudgetAmount::setType(FourCharCode type) { SetterOrder::set(this, TypeKey, type, Posting::None); }

LedgerAccount* BudgetAmount::account() const { return primitive<LedgerAccount*>(AccountKey); }
void BudgetAmount::setAccount(LedgerAccount* account) { SetterOrder::set(this, AccountKey, account, Posting::None); }
Budget* BudgetAmount::budget() const { return primitive<Budget*>(BudgetKey); }
void BudgetAmount::setBudget(Budget* budget) { SetterOrder::set(this, BudgetKey, budget, Posting::None); }

const KeyValueTable& BudgetAmount::staticKeyTable() {
    using B = BudgetAmount;
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<B> table = KeyTable<B>(&ManagedObject::staticKeyTable())
                                         .property(NameKey, &B::name, &B::setName, M)
                                         .property(CommentKey, &B::comment, &B::setComment, M)
                                         .property(UserDescriptionKey, &B::userDescription, &B::setUserDescription, M)
                                         .property(HighlightColourKey, &B::highlightColour, &B::setHighlightColour, M)
                                         .property(MarkedKey, &B::marked, &B::setMarked, M)
                                         .property(SortedIndexKey, &B::sortedIndex, &B::setSortedIndex, M)
                                         .property(AmountKey, &B::amount, &B::setAmount, M)
                                         .property(FrequencyKey, &B::frequency, &B::setFrequency, M)
                                         .property(TypeKey, &B::type, &B::setType, M)
                                         .property(AccountKey, &B::account, &B::setAccount, M)
                                         .property(BudgetKey, &B::budget, &B::setBudget, M);
    return table;
}

const EntityConventions& BudgetAmount::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .cached({FrequencyKey, TypeKey, MarkedKey, SortedIndexKey})
            .companion(HighlightColourKey, HighlightColourDataKey, ArchivedCompanion::Kind::Colour)
            .nilDefault(AmountKey, 0.0)
            .nilDefault(FrequencyKey, NoFrequency)
            .nilDefault(MarkedKey, false)
            .nilDefault(SortedIndexKey, 0)
            .nilDefault(TypeKey, FlatAmount);
    return c;
}

} // namespace wf

#include "model/Budget.h"

#include "model/AccountingLibrary.h"
#include "model/BudgetAmount.h"
#include "model/LedgerAccount.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

#include <QSet>

namespace wf {

void Budget::setName(const QString& name) { SetterOrder::set(this, NameKey, name, Posting::None); }
void Budget::setComment(const QString& comment) { SetterOrder::set(this, CommentKey, comment, Posting::None); }
void Budget::setUserDescription(const QString& description) {
    SetterOrder::set(this, UserDescriptionKey, description, Posting::None);
}
void Budget::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, HighlightColourKey, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}
void Budget::setMarked(bool marked) { SetterOrder::set(this, MarkedKey, marked, Posting::None); }
void Budget::setSortedIndex(int index) { SetterOrder::set(this, SortedIndexKey, index, Posting::None); }

AccountingLibrary* Budget::library() const { return primitive<AccountingLibrary*>(LibraryKey); }
void Budget::setLibrary(AccountingLibrary* library) { SetterOrder::set(this, LibraryKey, library, Posting::None); }

QList<BudgetAmount*> Budget::budgetAmounts() const {
    QList<BudgetAmount*> out;
    for (ManagedObject* o : objectsForKey(BudgetAmountsKey))
        out.append(static_cast<BudgetAmount*>(o));
    return out;
}
void Budget::setBudgetAmounts(const QList<BudgetAmount*>& amounts) {
    setObjectsForKey(BudgetAmountsKey, QList<ManagedObject*>(amounts.begin(), amounts.end()));
}
void Budget::addBudgetAmountsObject(BudgetAmount* amount) { addObjectForKey(BudgetAmountsKey, amount); }
void Budget::removeBudgetAmountsObject(BudgetAmount* amount) { removeObjectForKey(BudgetAmountsKey, amount); }

QList<BudgetAmount*> Budget::insertMissingAmounts(const QList<LedgerAccount*>& accounts) {
    QSet<const LedgerAccount*> covered;
    for (const BudgetAmount* line : budgetAmounts())
        covered.insert(line->account());
    QList<BudgetAmount*> added;
    for (LedgerAccount* account : accounts) {
        if (!account || covered.contains(account))
            continue;
        covered.insert(account);
        auto* line = managedObjectContext()->insert<BudgetAmount>(BudgetAmount::EntityName);
        line->setAccount(account);
        line->setFrequency(BudgetAmount::NoFrequency);
        line->setType(BudgetAmount::FlatAmount);
        line->setBudget(this);
        added.append(line);
    }
    return added;
}

QList<BudgetAmount*> Budget::insertMissingAmounts() {
    AccountingLibrary* owner = library();
    return owner ? insertMissingAmounts(owner->accounts()) : QList<BudgetAmount*>();
}

const KeyValueTable& Budget::staticKeyTable() {
    using B = Budget;
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<B> table = KeyTable<B>(&ManagedObject::staticKeyTable())
                                         .property(NameKey, &B::name, &B::setName, M)
                                         .property(CommentKey, &B::comment, &B::setComment, M)
                                         .property(UserDescriptionKey, &B::userDescription, &B::setUserDescription, M)
                                         .property(HighlightColourKey, &B::highlightColour, &B::setHighlightColour, M)
                                         .property(MarkedKey, &B::marked, &B::setMarked, M)
                                         .property(SortedIndexKey, &B::sortedIndex, &B::setSortedIndex, M)
                                         .property(LibraryKey, &B::library, &B::setLibrary, M);
    return table;
}

const EntityConventions& Budget::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .cached({MarkedKey, SortedIndexKey})
            .companion(HighlightColourKey, HighlightColourDataKey, ArchivedCompanion::Kind::Colour)
            .nilDefault(MarkedKey, false)
            .nilDefault(SortedIndexKey, 0);
    return c;
}

} // namespace wf

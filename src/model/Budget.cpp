/*
 * Stores a budget's properties and its budget lines under keys of the managed object, and fills in
 * lines for accounts that have none. The setters go through SetterOrder, and the key table exposes
 * the same getters and setters by key, so a new property needs both a setter here and an entry
 * there. The lines are kept as a relationship of generic managed objects and converted on the way
 * in and out. Filling in lines starts from the library's accounts or from a list the caller
 * passes.
 */
#include "model/Budget.h"

#include "model/AccountingLibrary.h"
#include "model/BudgetAmount.h"
#include "model/LedgerAccount.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

#include <QSet>

namespace wf {

void Budget::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void Budget::setComment(const QString& comment) { SetterOrder::set(this, Key::comment, comment, Posting::None); }
void Budget::setUserDescription(const QString& description) {
    SetterOrder::set(this, Key::userDescription, description, Posting::None);
}
void Budget::setHighlightColour(const QColor& colour) {
    // An invalid colour is stored as an empty variant, so "no colour" is an absent value and not a
    // stored invalid one.
    SetterOrder::set(this, Key::highlightColour, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}
void Budget::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void Budget::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }

AccountingLibrary* Budget::library() const { return primitive<AccountingLibrary*>(Key::library); }
void Budget::setLibrary(AccountingLibrary* library) { SetterOrder::set(this, Key::library, library, Posting::None); }

QList<BudgetAmount*> Budget::budgetAmounts() const {
    QList<BudgetAmount*> out;
    // The cast is unchecked: only BudgetAmount objects may be stored under this key. The list is
    // built anew on each call, so changing it does not change the budget.
    for (ManagedObject* o : objectsForKey(Key::budgetAmounts))
        out.append(static_cast<BudgetAmount*>(o));
    return out;
}
void Budget::setBudgetAmounts(const QList<BudgetAmount*>& amounts) {
    setObjectsForKey(Key::budgetAmounts, QList<ManagedObject*>(amounts.begin(), amounts.end()));
}
void Budget::addBudgetAmountsObject(BudgetAmount* amount) { addObjectForKey(Key::budgetAmounts, amount); }
void Budget::removeBudgetAmountsObject(BudgetAmount* amount) { removeObjectForKey(Key::budgetAmounts, amount); }

QList<BudgetAmount*> Budget::insertMissingAmounts(const QList<LedgerAccount*>& accounts) {
    QSet<const LedgerAccount*> covered;
    for (const BudgetAmount* line : budgetAmounts())
        covered.insert(line->account());
    QList<BudgetAmount*> added;
    for (LedgerAccount* account : accounts) {
        if (!account || covered.contains(account))
            continue;
        // Marking the account at once keeps a repeated one from getting two lines: for A, B, A
        // with a line for B already there, a single line for A is added. A line without an account
        // puts null in the set, which is harmless because null accounts are skipped before the
        // lookup.
        covered.insert(account);
        auto* line = managedObjectContext()->insert<BudgetAmount>(BudgetAmount::EntityName);
        line->setAccount(account);
        line->setFrequency(BudgetAmount::NoFrequency);
        line->setType(BudgetAmount::FlatAmount);
        // The line joins the budget last, when its account, frequency and type are already set.
        line->setBudget(this);
        added.append(line);
    }
    return added;
}

QList<BudgetAmount*> Budget::insertMissingAmounts() {
    AccountingLibrary* owner = library();
    // A budget outside a library has no accounts to cover and gets an empty list.
    return owner ? insertMissingAmounts(owner->accounts()) : QList<BudgetAmount*>();
}

const KeyValueTable& Budget::staticKeyTable() {
    using B = Budget;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Built once on first use and shared by all budgets; it chains to the base class table, so
    // inherited keys still resolve.
    static const KeyTable<B> table = KeyTable<B>(&ManagedObject::staticKeyTable())
                                         .property(Key::name, &B::name, &B::setName, M)
                                         .property(Key::comment, &B::comment, &B::setComment, M)
                                         .property(Key::userDescription, &B::userDescription, &B::setUserDescription, M)
                                         .property(Key::highlightColour, &B::highlightColour, &B::setHighlightColour, M)
                                         .property(Key::marked, &B::marked, &B::setMarked, M)
                                         .property(Key::sortedIndex, &B::sortedIndex, &B::setSortedIndex, M)
                                         .property(Key::library, &B::library, &B::setLibrary, M);
    return table;
}

const EntityConventions& Budget::conventions() const {
    // Shared by every budget like the key table, so nothing in it may depend on a single object.
    // An unset mark reads as false and an unset index as 0.
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::marked, Key::sortedIndex})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0);
    return c;
}

} // namespace wf

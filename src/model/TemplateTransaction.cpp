/*
 * Stores one leg of a memorized split and answers for the whole split. Single values pass through
 * SetterOrder and the subordinate legs through the member helpers, while questions about balance,
 * the unassigned amount and the transfer account go to an AutobalanceCommand built for that one
 * call. The methods for undefined and nil keys let code written for entered legs run on a template
 * by quietly absorbing the keys it lacks. The key table and the conventions at the end are built
 * once, on first use, and serve all templates.
 */
#include "model/TemplateTransaction.h"

#include "model/AutobalanceCommand.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void TemplateTransaction::setExplanation(const QString& explanation) {
    SetterOrder::set(this, Key::explanation, explanation, Posting::None);
}
void TemplateTransaction::setType(FourCharCode type) { SetterOrder::set(this, Key::type, type, Posting::None); }
void TemplateTransaction::setCapitalGainsMethod(FourCharCode method) {
    SetterOrder::set(this, Key::capitalGainsMethod, method, Posting::None);
}
TemplateTransaction* TemplateTransaction::parentTransaction() const {
    return primitive<TemplateTransaction*>(Key::parentTransaction);
}
void TemplateTransaction::setParentTransaction(TemplateTransaction* parent) {
    SetterOrder::set(this, Key::parentTransaction, parent, Posting::None);
}
QList<TemplateTransaction*> TemplateTransaction::subordinateTransactions() const {
    return membersForKey<TemplateTransaction>(Key::subordinateTransactions);
}
void TemplateTransaction::setSubordinateTransactions(const QList<TemplateTransaction*>& templates) {
    setMembersForKey(Key::subordinateTransactions, templates);
}
void TemplateTransaction::addSubordinateTransactionsObject(TemplateTransaction* subordinate) {
    addObjectForKey(Key::subordinateTransactions, subordinate);
}
void TemplateTransaction::removeSubordinateTransactionsObject(TemplateTransaction* subordinate) {
    removeObjectForKey(Key::subordinateTransactions, subordinate);
}

// Worked out from the account at each call and not stored, so it follows a change of account. A
// leg without an account gives null, which callers must expect.
Currency* TemplateTransaction::currency() const {
    const LedgerAccount* own = account();
    return own ? own->currency() : nullptr;
}

// Goes up one level only: it answers the direct parent and does not look for a parent above that.
// The cast is needed because a const method hands out the leg itself as a modifiable object.
TemplateTransaction* TemplateTransaction::journalEntry() const {
    TemplateTransaction* parent = parentTransaction();
    return parent ? parent : const_cast<TemplateTransaction*>(this);
}

// The caller owns the new command. The template keeps no pointer to it, so a caller that needs
// several answers can hold one command instead of building one for each question.
std::unique_ptr<AutobalanceCommand> TemplateTransaction::autobalanceCommand() {
    return std::make_unique<AutobalanceCommand>(this);
}

// The command is a temporary that dies at the end of the statement; the result is a template,
// which does not belong to it.
TemplateTransaction* TemplateTransaction::primaryTransaction() { return autobalanceCommand()->templatePrimary(); }
ManagedObject* TemplateTransaction::primaryTransactionObject() { return primaryTransaction(); }

QList<ManagedObject*> TemplateTransaction::balancingTransactionObjects() {
    // The legs are copied, in the same order, into a list of base pointers, because a QList of a
    // derived pointer type does not convert to a QList of the base pointer type.
    const QList<TemplateTransaction*> legs = balancingTransactions();
    return QList<ManagedObject*>(legs.begin(), legs.end());
}

bool TemplateTransaction::balanced() { return autobalanceCommand()->isBalanced(); }
// The command's amount becomes a double only here, to fit the interface. balanced() asks the
// command directly and does not depend on this conversion.
double TemplateTransaction::unassignedAmount() { return autobalanceCommand()->unassignedAmount().toDouble(); }
void TemplateTransaction::autobalance() { autobalanceCommand()->performDefaultImplementation(); }
LedgerAccount* TemplateTransaction::transferAccount() { return autobalanceCommand()->transferAccount(); }
void TemplateTransaction::setTransferAccount(LedgerAccount* account) {
    autobalanceCommand()->setTransferAccount(account);
}
QString TemplateTransaction::transferAccountDescription() { return autobalanceCommand()->transferAccountDescription(); }

const QStringList& TemplateTransaction::ignoredKeys() {
    // Built inside the function so that the scheduled transactions' list is fetched on first use
    // and not during program start, when the order of initialisation between source files is not
    // fixed.
    static const QStringList keys = QStringList{Key::date} + ScheduledTransaction::ledgerOnlyKeys();
    return keys;
}

void TemplateTransaction::setNilValueForKey(const QString& key) {
    // A side is a plain value that cannot hold nil, so clearing it means NoSide. This comes before
    // the other tests because the key is a real one that a template stores.
    if (key == Key::doubleEntrySide)
        return setDoubleEntrySide(NoSide);
    if (ignoredKeys().contains(key))
        return;
    ManagedObject::setNilValueForKey(key);
}

QVariant TemplateTransaction::valueForUndefinedKey(const QString& key) const {
    // Reading "date" from a template, for example, gives an invalid QVariant. The test must come
    // before the call to the base, which raises for a key it does not know.
    if (ignoredKeys().contains(key))
        return {};
    return ManagedObject::valueForUndefinedKey(key);
}

void TemplateTransaction::setValueForUndefinedKey(const QVariant& value, const QString& key) {
    if (ignoredKeys().contains(key))
        return;
    ManagedObject::setValueForUndefinedKey(value, key);
}

const KeyValueTable& TemplateTransaction::staticKeyTable() {
    using T = TemplateTransaction;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Fetching the PlannedLeg table inside the initialiser ensures that it is complete before this
    // one is chained to it. Entries with a getter alone, such as currency and journalEntry, can be
    // read by key but have no setter here.
    static const KeyTable<T> table =
        KeyTable<T>(&PlannedLeg::staticKeyTable())
            .property(Key::explanation, &T::explanation, &T::setExplanation, M)
            .property(Key::type, &T::type, &T::setType, M)
            .property(Key::capitalGainsMethod, &T::capitalGainsMethod, &T::setCapitalGainsMethod, M)
            .property(Key::parentTransaction, &T::parentTransaction, &T::setParentTransaction, M)
            .property(Key::transactionType, &T::transactionType, &T::setTransactionType)
            .property(Key::currency, &T::currency)
            .property(Key::journalEntry, &T::journalEntry)
            .property(Key::balancingTransactions,
                      [](const T& t) {
                          // Each leg is wrapped as a variant, so that code reading by key gets a
                          // plain list without knowing the leg's type.
                          QVariantList out;
                          for (TemplateTransaction* s : t.balancingTransactions())
                              out.append(objectValue(s));
                          return out;
                      })
            .dependsOn(Key::transactionType, {Key::type})
            .dependsOn(Key::journalEntry, {Key::parentTransaction});
    return table;
}

const EntityConventions& TemplateTransaction::conventions() const {
    // Starts from the conventions shared with the base and adds the template's own. The static is
    // filled by the first template that asks and then serves them all, so nothing in it may depend
    // on one object's state.
    static const EntityConventions c = sharedConventions()
                                           .cached({Key::capitalGainsMethod, Key::marked, Key::sortedIndex, Key::type})
                                           .nilDefault(Key::capitalGainsMethod, FirstInFirstOut)
                                           .nilDefault(Key::type, GenericType);
    return c;
}

} // namespace wf

#include "model/TemplateTransaction.h"

#include "model/AutobalanceCommand.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Log.h"
#include "platform/core/TextFormat.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void TemplateTransaction::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void TemplateTransaction::setExplanation(const QString& explanation) {
    SetterOrder::set(this, Key::explanation, explanation, Posting::None);
}
void TemplateTransaction::setMemo(const QString& memo) { SetterOrder::set(this, Key::memo, memo, Posting::None); }
void TemplateTransaction::setRefNum(const QString& refNum) {
    SetterOrder::set(this, Key::refNum, refNum, Posting::None);
}
void TemplateTransaction::setChequeNumber(const QString& number) {
    SetterOrder::set(this, Key::chequeNumber, number, Posting::None);
}
void TemplateTransaction::setChequeAddressLines(const QString& lines) {
    SetterOrder::set(this, Key::chequeAddressLines, lines, Posting::None);
}
void TemplateTransaction::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, Key::highlightColour, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}
void TemplateTransaction::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void TemplateTransaction::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
void TemplateTransaction::setType(FourCharCode type) { SetterOrder::set(this, Key::type, type, Posting::None); }
void TemplateTransaction::setCapitalGainsMethod(FourCharCode method) {
    SetterOrder::set(this, Key::capitalGainsMethod, method, Posting::None);
}
void TemplateTransaction::setAmount(double amount) { SetterOrder::set(this, Key::amount, amount, Posting::None); }

void TemplateTransaction::setOriginalAmount(double value) {
    const double current = amount();
    if ((value < 0.0 && current > 0.0) || (value > 0.0 && current < 0.0)) {
        log::warning(formatText(QStringLiteral("setOriginalAmount:%.3f should be %.3f."), {value, -value}));
        value = -value;
    }
    SetterOrder::set(this, Key::originalAmount, value, Posting::None);
}

void TemplateTransaction::setSubordinateIndex(int index) {
    SetterOrder::set(this, Key::subordinateIndex, index, Posting::None);
}

LedgerAccount* TemplateTransaction::account() const { return primitive<LedgerAccount*>(Key::account); }
void TemplateTransaction::setAccount(LedgerAccount* account) {
    SetterOrder::set(this, Key::account, account, Posting::None);
}
Currency* TemplateTransaction::originalCurrency() const { return primitive<Currency*>(Key::originalCurrency); }
void TemplateTransaction::setOriginalCurrency(Currency* currency) {
    SetterOrder::set(this, Key::originalCurrency, currency, Posting::None);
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

Currency* TemplateTransaction::currency() const {
    const LedgerAccount* own = account();
    return own ? own->currency() : nullptr;
}

FourCharCode TemplateTransaction::doubleEntrySide() const {
    const double value = amount();
    return value > 0.0 ? Debit : value < 0.0 ? Credit : NoSide;
}

void TemplateTransaction::setDoubleEntrySide(FourCharCode side) {
    const double value = amount();
    if (side == Credit) {
        if (value > 0.0)
            setAmount(-value);
    } else if (side == Debit) {
        if (value < 0.0)
            setAmount(-value);
    } else {
        setAmount(0.0);
    }
}

TemplateTransaction* TemplateTransaction::journalEntry() const {
    TemplateTransaction* parent = parentTransaction();
    return parent ? parent : const_cast<TemplateTransaction*>(this);
}

std::unique_ptr<AutobalanceCommand> TemplateTransaction::autobalanceCommand() {
    return std::make_unique<AutobalanceCommand>(this);
}

TemplateTransaction* TemplateTransaction::primaryTransaction() { return autobalanceCommand()->templatePrimary(); }
ManagedObject* TemplateTransaction::primaryTransactionObject() { return primaryTransaction(); }

QList<ManagedObject*> TemplateTransaction::balancingTransactionObjects() {
    const QList<TemplateTransaction*> legs = balancingTransactions();
    return QList<ManagedObject*>(legs.begin(), legs.end());
}

bool TemplateTransaction::balanced() { return autobalanceCommand()->isBalanced(); }
double TemplateTransaction::unassignedAmount() { return autobalanceCommand()->unassignedAmount().toDouble(); }
void TemplateTransaction::autobalance() { autobalanceCommand()->performDefaultImplementation(); }
LedgerAccount* TemplateTransaction::transferAccount() { return autobalanceCommand()->transferAccount(); }
void TemplateTransaction::setTransferAccount(LedgerAccount* account) {
    autobalanceCommand()->setTransferAccount(account);
}
QString TemplateTransaction::transferAccountDescription() { return autobalanceCommand()->transferAccountDescription(); }

const QStringList& TemplateTransaction::ignoredKeys() {
    static const QStringList keys = QStringList{Key::date} + ScheduledTransaction::ledgerOnlyKeys();
    return keys;
}

void TemplateTransaction::setNilValueForKey(const QString& key) {
    if (key == Key::doubleEntrySide)
        return setDoubleEntrySide(NoSide);
    if (ignoredKeys().contains(key))
        return;
    ManagedObject::setNilValueForKey(key);
}

QVariant TemplateTransaction::valueForUndefinedKey(const QString& key) const {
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
    static const KeyTable<T> table =
        KeyTable<T>(&ManagedObject::staticKeyTable())
            .property(Key::name, &T::name, &T::setName, M)
            .property(Key::explanation, &T::explanation, &T::setExplanation, M)
            .property(Key::memo, &T::memo, &T::setMemo, M)
            .property(Key::refNum, &T::refNum, &T::setRefNum, M)
            .property(Key::chequeNumber, &T::chequeNumber, &T::setChequeNumber, M)
            .property(Key::chequeAddressLines, &T::chequeAddressLines, &T::setChequeAddressLines, M)
            .property(Key::highlightColour, &T::highlightColour, &T::setHighlightColour, M)
            .property(Key::marked, &T::marked, &T::setMarked, M)
            .property(Key::sortedIndex, &T::sortedIndex, &T::setSortedIndex, M)
            .property(Key::type, &T::type, &T::setType, M)
            .property(Key::capitalGainsMethod, &T::capitalGainsMethod, &T::setCapitalGainsMethod, M)
            .property(Key::amount, &T::amount, &T::setAmount, M)
            .property(Key::originalAmount, &T::originalAmount, &T::setOriginalAmount, M)
            .property(Key::subordinateIndex, &T::subordinateIndex, &T::setSubordinateIndex, M)
            .property(Key::account, &T::account, &T::setAccount, M)
            .property(Key::originalCurrency, &T::originalCurrency, &T::setOriginalCurrency, M)
            .property(Key::parentTransaction, &T::parentTransaction, &T::setParentTransaction, M)
            .property(Key::transactionType, &T::transactionType, &T::setTransactionType)
            .property(Key::doubleEntrySide, &T::doubleEntrySide, &T::setDoubleEntrySide)
            .property(Key::currency, &T::currency)
            .property(Key::journalEntry, &T::journalEntry)
            .property(Key::balancingTransactions,
                      [](const T& t) {
                          QVariantList out;
                          for (TemplateTransaction* s : t.balancingTransactions())
                              out.append(objectValue(s));
                          return out;
                      })
            .dependsOn(Key::transactionType, {Key::type})
            .dependsOn(Key::doubleEntrySide, {Key::amount})
            .dependsOn(Key::journalEntry, {Key::parentTransaction});
    return table;
}

const EntityConventions& TemplateTransaction::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::capitalGainsMethod, Key::marked, Key::sortedIndex, Key::type})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::amount, 0.0)
            .nilDefault(Key::capitalGainsMethod, FirstInFirstOut)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::originalAmount, 0.0)
            .nilDefault(Key::sortedIndex, 0)
            .nilDefault(Key::subordinateIndex, -1)
            .nilDefault(Key::type, GenericType);
    return c;
}

} // namespace wf

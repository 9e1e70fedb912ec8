/*
 * Creates securities under the entity that fits their kind, stores their fields, and removes their
 * trades when a security is deleted. The field setters go through SetterOrder with posting turned
 * off, while the list of trades goes through the generic member helpers. Deletion follows each
 * trade to its ledger leg and on to the journal entry, and removes the largest of these it finds.
 * The key table and conventions at the end expose the same fields by key and give defaults for
 * missing values.
 */
#include "model/Security.h"

#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/DebtSecurity.h"
#include "model/InvestmentTransaction.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "model/MutualFundSecurity.h"
#include "model/OptionSecurity.h"
#include "model/StockSecurity.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

namespace wf {

// The switch has no default branch, so a compiler can warn when a new kind is added without a
// name. Plain leaves the switch and gets the entity name of Security itself.
QString Security::entityNameForKind(Kind kind) {
    switch (kind) {
    case Kind::Stock:
        return StockSecurity::EntityName;
    case Kind::Debt:
        return DebtSecurity::EntityName;
    case Kind::MutualFund:
        return MutualFundSecurity::EntityName;
    case Kind::Option:
        return OptionSecurity::EntityName;
    case Kind::Plain:
        break;
    }
    return EntityName;
}

// Blanks around the type are ignored but case is not: " CD " gives Debt, while "Bond" falls
// through to Stock. An empty or unknown type is a stock as well, and Option and Plain are never
// returned.
Security::Kind Security::kindForQifType(const QString& type) {
    const QString trimmed = type.trimmed();
    if (trimmed == QLatin1String("BOND") || trimmed == QLatin1String("CD"))
        return Kind::Debt;
    if (trimmed == QLatin1String("MUTUAL FUND"))
        return Kind::MutualFund;
    return Kind::Stock;
}

// The kind decides the entity of the new object, though the caller gets it as a plain Security
// pointer.
Security* Security::insertNew(ObjectContext* context, Kind kind) {
    return context->insert<Security>(entityNameForKind(kind));
}

void Security::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void Security::setComment(const QString& comment) { SetterOrder::set(this, Key::comment, comment, Posting::None); }
void Security::setSymbol(const QString& symbol) { SetterOrder::set(this, Key::symbol, symbol, Posting::None); }
void Security::setSecurityID(const QString& identifier) {
    SetterOrder::set(this, Key::securityID, identifier, Posting::None);
}
void Security::setFitID(const QString& identifier) { SetterOrder::set(this, Key::fitID, identifier, Posting::None); }
void Security::setLastQuotePrice(double price) { SetterOrder::set(this, Key::lastQuotePrice, price, Posting::None); }
void Security::setEnabled(bool enabled) { SetterOrder::set(this, Key::enabled, enabled, Posting::None); }
void Security::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void Security::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
void Security::setHighlightColour(const QColor& colour) {
    // An invalid colour is stored as an empty variant, not as a variant holding an invalid colour,
    // so "no colour" has a single form.
    SetterOrder::set(this, Key::highlightColour, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}

Currency* Security::currency() const { return primitive<Currency*>(Key::currency); }
void Security::setCurrency(Currency* currency) { SetterOrder::set(this, Key::currency, currency, Posting::None); }
AccountingLibrary* Security::library() const { return primitive<AccountingLibrary*>(Key::library); }
void Security::setLibrary(AccountingLibrary* library) { SetterOrder::set(this, Key::library, library, Posting::None); }
void Security::setAssetClass(ManagedObject* assetClass) {
    SetterOrder::set(this, Key::assetClass, assetClass, Posting::None);
}

QList<InvestmentTransaction*> Security::investmentTransactions() const {
    return membersForKey<InvestmentTransaction>(Key::investmentTransactions);
}
void Security::setInvestmentTransactions(const QList<InvestmentTransaction*>& transactions) {
    setMembersForKey(Key::investmentTransactions, transactions);
}
void Security::addInvestmentTransactionsObject(InvestmentTransaction* transaction) {
    addObjectForKey(Key::investmentTransactions, transaction);
}
void Security::removeInvestmentTransactionsObject(InvestmentTransaction* transaction) {
    removeObjectForKey(Key::investmentTransactions, transaction);
}

// Takes whole entries along with the security, so that an entry doesn't stay behind with its other
// legs but without the trade. The security must still belong to a context when this runs.
void Security::prepareForDeletion() {
    ObjectContext* context = managedObjectContext();
    // Undo and redo replay recorded changes themselves, so the cascade must not add deletions of
    // its own then. Without an undo manager it runs as usual.
    if (const UndoManager* undo = context->undoManager(); undo && (undo->isUndoing() || undo->isRedoing()))
        return;
    // Gathers everything before deleting anything: removing one entry can also remove legs and
    // trades that later steps of the loop would still have to read.
    QList<ManagedObject*> wholes;
    for (InvestmentTransaction* trade : investmentTransactions()) {
        // Skips trades that are already deleted or that now name another security, since their
        // entries are not this one's to remove.
        if (!trade || trade->isDeleted() || trade->security() != this)
            continue;
        LedgerTransaction* leg = trade->transaction();
        // Picks the widest object that holds the trade: the journal entry if the leg has one, else
        // the leg, else the trade alone.
        if (leg && leg->journalEntry())
            wholes << leg->journalEntry();
        else if (leg)
            wholes << leg;
        else
            wholes << trade;
    }
    // Two trades of one entry name it twice: the second time it is already deleted.
    for (ManagedObject* whole : wholes)
        if (!whole->isDeleted())
            context->deleteObject(whole);
}

// The keys listed are all marked manual, and their setters are the ones above that go through
// SetterOrder. The list of trades has no entry here and is reached through its own accessors.
const KeyValueTable& Security::staticKeyTable() {
    using S = Security;
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<S> table = KeyTable<S>(&ManagedObject::staticKeyTable())
                                         .property(Key::name, &S::name, &S::setName, M)
                                         .property(Key::comment, &S::comment, &S::setComment, M)
                                         .property(Key::symbol, &S::symbol, &S::setSymbol, M)
                                         .property(Key::securityID, &S::securityID, &S::setSecurityID, M)
                                         .property(Key::fitID, &S::fitID, &S::setFitID, M)
                                         .property(Key::lastQuotePrice, &S::lastQuotePrice, &S::setLastQuotePrice, M)
                                         .property(Key::enabled, &S::enabled, &S::setEnabled, M)
                                         .property(Key::marked, &S::marked, &S::setMarked, M)
                                         .property(Key::sortedIndex, &S::sortedIndex, &S::setSortedIndex, M)
                                         .property(Key::highlightColour, &S::highlightColour, &S::setHighlightColour, M)
                                         .property(Key::currency, &S::currency, &S::setCurrency, M)
                                         .property(Key::library, &S::library, &S::setLibrary, M)
                                         .property(Key::assetClass, &S::assetClass, &S::setAssetClass, M);
    return table;
}

const EntityConventions& Security::conventions() const {
    // A security with no stored enabled flag counts as disabled, and a missing quote price reads
    // as 0.0, so a price of zero can't be told from no quote at all. The highlight colour is
    // paired with a second key that holds its archived form, so the two keys belong together when
    // either is renamed.
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::enabled, Key::marked, Key::sortedIndex})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::enabled, false)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0)
            .nilDefault(Key::lastQuotePrice, 0.0);
    return c;
}

} // namespace wf

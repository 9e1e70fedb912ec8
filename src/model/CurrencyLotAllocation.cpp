/*
 * Stores the link between a buying and a selling LedgerTransaction, together with a number of
 * units. Either end arrives as a general CapitalGainsObject and passes through endOf before
 * SetterOrder stores it, so the getters can read it back as a LedgerTransaction.
 */
#include "model/CurrencyLotAllocation.h"

#include "platform/core/Exception.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {
// The key table below spells these three names again as literals; a renamed key must change in
// both places.
const QString UnitsKey = QStringLiteral("units");
const QString BuyKey = QStringLiteral("buyTransaction");
const QString SellKey = QStringLiteral("sellTransaction");

// Null passes through, which lets a setter clear its end. Any other kind of object raises before
// the stored value is touched.
LedgerTransaction* endOf(CapitalGainsObject* object) {
    if (!object)
        return nullptr;
    auto* end = dynamic_cast<LedgerTransaction*>(object);
    if (!end)
        Exception::raise(ExceptionName::InvalidArgument,
                         QStringLiteral("A CurrencyLotAllocation links LedgerTransactions only."));
    return end;
}
} // namespace

double CurrencyLotAllocation::units() const { return primitive<double>(UnitsKey); }
void CurrencyLotAllocation::setUnits(double units) { SetterOrder::set(this, UnitsKey, units, Posting::None); }

LedgerTransaction* CurrencyLotAllocation::buyTransaction() const { return primitive<LedgerTransaction*>(BuyKey); }
void CurrencyLotAllocation::setBuyTransaction(CapitalGainsObject* object) {
    SetterOrder::set(this, BuyKey, endOf(object), Posting::None);
}

LedgerTransaction* CurrencyLotAllocation::sellTransaction() const { return primitive<LedgerTransaction*>(SellKey); }
void CurrencyLotAllocation::setSellTransaction(CapitalGainsObject* object) {
    SetterOrder::set(this, SellKey, endOf(object), Posting::None);
}

// The key is ignored: a restored number of units invalidates the ends just as a restored link
// does. Both sides of the restoration do it, because the links may differ before and after.
void CurrencyLotAllocation::willRestoreValueForKey(const QString&) { invalidateEnds(); }
void CurrencyLotAllocation::didRestoreValueForKey(const QString&) { invalidateEnds(); }

const EntityConventions& CurrencyLotAllocation::conventions() const {
    static const EntityConventions c = EntityConventions().nilDefault(UnitsKey, 0.0);
    return c;
}

const KeyValueTable& CurrencyLotAllocation::staticKeyTable() {
    using A = CurrencyLotAllocation;
    constexpr auto M = KeyNotification::Manual;
    static const KeyTable<A> table =
        KeyTable<A>(&ManagedObject::staticKeyTable())
            .property("units", &A::units, &A::setUnits, M)
            .property(
                "buyTransaction", &A::buyTransaction,
                [](A& a, const QVariant& v) { a.setBuyTransaction(objectAs<LedgerTransaction>(v)); }, M)
            .property(
                "sellTransaction", &A::sellTransaction,
                [](A& a, const QVariant& v) { a.setSellTransaction(objectAs<LedgerTransaction>(v)); }, M);
    return table;
}

} // namespace wf

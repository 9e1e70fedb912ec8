/*
 * Links a selling transaction to the buying transaction whose lot it draws on, with the number of
 * units taken. The setters store their value and start no matching of their own. Undo and redo go
 * further: both ends are invalidated before and after a restored value, so that the lots are
 * matched afresh.
 */
#include "model/InvestmentLotAllocation.h"

#include "platform/core/Exception.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {
const QString UnitsKey = QStringLiteral("units");
const QString BuyKey = QStringLiteral("buyTransaction");
const QString SellKey = QStringLiteral("sellTransaction");

// Both end setters take the interface type, so the concrete type is checked here, before anything
// is stored. Null passes through, which lets an end be cleared; another type raises
// InvalidArgument.
InvestmentTransaction* endOf(CapitalGainsObject* object) {
    if (!object)
        return nullptr;
    auto* end = dynamic_cast<InvestmentTransaction*>(object);
    if (!end)
        Exception::raise(ExceptionName::InvalidArgument,
                         QStringLiteral("A InvestmentLotAllocation links InvestmentTransactions only."));
    return end;
}
} // namespace

double InvestmentLotAllocation::units() const { return primitive<double>(UnitsKey); }
void InvestmentLotAllocation::setUnits(double units) { SetterOrder::set(this, UnitsKey, units, Posting::None); }

InvestmentTransaction* InvestmentLotAllocation::buyTransaction() const {
    return primitive<InvestmentTransaction*>(BuyKey);
}
void InvestmentLotAllocation::setBuyTransaction(CapitalGainsObject* object) {
    SetterOrder::set(this, BuyKey, endOf(object), Posting::None);
}

InvestmentTransaction* InvestmentLotAllocation::sellTransaction() const {
    return primitive<InvestmentTransaction*>(SellKey);
}
void InvestmentLotAllocation::setSellTransaction(CapitalGainsObject* object) {
    SetterOrder::set(this, SellKey, endOf(object), Posting::None);
}

// Runs while the old buyer and seller are still linked; didRestoreValueForKey repeats it with the
// restored ones. When an end changes, both the transaction left and the one linked again are
// reached this way.
void InvestmentLotAllocation::willRestoreValueForKey(const QString&) { invalidateEnds(); }
void InvestmentLotAllocation::didRestoreValueForKey(const QString&) { invalidateEnds(); }

const EntityConventions& InvestmentLotAllocation::conventions() const {
    static const EntityConventions c = EntityConventions().nilDefault(UnitsKey, 0.0);
    return c;
}

const KeyValueTable& InvestmentLotAllocation::staticKeyTable() {
    using A = InvestmentLotAllocation;
    constexpr auto M = KeyNotification::Manual;
    static const KeyTable<A> table =
        KeyTable<A>(&ManagedObject::staticKeyTable())
            .property("units", &A::units, &A::setUnits, M)
            .property(
                "buyTransaction", &A::buyTransaction,
                [](A& a, const QVariant& v) { a.setBuyTransaction(objectAs<InvestmentTransaction>(v)); }, M)
            .property(
                "sellTransaction", &A::sellTransaction,
                [](A& a, const QVariant& v) { a.setSellTransaction(objectAs<InvestmentTransaction>(v)); }, M);
    return table;
}

} // namespace wf

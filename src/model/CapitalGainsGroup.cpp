/*
 * Finds the current members of a lot-matching group from the serials that name it. The serials are
 * looked up in the context on each call, so an object deleted in the meantime yields an empty
 * result. A currency group takes the legs of its account; an investment group takes the security's
 * transactions and filters them by account.
 */
#include "model/CapitalGainsGroup.h"

#include "model/InvestmentTransaction.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "platform/store/ObjectContext.h"

namespace wf {

namespace {
const QString InvestmentTransactionsKey = QStringLiteral("investmentTransactions");

// A missing context, an unknown serial and a deleted object all come out as null, so callers need
// one test.
ManagedObject* live(ObjectContext* context, quint64 serial) {
    ManagedObject* object = context ? context->objectWithSerial(serial) : nullptr;
    return object && !object->isDeleted() ? object : nullptr;
}
} // namespace

CapitalGainsGroup::CapitalGainsGroup(ObjectContext* context, Kind kind, const QList<ManagedObject*>& objects)
    : m_context(context), m_kind(kind) {
    m_serials.reserve(size_t(objects.size()));
    // Order matters: fetchObjects reads the first serial as the security or the currency account
    // and the second as the investment account. No entry may be null.
    for (const ManagedObject* o : objects)
        m_serials.push_back(o->serial());
}

QList<CapitalGainsObject*> CapitalGainsGroup::fetchObjects() const {
    QList<CapitalGainsObject*> found;
    if (m_serials.empty())
        return found;
    if (m_kind == Kind::Currency) {
        auto* account = dynamic_cast<LedgerAccount*>(live(m_context, m_serials[0]));
        if (!account)
            return found;
        const QList<LedgerTransaction*> legs = account->transactions();
        // All legs of one account share its currency and its ledger's base currency.
        if (legs.isEmpty() || !legs.first()->isForeignCurrency())
            return found;
        found.reserve(legs.size());
        for (LedgerTransaction* leg : legs)
            if (!leg->isDeleted())
                found.append(leg);
        return found;
    }
    ManagedObject* security = live(m_context, m_serials[0]);
    if (!security)
        return found;
    // 0 stands for no account: serials {12} select the transactions of security 12 that have no
    // account, {12, 7} those in account 7.
    const quint64 account = m_serials.size() > 1 ? m_serials[1] : 0;
    for (ManagedObject* o : security->objectsForKey(InvestmentTransactionsKey)) {
        auto* details = static_cast<InvestmentTransaction*>(o);
        if (details->isDeleted())
            continue;
        const LedgerAccount* own = details->account();
        if ((own ? own->serial() : 0) == account)
            found.append(details);
    }
    return found;
}

QString CapitalGainsGroup::description() const {
    QStringList parts;
    for (quint64 serial : m_serials) {
        // Looked up without the deletion test, so a deleted object the context still finds keeps
        // its name in the logs.
        ManagedObject* o = m_context ? m_context->objectWithSerial(serial) : nullptr;
        if (auto* account = dynamic_cast<LedgerAccount*>(o))
            parts.append(QStringLiteral("account \"%1\"").arg(account->name()));
        else if (auto* security = dynamic_cast<Security*>(o))
            parts.append(QStringLiteral("security \"%1\"").arg(security->symbol()));
        else
            parts.append(QStringLiteral("object %1").arg(serial));
    }
    return parts.isEmpty() ? QStringLiteral("an empty group") : parts.join(QStringLiteral(", "));
}

} // namespace wf

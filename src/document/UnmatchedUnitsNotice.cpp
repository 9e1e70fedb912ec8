#include "document/UnmatchedUnitsNotice.h"

#include "document/DocumentInteraction.h"
#include "foundation/MoneyFormatter.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LotAllocationOperation.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "platform/store/ObjectContext.h"

#include <QLocale>
#include <cmath>

namespace wf {

UnmatchedUnitsNotice::UnmatchedUnitsNotice(ObjectContext& context, DocumentInteraction*& interaction)
    : m_context(context), m_interaction(interaction),
      m_observation(LotAllocationOperation::UnmatchedUnitsNotification, &context,
                    [this](const Notification& n) { noteUnmatched(n); }) {}

void UnmatchedUnitsNotice::noteUnmatched(const Notification& notification) {
    auto* sale = dynamic_cast<ManagedObject*>(toObject(notification.userInfo.value(QStringLiteral("object"))));
    if (!sale || m_told.contains(sale->objectId()))
        return;
    m_told.insert(sale->objectId());
    const double units = notification.userInfo.value(QStringLiteral("units")).toDouble();
    const auto* leg = dynamic_cast<const LedgerTransaction*>(sale);
    const QString day = leg ? leg->entryDate().toLocalTime().date().toString(Qt::ISODate) : QString();
    log::warning(QStringLiteral("In %1, %2 of the units sold on %3 have no lot to match; they are valued at the "
                                "sale's own rate, with no gain.")
                     .arg(notification.userInfo.value(QStringLiteral("group")).toString())
                     .arg(units)
                     .arg(day));
    if (m_pending.isEmpty())
        singleShotGuarded(
            0, this, [this] { tell(); }, "UnmatchedUnitsNotice::tell");
    m_pending.append({sale->objectId(), units});
}

void UnmatchedUnitsNotice::tell() {
    QStringList lines;
    for (const Pending& pending : std::exchange(m_pending, {})) {
        auto* leg = dynamic_cast<LedgerTransaction*>(m_context.objectWithId(pending.sale));
        if (!leg || leg->isDeleted() || !leg->account())
            continue;
        const Currency* currency = leg->account()->currency();
        const QString date = QLocale().toString(leg->entryDate().toLocalTime().date(), QLocale::ShortFormat);
        lines << tr("On %1, %2 of the %3 paid from \"%4\" came before the account held them.")
                     .arg(date, MoneyFormatter::amountText(Decimal::fromDouble(pending.units), currency),
                          MoneyFormatter::amountText(Decimal::fromDouble(std::fabs(leg->amount())), currency),
                          leg->account()->name());
    }
    if (lines.isEmpty() || !m_interaction)
        return;
    lines << tr("They are counted at that day's exchange rate, with no currency gain or loss. To count the gain, "
                "enter the deposits that paid for them, dated before.");
    m_interaction->showTip(tr("Money was paid out of an account before it held it"), lines.join(QLatin1Char('\n')),
                           TipIdentifier);
}

} // namespace wf

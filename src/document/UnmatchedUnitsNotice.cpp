/*
 * Turns each notice that sold units found no lot into one log line and, on a later turn of the
 * event loop, into one tip that lists the payments concerned. noteUnmatched filters and queues;
 * tell empties the queue, looks each sale up again by its id and words the text. Ids that were
 * queued stay in m_told, so a sale that is matched again is not reported again.
 */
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
#include <algorithm>
#include <cmath>

namespace wf {

// The interaction is held as a reference to the owner's pointer, so tell sees whatever it points
// to at that moment, including null.
UnmatchedUnitsNotice::UnmatchedUnitsNotice(ObjectContext& context, DocumentInteraction*& interaction)
    : m_context(context), m_interaction(interaction),
      m_observation(LotAllocationOperation::UnmatchedUnitsNotification, &context,
                    [this](const Notification& n) { noteUnmatched(n); }) {}

void UnmatchedUnitsNotice::noteUnmatched(const Notification& notification) {
    auto* sale = dynamic_cast<ManagedObject*>(toObject(notification.userInfo.value(QStringLiteral("object"))));
    if (!sale || m_told.contains(sale->objectId()))
        return;
    // A trade's leg pays out the cost of the shares it sells, not money: a short sale is matched with its shares.
    const auto* leg = dynamic_cast<const LedgerTransaction*>(sale);
    if (leg && leg->investmentTransaction())
        return;
    // Marked only after the trade check: a leg skipped above can still be reported if it later
    // stops belonging to a trade.
    m_told.insert(sale->objectId());
    const double units = notification.userInfo.value(QStringLiteral("units")).toDouble();
    log::warning(
        QStringLiteral("In %1, %2 of the units sold on %3 have no lot to match; they are valued at the "
                       "sale's own rate, with no gain.")
            .arg(notification.userInfo.value(QStringLiteral("group")).toString(), QString::number(units),
                 leg ? leg->entryDate().toLocalTime().date().toString(Qt::ISODate) : QStringLiteral("an unknown day")));
    // Tested before the append, so only the first sale of a batch schedules tell. Three sales
    // matched in one turn give one tip with three lines.
    if (m_pending.isEmpty())
        singleShotGuarded(
            0, this, [this] { tell(); }, "UnmatchedUnitsNotice::tell");
    m_pending.append({sale->objectId(), units});
}

void UnmatchedUnitsNotice::tell() {
    QStringList lines;
    // The queue is emptied before the loop runs; a sale noted from here on finds it empty and
    // schedules a tell of its own.
    for (const Pending& pending : std::exchange(m_pending, {})) {
        auto* leg = dynamic_cast<LedgerTransaction*>(m_context.objectWithId(pending.sale));
        // Gone, or no longer paying out by the time the user would read it.
        if (!leg || leg->isDeleted() || !leg->account() || !(leg->unitsSold() > 0))
            continue;
        const Currency* currency = leg->account()->currency();
        const QString date = QLocale().toString(leg->entryDate().toLocalTime().date(), QLocale::ShortFormat);
        // The sale may have shrunk since it was queued: 100 unmatched units on a leg now selling
        // 60 read as 60 of 60.
        lines << tr("On %1, %2 of the %3 paid from \"%4\" is not yet covered by money coming into it.")
                     .arg(date,
                          MoneyFormatter::amountText(Decimal::fromDouble(std::min(pending.units, leg->unitsSold())),
                                                     currency),
                          MoneyFormatter::amountText(Decimal::fromDouble(leg->unitsSold()), currency),
                          leg->account()->name());
    }
    if (lines.isEmpty() || !m_interaction)
        return;
    lines << tr("Until it is, it counts at that day's exchange rate. Money that comes in later covers it at its own "
                "rate, and the difference is booked as a currency gain or loss.");
    m_interaction->showTip(tr("Money was paid out before any came in to cover it"), lines.join(QLatin1Char('\n')),
                           TipIdentifier);
}

} // namespace wf

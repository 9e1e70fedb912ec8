/*
 * Composes the register's heading and status line from the pane's present accounts, view type,
 * rows, selection and date range, and sets both on the view. Nothing is kept between calls: each
 * refresh with a view counts the whole outline tree again, so it has to be called after a change.
 * The loading caption and the title are returned instead, built around a proposed text that stands
 * when the accounts add nothing.
 */
#include "register/RegisterCaptions.h"

#include "foundation/CountText.h"
#include "model/CalendarDateInterval.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/UserDefaults.h"
#include "register/LedgerTransactionsViewController.h"
#include "uikit/OutlineEnumerator.h"

#include <QCoreApplication>
#include <QSet>
#include <typeinfo>

namespace wf {

namespace {

// RegisterCaptions is no QObject and has no tr of its own, so the translation context is named
// here; changing the name would cut these strings off from their translations.
QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }

// Rows are nearly always plain legs, known by their exact class without a search of the class tree.
LedgerTransaction* plainLeg(const QVariant& value) {
    // The null test must come first, as typeid of a dereferenced null pointer throws. The exact
    // match is what makes the static_cast valid; a subclass gives null here.
    Object* object = toObject(value);
    return object && typeid(*object) == typeid(LedgerTransaction) ? static_cast<LedgerTransaction*>(object) : nullptr;
}

bool isGroup(const OutlineItem& item) {
    // The cheap exact-class test comes first, so the class search runs only for rows that are not
    // plain legs.
    return !plainLeg(item.object()) && objectAs<GenericGroup>(item.object()) != nullptr;
}

// The transaction rows below the item, and those of them hidden (by their own flag or a hidden group above
// them), counted through the child lists in place: the caption is refreshed after every sort and search of every
// row.
void countRows(const OutlineItem& container, bool containerHidden, qint64& rows, qint64& hidden) {
    const OutlineItemList items = container.items(); // shared, not copied
    for (const OutlineItemPtr& item : items) {
        // Hiding is passed down: a hidden group with three rows adds 3 to rows and 3 to hidden,
        // even if the rows' own flags are clear, and nothing for the group itself.
        const bool itemHidden = containerHidden || item->hidden();
        if (!isGroup(*item)) {
            ++rows;
            if (itemHidden)
                ++hidden;
        }
        if (item->expandable())
            countRows(*item, itemHidden, rows, hidden);
    }
}

} // namespace

RegisterCaptions::RegisterCaptions(LedgerTransactionsViewController& pane) : m_pane(pane) {}

QString RegisterCaptions::currentAccountDescription() const {
    if (m_pane.accounts().size() == 1)
        return m_pane.accounts().first()->name();
    // No account at all also takes this form.
    return countText(m_pane.accounts().size(), tr("%1 Account"), tr("%1 Accounts"));
}

QString RegisterCaptions::willDisplayLoadingCaption(const QString& proposed) const {
    if (m_pane.accounts().isEmpty())
        return proposed;
    // Both arguments go into one arg call, so a percent sign and digit inside an account's name is
    // not taken for a place marker.
    return (m_pane.accounts().size() == 1 ? tr("Loading \"%1\"%2") : tr("Loading %1%2"))
        .arg(currentAccountDescription(), QChar(0x2026));
}

QString RegisterCaptions::willDisplayTitle(const QString& proposed) const {
    // A single account whose name is null keeps the proposed title.
    if (m_pane.accounts().size() == 1 && !m_pane.accounts().first()->name().isNull())
        return tr("%1 %2 Account: %3").arg(proposed, QChar(0x2014), m_pane.accounts().first()->name());
    return proposed;
}

void RegisterCaptions::refreshStatusBarCaption() {
    if (!m_pane.view())
        return;
    QString heading = currentAccountDescription();
    if (UserDefaults::standard().boolForKey(QStringLiteral("AccountHeadingAppendsCurrencyCode"))) {
        QSet<Currency*> currencies;
        for (LedgerAccount* a : m_pane.accounts())
            currencies.insert(a->currency());
        // The code is added only when all shown accounts share one currency and it is not the home
        // one. An account without a currency puts a null into the set, hence the test before use.
        if (currencies.size() == 1 && *currencies.begin() && !(*currencies.begin())->isHomeCurrency())
            heading += QStringLiteral(" (%1)").arg((*currencies.begin())->currencyCode());
    }
    if (m_pane.ledgerViewType() == LedgerTransactionsViewController::ScheduledViewType)
        heading += QStringLiteral(" %1 %2").arg(QChar(0x2014), tr("Scheduled Transactions"));
    else if (m_pane.ledgerViewType() == LedgerTransactionsViewController::MemorizedViewType)
        heading += QStringLiteral(" %1 %2").arg(QChar(0x2014), tr("Memorized Transactions"));
    m_pane.view()->setHeadingCaption(heading);
    // Every transaction row is an item, shown or hidden; group rows are not.
    qint64 rows = 0, hidden = 0;
    if (const std::shared_ptr<OutlineController>& tree = m_pane.outlineController(); tree && tree->expandable())
        countRows(*tree, false, rows, hidden);
    // The count includes the hidden rows: ten rows of which three are hidden read as "10 items, 3
    // hidden".
    QString status = countText(rows, tr("%1 item"), tr("%1 items"));
    if (hidden > 0)
        status += tr(", %1 hidden").arg(groupedCount(hidden));
    if (const qsizetype selected = m_pane.view()->selectedItems().size(); selected > 0)
        status += tr(", %1 selected").arg(groupedCount(selected));
    if (const auto range = m_pane.dateRange())
        status += QStringLiteral(" - ") +
                  CalendarDateInterval(range->first, range->second)
                      .localizedDescription(CalendarDateInterval::FullStyle, CalendarDateInterval::NoStyle);
    m_pane.view()->setStatusCaption(status);
}

} // namespace wf

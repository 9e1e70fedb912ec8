/*
 * Builds the contents of a document's menus as plain lists, gathering from the model on each call
 * and keeping nothing between calls. Names and date ranges are put in order with stable sorts, so
 * equal keys stay in the order they were gathered. The results hold bare pointers to the model's
 * objects and do not own them, so a list must not be used after its objects are gone.
 */
#include "document/DocumentMenus.h"

#include "document/AccountingDocument.h"
#include "document/DocumentRelation.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarDateRange.h"
#include "model/ChequeTemplate.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/CommandNames.h"

#include <QObject>
#include <algorithm>

namespace wf {

namespace {
// Names compared literally, as the sorted menus of the program do; no name sorts last.
template <class T> void sortByName(QList<T*>& objects) {
    // The comparison is by character code, so "Zebra" comes before "apple". Two null names count
    // as equal, which keeps the ordering consistent as the sort requires.
    std::stable_sort(objects.begin(), objects.end(), [](const T* a, const T* b) {
        const QString na = a->name(), nb = b->name();
        if (na.isNull() != nb.isNull())
            return !na.isNull();
        return na < nb;
    });
}
} // namespace

QList<FourCharCode> DocumentMenus::accountTypeOrder() {
    return {AccountType::Cash,       AccountType::Bank,           AccountType::Investment, AccountType::CreditCard,
            AccountType::CreditLine, AccountType::Loan,           AccountType::Receivable, AccountType::Payable,
            AccountType::OtherAsset, AccountType::OtherLiability, AccountType::Equity,     AccountType::Income,
            AccountType::Expense};
}

QList<LedgerAccount*> DocumentMenus::groupedMenuAccounts(AccountingDocument& document, bool optionKeyDown) {
    QList<LedgerAccount*> result;
    for (ManagedObject* object : document.objectsForRelation(DocumentRelation::Accounts)) {
        // The cast is unchecked: it relies on the Accounts relation yielding nothing but
        // LedgerAccount objects.
        auto* account = static_cast<LedgerAccount*>(object);
        if (account->accountClass() == AccountType::EquityClass && !optionKeyDown)
            continue;
        result.append(account);
    }
    return result;
}

QList<DocumentMenuEntry> DocumentMenus::accountEntries(AccountingDocument& document, FourCharCode type,
                                                       const QString& action) {
    QList<LedgerAccount*> accounts;
    for (Ledger* ledger : document.accountingLibrary()->ledgers())
        for (LedgerAccount* account : ledger->accounts())
            if (account->type() == type)
                accounts.append(account);
    // Sorting after all ledgers are gathered mixes their accounts into one list; accounts of the
    // same name stay in ledger order.
    sortByName(accounts);
    QList<DocumentMenuEntry> entries;
    for (LedgerAccount* account : accounts)
        entries.append(
            {DocumentMenuEntry::Item, account->name().isNull() ? QString("") : account->name(), action, account});
    return entries;
}

QList<DocumentMenuEntry> DocumentMenus::chequeTemplateEntries(AccountingDocument& document) {
    QList<ChequeTemplate*> templates =
        document.accountingLibrary()->membersForKey<ChequeTemplate>(QStringLiteral("chequeTemplates"));
    sortByName(templates);
    QList<DocumentMenuEntry> entries;
    // Null and empty names both show as "untitled" but stand apart: the sort puts empty names
    // first and null ones last.
    for (ChequeTemplate* t : templates)
        entries.append({DocumentMenuEntry::Item, t->name().isEmpty() ? QObject::tr("untitled") : t->name(),
                        cmd::EditChequeTemplate, t});
    if (!entries.isEmpty())
        entries.append(DocumentMenuEntry::separator());
    entries.append({DocumentMenuEntry::Item, QObject::tr("New Template..."), cmd::NewChequeTemplate, nullptr});
    return entries;
}

QList<DocumentMenuEntry> DocumentMenus::dateRangeEntries(const QList<CalendarDateRange*>& ranges) {
    // The sort works on a copy, so the caller's list keeps its order.
    QList<CalendarDateRange*> sorted = ranges;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CalendarDateRange* a, const CalendarDateRange* b) {
        return a->sortedIndex().toLongLong() < b->sortedIndex().toLongLong();
    });
    QList<DocumentMenuEntry> entries;
    qint64 previous = 0;
    for (int i = 0; i < sorted.size(); ++i) {
        const qint64 index = sorted[i]->sortedIndex().toLongLong();
        // Indexes 1, 2, 5, 6 give one separator, before 5, because 5 is not 2 + 1. A repeated
        // index also gets one: 3 after 3 is not 4. The test on i keeps the starting value of
        // previous from putting a separator at the top.
        if (i > 0 && index != previous + 1)
            entries.append(DocumentMenuEntry::separator());
        entries.append({DocumentMenuEntry::Item, sorted[i]->title(), cmd::FocusOnDateRange, sorted[i]});
        previous = index;
    }
    entries.append(DocumentMenuEntry::separator());
    entries.append({DocumentMenuEntry::Item, QObject::tr("Custom..."), cmd::FocusOnCustomDateRange, nullptr});
    // Sends the same command as the named ranges; the null object is what tells "Show All" apart
    // from them.
    entries.append({DocumentMenuEntry::Item, QObject::tr("Show All"), cmd::FocusOnDateRange, nullptr});
    return entries;
}

} // namespace wf

#pragma once

#include "document/AccountingDocument.h"
#include "document/DocumentRelation.h"
#include "model/AccountingLibrary.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "platform/core/LocalInstants.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <vector>

// What the import controller's matching and its import share.
namespace wf::importcontroller {

using DocumentRelation::Accounts;
using DocumentRelation::Currencies;
using DocumentRelation::Entries;
using DocumentRelation::Journals;
using DocumentRelation::Transactions;

inline bool isNil(const QVariant& value) {
    return value.isNull() || !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// The key an index sorts by: legs' accounts by their names.
inline QString indexKeyPath(const QString& attribute) {
    return attribute == u"account" ? QStringLiteral("account.name") : attribute;
}

// An entry date's instant, through the zone-offset cache when the date is valid.
inline qint64 instantOfDate(const QDateTime& date) {
    return date.isValid() ? LocalInstants::shared().instantOf(date) : date.toMSecsSinceEpoch();
}

inline QVariant wrap(ManagedObject* object) { return QVariant::fromValue<Object*>(object); }

inline QDateTime entryDateOf(const LedgerTransaction* leg) {
    const JournalEntry* entry = leg->journalEntry();
    return entry ? entry->date() : QDateTime();
}

// Oldest first (stable), each entry's instant read once through the zone-offset cache.
template <typename Leg> void sortByEntryDate(QList<Leg*>& legs) {
    std::vector<std::pair<qint64, Leg*>> keyed;
    keyed.reserve(size_t(legs.size()));
    LocalInstants& local = LocalInstants::shared();
    for (Leg* leg : legs) {
        const QDateTime date = entryDateOf(leg);
        if (!date.isValid()) { // invalid dates order as the date type orders them
            std::stable_sort(legs.begin(), legs.end(), [](Leg* a, Leg* b) { return entryDateOf(a) < entryDateOf(b); });
            return;
        }
        keyed.emplace_back(local.instantOf(date), leg);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < legs.size(); ++i)
        legs[i] = keyed[size_t(i)].second;
}

inline Currency* homeCurrencyOf(AccountingDocument* document) {
    return document ? document->accountingLibrary()->homeCurrency() : nullptr;
}

} // namespace wf::importcontroller

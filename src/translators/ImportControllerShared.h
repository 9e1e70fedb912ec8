#pragma once

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// What the import controller's matching and its import share.
namespace wf::importcontroller {

inline const QString Accounts = QStringLiteral("accounts");
inline const QString Currencies = QStringLiteral("currencies");
inline const QString Journals = QStringLiteral("journals");
inline const QString Transactions = QStringLiteral("transactions");
inline const QString Entries = QStringLiteral("entries");

inline QVariant wrap(ManagedObject* object) { return QVariant::fromValue<Object*>(object); }

inline QDateTime entryDateOf(const LedgerTransaction* leg) {
    const JournalEntry* entry = leg->journalEntry();
    return entry ? entry->date() : QDateTime();
}

inline Currency* homeCurrencyOf(AccountingDocument* document) {
    return document ? document->accountingLibrary()->homeCurrency() : nullptr;
}

} // namespace wf::importcontroller

#pragma once

#include <QString>

// The keys of AccountingDocument::objectsForRelation, each spelt once: what imports, exports and scripts
// move between books.
namespace wf::DocumentRelation {

inline const QString Accounts = QStringLiteral("accounts");
inline const QString CalendarEvents = QStringLiteral("calendarEvents");
inline const QString Currencies = QStringLiteral("currencies");
inline const QString Entries = QStringLiteral("entries");
inline const QString Journals = QStringLiteral("journals");
inline const QString ScheduledTransactions = QStringLiteral("scheduledTransactions");
inline const QString Transactions = QStringLiteral("transactions");

} // namespace wf::DocumentRelation

#pragma once

#include "translators/ImportBookIndex.h"
#include "translators/ImportChoices.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>

namespace wf {

class AccountingDocument;
class Currency;
class JournalEntry;
class LedgerAccount;
class LedgerTransaction;
class ManagedObject;

// The candidates in the user's books for an imported object: accounts, currencies and journals through the book's
// sorted indexes by the matching attributes, legs among the matched account's own in the window of days around
// the imported leg's date, nearest first; the match already chosen always among them.
class ImportCandidates {
public:
    // The user's choices a search reads as it runs, kept by the owner.
    struct Rules {
        const QHash<QString, QStringList>& matchingAttributes;
        const uint32_t& daysBefore;
        const uint32_t& daysAfter;
        const bool& matchesClearedTransactions;
    };

    ImportCandidates(const ImportBookIndex& index, const ImportChoices& choices,
                     const QPointer<AccountingDocument>& document, Rules rules);

    // The user's objects of the relation sharing the most matching attributes with the object first.
    QList<ManagedObject*> findMatchesForObject(ManagedObject* object, const QString& relation) const;
    QList<ManagedObject*> matchesForAccount(LedgerAccount* account, bool strict) const;
    QList<ManagedObject*> matchesForCurrency(Currency* currency, bool strict) const;
    QList<ManagedObject*> matchesForTransaction(LedgerTransaction* leg, bool strict) const;
    void reduceTransactionsByMatchingValue(QList<ManagedObject*>& legs, const QVariant& value,
                                           const QString& key) const;
    // Keeps the legs whose entry date is in the window around the date and whose account is the given one;
    // cleared legs go unless allowed or unless they carry keepOfxID.
    void reduceTransactionsByMatchingDate(QList<ManagedObject*>& legs, const QDateTime& date, LedgerAccount* account,
                                          const QString& keepOfxID = QString()) const;
    // The legs of the user's account whose entries lie in the window around the date, oldest first.
    QList<ManagedObject*> transactionsInWindow(const QDateTime& date, LedgerAccount* account) const;
    bool configurationForJournalEntryMatchesEntry(JournalEntry* imported, JournalEntry* user) const;
    void reduceTransactionsNotMatchingJournalEntry(QList<ManagedObject*>& legs, JournalEntry* imported) const;

private:
    QList<ManagedObject*> objectsOf(const QString& relation) const;
    std::pair<qint64, qint64> windowBounds(const QDateTime& date) const;
    QList<ManagedObject*>
    findMatchesWithin(ManagedObject* object,
                      const std::function<QList<ManagedObject*>(const QString&, const QVariant&)>& withValue) const;
    QList<ManagedObject*>
    rankedMatches(ManagedObject* object, const QString& relation,
                  const std::function<QList<ManagedObject*>(const QString&, const QVariant&)>& withValue) const;

    const ImportBookIndex& m_index;
    const ImportChoices& m_choices;
    const QPointer<AccountingDocument>& m_document;
    Rules m_rules;
};

} // namespace wf

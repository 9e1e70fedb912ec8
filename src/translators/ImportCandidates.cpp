/*
 * Searches the user's books for what an imported account, currency or leg may correspond to. The
 * strict form of a search wants evidence, such as a shared bank id or equal attribute values; the
 * loose form lists everything plausible for the user to pick from. Accounts and currencies are
 * looked up in the book-wide indexes, while a leg is looked up only among the legs of the account
 * its own account was matched to, so account matches have to be chosen before legs find any
 * candidates. The reduce methods narrow a caller's list in place, by value, date window or the
 * shape of the whole journal entry.
 */
#include "translators/ImportCandidates.h"

#include "translators/ImportControllerShared.h"

#include "document/AccountingDocument.h"
#include "foundation/Sorting.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/LocalInstants.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace wf {

using namespace importcontroller;

// The index, the choices, the document pointer and the fields of the rules are all held by
// reference. A changed setting therefore counts from the next search on, and the owner must keep
// them alive as long as this object.
ImportCandidates::ImportCandidates(const ImportBookIndex& index, const ImportChoices& choices,
                                   const QPointer<AccountingDocument>& document, Rules rules)
    : m_index(index), m_choices(choices), m_document(document), m_rules(rules) {}

// The document is held through a QPointer, so once it is gone this yields an empty list instead of
// a dangling access.
QList<ManagedObject*> ImportCandidates::objectsOf(const QString& relation) const {
    return m_document ? m_document->objectsForRelation(relation) : QList<ManagedObject*>();
}

// ---------------------------------------------------------------------------------------------------

QList<ManagedObject*> ImportCandidates::findMatchesForObject(ManagedObject* object, const QString& relation) const {
    return rankedMatches(object, relation, [&](const QString& attribute, const QVariant& value) {
        return m_index.rangeOf(relation, attribute, value);
    });
}

// As findMatchesForObject over the legs, among one account's legs only.
QList<ManagedObject*> ImportCandidates::findMatchesWithin(
    ManagedObject* object,
    const std::function<QList<ManagedObject*>(const QString&, const QVariant&)>& withValue) const {
    return rankedMatches(object, Entries, withValue);
}

// The objects sharing a matching attribute's value with the object, those sharing the most first.
QList<ManagedObject*> ImportCandidates::rankedMatches(
    ManagedObject* object, const QString& relation,
    const std::function<QList<ManagedObject*>(const QString&, const QVariant&)>& withValue) const {
    // The hash counts how many attributes each candidate shares, but has no order of its own; the
    // list remembers the order in which candidates were first found.
    QHash<ManagedObject*, int> counts;
    QList<ManagedObject*> order;
    for (const QString& attribute : m_rules.matchingAttributes.value(relation)) {
        const QVariant value = object->valueForKeyPath(indexKeyPath(attribute));
        for (ManagedObject* candidate : withValue(attribute, value)) {
            if (!counts.contains(candidate))
                order << candidate;
            ++counts[candidate];
        }
    }
    // A candidate sharing name and type counts 2 and goes before one sharing only the name. The
    // sort must be stable, so that equal counts stay in the order found and the result does not
    // vary between runs.
    std::stable_sort(order.begin(), order.end(),
                     [&](ManagedObject* a, ManagedObject* b) { return counts.value(a) > counts.value(b); });
    return order;
}

// Strict takes the accounts with the same bank id, and ranks by the matching attributes only if
// there are none.
QList<ManagedObject*> ImportCandidates::matchesForAccount(LedgerAccount* account, bool strict) const {
    QList<ManagedObject*> candidates = m_index.rangeOf(Accounts, QStringLiteral("ofxID"), account->ofxID());
    if (strict) {
        if (candidates.isEmpty())
            candidates = findMatchesForObject(account, Accounts);
    } else {
        // The loose list ignores the bank id and offers each account of the same class, in the
        // document's order.
        candidates.clear();
        for (ManagedObject* object : objectsOf(Accounts))
            if (static_cast<LedgerAccount*>(object)->accountClass() == account->accountClass())
                candidates << object;
    }
    // The match already chosen may come from outside this search, so it is added in front; if it
    // was found anyway, it keeps its place.
    if (ManagedObject* selected = m_choices.selectedMatchForObject(account); selected && !candidates.contains(selected))
        candidates.prepend(selected);
    return candidates;
}

QList<ManagedObject*> ImportCandidates::matchesForCurrency(Currency* currency, bool strict) const {
    if (strict)
        return findMatchesForObject(currency, Currencies);
    // The sort works on a local list and uses the locale's order, so accented names fall where a
    // reader expects them.
    QList<ManagedObject*> all = objectsOf(Currencies);
    std::stable_sort(all.begin(), all.end(), [](ManagedObject* a, ManagedObject* b) {
        return static_cast<Currency*>(a)->name().localeAwareCompare(static_cast<Currency*>(b)->name()) < 0;
    });
    return all;
}

// The lower bound is the start of the day daysBefore days earlier: with 3 days and an imported
// date of the 10th at 10:30:15, it is the 7th at 00:00:00. The count is unsigned and must be
// widened before it is negated, or -3 would wrap to a huge positive number.
std::pair<qint64, qint64> ImportCandidates::windowBounds(const QDateTime& date) const {
    const QTime t = date.time();
    const QDateTime lower =
        date.addDays(-qint64(m_rules.daysBefore)).addSecs(-(t.hour() * 3600 + t.minute() * 60 + t.second()));
    const QDateTime upper = date.addDays(qint64(m_rules.daysAfter))
                                .addSecs((24 - t.hour()) * 3600 + (60 - t.minute()) * 60 + (60 - t.second()));
    // The bounds become instants because the index keeps its sorted dates as instants, and the two
    // are compared directly.
    LocalInstants& local = LocalInstants::shared();
    return {local.instantOf(lower), local.instantOf(upper)};
}

QList<ManagedObject*> ImportCandidates::transactionsInWindow(const QDateTime& date, LedgerAccount* account) const {
    QList<ManagedObject*> legs;
    if (!account || !date.isValid())
        return legs;
    const ImportBookIndex::AccountLegs* w = m_index.legsOf(account);
    if (!w || w->dates.empty())
        return legs;
    // Both bounds are inclusive: lower_bound finds the first leg at or after the lower one,
    // upper_bound the first leg past the upper one.
    const auto [lower, upper] = windowBounds(date);
    const auto first = std::lower_bound(w->dates.begin(), w->dates.end(), lower);
    const auto last = std::upper_bound(first, w->dates.end(), upper);
    // dates and byDate run in parallel, so a position found in one is the position of the leg in
    // the other.
    for (auto i = first; i != last; ++i)
        legs << w->byDate.at(i - w->dates.begin());
    return legs;
}

void ImportCandidates::reduceTransactionsByMatchingValue(QList<ManagedObject*>& legs, const QVariant& value,
                                                         const QString& key) const {
    // An index already built for the key answers with one lookup; otherwise the value of each leg
    // is read and compared. Nothing is built here.
    if (m_index.indexForRelation(Entries, key)) {
        const QList<ManagedObject*> range = m_index.rangeOf(Entries, key, value);
        const QSet<ManagedObject*> keep(range.begin(), range.end());
        legs.removeIf([&](ManagedObject* leg) { return !keep.contains(leg); });
        return;
    }
    legs.removeIf([&](ManagedObject* leg) {
        const QVariant own = leg->valueForKey(key);
        // A nil value keeps only the legs that have none either; any other value keeps only the
        // legs that compare equal to it.
        return isNil(value) ? !isNil(own) : (isNil(own) || compareValues(own, value) != 0);
    });
}

void ImportCandidates::reduceTransactionsByMatchingDate(QList<ManagedObject*>& legs, const QDateTime& date,
                                                        LedgerAccount* account, const QString& keepOfxID) const {
    // Without an account or a valid date the window is empty, and so every leg is removed.
    const QList<ManagedObject*> window = transactionsInWindow(date, account);
    const QSet<ManagedObject*> inWindow(window.begin(), window.end());
    legs.removeIf([&](ManagedObject* object) {
        if (!inWindow.contains(object))
            return true;
        auto* leg = static_cast<LedgerTransaction*>(object);
        if (m_rules.matchesClearedTransactions || !leg->clearedDate().isValid())
            return false;
        // A statement imported again finds the legs its first import cleared.
        return keepOfxID.isEmpty() || leg->ofxID() != keepOfxID;
    });
}

// Tells whether the legs of two journal entries can be paired by account and amount. An entry that
// is missing or has fewer than two legs gives nothing to compare and counts as matching.
bool ImportCandidates::configurationForJournalEntryMatchesEntry(JournalEntry* imported, JournalEntry* user) const {
    if (!imported || !user)
        return true;
    const QList<LedgerTransaction*> importedLegs = imported->transactions();
    const QList<LedgerTransaction*> userLegs = user->transactions();
    if (importedLegs.size() < 2 || userLegs.size() < 2)
        return true;
    // Account serial in hex and amount to six decimals: serial 26 with 12.5 gives "1a 12.500000".
    // Rounding to text keeps tiny floating point differences from parting equal amounts. A leg
    // without an account gets the empty signature, whatever its amount.
    auto signature = [](const ManagedObject* account, double amount) {
        return account ? QStringLiteral("%1 %2").arg(account->serial(), 0, 16).arg(amount, 0, 'f', 6) : QString();
    };
    // Signatures are counted, not just noted, so two equal imported legs need two equal legs in
    // the user's entry.
    QHash<QString, int> counts;
    for (LedgerTransaction* leg : userLegs)
        ++counts[signature(leg->account(), leg->amount())];
    for (LedgerTransaction* leg : importedLegs) {
        ManagedObject* match = leg->account() ? m_choices.selectedMatchForObject(leg->account()) : nullptr;
        const QString s = signature(match, leg->amount());
        if (counts.value(s) > 0) {
            --counts[s];
        } else if (!match) {
            return false;
        } else if (counts.value(QString()) > 0) {
            // A user's leg without an account stands in for any matched leg. If the user's entry
            // has 50 on A and -50 on no account, imported legs matched to A with 50 and to B with
            // -50 both find a partner.
            --counts[QString()];
        } else {
            return false;
        }
    }
    // User's legs left over do not matter: an entry with three legs can still match an imported
    // one with two.
    return true;
}

void ImportCandidates::reduceTransactionsNotMatchingJournalEntry(QList<ManagedObject*>& legs,
                                                                 JournalEntry* imported) const {
    legs.removeIf([&](ManagedObject* leg) {
        return !configurationForJournalEntryMatchesEntry(imported,
                                                         static_cast<LedgerTransaction*>(leg)->journalEntry());
    });
}

QList<ManagedObject*> ImportCandidates::matchesForTransaction(LedgerTransaction* leg, bool strict) const {
    const QDateTime date = entryDateOf(leg);
    // No chosen match, or one that is not an account, gives null here; the list then ends up empty
    // but for a match already chosen for the leg itself.
    LedgerAccount* account =
        leg->account() ? dynamic_cast<LedgerAccount*>(m_choices.selectedMatchForObject(leg->account())) : nullptr;
    // Every candidate is cut to the window on the matched account below: only that account's legs are read.
    const ImportBookIndex::AccountLegs* within = m_index.legsOf(account);
    // The count belongs to the account and rises with each search on it, strict or loose. With the
    // limit at 32, the 33rd search is the first to use the indexes.
    const bool indexed = within && ++const_cast<ImportBookIndex::AccountLegs*>(within)->searches >
                                       ImportBookIndex::SearchesBeforeIndexing;
    // The legs with a value: from the account's index, or, while searches are few, among the window's legs
    // (in the book's order, as an index's run of equal values holds them).
    std::optional<QList<ManagedObject*>> window;
    auto withValue = [&](const QString& attribute, const QVariant& value) {
        if (indexed)
            return m_index.rangeWithin(within, attribute, value);
        QList<ManagedObject*> found;
        // Nil finds nothing, so two legs that both lack a value do not count as sharing it.
        if (!within || isNil(value))
            return found;
        // Read at most once per call, as one search may ask for several attributes.
        if (!window)
            window = date.isValid() ? m_index.windowInBookOrder(*within, windowBounds(date)) : QList<ManagedObject*>();
        const QString keyPath = indexKeyPath(attribute);
        const bool plainKey = !keyPath.contains(u'.');
        for (ManagedObject* l : *window) {
            const QVariant own = plainKey ? l->valueForKey(keyPath) : l->valueForKeyPath(keyPath);
            if (!isNil(own) && compareValues(value, own) == 0)
                found << l;
        }
        return found;
    };
    // The amount is a condition, not one more point in the ranking: a leg that shares every other
    // attribute but differs in amount is dropped.
    auto keepAmount = [&](QList<ManagedObject*>& legs) {
        const QList<ManagedObject*> range = withValue(QStringLiteral("amount"), leg->amount());
        const QSet<ManagedObject*> keep(range.begin(), range.end());
        legs.removeIf([&](ManagedObject* l) { return !keep.contains(l); });
    };
    QList<ManagedObject*> list;
    bool bankIDElsewhere = false;
    if (!leg->ofxID().isEmpty()) {
        list = withValue(QStringLiteral("ofxID"), leg->ofxID());
        keepAmount(list);
        // A leg of another account with the bank id and amount ends the search, though the window drops it.
        bankIDElsewhere = strict && list.isEmpty() && m_index.bookHasBankID(leg->ofxID(), leg->amount());
    }
    // Attributes are tried only when the bank id led nowhere, so a shared id outweighs any
    // resemblance.
    if (strict && list.isEmpty() && !bankIDElsewhere) {
        list = findMatchesWithin(leg, withValue);
        keepAmount(list);
    } else if (!strict) {
        // Every leg would be cut to the window on the account next: start from the window.
        list = transactionsInWindow(date, account);
    }
    if (!account || !within || within->dates.empty() || !date.isValid()) {
        list.clear();
    } else {
        // As reduceTransactionsByMatchingDate, every leg here being one of the account's: the window is a
        // range of instants.
        const std::pair<qint64, qint64> bounds = windowBounds(date);
        const QString keepOfxID = leg->ofxID();
        list.removeIf([&](ManagedObject* object) {
            auto* l = static_cast<LedgerTransaction*>(object);
            // The account's indexes return legs of any date, so strict results must be cut to the
            // window here; the loose list was taken from it.
            if (strict) {
                const qint64 at = instantOfDate(l->entryDate());
                if (at < bounds.first || at > bounds.second)
                    return true;
            }
            if (m_rules.matchesClearedTransactions || !l->clearedDate().isValid())
                return false;
            return keepOfxID.isEmpty() || l->ofxID() != keepOfxID;
        });
    }
    // Only strict compares whole journal entries; the loose list also shows legs whose entry is
    // built differently.
    if (strict)
        reduceTransactionsNotMatchingJournalEntry(list, leg->journalEntry());
    const qint64 day = date.date().toJulianDay();
    // Distance counts whole days, ignoring the time: for a leg of the 10th, candidates of the 8th,
    // 11th and 13th come out as 11th, 8th, 13th. Ties keep the earlier order, which in a strict
    // search is the attribute ranking.
    std::stable_sort(list.begin(), list.end(), [&](ManagedObject* a, ManagedObject* b) {
        return std::abs(entryDateOf(static_cast<LedgerTransaction*>(a)).date().toJulianDay() - day) <
               std::abs(entryDateOf(static_cast<LedgerTransaction*>(b)).date().toJulianDay() - day);
    });
    // Added after the cuts and the sort, so a chosen match stays on offer, and first, even if it
    // lies outside the window.
    if (ManagedObject* selected = m_choices.selectedMatchForObject(leg); selected && !list.contains(selected))
        list.prepend(selected);
    return list;
}

} // namespace wf

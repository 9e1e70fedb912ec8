/*
 * Answers lookups in the book that an import is matched against: which objects have a given value,
 * which legs an account has, and which bank IDs and dates occur. setDocument() drops everything
 * and builds the account, currency and journal indexes at once; the entry indexes, the legs per
 * account and the bank IDs are made on first use and then kept. They are snapshots, so after a
 * change to indexed values the caller has to call rebuildIndexForRelation() or setDocument() to
 * see it.
 */
#include "translators/ImportBookIndex.h"
#include "translators/ImportControllerShared.h"

#include "document/AccountingDocument.h"
#include "foundation/Sorting.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/LocalInstants.h"

#include <algorithm>
#include <cmath>

namespace wf {

using namespace importcontroller;

namespace {

// Gives null when the variant holds no managed object.
ManagedObject* unwrap(const QVariant& value) { return dynamic_cast<ManagedObject*>(value.value<Object*>()); }

// The objects with a value at the key path, sorted by it (stable, so objects of one value keep their order);
// for dates, also their instants.
using Keyed = std::vector<std::pair<QVariant, ManagedObject*>>;

// Declared ahead because sortedByValue() calls it before its definition.
Keyed sortedPairs(const QList<ManagedObject*>& objects, const QString& keyPath, std::vector<qint64>* instantsOut);

// Keeps the objects and drops the values, so a search in this list works through the key path
// again. accountIndex() keeps the values instead.
QVariantList sortedByValue(const QList<ManagedObject*>& objects, const QString& keyPath,
                           std::vector<qint64>* instantsOut = nullptr) {
    const Keyed keyed = sortedPairs(objects, keyPath, instantsOut);
    QVariantList index;
    index.reserve(qsizetype(keyed.size()));
    for (const auto& k : keyed)
        index << wrap(k.second);
    return index;
}

// The values with their objects, sorted by value (stable).
Keyed sortedPairs(const QList<ManagedObject*>& objects, const QString& keyPath, std::vector<qint64>* instantsOut) {
    const bool plainKey = !keyPath.contains(u'.');
    // Values are read once, then sorted in the order the searches' comparison gives.
    std::vector<std::pair<QVariant, ManagedObject*>> keyed;
    keyed.reserve(size_t(objects.size()));
    int typeId = QMetaType::UnknownType;
    bool oneType = true;
    for (ManagedObject* object : objects) {
        QVariant value = plainKey ? object->valueForKey(keyPath) : object->valueForKeyPath(keyPath);
        // Objects without a value are left out of the index, which is why the searches return
        // nothing for a nil value.
        if (isNil(value))
            continue;
        // The first value sets the type, and one value of another type is enough to send the whole
        // list to the general comparison at the end.
        if (keyed.empty())
            typeId = value.typeId();
        else if (value.typeId() != typeId)
            oneType = false;
        keyed.emplace_back(std::move(value), object);
    }
    auto sortBy = [&](auto less) {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    };
    // The typed branches read the variant's storage directly, which is valid only because every
    // value was seen to have this type. Their order has to agree with compareValues(), since
    // rangeWithin() searches the result with it.
    if (oneType && typeId == QMetaType::QString)
        sortBy([](const QVariant& a, const QVariant& b) {
            return QString::compare(*static_cast<const QString*>(a.constData()),
                                    *static_cast<const QString*>(b.constData()), Qt::CaseSensitive) < 0;
        });
    else if (oneType && typeId == QMetaType::Double)
        sortBy([](const QVariant& a, const QVariant& b) {
            const double x = *static_cast<const double*>(a.constData()), y = *static_cast<const double*>(b.constData());
            // NaN sorts before every number and equals itself. With a plain < it would seem equal
            // to all numbers, and the sort would have no consistent order to work with.
            return std::isnan(x) ? !std::isnan(y) : x < y;
        });
    else if (oneType && typeId == QMetaType::QDateTime) {
        // Instants are worked out once, through the zone-offset cache.
        std::vector<std::pair<qint64, size_t>> instants;
        instants.reserve(keyed.size());
        // Each instant carries the position of its pair, so the sort moves small entries and the
        // pairs are put in order afterwards.
        for (size_t i = 0; i < keyed.size(); ++i)
            instants.emplace_back(instantOfDate(*static_cast<const QDateTime*>(keyed[i].first.constData())), i);
        std::stable_sort(instants.begin(), instants.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<QVariant, ManagedObject*>> sorted;
        sorted.reserve(keyed.size());
        // Each position occurs once, so every pair is moved out exactly once before `keyed` is
        // replaced.
        for (const auto& instant : instants)
            sorted.push_back(std::move(keyed[instant.second]));
        keyed = std::move(sorted);
        // Filled for dates alone, in step with the sorted pairs; for other types the caller's
        // vector stays as it was.
        if (instantsOut) {
            instantsOut->clear();
            for (const auto& instant : instants)
                instantsOut->push_back(instant.first);
        }
    } else
        sortBy([](const QVariant& a, const QVariant& b) { return compareValues(a, b) < 0; });
    return keyed;
}

} // namespace

ImportBookIndex::ImportBookIndex(const QHash<QString, QStringList>& matchingAttributes)
    : m_matchingAttributes(matchingAttributes) {}

// The old indexes hold pointers into the previous document, so they are cleared before anything
// else, and a null document leaves them empty.
void ImportBookIndex::setDocument(AccountingDocument* document) {
    m_document = document;
    m_indexes.clear();
    m_entryIndexesBuilt = false;
    m_accountLegs.clear();
    m_bankIDs.reset();
    m_accountsByName.clear();
    m_libraryAccounts.clear();
    if (!document)
        return;
    const QList<ManagedObject*> accounts = document->objectsForRelation(Accounts);
    for (const QString& a : m_matchingAttributes.value(Accounts))
        buildIndex(Accounts, a, accounts);
    // Built whether or not it is among the matching attributes; if it is, this one replaces the
    // first.
    buildIndex(Accounts, QStringLiteral("ofxID"), accounts);
    for (ManagedObject* account : accounts) {
        m_libraryAccounts.insert(account);
        // Accounts may share a name, so each name leads to a list, in the document's order.
        m_accountsByName[static_cast<LedgerAccount*>(account)->name()] << account;
    }
    const QList<ManagedObject*> currencies = document->objectsForRelation(Currencies);
    for (const QString& a : m_matchingAttributes.value(Currencies))
        buildIndex(Currencies, a, currencies);
    buildIndex(Journals, QStringLiteral("name"), document->objectsForRelation(Journals));
}

// Lists and sorts the legs of the whole book, once per document. indexForRelation() calls it on
// the first lookup of entries, while legsOf() works without it.
void ImportBookIndex::buildEntryIndexes() const {
    if (m_entryIndexesBuilt || !m_document)
        return;
    m_entryIndexesBuilt = true;
    const QList<ManagedObject*> legs = m_document->objectsForRelation(Entries);
    for (const QString& a : m_matchingAttributes.value(Entries))
        buildIndex(Entries, a, legs);
    buildIndex(Entries, QStringLiteral("ofxID"), legs);
    buildIndex(Entries, QStringLiteral("entryDate"), legs);
    buildIndex(Entries, QStringLiteral("account"), legs);
}

// The pointer leads into the stored index, so use it before the next rebuild or setDocument(). It
// is null when no index exists for the attribute.
const QVariantList* ImportBookIndex::indexForRelation(const QString& relation, const QString& attribute) const {
    if (relation == Entries)
        buildEntryIndexes();
    const auto r = m_indexes.constFind(relation);
    if (r == m_indexes.cend())
        return nullptr;
    const auto a = r->constFind(attribute);
    return a == r->cend() ? nullptr : &*a;
}

// Sorts one index again from the document's present objects. For entries the legs per account and
// the bank IDs come from the same data, so they are dropped and made again when next asked for.
// The other attributes' indexes, the accounts by name and the set of library accounts stay as they
// were.
void ImportBookIndex::rebuildIndexForRelation(const QString& relation, const QString& attribute) {
    if (relation == Entries) {
        buildEntryIndexes();
        m_accountLegs.clear();
        m_bankIDs.reset();
    }
    // Without a document the attribute gets an empty index, so a later lookup finds no objects.
    buildIndex(relation, attribute, m_document ? m_document->objectsForRelation(relation) : QList<ManagedObject*>());
}

void ImportBookIndex::buildIndex(const QString& relation, const QString& attribute,
                                 const QList<ManagedObject*>& objects) const {
    m_indexes[relation].insert(attribute, sortedByValue(objects, indexKeyPath(attribute)));
}

QList<ManagedObject*> ImportBookIndex::rangeOf(const QString& relation, const QString& attribute,
                                               const QVariant& value) const {
    QList<ManagedObject*> found;
    const QVariantList* index = indexForRelation(relation, attribute);
    if (!index || isNil(value))
        return found;
    // The search needs the index sorted by the same key path, so both go through indexKeyPath().
    const IndexRange range = Sorting::rangeOfObjectsWithValue(*index, value, indexKeyPath(attribute));
    for (qsizetype i = range.location; i < range.location + range.length; ++i)
        found << unwrap(index->at(i));
    return found;
}

// Null means there is no account or no document; an account from elsewhere gives an empty record
// instead. The record lives in the cache, which setDocument() and a rebuild of entries clear.
const ImportBookIndex::AccountLegs* ImportBookIndex::legsOf(const ManagedObject* account) const {
    if (!account || !m_document)
        return nullptr;
    const auto found = m_accountLegs.constFind(account->objectId());
    if (found != m_accountLegs.cend())
        return &*found;
    // The entry is created before the membership test, so an account outside the library is
    // remembered as empty too.
    AccountLegs& built = m_accountLegs[account->objectId()];
    // Only the library's accounts, as they were when the document was set, have legs to match.
    if (!m_libraryAccounts.contains(account))
        return &built;
    for (LedgerTransaction* leg : static_cast<const LedgerAccount*>(account)->transactions())
        if (!leg->isDeleted())
            built.legs << leg;
    // By entry date, as the date index sorts (legs of one instant in the book's order).
    std::vector<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(size_t(built.legs.size()));
    for (qsizetype i = 0; i < built.legs.size(); ++i)
        keyed.emplace_back(instantOfDate(static_cast<LedgerTransaction*>(built.legs[i])->entryDate()), i);
    // Positions are unique: sorting the pairs keeps legs of one instant in the book's order.
    std::sort(keyed.begin(), keyed.end());
    // `dates`, `byDatePosition` and `byDate` run in step, while `legs` stays in the book's order.
    // Legs dated 3 March, 1 March and 3 March at positions 0, 1 and 2 give byDatePosition 1, 0, 2.
    built.dates.reserve(keyed.size());
    built.byDatePosition.reserve(keyed.size());
    built.byDate.reserve(qsizetype(keyed.size()));
    for (const auto& [instant, position] : keyed) {
        built.dates.push_back(instant);
        built.byDatePosition.push_back(position);
        built.byDate << built.legs[position];
    }
    return &built;
}

const std::vector<std::pair<QVariant, ManagedObject*>>& ImportBookIndex::accountIndex(const AccountLegs& legs,
                                                                                      const QString& attribute) const {
    auto found = legs.indexes.constFind(attribute);
    // The index is made the first time an attribute is asked for on this account. The cast is
    // valid for records from legsOf(), which sit in the cache as non-const objects.
    if (found == legs.indexes.cend())
        found = const_cast<AccountLegs&>(legs).indexes.insert(attribute,
                                                              sortedPairs(legs.legs, indexKeyPath(attribute), nullptr));
    return *found;
}

QList<ManagedObject*> ImportBookIndex::rangeWithin(const AccountLegs* legs, const QString& attribute,
                                                   const QVariant& value) const {
    QList<ManagedObject*> found;
    if (!legs || isNil(value))
        return found;
    // The run of equal values, found on the values read when the index was made.
    const auto& index = accountIndex(*legs, attribute);
    // The first search passes the smaller values, the second goes on from there past the equal
    // ones. For 10, 20, 20, 30 and the value 20 they stop at 1 and 3, so the objects at 1 and 2
    // are returned, still in the book's order.
    const auto lower = std::partition_point(index.begin(), index.end(),
                                            [&](const auto& e) { return compareValues(value, e.first) > 0; });
    const auto upper =
        std::partition_point(lower, index.end(), [&](const auto& e) { return compareValues(value, e.first) >= 0; });
    for (auto i = lower; i != upper; ++i)
        found << i->second;
    return found;
}

bool ImportBookIndex::bookHasBankID(const QString& ofxID, double amount) const {
    if (!m_bankIDs) {
        // Set before the scan, so a book without bank IDs also counts as scanned and is not gone
        // through again.
        m_bankIDs.emplace();
        for (const ManagedObject* account : m_libraryAccounts)
            for (LedgerTransaction* leg : static_cast<const LedgerAccount*>(account)->transactions())
                if (!leg->isDeleted() && !leg->ofxID().isEmpty())
                    (*m_bankIDs)[leg->ofxID()] << leg->amount();
    }
    const auto found = m_bankIDs->constFind(ofxID);
    // Both the ID and the amount must match, and the amount exactly: an ID held with 10 and -10
    // matches -10 but not 9.99.
    return found != m_bankIDs->cend() && found->contains(amount);
}

// Finds the legs between two instants by the sorted dates, then returns them in the book's order,
// not by date. Both bounds are included and must be instants of the kind instantOfDate() gives.
QList<ManagedObject*> ImportBookIndex::windowInBookOrder(const AccountLegs& legs,
                                                         std::pair<qint64, qint64> bounds) const {
    QList<ManagedObject*> window;
    if (legs.dates.empty())
        return window;
    const auto [lower, upper] = bounds;
    const auto first = std::lower_bound(legs.dates.begin(), legs.dates.end(), lower);
    // Searching from `first` keeps the end from falling before the start: with a lower bound above
    // the upper one the window is simply empty.
    const auto last = std::upper_bound(first, legs.dates.end(), upper);
    // An offset into `dates` is also an offset into `byDatePosition`. With dates 100, 200, 200,
    // 300, positions 2, 0, 3, 1 and bounds 200 to 300, this takes 0, 3, 1, and the sort below
    // makes it 0, 1, 3.
    std::vector<qsizetype> positions(legs.byDatePosition.begin() + (first - legs.dates.begin()),
                                     legs.byDatePosition.begin() + (last - legs.dates.begin()));
    std::sort(positions.begin(), positions.end());
    window.reserve(qsizetype(positions.size()));
    for (const qsizetype p : positions)
        window << legs.legs[p];
    return window;
}

} // namespace wf

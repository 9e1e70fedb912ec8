#pragma once

#include "platform/store/ObjectId.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace wf {

class AccountingDocument;
class ManagedObject;

// The user's books, indexed for the import's search of candidates: book-wide indexes of accounts, currencies
// and journals, made when the document is set; those of legs by relation only when asked for; and each
// account's legs, taken as they stand when first needed and sorted by date, and by an attribute when first
// searched by it. What the indexes hold is the books as they were when taken, so legs the import files are
// never candidates.
class ImportBookIndex {
public:
    // Matching reads the legs of one account at a time. The first searches on an account read the legs of the
    // date window; past a few, indexes by value serve.
    struct AccountLegs {
        QList<ManagedObject*> legs; // the account's legs, in the book's order
        std::vector<qint64> dates;  // entry instants, ascending
        QList<ManagedObject*> byDate;
        std::vector<qsizetype> byDatePosition;                                    // in legs
        QHash<QString, std::vector<std::pair<QVariant, ManagedObject*>>> indexes; // values read once
        int searches = 0;
    };
    static constexpr int SearchesBeforeIndexing = 32;

    // The attributes matched by relation: the controller's settings, read as they stand when an index is made.
    explicit ImportBookIndex(const QHash<QString, QStringList>& matchingAttributes);

    void setDocument(AccountingDocument* document);
    // The user's objects of the relation with a value for the attribute, ascending; null when not built.
    const QVariantList* indexForRelation(const QString& relation, const QString& attribute) const;
    void rebuildIndexForRelation(const QString& relation, const QString& attribute);
    // The run of objects whose value for the attribute is the one given.
    QList<ManagedObject*> rangeOf(const QString& relation, const QString& attribute, const QVariant& value) const;

    // The account's legs; none for an account that was not in the library when the document was set.
    const AccountLegs* legsOf(const ManagedObject* account) const;
    QList<ManagedObject*> rangeWithin(const AccountLegs* legs, const QString& attribute, const QVariant& value) const;
    // The legs whose entry instants lie within the bounds, in the book's order.
    QList<ManagedObject*> windowInBookOrder(const AccountLegs& legs, std::pair<qint64, qint64> bounds) const;
    // Whether a leg of the books has the bank id and the amount.
    bool bookHasBankID(const QString& ofxID, double amount) const;
    // The user's accounts of that name when the document was set, in the library's order.
    QList<ManagedObject*> accountsNamed(const QString& name) const { return m_accountsByName.value(name); }

private:
    void buildIndex(const QString& relation, const QString& attribute, const QList<ManagedObject*>& objects) const;
    void buildEntryIndexes() const;
    const std::vector<std::pair<QVariant, ManagedObject*>>& accountIndex(const AccountLegs& legs,
                                                                         const QString& attribute) const;

    const QHash<QString, QStringList>& m_matchingAttributes;
    QPointer<AccountingDocument> m_document;
    mutable QHash<QString, QHash<QString, QVariantList>> m_indexes;
    mutable bool m_entryIndexesBuilt = false;
    mutable QHash<ObjectId, AccountLegs> m_accountLegs;
    QHash<QString, QList<ManagedObject*>> m_accountsByName;
    QSet<const ManagedObject*> m_libraryAccounts;
    // The amounts of the book's legs by bank id (those that have one), read once when first needed.
    mutable std::optional<QHash<QString, QList<double>>> m_bankIDs;
};

} // namespace wf

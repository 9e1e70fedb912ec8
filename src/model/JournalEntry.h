#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QDateTime>

namespace wf {

class Journal;
class LedgerTransaction;

// One dated double-entry posting: the date and explanation its legs share, and the set of legs. The date is
// kept at local noon of its day; adding and removing legs through the entry posts insert and remove
// notifications; an entry none of whose legs has an account does not validate.
class JournalEntry : public ManagedObject {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey date{QStringLiteral("date")};
        static inline const PropertyKey explanation{QStringLiteral("explanation")};
        static inline const PropertyKey comment{QStringLiteral("comment")};
        static inline const PropertyKey journalEntryType{QStringLiteral("journalEntryType")};
        static inline const PropertyKey locked{QStringLiteral("locked")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey journal{QStringLiteral("journal")};
        static inline const PropertyKey transactions{QStringLiteral("transactions")};
    };

    static constexpr FourCharCode GeneralEntry = fourCC("Gnrc");
    static inline const QString EntityName = QStringLiteral("JournalEntry");

    using ManagedObject::ManagedObject;

    // Posts "date". An invalid date keeps the current one, and the legs and observers are told all the same.
    QDateTime date() const { return primitive<QDateTime>(Key::date); }
    void setDate(const QDateTime& date);
    QString explanation() const { return primitive<QString>(Key::explanation); }
    void setExplanation(const QString& explanation);
    QString comment() const { return primitive<QString>(Key::comment); }
    void setComment(const QString& comment);
    FourCharCode journalEntryType() const { return primitive<FourCharCode>(Key::journalEntryType); }
    void setJournalEntryType(FourCharCode type);
    bool locked() const { return primitive<bool>(Key::locked); }
    void setLocked(bool locked);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);

    Journal* journal() const;
    void setJournal(Journal* journal);

    // The legs. The mutators post ManagedObjectContextDidInsert/RemoveNotification for "transactions";
    // setTransactions posts the removal of all former legs, then the insertion of all new ones.
    QList<LedgerTransaction*> transactions() const;
    // How many legs, without listing them.
    qsizetype transactionsCount() const;
    // The legs in place, in the same order, without listing them: good until they next change.
    MembersInPlace<LedgerTransaction> transactionsInPlace() const {
        return membersInPlace<LedgerTransaction>(Key::transactions);
    }
    void setTransactions(const QList<LedgerTransaction*>& transactions);
    void addTransactionsObject(LedgerTransaction* transaction);
    void removeTransactionsObject(LedgerTransaction* transaction);

    // Hooks.
    // 12:00:00 of the proposed date's day in the local time zone, keeping its milliseconds; the current date
    // for an invalid one.
    QDateTime willSetDate(const QDateTime& proposed) const;
    // Tells every leg: will-change of "date" on all, then their own didSetDate, then did-change on all.
    void didSetDate(const QDateTime& oldDate);
    void didSetExplanation(const QString& oldExplanation);

    // Noon of the given moment's local day; exposed because legs and tests normalise the same way.
    static QDateTime noonOfDay(const QDateTime& moment);
    // Noon, with the given milliseconds, of a local calendar day.
    static QDateTime noonOfDay(const QDate& day, int msec);

    // Made with now as its date, unless made by insertDated.
    void awakeFromInsert() override;
    // A new entry made with a date (its noon, as setDate stores it), when the date is valid; else as insert makes
    // one.
    static JournalEntry* insertDated(ObjectContext* context, const QDateTime& date);
    bool validateValue(const QString& key, QVariant* value, Error* error) override;
    // Valid when at least one leg has an account.
    bool validateTransactions(Error* error) const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
    // What few entries hold: their room is made with the first of them an entry takes (SlotLayout).
    static QStringList seldomKeys();
    // By date, then by identity.
    int compare(const ManagedObject* other) const override;
};

} // namespace wf

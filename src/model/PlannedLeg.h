#pragma once

#include "model/TransactionBalancing.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QString>

namespace wf {

class Currency;
class EntityConventions;
class LedgerAccount;

// What a scheduled leg and a memorized one share: the stored fields of a leg that is not entered yet, and the
// side of its amount. Setters post no notifications.
class PlannedLeg : public ManagedObject, public TransactionBalancing {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey memo{QStringLiteral("memo")};
        static inline const PropertyKey refNum{QStringLiteral("refNum")};
        static inline const PropertyKey chequeNumber{QStringLiteral("chequeNumber")};
        static inline const PropertyKey chequeAddressLines{QStringLiteral("chequeAddressLines")};
        static inline const PropertyKey comments{QStringLiteral("comments")};
        static inline const PropertyKey commentsData{QStringLiteral("commentsData")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey amount{QStringLiteral("amount")};
        static inline const PropertyKey originalAmount{QStringLiteral("originalAmount")};
        static inline const PropertyKey subordinateIndex{QStringLiteral("subordinateIndex")};
        static inline const PropertyKey account{QStringLiteral("account")};
        static inline const PropertyKey originalCurrency{QStringLiteral("originalCurrency")};
        static inline const PropertyKey parentTransaction{QStringLiteral("parentTransaction")};
        static inline const PropertyKey subaccount{QStringLiteral("subaccount")};
        static inline const PropertyKey attachments{QStringLiteral("attachments")};
        static inline const PropertyKey keywords{QStringLiteral("keywords")};
        // Derived.
        static inline const PropertyKey doubleEntrySide{QStringLiteral("doubleEntrySide")};
        static inline const PropertyKey currency{QStringLiteral("currency")};
        static inline const PropertyKey journalEntry{QStringLiteral("journalEntry")};
        static inline const PropertyKey date{QStringLiteral("date")};
    };

    static constexpr FourCharCode Debit = fourCC("Dbit");
    static constexpr FourCharCode Credit = fourCC("Crdt");
    static constexpr FourCharCode NoSide = fourCC("None");
    static constexpr FourCharCode GenericType = fourCC("Gnrc");

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QString memo() const { return primitive<QString>(Key::memo); }
    void setMemo(const QString& memo);
    QString refNum() const { return primitive<QString>(Key::refNum); }
    void setRefNum(const QString& refNum);
    QString chequeNumber() const { return primitive<QString>(Key::chequeNumber); }
    void setChequeNumber(const QString& number);
    QString chequeAddressLines() const { return primitive<QString>(Key::chequeAddressLines); }
    void setChequeAddressLines(const QString& lines);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    // Signed, positive debit; never rounded.
    double amount() const { return primitive<double>(Key::amount); }
    void setAmount(double amount);
    double originalAmount() const { return primitive<double>(Key::originalAmount); }
    // A value of the opposite sign to the amount is negated, with a warning.
    void setOriginalAmount(double amount);
    // -1 marks the primary leg, 0 or more a subordinate one; an absent number reads as 0.
    int subordinateIndex() const { return primitive<int>(Key::subordinateIndex); }
    void setSubordinateIndex(int index);

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);
    Currency* originalCurrency() const;
    void setOriginalCurrency(Currency* currency);

    FourCharCode doubleEntrySide() const;
    // 'Crdt' negates a positive amount, 'Dbit' a negative one; any other code sets the amount to 0.
    void setDoubleEntrySide(FourCharCode side);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }

protected:
    // The highlight colour's archive and the nil defaults of the shared numbers.
    static EntityConventions sharedConventions();
};

} // namespace wf

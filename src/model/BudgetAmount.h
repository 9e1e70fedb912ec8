#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QString>

namespace wf {

class Budget;
class LedgerAccount;

// One line of a budget: the amount planned for one account, stored unrounded, how often it falls due and the
// kind of line. No setter does more than store the value and tell observers.
class BudgetAmount : public ManagedObject {
public:
    static inline const QString EntityName = QStringLiteral("BudgetAmount");
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey comment{QStringLiteral("comment")};
        static inline const PropertyKey userDescription{QStringLiteral("userDescription")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey amount{QStringLiteral("amount")};
        static inline const PropertyKey frequency{QStringLiteral("frequency")};
        static inline const PropertyKey type{QStringLiteral("type")};
        static inline const PropertyKey account{QStringLiteral("account")};
        static inline const PropertyKey budget{QStringLiteral("budget")};
    };

    static constexpr FourCharCode NoFrequency = fourCC("None");
    // The only kind of line the program makes.
    static constexpr FourCharCode FlatAmount = fourCC("FlBA");

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(Key::comment); }
    void setComment(const QString& comment);
    QString userDescription() const { return primitive<QString>(Key::userDescription); }
    void setUserDescription(const QString& description);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    double amount() const { return primitive<double>(Key::amount); }
    void setAmount(double amount);
    FourCharCode frequency() const { return primitive<FourCharCode>(Key::frequency); }
    void setFrequency(FourCharCode frequency);
    FourCharCode type() const { return primitive<FourCharCode>(Key::type); }
    void setType(FourCharCode type);

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);
    Budget* budget() const;
    void setBudget(Budget* budget);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf

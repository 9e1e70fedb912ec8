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
    static inline const QString NameKey = QStringLiteral("name");
    static inline const QString CommentKey = QStringLiteral("comment");
    static inline const QString UserDescriptionKey = QStringLiteral("userDescription");
    static inline const QString HighlightColourKey = QStringLiteral("highlightColour");
    static inline const QString HighlightColourDataKey = QStringLiteral("highlightColourData");
    static inline const QString MarkedKey = QStringLiteral("marked");
    static inline const QString SortedIndexKey = QStringLiteral("sortedIndex");
    static inline const QString AmountKey = QStringLiteral("amount");
    static inline const QString FrequencyKey = QStringLiteral("frequency");
    static inline const QString TypeKey = QStringLiteral("type");
    static inline const QString AccountKey = QStringLiteral("account");
    static inline const QString BudgetKey = QStringLiteral("budget");

    static constexpr FourCharCode NoFrequency = fourCC("None");
    // The only kind of line the program makes.
    static constexpr FourCharCode FlatAmount = fourCC("FlBA");

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(NameKey); }
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(CommentKey); }
    void setComment(const QString& comment);
    QString userDescription() const { return primitive<QString>(UserDescriptionKey); }
    void setUserDescription(const QString& description);
    QColor highlightColour() const { return primitive<QColor>(HighlightColourKey); }
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(MarkedKey); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(SortedIndexKey); }
    void setSortedIndex(int index);
    double amount() const { return primitive<double>(AmountKey); }
    void setAmount(double amount);
    FourCharCode frequency() const { return primitive<FourCharCode>(FrequencyKey); }
    void setFrequency(FourCharCode frequency);
    FourCharCode type() const { return primitive<FourCharCode>(TypeKey); }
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

#pragma once

#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QList>
#include <QString>

namespace wf {

class AccountingLibrary;
class BudgetAmount;
class LedgerAccount;

// A named plan of lines, one line per account. Lines are made for accounts, never by the budget itself.
class Budget : public ManagedObject {
public:
    static inline const QString EntityName = QStringLiteral("Budget");
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey comment{QStringLiteral("comment")};
        static inline const PropertyKey userDescription{QStringLiteral("userDescription")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey library{QStringLiteral("library")};
        static inline const PropertyKey budgetAmounts{QStringLiteral("budgetAmounts")};
    };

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

    AccountingLibrary* library() const;
    void setLibrary(AccountingLibrary* library);

    QList<BudgetAmount*> budgetAmounts() const;
    void setBudgetAmounts(const QList<BudgetAmount*>& amounts);
    void addBudgetAmountsObject(BudgetAmount* amount);
    void removeBudgetAmountsObject(BudgetAmount* amount);

    // Inserts a line ('None', 'FlBA') for each of the accounts that no line of the budget refers to, each
    // account once; never removes a line. Both the new-budget sheet and the budgets pane call it, the sheet
    // with every account of the library.
    QList<BudgetAmount*> insertMissingAmounts(const QList<LedgerAccount*>& accounts);
    // The same for every account of every ledger of the budget's library; nothing without a library.
    QList<BudgetAmount*> insertMissingAmounts();

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf

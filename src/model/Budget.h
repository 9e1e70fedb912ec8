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
    static inline const QString NameKey = QStringLiteral("name");
    static inline const QString CommentKey = QStringLiteral("comment");
    static inline const QString UserDescriptionKey = QStringLiteral("userDescription");
    static inline const QString HighlightColourKey = QStringLiteral("highlightColour");
    static inline const QString HighlightColourDataKey = QStringLiteral("highlightColourData");
    static inline const QString MarkedKey = QStringLiteral("marked");
    static inline const QString SortedIndexKey = QStringLiteral("sortedIndex");
    static inline const QString LibraryKey = QStringLiteral("library");
    static inline const QString BudgetAmountsKey = QStringLiteral("budgetAmounts");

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

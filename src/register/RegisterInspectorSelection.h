#pragma once

#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"
#include "uikit/OutlineItem.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace wf {

class Currency;
class LedgerTransaction;
class LedgerTransactionsViewController;
class ManagedObject;

// The inspector's hold on the register's selection: the selected legs' common values by field, or "multiple",
// the amount shown from its side (a credit positive), and edits that reach every selected leg through its
// setters as one undo step named after the field.
class RegisterInspectorSelection {
public:
    enum class Placeholder { None, NoSelection, NotApplicable };
    // The fields, by the register's column identifiers.
    static inline const QString TypeField = QStringLiteral("transactionType");
    static inline const QString DateField = QStringLiteral("date");
    static inline const QString ClearedDateField = QStringLiteral("clearedDate");

    explicit RegisterInspectorSelection(LedgerTransactionsViewController& pane) : m_pane(pane) {}

    // Takes the register's selected rows again: in the ledger view its legs, in the others none.
    void refresh();
    const QList<LedgerTransaction*>& legs() const { return m_legs; }
    Placeholder placeholder() const;
    // The one selected row's object for the transfers table and the translation, when it is not a group.
    ManagedObject* singleObject() const { return m_single; }

    struct Value {
        QVariant value;
        bool multiple = false;
    };
    // The common value of a column's field, as the column reads it.
    Value value(const QString& field) const;
    // The common value's text through the column's formatter; empty for none or several.
    QString text(const QString& field) const;
    // The amount as shown: a credit's negated; none when the legs differ.
    std::optional<Decimal> displayedAmount() const;
    // The displayed amount as the register's amount column shows it in the legs' currency (its places), or
    // nothing when the legs differ; setDisplayedAmount() reads this text back to the same amount.
    QString displayedAmountText() const;
    // Credit, debit, or none when the legs differ or have no amount.
    std::optional<bool> credit() const;
    // An investment leg in the selection fixes amount and side.
    bool amountEditable() const;

    // Typed text into every selected leg through the field's column; the reading's error when refused.
    QString setText(const QString& field, const QString& text);
    QString setDisplayedAmount(const QString& text);
    void setCredit(bool credit);
    // The type of every selected leg, as one step; investment types are not offered here (they bring
    // investment details), and a selection with an investment leg keeps its types.
    void setTransactionType(FourCharCode type);
    static QList<FourCharCode> offeredTransactionTypes();

private:
    // The currency every selected leg's amount is in; none when they differ.
    const Currency* amountCurrency() const;

    LedgerTransactionsViewController& m_pane;
    QList<LedgerTransaction*> m_legs;
    QList<OutlineItemPtr> m_items;
    ManagedObject* m_single = nullptr;
    bool m_anyRow = false;
};

} // namespace wf

/*
 * Shows one common value for the selected legs and writes an edit back to all of them. refresh
 * keeps the legs and their rows in two lists that run in parallel, and the other methods work from
 * these, so it has to be called again when the selection changes. The setters return early when
 * nothing would change; otherwise they change the legs inside one undo group, passing over any
 * deleted since. Legs that disagree have no common value.
 */
#include "register/RegisterInspectorSelection.h"

#include "foundation/Formatter.h"
#include "model/GenericGroup.h"
#include "model/LedgerTransaction.h"
#include "model/TransactionType.h"
#include "platform/core/Exception.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterColumnHelpers.h"

#include <QCoreApplication>

namespace wf {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
const QString AmountColumn = QStringLiteral("debitAmount");
} // namespace

void RegisterInspectorSelection::refresh() {
    m_legs.clear();
    m_items.clear();
    m_single = nullptr;
    LedgerView* view = m_pane.view();
    const OutlineItemList selected = view ? view->selectedItems() : OutlineItemList();
    m_anyRow = !selected.isEmpty();
    // Set in every view type, while the legs below are collected only in the ledger view.
    // Elsewhere a selection therefore leaves the legs empty and the placeholder reads as not
    // applicable.
    if (selected.size() == 1 && !registercolumn::isGroupRow(*selected.first()))
        m_single = registercolumn::managed(selected.first()->object());
    if (m_pane.ledgerViewType() != LedgerTransactionsViewController::LedgerViewType)
        return;
    for (const OutlineItemPtr& item : selected)
        if (auto* leg = objectAs<LedgerTransaction>(item->object())) {
            // Both lists grow together, so an index in one always fits the other.
            m_legs << leg;
            m_items << item;
        }
}

RegisterInspectorSelection::Placeholder RegisterInspectorSelection::placeholder() const {
    if (!m_legs.isEmpty())
        return Placeholder::None;
    return m_anyRow ? Placeholder::NotApplicable : Placeholder::NoSelection;
}

RegisterInspectorSelection::Value RegisterInspectorSelection::value(const QString& field) const {
    Value result;
    const RegisterColumn& column = m_pane.columnFor(field);
    for (qsizetype i = 0; i < m_legs.size(); ++i) {
        const QVariant v = column.value(m_legs[i], *m_items[i]);
        // The first leg sets the value and the first that differs ends the search. The flag tells
        // legs that disagree from legs that all have an empty value.
        if (i == 0)
            result.value = v;
        else if (v != result.value)
            return {QVariant(), true};
    }
    return result;
}

QString RegisterInspectorSelection::text(const QString& field) const {
    const Value v = value(field);
    if (v.multiple || m_items.isEmpty())
        return {};
    // One leg's cell text stands for all of them, as they share the value.
    return m_pane.columnFor(field).editingString(*m_items.first());
}

std::optional<Decimal> RegisterInspectorSelection::displayedAmount() const {
    std::optional<Decimal> common;
    for (LedgerTransaction* leg : m_legs) {
        // Signs are dropped before comparing, so legs of 50 and -50 share 50. Without legs the
        // result is empty.
        const Decimal shown = leg->amountValue().abs();
        if (common && *common != shown)
            return std::nullopt;
        common = shown;
    }
    return common;
}

QString RegisterInspectorSelection::displayedAmountText() const {
    const std::optional<Decimal> amount = displayedAmount();
    if (!amount)
        return {};
    return m_pane.columnFor(AmountColumn).figureText(QVariant::fromValue(*amount), amountCurrency());
}

const Currency* RegisterInspectorSelection::amountCurrency() const {
    // Legs of different currencies share no look: their figure shows as a plain amount.
    const Currency* common = nullptr;
    for (qsizetype i = 0; i < m_legs.size(); ++i) {
        const Currency* currency = registercolumn::currencyOf(m_legs[i]);
        if (!currency)
            currency = m_legs[i]->baseCurrency();
        // Tests the position, not whether a currency was found: a first leg without one still
        // disagrees with a later leg that has one.
        if (i > 0 && currency != common)
            return nullptr;
        common = currency;
    }
    return common;
}

std::optional<bool> RegisterInspectorSelection::credit() const {
    std::optional<bool> side;
    for (LedgerTransaction* leg : m_legs) {
        const FourCharCode s = leg->doubleEntrySide();
        // One leg without a side leaves the whole selection without an answer, as do legs on
        // opposite sides.
        if (s == LedgerTransaction::NoSide)
            return std::nullopt;
        const bool isCredit = s == LedgerTransaction::Credit;
        if (side && *side != isCredit)
            return std::nullopt;
        side = isCredit;
    }
    return side;
}

// A single investment leg locks the amount, the type and the side for the whole selection.
bool RegisterInspectorSelection::amountEditable() const {
    if (m_legs.isEmpty())
        return false;
    for (LedgerTransaction* leg : m_legs)
        if (leg->investmentTransaction())
            return false;
    return true;
}

QString RegisterInspectorSelection::setText(const QString& field, const QString& text) {
    if (m_legs.isEmpty())
        return {};
    const RegisterColumn& column = m_pane.columnFor(field);
    const QString trimmed = text.trimmed();
    QVariant value;
    // Blank text skips the column's formatter and commits an empty value to the legs.
    if (!trimmed.isEmpty()) {
        const RegisterColumn::Reading reading = column.read(trimmed);
        if (!reading.error.isEmpty())
            return reading.error;
        value = reading.value;
    }
    const Value present = this->value(field);
    // When the legs disagree the value is committed even if it equals what some of them hold,
    // since that is how they are made alike.
    if (!present.multiple && present.value == value)
        return {};
    try {
        m_pane.undoGroup(column.title, [&] {
            for (qsizetype i = 0; i < m_legs.size(); ++i)
                if (!m_legs[i]->isDeleted())
                    column.commit(value, m_legs[i], *m_items[i]);
        });
    } catch (const Exception& e) {
        // One leg refused the value: the step takes back the legs that took it, so the edit commits nothing.
        return e.reason();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QString RegisterInspectorSelection::setDisplayedAmount(const QString& text) {
    if (!amountEditable())
        return {};
    const RegisterColumn& column = m_pane.columnFor(AmountColumn);
    const RegisterColumn::Reading reading =
        column.readFigure(text.trimmed().isEmpty() ? QStringLiteral("0") : text, amountCurrency());
    if (!reading.error.isEmpty())
        return reading.error;
    Decimal amount = reading.value.metaType() == QMetaType::fromType<Decimal>()
                         ? reading.value.value<Decimal>()
                         : Decimal::fromDouble(reading.value.toDouble());
    // A typed minus sign is dropped, so -20 sets 20; the side is changed through setCredit alone.
    // An empty displayed amount never equals the new one, so differing legs are all set to it.
    amount = amount.abs();
    if (displayedAmount() == amount)
        return {};
    m_pane.undoGroup(tr("Amount"), [&] {
        // A leg that is not on the credit side, one without a side included, gets the amount as a
        // debit.
        for (LedgerTransaction* leg : m_legs) {
            if (leg->isDeleted())
                continue;
            // Each leg keeps its side; the number shown is the same for all.
            if (leg->doubleEntrySide() == LedgerTransaction::Credit)
                leg->setCreditAmount(amount);
            else
                leg->setDebitAmount(amount);
            leg->autobalance();
        }
    });
    return {};
}

// Also the list of what setTransactionType accepts: a type that is not here is ignored.
QList<FourCharCode> RegisterInspectorSelection::offeredTransactionTypes() {
    using T = TransactionType;
    return {T::General,           T::Deposit, T::Cheque,        T::CashMachine, T::PointOfSale,      T::Transfer,
            T::ElectronicPayment, T::Cash,    T::DirectDeposit, T::DirectDebit, T::RepeatingPayment, T::Interest,
            T::Dividend,          T::Fee,     T::ServiceCharge, T::Other};
}

void RegisterInspectorSelection::setTransactionType(FourCharCode type) {
    if (!amountEditable() || !offeredTransactionTypes().contains(type))
        return;
    const Value present = value(TypeField);
    // The code is compared as a signed 32-bit number: 0x80000001 becomes -2147483647, where a
    // plain widening would give 2147483649 and miss an equal negative value.
    if (!present.multiple && present.value.toLongLong() == qint64(qint32(type)))
        return;
    m_pane.undoGroup(tr("Type"), [&] {
        // Realized gain legs keep their type while the others in the selection change.
        for (LedgerTransaction* leg : m_legs)
            if (!leg->isDeleted() && !leg->isRealizedGainTransaction())
                leg->setTransactionType(type);
    });
}

void RegisterInspectorSelection::setCredit(bool isCredit) {
    // Legs on mixed sides give no answer, which equals neither side, so they go on to be put on
    // the same one.
    if (!amountEditable() || credit() == isCredit)
        return;
    m_pane.undoGroup(tr("Side"), [&] {
        for (LedgerTransaction* leg : m_legs) {
            if (leg->isDeleted())
                continue;
            // The side is set first, so that balancing works from the new one.
            leg->setDoubleEntrySide(isCredit ? LedgerTransaction::Credit : LedgerTransaction::Debit);
            leg->autobalance();
        }
    });
}

} // namespace wf

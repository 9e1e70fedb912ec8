#pragma once

#include "model/PlannedLeg.h"
#include "platform/core/Decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace wf {

class CalendarEvent;
class Currency;
class LedgerAccount;

// One leg of a scheduled transaction. Its calendar event plays the part a journal entry plays for entered
// legs: it gives the date and the explanation and holds the split. Amounts are kept unrounded in the
// account's currency (the amount is signed, positive debit); the split balances by decimal addition rounded at the
// primary leg's currency (10 places without one). Setters post no notifications: the register follows these legs
// through the context's objects-did-change notification. A leg without an event is a split of its own and is never
// balanced by making legs.
class ScheduledTransaction : public PlannedLeg {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key : PlannedLeg::Key {
        static inline const PropertyKey transactionType{QStringLiteral("transactionType")};
        static inline const PropertyKey calendarEvent{QStringLiteral("calendarEvent")};
        static inline const PropertyKey scheduledTransactionGroup{QStringLiteral("scheduledTransactionGroup")};
        // Derived.
        static inline const PropertyKey explanation{QStringLiteral("explanation")};
        static inline const PropertyKey investmentTransaction{QStringLiteral("investmentTransaction")};
        static inline const PropertyKey subordinate{QStringLiteral("subordinate")};
        static inline const PropertyKey amountValue{QStringLiteral("amountValue")};
        static inline const PropertyKey debitAmount{QStringLiteral("debitAmount")};
        static inline const PropertyKey creditAmount{QStringLiteral("creditAmount")};
    };
    static inline const QString EntityName = QStringLiteral("ScheduledTransaction");

    // Places of the split's sums when the primary leg has no currency.
    static constexpr int PlacesWithoutCurrency = 10;

    // Keys of an entered leg that a scheduled leg lacks: they read as nothing and clearing them is ignored.
    static const QStringList& ledgerOnlyKeys();

    using PlannedLeg::PlannedLeg;

    FourCharCode transactionType() const { return primitive<FourCharCode>(Key::transactionType); }
    void setTransactionType(FourCharCode type);
    bool subordinate() const override { return subordinateIndex() >= 0; }
    void setSubordinate(bool subordinate) { setSubordinateIndex(subordinate ? 0 : -1); }

    CalendarEvent* calendarEvent() const;
    void setCalendarEvent(CalendarEvent* event);

    // The event's date and text; setting them without an event does nothing.
    QDateTime date() const;
    void setDate(const QDateTime& date);
    QString explanation() const;
    void setExplanation(const QString& explanation);
    // The currency of the primary leg's account.
    Currency* currency();

    Decimal amountValue() const { return Decimal::fromDouble(amount()); }
    // Unrounded; none when the leg is not on that side.
    std::optional<Decimal> debitAmount() const;
    void setDebitAmount(const Decimal& value);
    std::optional<Decimal> creditAmount() const;
    void setCreditAmount(const Decimal& value);

    // The split: the event's legs, or the leg alone without an event.
    QList<ScheduledTransaction*> splitTransactions() const;
    // Never null: without a primary leg in the split, this leg becomes it (with a warning).
    ScheduledTransaction* primaryTransaction();
    QList<ScheduledTransaction*> balancingTransactions();
    // The split's decimal sum, rounded at the primary's currency.
    Decimal splitSum();

    ManagedObject* primaryTransactionObject() override;
    QList<ManagedObject*> balancingTransactionObjects() override;
    bool balanced() override;
    double unassignedAmount() override;
    void autobalance() override;
    LedgerAccount* transferAccount() override;
    void setTransferAccount(LedgerAccount* account) override;
    QString transferAccountDescription() override;

    void setNilValueForKey(const QString& key) override;
    QVariant valueForUndefinedKey(const QString& key) const override;
    void setValueForUndefinedKey(const QVariant& value, const QString& key) override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

private:
    ScheduledTransaction* newBalancingLeg();
    static void detachAndDelete(ScheduledTransaction* leg);
};

} // namespace wf

#pragma once

#include "model/TransactionBalancing.h"
#include "platform/core/Decimal.h"
#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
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
// account's currency; the split balances by decimal addition rounded at the primary leg's currency (10 places
// without one). Setters post no notifications: the register follows these legs through the context's
// objects-did-change notification. A leg without an event is a split of its own and is never balanced by
// making legs.
class ScheduledTransaction : public ManagedObject, public TransactionBalancing {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const QString name = QStringLiteral("name");
        static inline const QString memo = QStringLiteral("memo");
        static inline const QString refNum = QStringLiteral("refNum");
        static inline const QString chequeNumber = QStringLiteral("chequeNumber");
        static inline const QString chequeAddressLines = QStringLiteral("chequeAddressLines");
        static inline const QString comments = QStringLiteral("comments");
        static inline const QString commentsData = QStringLiteral("commentsData");
        static inline const QString highlightColour = QStringLiteral("highlightColour");
        static inline const QString highlightColourData = QStringLiteral("highlightColourData");
        static inline const QString marked = QStringLiteral("marked");
        static inline const QString sortedIndex = QStringLiteral("sortedIndex");
        static inline const QString amount = QStringLiteral("amount");
        static inline const QString originalAmount = QStringLiteral("originalAmount");
        static inline const QString transactionType = QStringLiteral("transactionType");
        static inline const QString subordinateIndex = QStringLiteral("subordinateIndex");
        static inline const QString account = QStringLiteral("account");
        static inline const QString calendarEvent = QStringLiteral("calendarEvent");
        static inline const QString originalCurrency = QStringLiteral("originalCurrency");
        static inline const QString parentTransaction = QStringLiteral("parentTransaction");
        static inline const QString subaccount = QStringLiteral("subaccount");
        static inline const QString attachments = QStringLiteral("attachments");
        static inline const QString keywords = QStringLiteral("keywords");
        static inline const QString scheduledTransactionGroup = QStringLiteral("scheduledTransactionGroup");
        // Derived.
        static inline const QString date = QStringLiteral("date");
        static inline const QString explanation = QStringLiteral("explanation");
        static inline const QString journalEntry = QStringLiteral("journalEntry");
        static inline const QString investmentTransaction = QStringLiteral("investmentTransaction");
        static inline const QString subordinate = QStringLiteral("subordinate");
        static inline const QString currency = QStringLiteral("currency");
        static inline const QString doubleEntrySide = QStringLiteral("doubleEntrySide");
        static inline const QString amountValue = QStringLiteral("amountValue");
        static inline const QString debitAmount = QStringLiteral("debitAmount");
        static inline const QString creditAmount = QStringLiteral("creditAmount");
    };
    static inline const QString EntityName = QStringLiteral("ScheduledTransaction");

    static constexpr FourCharCode Debit = fourCC("Dbit");
    static constexpr FourCharCode Credit = fourCC("Crdt");
    static constexpr FourCharCode NoSide = fourCC("None");
    static constexpr FourCharCode GenericType = fourCC("Gnrc");
    // Places of the split's sums when the primary leg has no currency.
    static constexpr int PlacesWithoutCurrency = 10;

    // Keys of an entered leg that a scheduled leg lacks: they read as nothing and clearing them is ignored.
    static const QStringList& ledgerOnlyKeys();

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
    // Signed, positive debit, in the account's currency; never rounded.
    double amount() const { return primitive<double>(Key::amount); }
    void setAmount(double amount);
    double originalAmount() const { return primitive<double>(Key::originalAmount); }
    // A value of the opposite sign to the amount is negated, with a warning.
    void setOriginalAmount(double amount);
    FourCharCode transactionType() const { return primitive<FourCharCode>(Key::transactionType); }
    void setTransactionType(FourCharCode type);
    // -1 marks the primary leg, 0 or more a subordinate one; an absent number reads as 0.
    int subordinateIndex() const { return primitive<int>(Key::subordinateIndex); }
    void setSubordinateIndex(int index);
    bool subordinate() const override { return subordinateIndex() >= 0; }
    void setSubordinate(bool subordinate) { setSubordinateIndex(subordinate ? 0 : -1); }

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);
    CalendarEvent* calendarEvent() const;
    void setCalendarEvent(CalendarEvent* event);
    Currency* originalCurrency() const;
    void setOriginalCurrency(Currency* currency);

    // The event's date and text; setting them without an event does nothing.
    QDateTime date() const;
    void setDate(const QDateTime& date);
    QString explanation() const;
    void setExplanation(const QString& explanation);
    // The currency of the primary leg's account.
    Currency* currency();

    FourCharCode doubleEntrySide() const;
    // 'Crdt' negates a positive amount, 'Dbit' a negative one; any other code sets the amount to 0.
    void setDoubleEntrySide(FourCharCode side);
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

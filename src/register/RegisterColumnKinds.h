#pragma once

#include "register/RegisterColumn.h"

#include <optional>

namespace wf {

class CalendarEvent;
class Currency;
class MoneyFormatter;

// The kinds of register column, made by RegisterColumn::make from the identifier. Private to the register.

// Columns that show a leg's text and take typed text: name, memo, explanation, and any column of no other kind.
// A group's row shows and takes its own name and description.
class TextColumn : public RegisterColumn {
public:
    TextColumn(const QString& identifier, Host& pane);
    QVariant groupValue(GenericGroup* group, OutlineItem& item) const override;
    bool isEditableInGroup() const override;
    void commitToGroup(const QVariant& value, GenericGroup* group) const override;

private:
    QString m_groupKey; // the group's own key for the column, or none
};

// The payee: renaming one leg renames the legs it is memorized or entered with.
class NameColumn : public TextColumn {
public:
    using TextColumn::TextColumn;
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;

protected:
    std::optional<bool> plainLegShowsText(LedgerTransaction& leg, double width, const QString& text) const override;
};

class ChequeNumberColumn : public TextColumn {
public:
    using TextColumn::TextColumn;
    std::optional<Alert> confirmation(OutlineItem& item, const QVariant& value) const override;
    QString sortKeyPath() const override;
};

class DateColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;
    Reading read(const QString& text) const override;
    // A day typed in the user's short style, this year's when the year is left out.
    static Reading readDate(const QString& text);
    // The date the group sorts by: its first dated member's below its row.
    QVariant groupValue(GenericGroup* group, OutlineItem& item) const override;
    bool guardsClearedLegs() const override { return true; }
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;

protected:
    std::optional<bool> plainLegShowsText(LedgerTransaction& leg, double width, const QString& text) const override;

private:
    bool m_entryDate = identifier == QLatin1String("date"); // the leg's entry's date, not a date of its own
};

// What a scheduled transaction's event says of its series: how often it repeats, how many times it is still
// entered, and the day of the last time. Each edit is the event's; a series is never ended from here.
class ScheduleColumn : public RegisterColumn {
public:
    enum Part { Frequency, Occurrences, LastOccurrence };
    ScheduleColumn(const QString& identifier, Host& pane, Part part) : RegisterColumn(identifier, pane), m_part(part) {}
    QVariant value(ManagedObject* leg, OutlineItem& item) const override;
    QVariant groupValue(GenericGroup*, OutlineItem&) const override { return {}; }
    bool isEditable(ManagedObject* leg) const override;
    Reading read(const QString& text) const override;
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;
    QStringList completions() const override;

private:
    void commitLastOccurrence(const QDate& day, CalendarEvent* event) const;
    Part m_part;
};

class ClearedColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;
    bool guardsClearedLegs() const override { return true; }
};

// Nothing shown, nothing taken: attachments are edited elsewhere.
class UnshownColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;
    QVariant value(ManagedObject*, OutlineItem&) const override { return {}; }
    QVariant groupValue(GenericGroup*, OutlineItem&) const override { return {}; }
    void commit(const QVariant&, ManagedObject*, OutlineItem&) const override {}
};

// Money of a leg in the account's currency: the debit, credit and signed amount trio. A memorized leg keeps
// one signed amount, positive for a debit; a group sums its rows.
class AmountColumn : public RegisterColumn {
public:
    enum Part { Signed, Debit, Credit };
    AmountColumn(const QString& identifier, Host& pane);
    QVariant value(ManagedObject* leg, OutlineItem& item) const override;
    QVariant groupValue(GenericGroup* group, OutlineItem& item) const override;
    bool isEditable(ManagedObject* leg) const override;
    bool guardsClearedLegs() const override { return m_part != Signed; }
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;
    QVariant suggestedValue(TemplateTransaction* memorized) const override;

protected:
    // A plain leg's debit or credit is an amount or nothing.
    bool holdsOnlyAmounts(ManagedObject* leg) const override;

private:
    Part m_part;
};

// The original currency's amount and the base currency's, shown unsigned unless the user asks for signs.
class ForeignAmountColumn : public RegisterColumn {
public:
    ForeignAmountColumn(const QString& identifier, Host& pane);
    QVariant value(ManagedObject* leg, OutlineItem& item) const override;
    QVariant groupValue(GenericGroup* group, OutlineItem& item) const override;
    bool isEditable(ManagedObject* leg) const override;
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;

protected:
    MoneyLook moneyLook(ManagedObject* leg) const override;
    std::optional<const Currency*> lookCurrency(ManagedObject*, const Row*) const override { return std::nullopt; }

private:
    bool m_base;
};

class ExchangeRateColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;
    QVariant groupValue(GenericGroup* group, OutlineItem& item) const override;
    bool isEditable(ManagedObject* leg) const override;
    Reading read(const QString& text) const override;
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;

protected:
    QString text(const QVariant& value, ManagedObject* leg, double width) const override;
    bool dressedTextMayHold(const CellContent&, ManagedObject*, const QString&) const override { return true; }
    void dress(CellContent& cell, ManagedObject* leg, OutlineItem& item, double width, bool selected) const override;

private:
    QString format(ManagedObject* leg, const QVariant& rate) const;
};

// The running balance, kept by the rows' outline.
class BalanceColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;
    QVariant value(ManagedObject* leg, OutlineItem& item) const override;
    QVariant groupValue(GenericGroup* group, OutlineItem& item) const override;
    void commit(const QVariant&, ManagedObject*, OutlineItem&) const override {}

protected:
    // The walk sums amounts: a row's figure is one or nothing.
    bool holdsOnlyAmounts(ManagedObject*) const override { return true; }
    // Where the shown accounts mix currencies the rows count at their home worth: every figure is in the home
    // currency.
    MoneyLook moneyLook(ManagedObject* leg) const override;
    std::optional<const Currency*> lookCurrency(ManagedObject* leg, const Row* row) const override;
};

// A gain shown in the base currency, red when a loss.
class RealizedGainColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;

protected:
    MoneyLook moneyLook(ManagedObject* leg) const override;
    std::optional<const Currency*> lookCurrency(ManagedObject*, const Row*) const override { return std::nullopt; }
};

// The leg's account, by name. Moving a leg or a group to another account asks first.
class AccountColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;
    QVariant value(ManagedObject* leg, OutlineItem& item) const override;
    QVariant groupValue(GenericGroup* group, OutlineItem& item) const override;
    bool isEditableInGroup() const override { return true; }
    Reading read(const QString& text) const override { return {text, {}}; }
    bool guardsClearedLegs() const override { return true; }
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;
    void commitToGroup(const QVariant& value, GenericGroup* group) const override;
    QStringList completions() const override;
    bool acceptsCompletion(const QString& candidate) const override { return !candidate.isNull(); }
    QVariant suggestedValue(TemplateTransaction* memorized) const override;
};

// The other side of the entry, by name, or a description of a split; an unbalanced entry shows a mark.
class TransferAccountColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;
    QVariant value(ManagedObject* leg, OutlineItem& item) const override;
    QVariant groupValue(GenericGroup*, OutlineItem&) const override { return {}; }
    bool isEditable(ManagedObject* leg) const override;
    Reading read(const QString& text) const override;
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;
    QStringList completions() const override;
    bool acceptsCompletion(const QString& candidate) const override;
    QVariant suggestedValue(TemplateTransaction* memorized) const override;

protected:
    void dress(CellContent& cell, ManagedObject* leg, OutlineItem& item, double width, bool selected) const override;
    void dressText(CellContent& cell, ManagedObject* leg, OutlineItem& item, double width) const override;
    bool dressedTextMayHold(const CellContent&, ManagedObject*, const QString&) const override { return true; }
    std::optional<bool> plainLegShowsText(LedgerTransaction& leg, double width, const QString& text) const override;
};

// The original currency, by name.
class OriginalCurrencyColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;
    QStringList completions() const override;
    bool acceptsCompletion(const QString& candidate) const override;
};

// The columns of an investment: units, price, commission, gain and the security's symbol. Only a leg with an
// investment shows or takes them.
class InvestmentColumn : public RegisterColumn {
public:
    using RegisterColumn::RegisterColumn;
    QVariant value(ManagedObject* leg, OutlineItem& item) const override;
    bool isEditable(ManagedObject* leg) const override;
    void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const override;
    QStringList completions() const override;

protected:
    void dress(CellContent& cell, ManagedObject* leg, OutlineItem& item, double width, bool selected) const override;
    // A price shows its own places, at least its currency's: a yen price of 1,500.5 is no whole yen.
    MoneyLook moneyLook(ManagedObject* leg) const override;
    std::optional<const Currency*> lookCurrency(ManagedObject* leg, const Row* row) const override;
};

} // namespace wf

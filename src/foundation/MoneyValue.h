#pragma once

#include "foundation/CurrencyInterface.h"
#include "platform/core/Decimal.h"

#include <QMetaType>
#include <array>
#include <optional>

namespace wf {

// An amount known in up to four currencies at once. Immutable; arithmetic gives new values.
// It points to its currencies without owning them: currencies belong to the document and
// outlive every money value made from them.
class MoneyValue {
public:
    // A pair is kept only when both its currency and its amount are given.
    MoneyValue() = default;
    MoneyValue(const CurrencyInterface* originalCurrency, std::optional<Decimal> originalCurrencyAmount,
               const CurrencyInterface* currency, std::optional<Decimal> amount, const CurrencyInterface* baseCurrency,
               std::optional<Decimal> baseCurrencyAmount, const CurrencyInterface* homeCurrency,
               std::optional<Decimal> homeCurrencyAmount);

    // Null / nullopt when the pair is absent.
    const CurrencyInterface* originalCurrency() const { return m_pairs[Original].currency; }
    std::optional<Decimal> originalCurrencyAmount() const { return amountOf(Original); }
    const CurrencyInterface* currency() const { return m_pairs[Account].currency; }
    std::optional<Decimal> amount() const { return amountOf(Account); }
    const CurrencyInterface* baseCurrency() const { return m_pairs[Base].currency; }
    std::optional<Decimal> baseCurrencyAmount() const { return amountOf(Base); }
    const CurrencyInterface* homeCurrency() const { return m_pairs[Home].currency; }
    std::optional<Decimal> homeCurrencyAmount() const { return amountOf(Home); }

    // Ordered by the home, then base, account and original amounts. A strict weak order: an absent
    // amount sorts after every present one at its level, and nothing sorts after every value.
    // Returns -1, 0 or 1.
    int compare(const MoneyValue& other) const;
    int compare(const std::optional<MoneyValue>& other) const;

    // Pairwise sum in each currency both values share, rounded by that currency; nullopt when
    // they share none. Adding nothing gives this value.
    std::optional<MoneyValue> moneyValueByAdding(const MoneyValue& other) const;
    std::optional<MoneyValue> moneyValueByAdding(const std::optional<MoneyValue>& other) const;
    // The same with this value minus the other.
    std::optional<MoneyValue> moneyValueBySubtracting(const MoneyValue& other) const;
    std::optional<MoneyValue> moneyValueBySubtracting(const std::optional<MoneyValue>& other) const;

    // Every pair's amount with its sign turned.
    MoneyValue negated() const;

    // Same currencies (as objects) and equal amounts in every pair.
    bool operator==(const MoneyValue& other) const;

private:
    enum Level { Original, Account, Base, Home, LevelCount };
    struct Pair {
        const CurrencyInterface* currency = nullptr; // null: the pair is absent
        Decimal amount;
    };

    std::optional<Decimal> amountOf(Level level) const {
        return m_pairs[level].currency ? std::optional<Decimal>(m_pairs[level].amount) : std::nullopt;
    }
    template <class Operation> std::optional<MoneyValue> combined(const MoneyValue& other, Operation operation) const;

    std::array<Pair, LevelCount> m_pairs{};
};

} // namespace wf

Q_DECLARE_METATYPE(wf::MoneyValue)

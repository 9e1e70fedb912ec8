/*
 * Holds one amount per currency level in a fixed array and compares, adds, subtracts and negates
 * by walking that array level by level. A null currency pointer marks an absent level, so the
 * walks test it before using the amount. Sums and differences go through one template that takes
 * the operation as a parameter, and results are new values that leave both operands as they were.
 */
#include "foundation/MoneyValue.h"

namespace wf {

MoneyValue::MoneyValue(const CurrencyInterface* originalCurrency, std::optional<Decimal> originalCurrencyAmount,
                       const CurrencyInterface* currency, std::optional<Decimal> amount,
                       const CurrencyInterface* baseCurrency, std::optional<Decimal> baseCurrencyAmount,
                       const CurrencyInterface* homeCurrency, std::optional<Decimal> homeCurrencyAmount) {
    const auto keep = [this](Level level, const CurrencyInterface* c, const std::optional<Decimal>& a) {
        if (c && a)
            m_pairs[level] = {c, *a};
    };
    keep(Original, originalCurrency, originalCurrencyAmount);
    keep(Account, currency, amount);
    keep(Base, baseCurrency, baseCurrencyAmount);
    keep(Home, homeCurrency, homeCurrencyAmount);
}

int MoneyValue::compare(const MoneyValue& other) const {
    // The first level whose amounts differ decides: with equal home amounts, base amounts 5 and 7
    // give -1 and the account level is not looked at. Levels absent on both sides are passed over.
    for (Level level : {Home, Base, Account, Original}) {
        const Pair& mine = m_pairs[level];
        const Pair& theirs = other.m_pairs[level];
        if (!mine.currency && !theirs.currency)
            continue;
        if (!mine.currency)
            return 1;
        if (!theirs.currency)
            return -1;
        if (const int result = mine.amount.compare(theirs.amount))
            return result;
    }
    return 0;
}

int MoneyValue::compare(const std::optional<MoneyValue>& other) const { return other ? compare(*other) : -1; }

template <class Operation>
std::optional<MoneyValue> MoneyValue::combined(const MoneyValue& other, Operation operation) const {
    MoneyValue result;
    bool any = false;
    for (int level = Original; level < LevelCount; ++level) {
        const Pair& mine = m_pairs[level];
        const Pair& theirs = other.m_pairs[level];
        // A level held by only one side is dropped from the result, so account and home plus home
        // alone gives home alone.
        if (mine.currency && mine.currency->isEqual(theirs.currency)) {
            result.m_pairs[level] = {mine.currency, operation(mine.amount, theirs.amount, mine.currency)};
            any = true;
        }
    }
    return any ? std::optional<MoneyValue>(result) : std::nullopt;
}

std::optional<MoneyValue> MoneyValue::moneyValueByAdding(const MoneyValue& other) const {
    return combined(other,
                    [](const Decimal& a, const Decimal& b, const CurrencyInterface* c) { return a.adding(b, c); });
}

// With nothing to add, the value comes back as it is, without a rounding step.
std::optional<MoneyValue> MoneyValue::moneyValueByAdding(const std::optional<MoneyValue>& other) const {
    return other ? moneyValueByAdding(*other) : std::optional<MoneyValue>(*this);
}

std::optional<MoneyValue> MoneyValue::moneyValueBySubtracting(const MoneyValue& other) const {
    return combined(other,
                    [](const Decimal& a, const Decimal& b, const CurrencyInterface* c) { return a.subtracting(b, c); });
}

std::optional<MoneyValue> MoneyValue::moneyValueBySubtracting(const std::optional<MoneyValue>& other) const {
    return other ? moneyValueBySubtracting(*other) : std::optional<MoneyValue>(*this);
}

MoneyValue MoneyValue::negated() const {
    MoneyValue result = *this;
    for (Pair& pair : result.m_pairs)
        if (pair.currency)
            pair.amount = pair.amount.negated();
    return result;
}

bool MoneyValue::operator==(const MoneyValue& other) const {
    for (int level = Original; level < LevelCount; ++level) {
        const Pair& mine = m_pairs[level];
        const Pair& theirs = other.m_pairs[level];
        // Currencies are compared by pointer here, while combining asks isEqual, so two values can
        // be summed and still be unequal.
        if (mine.currency != theirs.currency || (mine.currency && mine.amount != theirs.amount))
            return false;
    }
    return true;
}

} // namespace wf

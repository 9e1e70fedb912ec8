#pragma once

#include "foundation/MoneyFormatter.h"

namespace wf {

// Shows a money value in the currency of its most specific amount: the account's, else the
// original, else the base, else the home currency's. The code shows for every currency but the
// value's home currency. Showing leaves the formatter's own settings as they are, so one formatter can
// serve columns in different currencies. It only shows: every reading fails.
class MoneyValueFormatter : public MoneyFormatter {
public:
    MoneyValueFormatter() = default;

    // A MoneyValue, or a number as a MoneyFormatter shows it.
    QString stringForObjectValue(const QVariant& value) const override;

    // Shows every value at its worth in the home currency (else the base currency) where it has one: for
    // figures set beside and added to those of accounts in other currencies.
    bool showsHomeCurrencyWorth() const { return m_showsHomeCurrencyWorth; }
    void setShowsHomeCurrencyWorth(bool shows) { m_showsHomeCurrencyWorth = shows; }

protected:
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;
    bool readsEmptyText() const override { return true; }

private:
    bool m_showsHomeCurrencyWorth = false;
};

} // namespace wf

#pragma once

#include "platform/core/Decimal.h"
#include "platform/core/UndoManager.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace wf {

class AccountingDocument;
class Currency;

// What a new document is set up with before its main window shows: the currencies of the currency list (one
// of them the home currency), currencies the user adds, and the objects an accounts read leaves (undone whole
// when the read fails or is aborted).
class DocumentSetup {
public:
    // The currency list read: keys from the first line, one map a currency; "exchangeRate" a Decimal,
    // "decimalPlaces" an int, "enabled" a bool. Lines whose field count differs from the keys' are skipped,
    // each with a warning.
    struct CurrencyList {
        QStringList keys;
        QList<QVariantMap> rows;
        QStringList warnings;
    };
    static CurrencyList readCurrencyList(const QString& text);

    // The name of the currency a list prefers as home currency.
    static inline const QString PreferredHomeCurrencyName = QStringLiteral("Canadian dollar");

    explicit DocumentSetup(AccountingDocument& document);

    // Replaces the library's currencies with those of the list at the path (none read: nothing is deleted).
    // The home currency and the general ledger's base currency become "Canadian dollar", else the first read;
    // whatever named a deleted currency names the new home currency. Answers the currencies made, in order.
    QList<Currency*> loadCurrencies(const QString& path, QStringList* warnings = nullptr);

    // The library's currencies, enabled ones only unless all, sorted by name without regard to case.
    QList<Currency*> listedCurrencies(bool all) const;
    // The last listed currency with the code, or null.
    static Currency* suggestedCurrency(const QList<Currency*>& listed, const QString& code);
    // The user's currency code ("NSInternationalCurrencyString"), else "USD".
    static QString preferredCurrencyCode();

    // The home currency of the library and base currency of the general ledger; null changes nothing.
    void chooseHomeCurrency(Currency* currency);

    struct TypedCurrency {
        QString name;
        QString symbol;
        QString code;
        QString rate; // units of the new currency to one US dollar
    };
    enum Problem { NoProblem = 0, DuplicateCode = 1, InvalidRate = 2 };
    struct AddResult {
        int problems = NoProblem;
        Currency* duplicate = nullptr; // the currency already holding the code
        Currency* added = nullptr;
    };
    // The typed rate as a positive Decimal, or none.
    static std::optional<Decimal> parsedRate(const QString& rate);
    // The rate of the new currency against the home currency: 1 / typed x the rate of the first listed "USD"
    // (none listed: 1 / typed).
    static Decimal exchangeRateForTypedRate(const Decimal& typed, const QList<Currency*>& listed);
    // The places of the currency with the code as the world's currency codes give them: 0 for the yen, 3 for the
    // dinars, 2 for most and for a code nobody knows.
    static int decimalPlacesForCode(const QString& code);
    // Adds the typed currency to the library, unless its code is held by any currency of the library or its rate
    // is not above zero; then nothing is made and the problems are answered.
    AddResult addCurrency(const TypedCurrency& typed);

    // An accounts read, held in one undo step: revert takes back everything the read did (the step abandoned);
    // end keeps it, and the new document opens with nothing of its setup to undo.
    void beginRead();
    void revertRead();
    bool isReading() const { return m_readStep.has_value(); }
    // The read's step, set aside between the read's slices: resume it around each (UndoManager::Step::Slice).
    UndoManager::Step* readStep() { return m_readStep ? &*m_readStep : nullptr; }
    void endRead();

private:
    UndoManager* undoManager() const;

    AccountingDocument& m_document;
    std::optional<UndoManager::Step> m_readStep;
};

} // namespace wf

#pragma once

#include "foundation/CurrencyInterface.h"
#include "platform/store/ManagedObject.h"

#include <QByteArray>
#include <QColor>
#include <QString>

namespace wf {

class EntityClassRegistry;

// One currency of a document, and the rounding behaviour of every amount kept in it: bankers' rounding to its
// decimal places; overflow, underflow and division by zero raise, loss of precision never does.
class Currency : public ManagedObject, public CurrencyInterface {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey comment{QStringLiteral("comment")};
        static inline const PropertyKey currencyCode{QStringLiteral("currencyCode")};
        static inline const PropertyKey currencySymbol{QStringLiteral("currencySymbol")};
        static inline const PropertyKey currencySymbolPosition{QStringLiteral("currencySymbolPosition")};
        static inline const PropertyKey decimalPlaces{QStringLiteral("decimalPlaces")};
        static inline const PropertyKey exchangeRate{QStringLiteral("exchangeRate")};
        static inline const PropertyKey enabled{QStringLiteral("enabled")};
        static inline const PropertyKey isHomeCurrency{QStringLiteral("isHomeCurrency")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey library{QStringLiteral("library")};
        static inline const PropertyKey accounts{QStringLiteral("accounts")};
    };

    static inline const QString EntityName = QStringLiteral("Currency");

    Currency(const EntityDescription* entity, ObjectContext* context);
    // Makes the model's "Currency" class this one.

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

    QString name() const { return primitive<QString>(Key::name); }
    // Posts the update notification.
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(Key::comment); }
    void setComment(const QString& comment);
    QString currencyCode() const override { return primitive<QString>(Key::currencyCode); }
    void setCurrencyCode(const QString& code);
    QString currencySymbol() const override { return primitive<QString>(Key::currencySymbol); }
    void setCurrencySymbol(const QString& symbol);
    // 'Rght' puts the symbol after the amount; 'Left' and every other value before it.
    FourCharCode currencySymbolPosition() const override {
        return primitive<FourCharCode>(Key::currencySymbolPosition);
    }
    void setCurrencySymbolPosition(FourCharCode position);
    int decimalPlaces() const override { return primitive<int>(Key::decimalPlaces); }
    void setDecimalPlaces(int places);
    // One unit in the home currency; stored as given.
    double exchangeRate() const { return primitive<double>(Key::exchangeRate); }
    // Every ledger of the library based in this currency follows the new rate.
    // Refuses (keeps the rate, with a warning) a rate that exchangeRateProblem finds unusable, but for 0, the
    // model's "no rate".
    void setExchangeRate(double rate);
    // Why a rate cannot be used: rates are finite and greater than zero. Empty when it can.
    static QString exchangeRateProblem(double rate);
    void didSetExchangeRate(double previous);
    bool enabled() const { return primitive<bool>(Key::enabled); }
    // Posts the update notification.
    void setEnabled(bool enabled);
    bool isHomeCurrency() const { return primitive<bool>(Key::isHomeCurrency); }
    void setIsHomeCurrency(bool home);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    // Invalid when none; archived into highlightColourData before each save.
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    QByteArray highlightColourData() const { return primitive<QByteArray>(Key::highlightColourData); }
    void setHighlightColourData(const QByteArray& data);

    // Relationships; none of them posts. Typed as plain managed objects until their entities have classes.
    ManagedObject* library() const { return primitive<ManagedObject*>(Key::library); }
    void setLibrary(ManagedObject* library);
    QList<ManagedObject*> accounts() const { return objectsForKey(Key::accounts); }
    void setAccounts(const QList<ManagedObject*>& accounts) { setObjectsForKey(Key::accounts, accounts); }
    void addAccountsObject(ManagedObject* account) { addObjectForKey(Key::accounts, account); }
    void removeAccountsObject(ManagedObject* account) { removeObjectForKey(Key::accounts, account); }

    RoundingMode roundingMode() const override { return RoundingMode::Bankers; }
    int scale() const override { return qint16(decimalPlaces()); }
    std::optional<Decimal> exceptionDuringOperation(DecimalOperation operation, DecimalFault fault, const Decimal& left,
                                                    const Decimal& right) const override;

    // By name, case-sensitive and literal; equal names are the same, with no further key.
    int compare(const ManagedObject* other) const override;

    // Whether an amount is nothing at the currency's places: it rounds to zero there. Without a currency only
    // zero is. Money is compared here, never against a double's epsilon.
    static bool isNegligibleAmount(const Decimal& amount, const Currency* currency);
    static bool isNegligibleAmount(double amount, const Currency* currency);
    // Whether an amount is, as a double, the nearest to a whole number of the currency's units (zero included),
    // so that rounding it to the currency's places gives it back; false says only that this is not known without
    // a decimal (NaN, infinities, and amounts of fifteen digits or more).
    bool holdsAsItStands(double amount) const;
};

} // namespace wf

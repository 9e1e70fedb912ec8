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
    static inline const QString EntityName = QStringLiteral("Currency");

    Currency(const EntityDescription* entity, ObjectContext* context);
    // Makes the model's "Currency" class this one.

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

    QString name() const { return primitive<QString>(QStringLiteral("name")); }
    // Posts the update notification.
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(QStringLiteral("comment")); }
    void setComment(const QString& comment);
    QString currencyCode() const override { return primitive<QString>(QStringLiteral("currencyCode")); }
    void setCurrencyCode(const QString& code);
    QString currencySymbol() const override { return primitive<QString>(QStringLiteral("currencySymbol")); }
    void setCurrencySymbol(const QString& symbol);
    // 'Rght' puts the symbol after the amount; 'Left' and every other value before it.
    FourCharCode currencySymbolPosition() const override {
        return primitive<FourCharCode>(QStringLiteral("currencySymbolPosition"));
    }
    void setCurrencySymbolPosition(FourCharCode position);
    int decimalPlaces() const override { return primitive<int>(QStringLiteral("decimalPlaces")); }
    void setDecimalPlaces(int places);
    // One unit in the home currency; stored as given.
    double exchangeRate() const { return primitive<double>(QStringLiteral("exchangeRate")); }
    void setExchangeRate(double rate);
    bool enabled() const { return primitive<bool>(QStringLiteral("enabled")); }
    // Posts the update notification.
    void setEnabled(bool enabled);
    bool isHomeCurrency() const { return primitive<bool>(QStringLiteral("isHomeCurrency")); }
    void setIsHomeCurrency(bool home);
    bool marked() const { return primitive<bool>(QStringLiteral("marked")); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index);
    // Invalid when none; archived into highlightColourData before each save.
    QColor highlightColour() const { return primitive<QColor>(QStringLiteral("highlightColour")); }
    void setHighlightColour(const QColor& colour);
    QByteArray highlightColourData() const { return primitive<QByteArray>(QStringLiteral("highlightColourData")); }
    void setHighlightColourData(const QByteArray& data);

    // Relationships; none of them posts. Typed as plain managed objects until their entities have classes.
    ManagedObject* library() const { return primitive<ManagedObject*>(QStringLiteral("library")); }
    void setLibrary(ManagedObject* library);
    QList<ManagedObject*> accounts() const { return objectsForKey(QStringLiteral("accounts")); }
    void setAccounts(const QList<ManagedObject*>& accounts) { setObjectsForKey(QStringLiteral("accounts"), accounts); }
    void addAccountsObject(ManagedObject* account) { addObjectForKey(QStringLiteral("accounts"), account); }
    void removeAccountsObject(ManagedObject* account) { removeObjectForKey(QStringLiteral("accounts"), account); }

    RoundingMode roundingMode() const override { return RoundingMode::Bankers; }
    int scale() const override { return qint16(decimalPlaces()); }
    std::optional<Decimal> exceptionDuringOperation(DecimalOperation operation, DecimalFault fault, const Decimal& left,
                                                    const Decimal& right) const override;

    // By name, case-sensitive and literal; equal names are the same, with no further key.
    int compare(const ManagedObject* other) const override;
};

} // namespace wf

#pragma once

#include "platform/store/ManagedObject.h"

#include <QByteArray>
#include <QColor>
#include <QString>

namespace wf {

class AccountingLibrary;
class Currency;
class ObjectContext;

// Something investment transactions buy and sell. No setter has a side effect beyond storing the value and
// telling observers: a new currency or price leaves the security's transactions alone.
class Security : public ManagedObject {
public:
    static inline const QString EntityName = QStringLiteral("Security");
    static inline const QString NameKey = QStringLiteral("name");
    static inline const QString CommentKey = QStringLiteral("comment");
    static inline const QString SymbolKey = QStringLiteral("symbol");
    static inline const QString SecurityIdKey = QStringLiteral("securityID");
    static inline const QString FitIdKey = QStringLiteral("fitID");
    static inline const QString LastQuotePriceKey = QStringLiteral("lastQuotePrice");
    static inline const QString EnabledKey = QStringLiteral("enabled");
    static inline const QString MarkedKey = QStringLiteral("marked");
    static inline const QString SortedIndexKey = QStringLiteral("sortedIndex");
    static inline const QString HighlightColourKey = QStringLiteral("highlightColour");
    static inline const QString HighlightColourDataKey = QStringLiteral("highlightColourData");
    static inline const QString CurrencyKey = QStringLiteral("currency");
    static inline const QString LibraryKey = QStringLiteral("library");
    static inline const QString AssetClassKey = QStringLiteral("assetClass");
    static inline const QString HistoricalPricesKey = QStringLiteral("historicalPrices");
    static inline const QString OpenOrdersKey = QStringLiteral("openOrders");

    // The entity a creator inserts. Plain is "Security" itself, for a security only named in a transaction.
    enum class Kind { Plain, Stock, Debt, MutualFund, Option };
    static QString entityNameForKind(Kind kind);
    // The kind of a security type read from a QIF file: compared exactly after trimming white space.
    static Kind kindForQifType(const QString& type);
    // Inserts a security of that kind with no currency and no library; the creator sets both.
    static Security* insertNew(ObjectContext* context, Kind kind);

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(NameKey); }
    // Posts nothing.
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(CommentKey); }
    void setComment(const QString& comment);
    QString symbol() const { return primitive<QString>(SymbolKey); }
    void setSymbol(const QString& symbol);
    QString securityID() const { return primitive<QString>(SecurityIdKey); }
    void setSecurityID(const QString& identifier);
    QString fitID() const { return primitive<QString>(FitIdKey); }
    void setFitID(const QString& identifier);
    double lastQuotePrice() const { return primitive<double>(LastQuotePriceKey); }
    void setLastQuotePrice(double price);
    bool enabled() const { return primitive<bool>(EnabledKey); }
    void setEnabled(bool enabled);
    bool marked() const { return primitive<bool>(MarkedKey); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(SortedIndexKey); }
    void setSortedIndex(int index);
    QColor highlightColour() const { return primitive<QColor>(HighlightColourKey); }
    void setHighlightColour(const QColor& colour);

    Currency* currency() const;
    void setCurrency(Currency* currency);
    AccountingLibrary* library() const;
    void setLibrary(AccountingLibrary* library);
    ManagedObject* assetClass() const { return primitive<ManagedObject*>(AssetClassKey); }
    void setAssetClass(ManagedObject* assetClass);

    QList<ManagedObject*> historicalPrices() const { return objectsForKey(HistoricalPricesKey); }
    void setHistoricalPrices(const QList<ManagedObject*>& prices) { setObjectsForKey(HistoricalPricesKey, prices); }
    void addHistoricalPricesObject(ManagedObject* price) { addObjectForKey(HistoricalPricesKey, price); }
    void removeHistoricalPricesObject(ManagedObject* price) { removeObjectForKey(HistoricalPricesKey, price); }
    QList<ManagedObject*> openOrders() const { return objectsForKey(OpenOrdersKey); }
    void setOpenOrders(const QList<ManagedObject*>& orders) { setObjectsForKey(OpenOrdersKey, orders); }
    void addOpenOrdersObject(ManagedObject* order) { addObjectForKey(OpenOrdersKey, order); }
    void removeOpenOrdersObject(ManagedObject* order) { removeObjectForKey(OpenOrdersKey, order); }

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf

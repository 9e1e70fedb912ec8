#pragma once

#include "platform/store/ManagedObject.h"

#include <QByteArray>
#include <QColor>
#include <QString>

namespace wf {

class AccountingLibrary;
class Currency;
class InvestmentTransaction;
class ObjectContext;

// Something investment transactions buy and sell. No setter has a side effect beyond storing the value and
// telling observers: a new currency or price leaves the security's transactions alone.
class Security : public ManagedObject {
public:
    static inline const QString EntityName = QStringLiteral("Security");
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey comment{QStringLiteral("comment")};
        static inline const PropertyKey symbol{QStringLiteral("symbol")};
        static inline const PropertyKey securityID{QStringLiteral("securityID")};
        static inline const PropertyKey fitID{QStringLiteral("fitID")};
        static inline const PropertyKey lastQuotePrice{QStringLiteral("lastQuotePrice")};
        static inline const PropertyKey enabled{QStringLiteral("enabled")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey currency{QStringLiteral("currency")};
        static inline const PropertyKey library{QStringLiteral("library")};
        static inline const PropertyKey assetClass{QStringLiteral("assetClass")};
        static inline const PropertyKey historicalPrices{QStringLiteral("historicalPrices")};
        static inline const PropertyKey openOrders{QStringLiteral("openOrders")};
        static inline const PropertyKey investmentTransactions{QStringLiteral("investmentTransactions")};
    };

    // The entity a creator inserts. Plain is "Security" itself, for a security only named in a transaction.
    enum class Kind { Plain, Stock, Debt, MutualFund, Option };
    static QString entityNameForKind(Kind kind);
    // The kind of a security type read from a QIF file: compared exactly after trimming white space.
    static Kind kindForQifType(const QString& type);
    // Inserts a security of that kind with no currency and no library; the creator sets both.
    static Security* insertNew(ObjectContext* context, Kind kind);

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(Key::name); }
    // Posts nothing.
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(Key::comment); }
    void setComment(const QString& comment);
    QString symbol() const { return primitive<QString>(Key::symbol); }
    void setSymbol(const QString& symbol);
    QString securityID() const { return primitive<QString>(Key::securityID); }
    void setSecurityID(const QString& identifier);
    QString fitID() const { return primitive<QString>(Key::fitID); }
    void setFitID(const QString& identifier);
    double lastQuotePrice() const { return primitive<double>(Key::lastQuotePrice); }
    void setLastQuotePrice(double price);
    bool enabled() const { return primitive<bool>(Key::enabled); }
    void setEnabled(bool enabled);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);

    Currency* currency() const;
    void setCurrency(Currency* currency);
    AccountingLibrary* library() const;
    void setLibrary(AccountingLibrary* library);
    ManagedObject* assetClass() const { return primitive<ManagedObject*>(Key::assetClass); }
    void setAssetClass(ManagedObject* assetClass);

    QList<ManagedObject*> historicalPrices() const { return objectsForKey(Key::historicalPrices); }
    void setHistoricalPrices(const QList<ManagedObject*>& prices) { setObjectsForKey(Key::historicalPrices, prices); }
    void addHistoricalPricesObject(ManagedObject* price) { addObjectForKey(Key::historicalPrices, price); }
    void removeHistoricalPricesObject(ManagedObject* price) { removeObjectForKey(Key::historicalPrices, price); }
    QList<ManagedObject*> openOrders() const { return objectsForKey(Key::openOrders); }
    void setOpenOrders(const QList<ManagedObject*>& orders) { setObjectsForKey(Key::openOrders, orders); }
    void addOpenOrdersObject(ManagedObject* order) { addObjectForKey(Key::openOrders, order); }
    void removeOpenOrdersObject(ManagedObject* order) { removeObjectForKey(Key::openOrders, order); }
    // Every investment transaction that trades the security (the inverse of its security).
    QList<InvestmentTransaction*> investmentTransactions() const;
    void setInvestmentTransactions(const QList<InvestmentTransaction*>& transactions);
    void addInvestmentTransactionsObject(InvestmentTransaction* transaction);
    void removeInvestmentTransactionsObject(InvestmentTransaction* transaction);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

protected:
    // The user's deletion of a security takes its trades with it, each whole: the journal entry with every leg
    // (cash and gain legs too), so that the books still balance. An undo or redo replays what was recorded.
    void prepareForDeletion() override;
};

} // namespace wf

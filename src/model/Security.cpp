#include "model/Security.h"

#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/DebtSecurity.h"
#include "model/MutualFundSecurity.h"
#include "model/OptionSecurity.h"
#include "model/StockSecurity.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

namespace wf {

QString Security::entityNameForKind(Kind kind) {
    switch (kind) {
    case Kind::Stock:
        return StockSecurity::EntityName;
    case Kind::Debt:
        return DebtSecurity::EntityName;
    case Kind::MutualFund:
        return MutualFundSecurity::EntityName;
    case Kind::Option:
        return OptionSecurity::EntityName;
    case Kind::Plain:
        break;
    }
    return EntityName;
}

Security::Kind Security::kindForQifType(const QString& type) {
    const QString trimmed = type.trimmed();
    if (trimmed == QLatin1String("BOND") || trimmed == QLatin1String("CD"))
        return Kind::Debt;
    if (trimmed == QLatin1String("MUTUAL FUND"))
        return Kind::MutualFund;
    return Kind::Stock;
}

Security* Security::insertNew(ObjectContext* context, Kind kind) {
    return context->insert<Security>(entityNameForKind(kind));
}

void Security::setName(const QString& name) { SetterOrder::set(this, NameKey, name, Posting::None); }
void Security::setComment(const QString& comment) { SetterOrder::set(this, CommentKey, comment, Posting::None); }
void Security::setSymbol(const QString& symbol) { SetterOrder::set(this, SymbolKey, symbol, Posting::None); }
void Security::setSecurityID(const QString& identifier) {
    SetterOrder::set(this, SecurityIdKey, identifier, Posting::None);
}
void Security::setFitID(const QString& identifier) { SetterOrder::set(this, FitIdKey, identifier, Posting::None); }
void Security::setLastQuotePrice(double price) { SetterOrder::set(this, LastQuotePriceKey, price, Posting::None); }
void Security::setEnabled(bool enabled) { SetterOrder::set(this, EnabledKey, enabled, Posting::None); }
void Security::setMarked(bool marked) { SetterOrder::set(this, MarkedKey, marked, Posting::None); }
void Security::setSortedIndex(int index) { SetterOrder::set(this, SortedIndexKey, index, Posting::None); }
void Security::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, HighlightColourKey, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}

Currency* Security::currency() const { return primitive<Currency*>(CurrencyKey); }
void Security::setCurrency(Currency* currency) { SetterOrder::set(this, CurrencyKey, currency, Posting::None); }
AccountingLibrary* Security::library() const { return primitive<AccountingLibrary*>(LibraryKey); }
void Security::setLibrary(AccountingLibrary* library) { SetterOrder::set(this, LibraryKey, library, Posting::None); }
void Security::setAssetClass(ManagedObject* assetClass) {
    SetterOrder::set(this, AssetClassKey, assetClass, Posting::None);
}

const KeyValueTable& Security::staticKeyTable() {
    using S = Security;
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<S> table = KeyTable<S>(&ManagedObject::staticKeyTable())
                                         .property(NameKey, &S::name, &S::setName, M)
                                         .property(CommentKey, &S::comment, &S::setComment, M)
                                         .property(SymbolKey, &S::symbol, &S::setSymbol, M)
                                         .property(SecurityIdKey, &S::securityID, &S::setSecurityID, M)
                                         .property(FitIdKey, &S::fitID, &S::setFitID, M)
                                         .property(LastQuotePriceKey, &S::lastQuotePrice, &S::setLastQuotePrice, M)
                                         .property(EnabledKey, &S::enabled, &S::setEnabled, M)
                                         .property(MarkedKey, &S::marked, &S::setMarked, M)
                                         .property(SortedIndexKey, &S::sortedIndex, &S::setSortedIndex, M)
                                         .property(HighlightColourKey, &S::highlightColour, &S::setHighlightColour, M)
                                         .property(CurrencyKey, &S::currency, &S::setCurrency, M)
                                         .property(LibraryKey, &S::library, &S::setLibrary, M)
                                         .property(AssetClassKey, &S::assetClass, &S::setAssetClass, M);
    return table;
}

const EntityConventions& Security::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .cached({EnabledKey, MarkedKey, SortedIndexKey})
            .companion(HighlightColourKey, HighlightColourDataKey, ArchivedCompanion::Kind::Colour)
            .nilDefault(EnabledKey, false)
            .nilDefault(MarkedKey, false)
            .nilDefault(SortedIndexKey, 0)
            .nilDefault(LastQuotePriceKey, 0.0);
    return c;
}

} // namespace wf

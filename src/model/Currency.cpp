#include "model/Currency.h"

#include "platform/core/KeyValueTable.h"
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {
const QString NameKey = QStringLiteral("name");
const QString EnabledKey = QStringLiteral("enabled");
} // namespace

Currency::Currency(const EntityDescription* entity, ObjectContext* context) : ManagedObject(entity, context) {}

const KeyValueTable& Currency::staticKeyTable() {
    constexpr KeyNotification manual = KeyNotification::Manual;
    static const KeyTable<Currency> table =
        KeyTable<Currency>(&ManagedObject::staticKeyTable())
            .property(NameKey, &Currency::name, &Currency::setName, manual)
            .property(QStringLiteral("comment"), &Currency::comment, &Currency::setComment, manual)
            .property(QStringLiteral("currencyCode"), &Currency::currencyCode, &Currency::setCurrencyCode, manual)
            .property(QStringLiteral("currencySymbol"), &Currency::currencySymbol, &Currency::setCurrencySymbol, manual)
            .property(QStringLiteral("currencySymbolPosition"), &Currency::currencySymbolPosition,
                      &Currency::setCurrencySymbolPosition, manual)
            .property(QStringLiteral("decimalPlaces"), &Currency::decimalPlaces, &Currency::setDecimalPlaces, manual)
            .property(QStringLiteral("exchangeRate"), &Currency::exchangeRate, &Currency::setExchangeRate, manual)
            .property(EnabledKey, &Currency::enabled, &Currency::setEnabled, manual)
            .property(QStringLiteral("isHomeCurrency"), &Currency::isHomeCurrency, &Currency::setIsHomeCurrency, manual)
            .property(QStringLiteral("marked"), &Currency::marked, &Currency::setMarked, manual)
            .property(QStringLiteral("sortedIndex"), &Currency::sortedIndex, &Currency::setSortedIndex, manual)
            .property(QStringLiteral("highlightColour"), &Currency::highlightColour, &Currency::setHighlightColour,
                      manual)
            .property(QStringLiteral("highlightColourData"), &Currency::highlightColourData,
                      &Currency::setHighlightColourData, manual)
            .property(QStringLiteral("library"), &Currency::library, &Currency::setLibrary, manual);
    return table;
}

const EntityConventions& Currency::conventions() const {
    static const EntityConventions conventions =
        EntityConventions()
            .cached({QStringLiteral("currencySymbolPosition"), QStringLiteral("decimalPlaces"), EnabledKey,
                     QStringLiteral("isHomeCurrency"), QStringLiteral("marked"), QStringLiteral("sortedIndex")})
            .companion(QStringLiteral("highlightColour"), QStringLiteral("highlightColourData"),
                       ArchivedCompanion::Kind::Colour)
            .nilDefault(QStringLiteral("currencySymbolPosition"), CurrencyInterface::SymbolLeft)
            .nilDefault(QStringLiteral("decimalPlaces"), 0)
            .nilDefault(QStringLiteral("exchangeRate"), 0.0)
            .nilDefault(EnabledKey, false)
            .nilDefault(QStringLiteral("isHomeCurrency"), false)
            .nilDefault(QStringLiteral("marked"), false)
            .nilDefault(QStringLiteral("sortedIndex"), 0);
    return conventions;
}

void Currency::setName(const QString& name) { SetterOrder::set(this, NameKey, name, Posting::Update); }

void Currency::setComment(const QString& comment) {
    SetterOrder::set(this, QStringLiteral("comment"), comment, Posting::None);
}

void Currency::setCurrencyCode(const QString& code) {
    SetterOrder::set(this, QStringLiteral("currencyCode"), code, Posting::None);
}

void Currency::setCurrencySymbol(const QString& symbol) {
    SetterOrder::set(this, QStringLiteral("currencySymbol"), symbol, Posting::None);
}

void Currency::setCurrencySymbolPosition(FourCharCode position) {
    SetterOrder::set(this, QStringLiteral("currencySymbolPosition"), position, Posting::None);
}

void Currency::setDecimalPlaces(int places) {
    SetterOrder::set(this, QStringLiteral("decimalPlaces"), places, Posting::None);
}

void Currency::setExchangeRate(double rate) {
    SetterOrder::set(this, QStringLiteral("exchangeRate"), rate, Posting::None);
}

void Currency::setEnabled(bool enabled) { SetterOrder::set(this, EnabledKey, enabled, Posting::Update); }

void Currency::setIsHomeCurrency(bool home) {
    SetterOrder::set(this, QStringLiteral("isHomeCurrency"), home, Posting::None);
}

void Currency::setMarked(bool marked) { SetterOrder::set(this, QStringLiteral("marked"), marked, Posting::None); }

void Currency::setSortedIndex(int index) {
    SetterOrder::set(this, QStringLiteral("sortedIndex"), index, Posting::None);
}

void Currency::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, QStringLiteral("highlightColour"), colour.isValid() ? QVariant(colour) : QVariant(),
                     Posting::None);
}

void Currency::setHighlightColourData(const QByteArray& data) {
    SetterOrder::set(this, QStringLiteral("highlightColourData"), data.isNull() ? QVariant() : QVariant(data),
                     Posting::None);
}

void Currency::setLibrary(ManagedObject* library) {
    SetterOrder::set(this, QStringLiteral("library"), library, Posting::None);
}

std::optional<Decimal> Currency::exceptionDuringOperation(DecimalOperation operation, DecimalFault fault,
                                                          const Decimal& left, const Decimal& right) const {
    const DecimalHandler handler(roundingMode(), scale(), /*raiseOnExactness*/ false, /*raiseOnOverflow*/ true,
                                 /*raiseOnUnderflow*/ true, /*raiseOnDivideByZero*/ true);
    return handler.exceptionDuringOperation(operation, fault, left, right);
}

int Currency::compare(const ManagedObject* other) const {
    const auto* currency = dynamic_cast<const Currency*>(other);
    const int order = QString::compare(name(), currency ? currency->name() : QString(), Qt::CaseSensitive);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace wf

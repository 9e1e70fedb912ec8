/*
 * Builds a formatter from a class name and a map of property values. A table made on first use
 * holds, for each name, a function that creates the formatter and the setters for its properties.
 * make() creates a new object, then passes each property to its setter, which checks the kind of
 * value before applying it. An unknown class gives null, while an unknown or unsuitable property
 * is logged and the others still apply.
 */
#include "uikit/ColumnFormatterRegistry.h"

#include "foundation/BooleanFormatter.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/MoneyFormatter.h"
#include "foundation/NumberFormatter.h"
#include "foundation/PercentFormatter.h"
#include "foundation/TypeAheadFormatter.h"
#include "platform/core/Log.h"
#include "platform/core/VariantNumber.h"

#include <QHash>
#include <functional>

namespace wf {

namespace {

using Setter = std::function<bool(Formatter&, const QVariant&)>;

// What the table holds for one class name. The setters cast to a fixed type without a check, so
// the object from make must be of that type or derived from it.
struct Entry {
    std::function<std::shared_ptr<Formatter>()> make;
    QHash<QString, Setter> properties;
};

// Numbers are accepted too, so 1 and 0 can stand for true and false. Text is not, even though
// QVariant could convert it.
bool isBool(const QVariant& v) { return v.metaType() == QMetaType::fromType<bool>() || isNumberVariant(v); }
bool isText(const QVariant& v) { return v.metaType() == QMetaType::fromType<QString>(); }

// Wraps a member function so that setters of different classes fit in one table. The class is
// deduced from the pointer, and the value is checked before the cast, so a refused value leaves
// the formatter untouched.
template <class F> Setter boolSetter(void (F::*set)(bool)) {
    return [set](Formatter& f, const QVariant& v) {
        if (!isBool(v))
            return false;
        (static_cast<F&>(f).*set)(v.toBool());
        return true;
    };
}
// The integer type is a parameter because the setters may take different ones. Negative values are
// refused before the conversion: in an unsigned type, -1 would become a huge number.
template <class F, class Int> Setter intSetter(void (F::*set)(Int)) {
    return [set](Formatter& f, const QVariant& v) {
        if (!isNumberVariant(v) || v.toInt() < 0)
            return false;
        (static_cast<F&>(f).*set)(Int(v.toInt()));
        return true;
    };
}
template <class F> Setter textSetter(void (F::*set)(const QString&)) {
    return [set](Formatter& f, const QVariant& v) {
        if (!isText(v))
            return false;
        (static_cast<F&>(f).*set)(v.toString());
        return true;
    };
}

const QHash<QString, Entry>& registry() {
    // Built once, at the first call, and never changed afterwards, so references and iterators
    // into it stay valid between calls.
    static const QHash<QString, Entry> entries = [] {
        QHash<QString, Entry> e;
        // Starts from the short system format, with natural-language input switched on for the new
        // object. It takes no properties, so any that are given are logged and left out.
        e.insert(QStringLiteral("NSDateFormatter"), Entry{[] {
                                                              auto f = std::make_shared<CalendarDateFormatter>(
                                                                  CalendarDateFormatter::shortSystemDateFormatter());
                                                              f->setAllowsNaturalLanguage(true);
                                                              return f;
                                                          },
                                                          {}});
        // A key need not match its setter's name: "negativeFormat" goes to
        // setDefaultNegativeFormat().
        e.insert(
            QStringLiteral("MoneyFormatter"),
            Entry{[] { return std::make_shared<MoneyFormatter>(); },
                  {{QStringLiteral("decimalPlaces"), intSetter(&MoneyFormatter::setDecimalPlaces)},
                   {QStringLiteral("displaysCurrency"), boolSetter(&MoneyFormatter::setDisplaysCurrency)},
                   {QStringLiteral("usesAccountingFormat"), boolSetter(&MoneyFormatter::setUsesAccountingFormat)},
                   {QStringLiteral("invertsSign"), boolSetter(&MoneyFormatter::setInvertsSign)},
                   {QStringLiteral("currencyCode"), textSetter(&MoneyFormatter::setCurrencyCode)},
                   {QStringLiteral("currencySymbol"), textSetter(&MoneyFormatter::setCurrencySymbol)},
                   {QStringLiteral("currencyPrecedesAmount"), boolSetter(&MoneyFormatter::setCurrencyPrecedesAmount)},
                   {QStringLiteral("negativeFormat"), textSetter(&MoneyFormatter::setDefaultNegativeFormat)}}});
        // Shared by the number and percent entries. These setters come from NumberFormatter, so
        // PercentFormatter has to remain derived from it for the casts to hold.
        const QHash<QString, Setter> numberProperties = {
            {QStringLiteral("minimumFractionDigits"), intSetter(&NumberFormatter::setMinimumFractionDigits)},
            {QStringLiteral("maximumFractionDigits"), intSetter(&NumberFormatter::setMaximumFractionDigits)},
            {QStringLiteral("usesGroupingSeparator"), boolSetter(&NumberFormatter::setUsesGroupingSeparator)}};
        e.insert(QStringLiteral("NSNumberFormatter"),
                 Entry{[] { return std::make_shared<NumberFormatter>(); }, numberProperties});
        e.insert(QStringLiteral("PercentFormatter"),
                 Entry{[] { return std::make_shared<PercentFormatter>(); }, numberProperties});
        e.insert(QStringLiteral("BooleanFormatter"),
                 Entry{[] { return std::make_shared<BooleanFormatter>(); },
                       {{QStringLiteral("trueString"), textSetter(&BooleanFormatter::setTrueString)},
                        {QStringLiteral("falseString"), textSetter(&BooleanFormatter::setFalseString)}}});
        e.insert(QStringLiteral("TypeAheadFormatter"),
                 Entry{[] { return std::make_shared<TypeAheadFormatter>(); },
                       {{QStringLiteral("requiresValidation"), boolSetter(&TypeAheadFormatter::setRequiresValidation)},
                        {QStringLiteral("allowsEmptyString"), boolSetter(&TypeAheadFormatter::setAllowsEmptyString)}}});
        return e;
    }();
    return entries;
}

} // namespace

bool ColumnFormatterRegistry::isKnown(const QString& className) { return registry().contains(className); }

std::shared_ptr<Formatter> ColumnFormatterRegistry::make(const QString& className, const QVariantMap& properties) {
    auto it = registry().constFind(className);
    if (it == registry().constEnd())
        return nullptr;
    // A new object on each call, so properties set for one column do not reach another column's
    // formatter.
    std::shared_ptr<Formatter> formatter = it->make();
    // QVariantMap is walked in key order, not in the order of insertion: "maximumFractionDigits"
    // is set before "minimumFractionDigits". A new setter must not rely on another order.
    for (auto p = properties.cbegin(); p != properties.cend(); ++p) {
        auto setter = it->properties.constFind(p.key());
        // The end test has to come first, since the end iterator must not be dereferenced. A
        // "decimalPlaces" of -1 finds its setter, is refused there and ends in the same warning as
        // an unknown key.
        if (setter == it->properties.constEnd() || !(*setter)(*formatter, p.value()))
            log::warning(QStringLiteral("Column formatter %1: no property \"%2\" of that kind; left out.")
                             .arg(className, p.key()));
    }
    return formatter;
}

} // namespace wf

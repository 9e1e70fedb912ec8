/*
 * Reads values by key or dotted path from objects, money values and string-keyed maps held in a
 * QVariant. Each step feeds its result to the next, and an invalid value ends the walk with an
 * invalid result instead of an error. CachedKeyPath walks a fixed list of keys and remembers the
 * accessor last found for each step, falling back to KeyPathReader::valueForKey where none
 * applies.
 */
#include "model/KeyPathReader.h"

#include "foundation/MoneyValue.h"
#include "platform/core/KeyValueTable.h"
#include "platform/core/Object.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"

#include <QVariantMap>

namespace wf {

namespace {

QVariant decimalOrNil(const std::optional<Decimal>& d) { return d ? QVariant::fromValue(*d) : QVariant(); }

QVariant moneyKey(const MoneyValue& money, const QString& key) {
    if (key == QLatin1String("amount"))
        return decimalOrNil(money.amount());
    if (key == QLatin1String("baseCurrencyAmount"))
        return decimalOrNil(money.baseCurrencyAmount());
    if (key == QLatin1String("originalCurrencyAmount"))
        return decimalOrNil(money.originalCurrencyAmount());
    if (key == QLatin1String("homeCurrencyAmount"))
        return decimalOrNil(money.homeCurrencyAmount());
    return {};
}

} // namespace

// Splitting keeps empty parts, so "journal..name" gives three parts and is refused for the middle
// one; a leading or trailing dot fails the same way.
bool KeyPathReader::isAcceptable(const QString& keyPath) {
    if (keyPath.isEmpty() || keyPath.contains(QLatin1Char('@')))
        return false;
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    if (parts.size() > MaxParts)
        return false;
    for (const QString& part : parts)
        if (part.isEmpty())
            return false;
    return true;
}

QVariant KeyPathReader::valueForKey(const QVariant& object, const QString& key) {
    if (!object.isValid() || key.isEmpty())
        return {};
    if (Object* o = toObject(object)) {
        // An open object's answer is final, even when invalid: neither the key table nor the
        // entity is tried after it.
        if (const auto* open = dynamic_cast<const OpenKeyedObject*>(o))
            return open->valueForOpenKey(key);
        const KeyValueTable::Accessor* accessor = o->keyTable().find(key);
        if (accessor && accessor->get)
            return accessor->get(*o);
        // Catches properties the entity describes but the table cannot read, such as a
        // relationship without a row. The entity is asked first, so an unknown key yields an
        // invalid value without reaching valueForKey.
        if (const auto* managed = dynamic_cast<const ManagedObject*>(o))
            if (managed->entity()->property(key))
                return managed->valueForKey(key);
        return {};
    }
    if (object.metaType() == QMetaType::fromType<MoneyValue>())
        return moneyKey(object.value<MoneyValue>(), key);
    if (object.metaType() == QMetaType::fromType<QVariantMap>())
        return object.toMap().value(key);
    return {};
}

// Keys are taken whole, with no isAcceptable check, so a dot inside one does not split it. An
// empty list returns the object itself.
QVariant KeyPathReader::valueForKeys(const QVariant& object, const QStringList& keys) {
    QVariant value = object;
    for (const QString& key : keys) {
        if (!value.isValid())
            return {};
        value = valueForKey(value, key);
    }
    return value;
}

QVariant KeyPathReader::valueForKeyPath(const QVariant& object, const QString& keyPath) {
    if (!isAcceptable(keyPath))
        return {};
    QVariant value = object;
    qsizetype start = 0;
    while (value.isValid()) {
        const qsizetype dot = keyPath.indexOf(QLatin1Char('.'), start);
        // For "journal.name" the dot is at 7, so mid(0, 7) gives "journal" and start becomes 8; no
        // further dot is found, and mid(8, -1) takes the rest, "name".
        const QString key = keyPath.mid(start, dot < 0 ? -1 : dot - start);
        value = valueForKey(value, key);
        if (dot < 0)
            return value;
        start = dot + 1;
    }
    return {};
}

CachedKeyPath::CachedKeyPath(const QStringList& keys) {
    m_steps.reserve(size_t(keys.size()));
    for (const QString& key : keys)
        m_steps.push_back({key});
}

QVariant CachedKeyPath::read(const QVariant& object) const {
    QVariant value = object;
    for (const Step& step : m_steps) {
        if (!value.isValid())
            return {};
        Object* o = toObject(value);
        if (!o) {
            value = KeyPathReader::valueForKey(value, step.key);
            continue;
        }
        const KeyValueTable* table = &o->keyTable();
        const std::type_info& type = typeid(*o);
        // The accessor is tested first because type is dereferenced here and is set only together
        // with it. Table and exact class must both match before the remembered accessor is used on
        // this object.
        if (step.accessor && step.table == table && *step.type == type) {
            value = step.accessor->get(*o);
            continue;
        }
        // Only a class that answers from its key table is remembered; open objects answer each key afresh.
        const KeyValueTable::Accessor* accessor =
            dynamic_cast<const OpenKeyedObject*>(o) ? nullptr : table->find(step.key);
        // A different class at this step replaces what was remembered, so a list of mixed classes
        // looks the key up again at each switch.
        if (accessor && accessor->get) {
            step.type = &type;
            step.table = table;
            step.accessor = accessor;
            value = accessor->get(*o);
            continue;
        }
        value = KeyPathReader::valueForKey(value, step.key);
    }
    return value;
}

} // namespace wf

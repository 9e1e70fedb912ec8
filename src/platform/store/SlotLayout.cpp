#include "platform/store/SlotLayout.h"

#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/EntityDescription.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cmath>
#include <cstring>
#include <limits>

namespace wf {

namespace {

struct KindInfo {
    size_t size;
    size_t align;
};

KindInfo infoOf(SlotLayout::Kind kind) {
    switch (kind) {
    case SlotLayout::Kind::String:
    case SlotLayout::Kind::Bytes:
    case SlotLayout::Kind::Variant:
        // Boxed: most of these are nil in most objects, and a pointer is a third of a QString.
        return {sizeof(void*), alignof(void*)};
    case SlotLayout::Kind::Int16:
        return {2, 2};
    case SlotLayout::Kind::Int32:
        return {4, 4};
    case SlotLayout::Kind::Int64:
    case SlotLayout::Kind::Double:
        return {8, 8};
    case SlotLayout::Kind::Bool:
        return {1, 1};
    case SlotLayout::Kind::Decimal:
        // Copied in and out with memcpy, so it needs no 16-byte alignment in the block.
        return {sizeof(Decimal), 8};
    case SlotLayout::Kind::Date:
        return {sizeof(QDateTime), alignof(QDateTime)};
    case SlotLayout::Kind::ToOne:
        return {sizeof(void*), alignof(void*)};
    case SlotLayout::Kind::ToMany:
        return {sizeof(ObjectSet), alignof(ObjectSet)};
    }
    return {8, 8};
}

SlotLayout::Kind kindOf(const PropertyDescription* property) {
    if (!property->isAttribute()) {
        const auto* r = static_cast<const RelationshipDescription*>(property);
        return r->isToMany() ? SlotLayout::Kind::ToMany : SlotLayout::Kind::ToOne;
    }
    const auto* a = static_cast<const AttributeDescription*>(property);
    switch (a->type()) {
    case AttributeType::String:
        return SlotLayout::Kind::String;
    case AttributeType::Integer16:
        return SlotLayout::Kind::Int16;
    case AttributeType::Integer32:
        return SlotLayout::Kind::Int32;
    case AttributeType::Integer64:
        return SlotLayout::Kind::Int64;
    case AttributeType::Boolean:
        return SlotLayout::Kind::Bool;
    case AttributeType::Double:
        return SlotLayout::Kind::Double;
    case AttributeType::Decimal:
        return SlotLayout::Kind::Decimal;
    case AttributeType::Date:
        return SlotLayout::Kind::Date;
    case AttributeType::Binary:
        return SlotLayout::Kind::Bytes;
    case AttributeType::Transformable:
        // A stored transformable holds its archived form; a transient one any value.
        return a->isTransient() ? SlotLayout::Kind::Variant : SlotLayout::Kind::Bytes;
    }
    return SlotLayout::Kind::Variant;
}

bool isDecimal(const QVariant& v) { return v.metaType() == QMetaType::fromType<Decimal>(); }

bool isPlainNumber(const QVariant& v) { return isNumberVariant(v) && numberKind(v) != NumberKind::Decimal; }

bool isFloating(const QVariant& v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }

// A number as a 64-bit integer (fractions cut), or why it has none.
SlotLayout::Fit integerOf(const QVariant& v, qint64* out) {
    using Fit = SlotLayout::Fit;
    // 2^63: the first double past the range (the last one below it is exactly representable).
    constexpr double Limit = 9223372036854775808.0;
    const auto fromDouble = [out](double d) {
        if (std::isnan(d))
            return Fit::NotANumber;
        if (d >= Limit)
            return Fit::TooLarge;
        if (d < -Limit)
            return Fit::TooSmall;
        *out = qint64(d);
        return Fit::Fits;
    };
    if (isDecimal(v)) {
        const Decimal d = v.value<Decimal>();
        if (d.isNaN())
            return Fit::NotANumber;
        const double approximate = d.toDouble();
        // Near the ends the double may round across the limit; the decimal's own conversion saturates there.
        if (std::fabs(approximate) < 9.2e18) {
            *out = d.toInt64();
            return Fit::Fits;
        }
        return fromDouble(approximate);
    }
    if (isFloating(v))
        return fromDouble(v.toDouble());
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return Fit::TooLarge;
        *out = qint64(u);
        return Fit::Fits;
    }
    *out = v.toLongLong();
    return Fit::Fits;
}

template <class T> SlotLayout::Fit within(qint64 n) {
    if (n > qint64(std::numeric_limits<T>::max()))
        return SlotLayout::Fit::TooLarge;
    if (n < qint64(std::numeric_limits<T>::min()))
        return SlotLayout::Fit::TooSmall;
    return SlotLayout::Fit::Fits;
}

std::optional<double> doubleOf(const QVariant& v) {
    if (isDecimal(v))
        return v.value<Decimal>().toDouble();
    if (!isPlainNumber(v))
        return std::nullopt;
    return v.toDouble();
}

std::optional<Decimal> decimalOf(const QVariant& v) {
    if (isDecimal(v))
        return v.value<Decimal>();
    if (!isPlainNumber(v))
        return std::nullopt;
    if (isFloating(v))
        return Decimal::fromDouble(v.toDouble());
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
        return Decimal(uint64_t(v.toULongLong()), 0, false);
    return Decimal(int64_t(v.toLongLong()));
}

[[noreturn]] void unacceptable(const PropertyDescription* property, const QVariant& value) {
    Exception::raise(ExceptionName::InvalidArgument,
                     QStringLiteral("Unacceptable type of value for attribute: property = \"%1\"; given type = %2.")
                         .arg(property->name(), QString::fromLatin1(value.typeName())));
}

[[noreturn]] void outOfRange(const PropertyDescription* property, const QVariant& value) {
    Exception::raise(ExceptionName::InvalidArgument,
                     QStringLiteral("Value out of range for attribute: property = \"%1\"; value = %2.")
                         .arg(property->name(), value.toString()));
}

} // namespace

SlotLayout::Fit SlotLayout::fit(Kind kind, const QVariant& value) {
    if (kind != Kind::Int16 && kind != Kind::Int32 && kind != Kind::Int64 && kind != Kind::Bool)
        return Fit::Fits;
    if (!isDecimal(value) && !isPlainNumber(value))
        return Fit::Fits; // not a number: the type check decides
    if (kind == Kind::Bool) {
        const bool nan =
            isDecimal(value) ? value.value<Decimal>().isNaN() : isFloating(value) && std::isnan(value.toDouble());
        return nan ? Fit::NotANumber : Fit::Fits;
    }
    qint64 n = 0;
    const Fit whole = integerOf(value, &n);
    if (whole != Fit::Fits)
        return whole;
    return kind == Kind::Int16 ? within<qint16>(n) : kind == Kind::Int32 ? within<qint32>(n) : Fit::Fits;
}

SlotLayout::SlotLayout(const EntityDescription* entity, StringPool* strings) : m_entity(entity), m_strings(strings) {
    const auto& properties = entity->properties();
    const size_t nilBytes = (properties.size() + 7) / 8;
    size_t offset = nilBytes;
    m_slots.reserve(properties.size());
    for (const PropertyDescription* p : properties) {
        const Kind kind = kindOf(p);
        const KindInfo info = infoOf(kind);
        offset = (offset + info.align - 1) / info.align * info.align;
        m_slots.push_back({kind, quint32(offset), p});
        offset += info.size;
    }
    m_bytes = (offset + 7) / 8 * 8;
}

bool SlotLayout::isScalar(int index) const {
    switch (slot(index).kind) {
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Bool:
    case Kind::Double:
        return true;
    default:
        return false;
    }
}

int SlotLayout::slotForKey(const QString& key) const {
    const QChar* data = key.constData();
    KeyCacheEntry& entry = m_keyCache[(quintptr(data) >> 3) % KeyCacheSize];
    if (entry.data == data && entry.slot >= 0) {
        const QString& name = m_slots[size_t(entry.slot)].property->name();
        if (name.size() == key.size() && std::memcmp(name.constData(), data, size_t(key.size()) * sizeof(QChar)) == 0)
            return entry.slot;
    }
    const int slot = m_entity->slotForKey(key);
    if (slot >= 0)
        entry = {data, slot};
    return slot;
}

void SlotLayout::construct(unsigned char* storage) const {
    std::memset(storage, 0, m_bytes);
    for (int i = 0; i < count(); ++i) {
        const Slot& s = m_slots[size_t(i)];
        switch (s.kind) {
        case Kind::Date:
            new (at<QDateTime>(storage, s)) QDateTime();
            break;
        case Kind::ToMany:
            new (at<ObjectSet>(storage, s)) ObjectSet();
            break;
        default:
            break;
        }
        if (s.property->isAttribute())
            setNil(storage, i, true);
    }
}

void SlotLayout::destroy(unsigned char* storage) const {
    for (const Slot& s : m_slots) {
        switch (s.kind) {
        case Kind::String:
            if (StringPool::Entry* entry = box<StringPool::Entry>(storage, s))
                m_strings->release(entry);
            break;
        case Kind::Date:
            at<QDateTime>(storage, s)->~QDateTime();
            break;
        case Kind::Bytes:
            delete box<QByteArray>(storage, s);
            break;
        case Kind::Variant:
            delete box<QVariant>(storage, s);
            break;
        case Kind::ToMany:
            at<ObjectSet>(storage, s)->~ObjectSet();
            break;
        default:
            break;
        }
    }
}

bool SlotLayout::isNil(const unsigned char* storage, int index) const {
    return (storage[index / 8] >> (index % 8)) & 1;
}

void SlotLayout::setNil(unsigned char* storage, int index, bool nil) const {
    const unsigned char bit = (unsigned char)(1u << (index % 8));
    if (nil)
        storage[index / 8] |= bit;
    else
        storage[index / 8] &= (unsigned char)~bit;
}

QVariant SlotLayout::value(const unsigned char* storage, int index) const {
    const Slot& s = slot(index);
    if (s.kind == Kind::ToOne || s.kind == Kind::ToMany || isNil(storage, index))
        return {};
    switch (s.kind) {
    case Kind::String:
        return string(storage, s);
    case Kind::Int16:
        return qint64(*at<qint16>(storage, s));
    case Kind::Int32:
        return qint64(*at<qint32>(storage, s));
    case Kind::Int64:
        return qint64(*at<qint64>(storage, s));
    case Kind::Bool:
        return bool(*at<quint8>(storage, s));
    case Kind::Double: {
        double d;
        std::memcpy(&d, storage + s.offset, sizeof d);
        return d;
    }
    case Kind::Decimal: {
        Decimal d;
        std::memcpy(static_cast<void*>(&d), storage + s.offset, sizeof d);
        return QVariant::fromValue(d);
    }
    case Kind::Date:
        return *at<QDateTime>(storage, s);
    case Kind::Bytes:
        return *box<QByteArray>(storage, s);
    case Kind::Variant:
        return *box<QVariant>(storage, s);
    default:
        return {};
    }
}

void SlotLayout::clearValue(unsigned char* storage, int index) const {
    const Slot& s = slot(index);
    switch (s.kind) {
    case Kind::String:
        if (StringPool::Entry* entry = box<StringPool::Entry>(storage, s)) {
            m_strings->release(entry);
            entry = nullptr;
            std::memcpy(storage + s.offset, &entry, sizeof entry);
        }
        break;
    case Kind::Date:
        *at<QDateTime>(storage, s) = QDateTime();
        break;
    case Kind::Bytes:
        unbox<QByteArray>(storage, s);
        break;
    case Kind::Variant:
        unbox<QVariant>(storage, s);
        break;
    case Kind::Decimal: {
        const Decimal zero;
        std::memcpy(storage + s.offset, static_cast<const void*>(&zero), sizeof zero);
        break;
    }
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Bool:
    case Kind::Double:
        std::memset(storage + s.offset, 0, infoOf(s.kind).size);
        break;
    default:
        break;
    }
    setNil(storage, index, true);
}

void SlotLayout::setValue(unsigned char* storage, int index, const QVariant& value) const {
    const Slot& s = slot(index);
    WF_ASSERT(s.kind != Kind::ToOne && s.kind != Kind::ToMany);
    if (!value.isValid())
        return clearValue(storage, index);
    switch (s.kind) {
    case Kind::String:
        if (value.typeId() != QMetaType::QString)
            unacceptable(s.property, value);
        // A null QString is how typed accessors say nil; an empty one is a value.
        if (static_cast<const QString*>(value.constData())->isNull())
            return clearValue(storage, index);
        return putString(storage, index, *static_cast<const QString*>(value.constData()));
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Bool: {
        if (!isDecimal(value) && !isPlainNumber(value))
            unacceptable(s.property, value);
        // Never a silent change: a number the slot cannot hold is refused, whoever stores it.
        if (fit(s.kind, value) != Fit::Fits)
            outOfRange(s.property, value);
        if (s.kind == Kind::Bool) {
            *at<quint8>(storage, s) = isDecimal(value) ? !value.value<Decimal>().isZero() : value.toDouble() != 0.0;
            break;
        }
        qint64 n = 0;
        integerOf(value, &n);
        if (s.kind == Kind::Int16)
            *at<qint16>(storage, s) = qint16(n);
        else if (s.kind == Kind::Int32)
            *at<qint32>(storage, s) = qint32(n);
        else
            *at<qint64>(storage, s) = n;
        break;
    }
    case Kind::Double: {
        const std::optional<double> d = doubleOf(value);
        if (!d)
            unacceptable(s.property, value);
        std::memcpy(storage + s.offset, &*d, sizeof(double));
        break;
    }
    case Kind::Decimal: {
        const std::optional<Decimal> d = decimalOf(value);
        if (!d)
            unacceptable(s.property, value);
        std::memcpy(storage + s.offset, static_cast<const void*>(&*d), sizeof(Decimal));
        break;
    }
    case Kind::Date:
        if (value.typeId() != QMetaType::QDateTime)
            unacceptable(s.property, value);
        *at<QDateTime>(storage, s) = value.toDateTime();
        break;
    case Kind::Bytes:
        if (value.typeId() != QMetaType::QByteArray)
            unacceptable(s.property, value);
        if (value.toByteArray().isNull())
            return clearValue(storage, index);
        rebox(storage, s, value.toByteArray());
        break;
    case Kind::Variant:
        rebox(storage, s, value);
        break;
    default:
        break;
    }
    setNil(storage, index, false);
}

template <class Text> void SlotLayout::putString(unsigned char* storage, int index, const Text& text) const {
    const Slot& s = slot(index);
    StringPool::Entry* old = box<StringPool::Entry>(storage, s);
    // Taken before the old one is let go, so that storing the same text again keeps its entry.
    StringPool::Entry* entry = m_strings->take(text);
    std::memcpy(storage + s.offset, &entry, sizeof entry);
    if (old)
        m_strings->release(old);
    setNil(storage, index, false);
}

void SlotLayout::setString(unsigned char* storage, int index, QStringView text) const {
    if (slot(index).kind != Kind::String)
        return setValue(storage, index, text.toString());
    putString(storage, index, text);
}

void SlotLayout::setInteger(unsigned char* storage, int index, qint64 value) const {
    const Slot& s = slot(index);
    switch (s.kind) {
    case Kind::Int16:
        if (within<qint16>(value) != Fit::Fits)
            outOfRange(s.property, QVariant::fromValue<qint64>(value));
        *at<qint16>(storage, s) = qint16(value);
        break;
    case Kind::Int32:
        if (within<qint32>(value) != Fit::Fits)
            outOfRange(s.property, QVariant::fromValue<qint64>(value));
        *at<qint32>(storage, s) = qint32(value);
        break;
    case Kind::Int64:
        *at<qint64>(storage, s) = value;
        break;
    default:
        return setValue(storage, index, QVariant::fromValue<qint64>(value));
    }
    setNil(storage, index, false);
}

void SlotLayout::setBool(unsigned char* storage, int index, bool value) const {
    const Slot& s = slot(index);
    if (s.kind != Kind::Bool)
        return setValue(storage, index, value);
    *at<quint8>(storage, s) = value;
    setNil(storage, index, false);
}

void SlotLayout::setDouble(unsigned char* storage, int index, double value) const {
    const Slot& s = slot(index);
    if (s.kind != Kind::Double)
        return setValue(storage, index, value);
    std::memcpy(storage + s.offset, &value, sizeof value);
    setNil(storage, index, false);
}

void SlotLayout::setDecimal(unsigned char* storage, int index, const Decimal& value) const {
    const Slot& s = slot(index);
    if (s.kind != Kind::Decimal)
        return setValue(storage, index, QVariant::fromValue(value));
    std::memcpy(storage + s.offset, static_cast<const void*>(&value), sizeof value);
    setNil(storage, index, false);
}

void SlotLayout::setDate(unsigned char* storage, int index, const QDateTime& value) const {
    const Slot& s = slot(index);
    if (s.kind != Kind::Date)
        return setValue(storage, index, value);
    *at<QDateTime>(storage, s) = value;
    setNil(storage, index, false);
}

ManagedObject* SlotLayout::toOne(const unsigned char* storage, int index) const {
    const Slot& s = slot(index);
    WF_ASSERT(s.kind == Kind::ToOne);
    ManagedObject* object;
    std::memcpy(&object, storage + s.offset, sizeof object);
    return object;
}

void SlotLayout::setToOne(unsigned char* storage, int index, ManagedObject* object) const {
    const Slot& s = slot(index);
    WF_ASSERT(s.kind == Kind::ToOne);
    std::memcpy(storage + s.offset, &object, sizeof object);
}

ObjectSet& SlotLayout::toMany(unsigned char* storage, int index) const {
    const Slot& s = slot(index);
    WF_ASSERT(s.kind == Kind::ToMany);
    return *at<ObjectSet>(storage, s);
}

const ObjectSet& SlotLayout::toMany(const unsigned char* storage, int index) const {
    const Slot& s = slot(index);
    WF_ASSERT(s.kind == Kind::ToMany);
    return *at<ObjectSet>(storage, s);
}

} // namespace wf

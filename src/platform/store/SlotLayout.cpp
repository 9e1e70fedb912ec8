/*
 * Lays out the properties of one entity in a raw memory block per object, and reads and writes
 * values there. The constructor gives each property a kind and an offset; construct must run on a
 * block before any other access, and destroy once at its end. The block starts with a nil bit per
 * property, and slots of seldom used keys live in a second, cold block that place makes on the
 * first write. Setters check a value, find its slot through place, write it and clear its nil bit.
 * Key caches and prepared defaults are filled on first use by const methods, without a lock.
 */
#include "platform/store/SlotLayout.h"

#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/EntityDescription.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace wf {

namespace {

quint64 nextLayoutId() {
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

struct KindInfo {
    size_t size;
    size_t align;
};

// These sizes and alignments place the slots, so they must agree with the types that value, the
// setters and destroyPart use on the same bytes; a kind changed here must change there too.
KindInfo infoOf(SlotLayout::Kind kind) {
    switch (kind) {
    case SlotLayout::Kind::String:
        return {sizeof(StringPool::Handle), alignof(StringPool::Handle)};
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
    // NaN goes first because both comparisons are false for it and the cast would be undefined.
    // The bounds differ since -2^63 is itself a valid qint64 while 2^63 is not, so 9.3e18 is
    // TooLarge, and -2.7 is cut to -2.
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
    // toLongLong would turn an unsigned number of 2^63 or more into a negative one, so these types
    // are checked against the signed maximum first.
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

// Property names are short: compared a word at a time in place (the last word overlapping the one before),
// without a call out for each typed access.
bool sameText(const QChar* a, const QChar* b, qsizetype length) {
    const size_t bytes = size_t(length) * sizeof(QChar);
    if (bytes < 8)
        return std::memcmp(a, b, bytes) == 0;
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    const auto word = [](const unsigned char* at) {
        quint64 w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    // Ten bytes (five characters) show the overlap: the loop compares bytes 0 to 7, then the last
    // line bytes 2 to 9. With exactly eight the loop does nothing and the last line covers them
    // all.
    for (size_t i = 0; i + 8 < bytes; i += 8)
        if (word(x + i) != word(y + i))
            return false;
    return word(x + bytes - 8) == word(y + bytes - 8);
}

} // namespace

// Tells whether setValue could store a number in an integer or Bool slot, and if not, why.
// Fractions are cut before the range test, so for Int16 32767.9 fits and 40000 is TooLarge. A Bool
// takes any number but NaN. Other kinds, and values that are not numbers, answer Fits, which then
// means only that range is no objection.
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

// Gives each property its offset after one nil bit per property, rounded up to whole bytes. With a
// Bool, an Int64 and an Int16 and nothing cold, the bits take byte 0, the Bool goes to 1, the
// Int64 to 8 and the Int16 to 16; the end at 18 rounds up to a block of 24.
SlotLayout::SlotLayout(const EntityDescription* entity, ObjectContext* context, StringPool* strings,
                       const QStringList& seldomKeys)
    : m_entity(entity), m_context(context), m_id(nextLayoutId()), m_strings(strings) {
    const auto& properties = entity->properties();
    const size_t nilBytes = (properties.size() + 7) / 8;
    const auto canBeCold = [](Kind kind) {
        return kind == Kind::String || kind == Kind::Date || kind == Kind::Bytes || kind == Kind::Variant ||
               kind == Kind::ToOne || kind == Kind::ToMany;
    };
    std::vector<bool> cold(properties.size(), false);
    bool anyCold = false;
    for (size_t i = 0; i < properties.size(); ++i) {
        // A seldom key moves its property to the cold part only if the kind allows it; numbers,
        // flags and Decimals stay in the main block, and a key that names no property has no
        // effect.
        cold[i] = canBeCold(kindOf(properties[i])) && seldomKeys.contains(properties[i]->name());
        anyCold = anyCold || cold[i];
    }
    // Flags fill the nil bits' last word, then the widest values come first, so that little room goes to
    // padding; slots keep their indices, whatever their order in the block.
    const auto rank = [](size_t align) { return align == 1 ? 0 : 16 - align; };
    std::vector<size_t> order(properties.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Alignments 1, 8, 4 and 2 rank 0, 8, 12 and 14, which is the order they are placed in; equal
    // ones keep the order of the entity's properties, so the same input gives the same layout.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return rank(infoOf(kindOf(properties[a])).align) < rank(infoOf(kindOf(properties[b])).align);
    });
    size_t offset = nilBytes;
    size_t coldOffset = 0;
    bool coldPlaced = !anyCold;
    m_slots.resize(properties.size());
    for (const size_t i : order) {
        const Kind kind = kindOf(properties[i]);
        const KindInfo info = infoOf(kind);
        // The pointer to the cold part sits in the main block after the one-byte flags and before
        // the first wider slot, rounded up to pointer alignment. When nothing is cold, no room is
        // spent on it.
        if (!coldPlaced && info.align > 1) {
            offset = (offset + alignof(void*) - 1) / alignof(void*) * alignof(void*);
            m_coldAt = quint32(offset);
            offset += sizeof(void*);
            coldPlaced = true;
        }
        size_t& at = cold[i] ? coldOffset : offset;
        at = (at + info.align - 1) / info.align * info.align;
        m_slots[i] = {kind, bool(cold[i]), quint32(at), 0, properties[i]};
        at += info.size;
    }
    if (!coldPlaced) {
        offset = (offset + alignof(void*) - 1) / alignof(void*) * alignof(void*);
        m_coldAt = quint32(offset);
        offset += sizeof(void*);
    }
    for (Slot& slot : m_slots)
        slot.coldAt = m_coldAt;
    m_bytes = (offset + 7) / 8 * 8;
    m_coldBytes = (coldOffset + 7) / 8 * 8;
}

// True for the kinds whose slot is a plain number of at most eight bytes, which prepareDefaults
// copies as raw bytes. Decimal is not among them, so its defaults go through setValue for each
// object.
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

// Looks a key up by the address of its characters first, which serves keys that are used again and
// again from the same buffer. The address is only a hint, as a freed buffer may come back with
// other text, so the name is compared before the slot is returned. An unknown key is not cached:
// it asks the entity each time and gets a negative answer.
int SlotLayout::slotForKey(const QString& key) const {
    const QChar* data = key.constData();
    KeyCacheEntry& entry = m_keyCache[(quintptr(data) >> 3) % KeyCacheSize];
    if (entry.data == data && entry.slot >= 0) {
        const QString& name = m_slots[size_t(entry.slot)].property->name();
        if (name.size() == key.size() && sameText(name.constData(), data, key.size()))
            return entry.slot;
    }
    const int slot = m_entity->slotForKey(key);
    if (slot >= 0)
        entry = {data, slot};
    return slot;
}

// A list is recognised by its own address, its data and its length, not by its text, so callers
// should pass a long-lived list that does not change. Unknown keys keep their negative answer in
// the result, so that positions match those of the keys.
const std::vector<int>& SlotLayout::slotsForKeys(const QStringList& keys) const {
    for (const KeyList& list : m_keyLists)
        if (list.keys == &keys && list.data == keys.constData() && list.found.size() == size_t(keys.size()))
            return list.found;
    std::vector<int> found;
    for (const QString& key : keys)
        found.push_back(slotForKey(key));
    m_keyLists.push_back({&keys, keys.constData(), std::move(found)});
    return m_keyLists.back().found;
}

// Zero bytes are already the empty state of string handles, boxes, to-one pointers and integers;
// only dates and sets are objects that need a constructor here. Nil bits are not set, and a cold
// part has none: they live in the main block.
void SlotLayout::constructPart(unsigned char* part, bool cold) const {
    std::memset(part, 0, cold ? m_coldBytes : m_bytes);
    for (const Slot& s : m_slots) {
        if (s.cold != cold)
            continue;
        if (s.kind == Kind::Date)
            new (part + s.offset) QDateTime();
        else if (s.kind == Kind::ToMany)
            new (part + s.offset) ObjectSet();
    }
}

void SlotLayout::prepareConstruction() const {
    PreparedConstruction& c = m_construction;
    c.nilBits.assign(size_t(count() + 7) / 8, 0);
    for (int i = 0; i < count(); ++i) {
        const Slot& s = m_slots[size_t(i)];
        // Only attributes start nil; a relationship shows it by a null pointer or an empty set
        // instead. Attribute, relationship, attribute gives the bits 101, a first byte of 5.
        if (s.property->isAttribute())
            setNil(c.nilBits.data(), i, true);
        if (s.cold)
            continue;
        if (s.kind == Kind::Date)
            c.dates.push_back(s.offset);
        else if (s.kind == Kind::ToMany)
            c.sets.push_back(s.offset);
    }
    c.ready = true;
}

void SlotLayout::construct(unsigned char* storage) const {
    // As constructPart(storage, false) and every attribute set nil, without walking the slots for each object.
    if (!m_construction.ready)
        prepareConstruction();
    // Clearing comes first: it also nulls the cold pointer, which tells place and destroy that no
    // cold part exists yet. The nil bits are copied last, over the start of the cleared block.
    std::memset(storage, 0, m_bytes);
    for (const quint32 at : m_construction.dates)
        new (storage + at) QDateTime();
    for (const quint32 at : m_construction.sets)
        new (storage + at) ObjectSet();
    std::memcpy(storage, m_construction.nilBits.data(), m_construction.nilBits.size());
}

unsigned char* SlotLayout::coldPart(const unsigned char* storage) const {
    unsigned char* cold = nullptr;
    if (m_coldBytes > 0)
        std::memcpy(&cold, storage + m_coldAt, sizeof cold);
    return cold;
}

// The address to write a slot at. The first write to a cold slot allocates and constructs the
// whole cold part, which destroy later frees; code that only reads uses where instead, so that
// reading allocates nothing.
unsigned char* SlotLayout::place(unsigned char* storage, const Slot& s) const {
    if (!s.cold)
        return storage + s.offset;
    unsigned char* cold = coldPart(storage);
    if (!cold) {
        cold = static_cast<unsigned char*>(::operator new(m_coldBytes));
        constructPart(cold, true);
        std::memcpy(storage + m_coldAt, &cold, sizeof cold);
    }
    return cold + s.offset;
}

// Lets go of what the slots own: string handles, boxes, dates and sets. To-one pointers are not
// owned, and the bytes are not reset, so a part must not be destroyed twice.
void SlotLayout::destroyPart(unsigned char* part, bool cold) const {
    for (const Slot& s : m_slots) {
        if (s.cold != cold)
            continue;
        unsigned char* at = part + s.offset;
        switch (s.kind) {
        case Kind::String:
            if (const StringPool::Handle handle = handleAt(at))
                m_strings->release(handle);
            break;
        case Kind::Date:
            reinterpret_cast<QDateTime*>(at)->~QDateTime();
            break;
        case Kind::Bytes:
            delete boxAt<QByteArray>(at);
            break;
        case Kind::Variant:
            delete boxAt<QVariant>(at);
            break;
        case Kind::ToMany:
            reinterpret_cast<ObjectSet*>(at)->~ObjectSet();
            break;
        default:
            break;
        }
    }
}

// Works out once what applyDefaults repeats for each object. Zeroed keys come after the model's
// defaults, so for a scalar with default 5 that is also zeroed, the later 0 wins. Zeroed keys that
// are unknown or not scalar are passed over.
void SlotLayout::prepareDefaults(const QStringList& zeroedKeys) const {
    std::vector<std::pair<int, QVariant>> values;
    for (const AttributeDescription* a : m_entity->attributes())
        if (a->defaultValue().isValid())
            values.emplace_back(a->slot(), a->defaultValue());
    for (const QString& key : zeroedKeys) {
        const int index = slotForKey(key);
        if (index >= 0 && isScalar(index))
            values.emplace_back(index, QVariant(qint64(0)));
    }
    // The scalars' bytes are what setValue leaves in a fresh block; a default it refuses raises here, as it
    // would when stored.
    auto scratch =
        std::make_unique<std::max_align_t[]>((m_bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    auto* storage = reinterpret_cast<unsigned char*>(scratch.get());
    construct(storage);
    PreparedDefaults prepared;
    try {
        for (const auto& [index, value] : values) {
            if (!isScalar(index) || slot(index).cold) {
                prepared.others.emplace_back(index, value);
                continue;
            }
            setValue(storage, index, value);
        }
    } catch (...) {
        // The array frees only its memory, so the objects construct made need destroying before
        // the exception goes on. m_defaults is still untouched then, and the next call prepares
        // again.
        destroy(storage);
        throw;
    }
    for (int index = 0; index < count(); ++index) {
        const Slot& s = slot(index);
        if (!isScalar(index) || s.cold || isNil(storage, index))
            continue;
        PreparedDefaults::Scalar scalar{s.offset, quint32(infoOf(s.kind).size), index, {}};
        std::memcpy(scalar.bytes, storage + s.offset, scalar.size);
        prepared.scalars.push_back(scalar);
    }
    destroy(storage);
    prepared.ready = true;
    m_defaults = std::move(prepared);
}

void SlotLayout::applyDefaults(unsigned char* storage, const QStringList& zeroedKeys) const {
    // zeroedKeys count only until the defaults are prepared; later calls reuse the result, so all
    // calls on one layout should pass the same keys.
    if (!m_defaults.ready)
        prepareDefaults(zeroedKeys);
    for (const PreparedDefaults::Scalar& scalar : m_defaults.scalars) {
        std::memcpy(storage + scalar.offset, scalar.bytes, scalar.size);
        setNil(storage, scalar.slot, false);
    }
    for (const auto& [index, value] : m_defaults.others)
        setValue(storage, index, value);
}

void SlotLayout::destroy(unsigned char* storage) const {
    destroyPart(storage, false);
    // The cold pointer is still readable here, since destroyPart leaves plain bytes alone. The
    // main block itself is not freed, only the cold one that place allocated.
    if (unsigned char* cold = coldPart(storage)) {
        destroyPart(cold, true);
        ::operator delete(cold);
    }
}

// Index 10 is bit 2 of byte 1, the value 4.
void SlotLayout::setNil(unsigned char* storage, int index, bool nil) const {
    const unsigned char bit = (unsigned char)(1u << (index % 8));
    if (nil)
        storage[index / 8] |= bit;
    else
        storage[index / 8] &= (unsigned char)~bit;
}

// Gives an invalid QVariant for nil, and for relationships, which have their own accessors. Every
// integer width comes back as qint64, so callers see one integer type whatever the slot.
QVariant SlotLayout::value(const unsigned char* storage, int index) const {
    const Slot& s = slot(index);
    if (s.kind == Kind::ToOne || s.kind == Kind::ToMany || isNil(storage, index))
        return {};
    // A value that is not nil has its place.
    const unsigned char* at = where(storage, s);
    switch (s.kind) {
    case Kind::String:
        return string(storage, s);
    case Kind::Int16:
        return qint64(*reinterpret_cast<const qint16*>(at));
    case Kind::Int32:
        return qint64(*reinterpret_cast<const qint32*>(at));
    case Kind::Int64:
        return qint64(*reinterpret_cast<const qint64*>(at));
    case Kind::Bool:
        return bool(*at);
    case Kind::Double: {
        double d;
        std::memcpy(&d, at, sizeof d);
        return d;
    }
    case Kind::Decimal: {
        Decimal d;
        std::memcpy(static_cast<void*>(&d), at, sizeof d);
        return QVariant::fromValue(d);
    }
    case Kind::Date:
        return *reinterpret_cast<const QDateTime*>(at);
    case Kind::Bytes:
        return *boxAt<QByteArray>(at);
    case Kind::Variant:
        return *boxAt<QVariant>(at);
    default:
        return {};
    }
}

// Empties the slot as well as marking it nil, so that a nil value holds on to no pool entry or
// box. A date is assigned an empty one rather than destroyed, as destroyPart still expects a live
// object there.
void SlotLayout::clearValue(unsigned char* storage, int index) const {
    const Slot& s = slot(index);
    // A cold slot without its part holds nothing to clear.
    unsigned char* at = const_cast<unsigned char*>(where(storage, s));
    if (at) {
        switch (s.kind) {
        case Kind::String:
            if (const StringPool::Handle handle = handleAt(at)) {
                m_strings->release(handle);
                // A handle left behind would be released again by destroyPart or the next
                // putString.
                std::memset(at, 0, sizeof handle);
            }
            break;
        case Kind::Date:
            *reinterpret_cast<QDateTime*>(at) = QDateTime();
            break;
        case Kind::Bytes:
            unbox<QByteArray>(at);
            break;
        case Kind::Variant:
            unbox<QVariant>(at);
            break;
        case Kind::Decimal: {
            const Decimal zero;
            std::memcpy(at, static_cast<const void*>(&zero), sizeof zero);
            break;
        }
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64:
        case Kind::Bool:
        case Kind::Double:
            std::memset(at, 0, infoOf(s.kind).size);
            break;
        default:
            break;
        }
    }
    setNil(storage, index, true);
}

// The general setter, to which the typed ones turn when the slot is of another kind. An invalid
// QVariant means nil. Type and range are checked before place is called, so a refused value raises
// with the slot and its nil bit unchanged. Relationships do not come this way; they have setToOne
// and toMany.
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
        unsigned char* at = place(storage, s);
        // A flag is true for any number but zero, tested without cutting fractions, so 0.5 is
        // stored as true.
        if (s.kind == Kind::Bool) {
            *at = isDecimal(value) ? !value.value<Decimal>().isZero() : value.toDouble() != 0.0;
            break;
        }
        qint64 n = 0;
        // integerOf cuts the fraction, so 12.9 is stored as 12; fit has already accepted the
        // number, so the narrowing casts below lose nothing more.
        integerOf(value, &n);
        if (s.kind == Kind::Int16)
            *reinterpret_cast<qint16*>(at) = qint16(n);
        else if (s.kind == Kind::Int32)
            *reinterpret_cast<qint32*>(at) = qint32(n);
        else
            *reinterpret_cast<qint64*>(at) = n;
        break;
    }
    case Kind::Double: {
        const std::optional<double> d = doubleOf(value);
        if (!d)
            unacceptable(s.property, value);
        std::memcpy(place(storage, s), &*d, sizeof(double));
        break;
    }
    case Kind::Decimal: {
        const std::optional<Decimal> d = decimalOf(value);
        if (!d)
            unacceptable(s.property, value);
        std::memcpy(place(storage, s), static_cast<const void*>(&*d), sizeof(Decimal));
        break;
    }
    case Kind::Date:
        if (value.typeId() != QMetaType::QDateTime)
            unacceptable(s.property, value);
        *reinterpret_cast<QDateTime*>(place(storage, s)) = value.toDateTime();
        break;
    case Kind::Bytes:
        if (value.typeId() != QMetaType::QByteArray)
            unacceptable(s.property, value);
        if (value.toByteArray().isNull())
            return clearValue(storage, index);
        rebox(place(storage, s), value.toByteArray());
        break;
    case Kind::Variant:
        rebox(place(storage, s), value);
        break;
    default:
        break;
    }
    setNil(storage, index, false);
}

// Stores text without asking whether it is null; setValue and setText do that before they call.
// Handle 0 stands for no string, so a fresh or cleared slot has nothing to release.
template <class Text> void SlotLayout::putString(unsigned char* storage, int index, const Text& text) const {
    const Slot& s = slot(index);
    unsigned char* at = place(storage, s);
    const StringPool::Handle old = handleAt(at);
    // Taken before the old one is let go, so that storing the same text again keeps its entry.
    const StringPool::Handle handle = m_strings->take(text);
    std::memcpy(at, &handle, sizeof handle);
    if (old)
        m_strings->release(old);
    setNil(storage, index, false);
}

// Takes a view so that a String slot needs no QString made here. A null view is not turned into
// nil for such a slot; clearing takes setText or clearValue.
void SlotLayout::setString(unsigned char* storage, int index, QStringView text) const {
    if (slot(index).kind != Kind::String)
        return setValue(storage, index, text.toString());
    putString(storage, index, text);
}

void SlotLayout::setText(unsigned char* storage, int index, const QString& text) const {
    WF_ASSERT(slot(index).kind == Kind::String);
    if (text.isNull())
        return clearValue(storage, index);
    putString(storage, index, text);
}

// Writes integers without making a QVariant. Narrow slots refuse what they cannot hold, so 40000
// raises for an Int16 before the slot is touched. Bool, Double and Decimal slots are converted by
// setValue.
void SlotLayout::setInteger(unsigned char* storage, int index, qint64 value) const {
    const Slot& s = slot(index);
    switch (s.kind) {
    case Kind::Int16:
        if (within<qint16>(value) != Fit::Fits)
            outOfRange(s.property, QVariant::fromValue<qint64>(value));
        *reinterpret_cast<qint16*>(place(storage, s)) = qint16(value);
        break;
    case Kind::Int32:
        if (within<qint32>(value) != Fit::Fits)
            outOfRange(s.property, QVariant::fromValue<qint64>(value));
        *reinterpret_cast<qint32*>(place(storage, s)) = qint32(value);
        break;
    case Kind::Int64:
        *reinterpret_cast<qint64*>(place(storage, s)) = value;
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
    *place(storage, s) = value;
    setNil(storage, index, false);
}

// For an integer slot setValue cuts the fraction, so 2.7 is stored as 2, and refuses NaN; a Double
// slot takes NaN as it is.
void SlotLayout::setDouble(unsigned char* storage, int index, double value) const {
    const Slot& s = slot(index);
    if (s.kind != Kind::Double)
        return setValue(storage, index, value);
    std::memcpy(place(storage, s), &value, sizeof value);
    setNil(storage, index, false);
}

void SlotLayout::setDecimal(unsigned char* storage, int index, const Decimal& value) const {
    const Slot& s = slot(index);
    if (s.kind != Kind::Decimal)
        return setValue(storage, index, QVariant::fromValue(value));
    std::memcpy(place(storage, s), static_cast<const void*>(&value), sizeof value);
    setNil(storage, index, false);
}

void SlotLayout::setDate(unsigned char* storage, int index, const QDateTime& value) const {
    const Slot& s = slot(index);
    if (s.kind != Kind::Date)
        return setValue(storage, index, value);
    *reinterpret_cast<QDateTime*>(place(storage, s)) = value;
    setNil(storage, index, false);
}

void SlotLayout::notToOne() { assertionFailed("s.kind == Kind::ToOne", __FILE__, __LINE__); }

// Stores the bare pointer: it takes no ownership, and neither the inverse nor the nil bit is
// touched, as null itself means no object.
void SlotLayout::setToOne(unsigned char* storage, int index, ManagedObject* object) const {
    const Slot& s = slot(index);
    WF_ASSERT(s.kind == Kind::ToOne);
    // Nil needs no cold part made for it.
    if (!object && !where(storage, s))
        return;
    std::memcpy(place(storage, s), &object, sizeof object);
}

// Even a look through this overload makes the cold part when the set is cold; the const one below
// makes nothing.
ObjectSet& SlotLayout::toMany(unsigned char* storage, int index) const {
    const Slot& s = slot(index);
    WF_ASSERT(s.kind == Kind::ToMany);
    return *reinterpret_cast<ObjectSet*>(place(storage, s));
}

const ObjectSet& SlotLayout::toMany(const unsigned char* storage, int index) const {
    // One empty set, shared by all layouts, is the answer for a cold set whose part was not made.
    static const ObjectSet none;
    const Slot& s = slot(index);
    WF_ASSERT(s.kind == Kind::ToMany);
    const unsigned char* at = where(storage, s);
    return at ? *reinterpret_cast<const ObjectSet*>(at) : none;
}

} // namespace wf

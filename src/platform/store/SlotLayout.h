#pragma once

#include "platform/core/Decimal.h"
#include "platform/store/ObjectSet.h"
#include "platform/store/StringPool.h"

#include <QDateTime>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace wf {

class EntityDescription;
class PropertyDescription;
class ManagedObject;
class ObjectContext;

// How the property values of one entity's objects sit in a single block of bytes: each value in its own type
// (a flag in one byte, a 32-bit integer in four, data and variants boxed behind a pointer, strings as the handle
// of their entry in the context's StringPool, shared by every object holding the same text), a to-one
// relationship as a pointer and a to-many one as an ObjectSet, with one "nil" bit per attribute. Indexed by
// PropertyDescription::slot(). Attribute values go in and out as the QVariant types of ObjectRecord.
//
// Keys that the entity's objects seldom hold (strings, dates, data, variants and relationships named by the
// entity's class, EntityClassRegistry::Placement::seldomKeys) sit in a cold part of their own, made with the first
// value one of them takes: the block holds only a pointer to it, so an object that never holds them spends
// nothing on them. Numbers always sit in the block.
class SlotLayout {
public:
    enum class Kind : quint8 {
        String,
        Int16,
        Int32,
        Int64,
        Bool,
        Double,
        Decimal,
        Date,
        Bytes,
        Variant,
        ToOne,
        ToMany
    };
    struct Slot {
        Kind kind;
        bool cold;      // in the cold part, at offset there
        quint32 offset; // in the block, or in the cold part
        quint32 coldAt; // where the block holds the pointer to the cold part
        const PropertyDescription* property;
    };

    // Whether a number can be stored in a slot without changing it: integers must lie in the range of the
    // slot's type, and NaN has no integer (nor flag) value.
    enum class Fit { Fits, TooLarge, TooSmall, NotANumber };
    static Fit fit(Kind kind, const QVariant& value);

    // For the objects of the entity in context (whose objects ask it for their context, so that they need not hold
    // it). String values are held in strings, which must outlive every object laid out here. seldomKeys: the keys
    // laid out in the cold part (numbers among them stay in the block).
    SlotLayout(const EntityDescription* entity, ObjectContext* context, StringPool* strings,
               const QStringList& seldomKeys = {});

    const EntityDescription* entity() const { return m_entity; }
    ObjectContext* context() const { return m_context; }
    // Unique in the process and never reused, from 1 on: what a PropertyKey remembers its slot by.
    quint64 id() const { return m_id; }
    int count() const { return int(m_slots.size()); }
    const Slot& slot(int index) const { return m_slots[size_t(index)]; }
    // The block's; the cold part's are apart.
    size_t bytes() const { return m_bytes; }
    size_t coldBytes() const { return m_coldBytes; }
    bool isScalar(int index) const;
    // The slot of a property name, -1 for none. Remembers where the names it was asked for live in memory (the
    // literal keys of typed accessors), so repeated lookups skip hashing; a remembered hit is checked against
    // the slot's own name, so a reused address never answers a wrong slot.
    int slotForKey(const QString& key) const;
    // The slots of a list of keys (-1 for a key the entity lacks), found once per list: the list must outlive the
    // layout, as the lists of a class's conventions do.
    const std::vector<int>& slotsForKeys(const QStringList& keys) const;

    // Every value nil, every set empty.
    void construct(unsigned char* storage) const;
    // The model's default values, then 0 for the scalars among the zeroed keys, stored as setValue stores them.
    // Worked out on the first call and copied in from then on: zeroedKeys must be the same on every call.
    void applyDefaults(unsigned char* storage, const QStringList& zeroedKeys) const;
    void destroy(unsigned char* storage) const;

    // Attributes only.
    bool isNil(const unsigned char* storage, int index) const { return (storage[index / 8] >> (index % 8)) & 1; }
    QVariant value(const unsigned char* storage, int index) const;
    // A null QString or QByteArray is nil. Converts numbers between kinds; raises NSInvalidArgumentException for a
    // value the attribute cannot hold.
    void setValue(unsigned char* storage, int index, const QVariant& value) const;

    // Inline: every read of an account, a currency or an entry passes here.
    ManagedObject* toOne(const unsigned char* storage, int index) const {
        const Slot& s = slot(index);
        if (s.kind != Kind::ToOne)
            notToOne();
        return box<ManagedObject>(storage, s);
    }
    void setToOne(unsigned char* storage, int index, ManagedObject* object) const;
    ObjectSet& toMany(unsigned char* storage, int index) const;
    const ObjectSet& toMany(const unsigned char* storage, int index) const;

    // A string slot's text; null when nil.
    const QString& string(const unsigned char* storage, const Slot& s) const {
        static const QString none;
        const unsigned char* at = where(storage, s);
        const StringPool::Handle handle = at ? handleAt(at) : 0;
        return handle ? m_strings->text(handle) : none;
    }
    // Where a slot's value sits, for reading: null for a cold slot of an object whose cold part was never made.
    static const unsigned char* where(const unsigned char* storage, const Slot& s) {
        if (!s.cold)
            return storage + s.offset;
        const unsigned char* cold;
        std::memcpy(&cold, storage + s.coldAt, sizeof cold);
        return cold ? cold + s.offset : nullptr;
    }
    // Non-nil values of one type, as setValue takes them but without a variant on the way: a slot of another
    // kind goes through setValue.
    void setString(unsigned char* storage, int index, QStringView text) const;
    // A string slot's text as setValue stores a QString: a null one is nil.
    void setText(unsigned char* storage, int index, const QString& text) const;
    void setInteger(unsigned char* storage, int index, qint64 value) const;
    void setBool(unsigned char* storage, int index, bool value) const;
    void setDouble(unsigned char* storage, int index, double value) const;
    void setDecimal(unsigned char* storage, int index, const Decimal& value) const;
    void setDate(unsigned char* storage, int index, const QDateTime& value) const;

    // Data and variants sit boxed: null for nil.
    template <class T> static T* box(const unsigned char* storage, const Slot& s) {
        const unsigned char* at = where(storage, s);
        if (!at)
            return nullptr;
        T* boxed;
        std::memcpy(&boxed, at, sizeof boxed);
        return boxed;
    }

private:
    [[noreturn]] static void notToOne();
    static StringPool::Handle handleAt(const unsigned char* at) {
        StringPool::Handle handle;
        std::memcpy(&handle, at, sizeof handle);
        return handle;
    }
    template <class T> static T* boxAt(const unsigned char* at) {
        T* boxed;
        std::memcpy(&boxed, at, sizeof boxed);
        return boxed;
    }
    template <class T> static void unbox(unsigned char* at) {
        delete boxAt<T>(at);
        T* none = nullptr;
        std::memcpy(at, &none, sizeof none);
    }
    template <class T> static void rebox(unsigned char* at, const T& value) {
        if (T* boxed = boxAt<T>(at)) {
            *boxed = value;
            return;
        }
        T* boxed = new T(value);
        std::memcpy(at, &boxed, sizeof boxed);
    }
    // Where a slot's value sits, for writing: a cold part is made when the object has none.
    unsigned char* place(unsigned char* storage, const Slot& s) const;
    unsigned char* coldPart(const unsigned char* storage) const;
    void constructPart(unsigned char* part, bool cold) const;
    void destroyPart(unsigned char* part, bool cold) const;
    void setNil(unsigned char* storage, int index, bool nil) const;
    void clearValue(unsigned char* storage, int index) const;

    struct KeyCacheEntry {
        const QChar* data = nullptr;
        int slot = -1;
    };
    static constexpr size_t KeyCacheSize = 64;

    template <class Text> void putString(unsigned char* storage, int index, const Text& text) const;

    struct PreparedDefaults {
        struct Scalar {
            quint32 offset;
            quint32 size;
            int slot;
            unsigned char bytes[8];
        };
        bool ready = false;
        std::vector<Scalar> scalars;
        std::vector<std::pair<int, QVariant>> others; // stored through setValue, in order
    };
    void prepareDefaults(const QStringList& zeroedKeys) const;

    // What construct writes besides zeros, worked out on its first call: the nil bits of the attributes and
    // where the block's dates and sets are.
    struct PreparedConstruction {
        bool ready = false;
        std::vector<unsigned char> nilBits;
        std::vector<quint32> dates, sets;
    };
    void prepareConstruction() const;

    const EntityDescription* m_entity;
    ObjectContext* m_context;
    quint64 m_id;
    StringPool* m_strings;
    std::vector<Slot> m_slots;
    mutable std::array<KeyCacheEntry, KeyCacheSize> m_keyCache{};
    size_t m_bytes = 0;
    size_t m_coldBytes = 0; // 0: the entity has no cold part
    quint32 m_coldAt = 0;
    mutable PreparedDefaults m_defaults;
    mutable PreparedConstruction m_construction;
    struct KeyList {
        const QStringList* keys;
        const QString* data;
        std::vector<int> found;
    };
    mutable std::deque<KeyList> m_keyLists; // a deque, so that a list handed out stays put
};

} // namespace wf

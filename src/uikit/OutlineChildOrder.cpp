#include "uikit/OutlineChildOrder.h"

#include "foundation/OutlineItemValueSource.h"
#include "foundation/Sorting.h"
#include "platform/core/Exception.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/MemoryWarming.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/ManagedObject.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineEnumerator.h"
#include "uikit/OutlineSort.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <typeinfo>
#include <utility>

namespace wf {

namespace {

bool isStringOrNumber(const QVariant& v) {
    const QMetaType type = v.metaType();
    // Rows are mostly model objects: answer those before trying every kind of number.
    if (type == QMetaType::fromType<Object*>())
        return false;
    return type == QMetaType::fromType<QString>() || isNumberVariant(v);
}

// Whether the object answers the key at all; asked once per class and key.
bool answersKey(const QVariant& object, const QString& key) {
    Object* o = toObject(object);
    if (!o)
        return object.metaType() == QMetaType::fromType<QVariantMap>() && object.toMap().contains(key);
    if (o->keyTable().find(key))
        return true;
    static QHash<QString, bool> cache;
    const QString cacheKey = o->className() + QLatin1Char('.') + key;
    if (auto it = cache.constFind(cacheKey); it != cache.constEnd())
        return *it;
    bool answers = true;
    try {
        o->valueForKey(key);
    } catch (const Exception&) {
        answers = false;
    }
    cache.insert(cacheKey, answers);
    return answers;
}

// Whether objects of the class may answer values from the items below them; asked once per class in a row.
bool mayBeValueSource(const Object* object) {
    thread_local const std::type_info* type = nullptr;
    thread_local bool answers = false;
    const std::type_info& t = typeid(*object);
    if (&t != type) {
        type = &t;
        answers = dynamic_cast<const OutlineItemValueSource*>(object) != nullptr;
    }
    return answers;
}

QVariant keyPathSortValue(const OutlineItem& item, const QString& keyPath) {
    const Object* object = toObject(item.object());
    if (const auto* source =
            object && mayBeValueSource(object) ? dynamic_cast<const OutlineItemValueSource*>(object) : nullptr) {
        OutlineItemPtr self = std::const_pointer_cast<OutlineItem>(item.pointer());
        auto walk = [self](const OutlineItemValueSource::Visitor& visit) {
            OutlineEnumerator below = self->depthFirstEnumerator();
            while (OutlineItemPtr next = below.nextObject()) {
                if (next->object().isValid() && !visit(next->object()))
                    return;
            }
        };
        return source->outlineItemValueForKeyPath(walk, keyPath);
    }
    return valueForKeyPath(item.object(), keyPath);
}

QVariant sortValue(const OutlineItem& item, const QString& keyPath, const OutlineController* root) {
    if (root && root->sortValueReader())
        return root->sortValueReader()(item, keyPath, [&] { return keyPathSortValue(item, keyPath); });
    return keyPathSortValue(item, keyPath);
}

const QString& clearedKey() {
    static const QString key = QStringLiteral("cleared");
    return key;
}
const QString& clearedDateKey() {
    static const QString key = QStringLiteral("clearedDate");
    return key;
}

// Whether the children from `from` on are each in order after the one before, by the typed readers of every sort
// key path; none where a key path has no reader, orders by "cleared", or a reader does not know a child.
std::optional<bool> typedInOrder(OutlineController* root, const OutlineItemList& children, qsizetype from) {
    using Kind = OutlineController::TypedSortKind;
    const QStringList& paths = root ? root->sortKeyPaths() : QStringList();
    if (paths.isEmpty())
        return std::nullopt;
    std::vector<const OutlineController::TypedSortReader*> readers;
    for (const QString& path : paths) {
        const OutlineController::TypedSortReader* reader = path == clearedKey() ? nullptr : root->typedSortReader(path);
        if (!reader)
            return std::nullopt;
        readers.push_back(reader);
    }
    struct Read {
        bool done = false;
        OutlineController::TypedSortValue value;
    };
    LocalInstants& instants = *root->localInstants();
    const auto read = [&](Read& r, const OutlineItem& item, std::size_t key) {
        if (!r.done) {
            r.value.kind = (*readers[key])(item.object(), instants, r.value.integer, r.value.decimal);
            r.done = true;
        }
        return r.value.kind != Kind::Unknown;
    };
    std::vector<Read> previous(readers.size()), next(readers.size());
    for (qsizetype i = std::max<qsizetype>(from, 1); i < children.size(); ++i) {
        int order = 0;
        for (std::size_t key = 0; key < readers.size() && order == 0; ++key) {
            Read& a = previous[key];
            Read& b = next[key];
            if (!read(a, *children[i - 1], key) || !read(b, *children[i], key))
                return std::nullopt;
            if (a.value.kind != b.value.kind && a.value.kind != Kind::Nil && b.value.kind != Kind::Nil)
                return std::nullopt;
            order = a.value.compare(b.value);
        }
        if (order > 0)
            return false;
        std::swap(previous, next);
        for (Read& r : next)
            r.done = false;
    }
    return true;
}

using Kind = OutlineController::TypedSortKind;

// A key's typed values of the children of a sort, each read once and kept. The first key's decimals, all read
// before the sort asks for any, are kept as whole numbers of the smallest unit among them while every one fits
// in 64 bits and the key gives no integers beside them: they then order as those numbers do, equal values alike
// whatever their trailing zeros, and sort as integers without a decimal per row.
class TypedColumn {
public:
    // The values are kept in the room given (a sort's room, kept between sorts), else in the column's own.
    TypedColumn(const OutlineController::TypedSortReader& reader, const OutlineItemList& children,
                LocalInstants& instants, bool decimalsAsNumbers, OutlineSort::Room* room = nullptr)
        : m_reader(reader), m_children(children), m_instants(instants), m_kinds(room ? room->kinds : m_ownKinds),
          m_integers(room ? room->values : m_ownIntegers), m_decimalsAsNumbers(decimalsAsNumbers) {}
    TypedColumn(const TypedColumn&) = delete;
    TypedColumn& operator=(const TypedColumn&) = delete;

    Kind read(qsizetype child) {
        if (!m_started) {
            m_started = true;
            m_kinds.assign(std::size_t(m_children.size()), quint8(Kind::Unknown));
            // Never shrunk: room kept from an earlier sort is written again, not zeroed first.
            if (m_integers.size() < std::size_t(m_children.size()))
                m_integers.resize(std::size_t(m_children.size()));
        }
        quint8& kind = m_kinds[std::size_t(child)];
        if (Kind(kind) != Kind::Unknown)
            return Kind(kind);
        Decimal decimal;
        const Kind read = m_reader(m_children[child]->object(), m_instants, m_integers[std::size_t(child)], decimal);
        if (read == Kind::Integer) {
            m_integersMet = true;
            if (m_decimalsAsNumbers && m_decimalsMet)
                keepDecimals();
        } else if (read == Kind::Decimal) {
            m_decimalsMet = true;
            if (m_decimalsAsNumbers && (m_integersMet || !asNumber(decimal, m_integers[std::size_t(child)])))
                keepDecimals();
            if (!m_decimalsAsNumbers) {
                m_decimals.resize(std::size_t(m_children.size()));
                m_decimals[std::size_t(child)] = decimal;
            }
        }
        kind = quint8(read);
        return read;
    }
    // A child's value as the sort takes it: decimals kept as numbers are integers.
    OutlineSort::Value value(qsizetype child) {
        OutlineSort::Value value;
        switch (read(child)) {
        case Kind::Nil:
            value.typed = OutlineSort::Value::Nil;
            break;
        case Kind::Decimal:
            if (!m_decimalsAsNumbers) {
                value.typed = OutlineSort::Value::Decimal;
                value.decimal = &m_decimals[std::size_t(child)];
                break;
            }
            [[fallthrough]];
        case Kind::Integer:
            value.typed = OutlineSort::Value::Integer;
            value.integer = m_integers[std::size_t(child)];
            break;
        case Kind::Unknown:
            break;
        }
        return value;
    }
    // The children's values as integers or none, read and kept; false at another value.
    bool integers(const qsizetype* which, qsizetype n, qint64* integers, char* none) {
        for (qsizetype i = 0; i < n; ++i) {
            const Kind kind = read(which[i]);
            if (kind != Kind::Nil && kind != Kind::Integer && !(kind == Kind::Decimal && m_decimalsAsNumbers))
                return false;
            integers[i] = m_integers[std::size_t(which[i])];
            none[i] = kind == Kind::Nil ? 1 : 0;
        }
        return true;
    }
    // The same read straight from the reader and not kept, for a key each child is asked for once: its values
    // need no room of their own. False at a value other than an integer or none.
    bool readIntegers(const qsizetype* which, qsizetype n, qint64* integers, char* none) const {
        Decimal decimal;
        for (qsizetype i = 0; i < n; ++i) {
            const Kind kind = m_reader(m_children[which[i]]->object(), m_instants, integers[i], decimal);
            if (kind != Kind::Nil && kind != Kind::Integer)
                return false;
            none[i] = kind == Kind::Nil ? 1 : 0;
        }
        return true;
    }

private:
    static constexpr quint64 Largest = quint64(std::numeric_limits<qint64>::max());

    // The decimal as a whole number of 10^m_exponent, the numbers kept so far brought down to its exponent where
    // it is smaller. False where a number would not fit.
    bool asNumber(const Decimal& decimal, qint64& number) {
        if (decimal.isNaN())
            return false;
        unsigned __int128 m = decimal.mantissa();
        if (m == 0) {
            number = 0; // zero at any exponent
            return true;
        }
        const int exponent = decimal.exponent();
        if (exponent < m_exponent && !rescale(exponent))
            return false;
        for (int e = exponent; e > m_exponent; --e) {
            if (m > Largest / 10)
                return false;
            m *= 10;
        }
        if (m > Largest)
            return false;
        number = decimal.isNegative() ? -qint64(m) : qint64(m);
        return true;
    }
    bool rescale(int exponent) {
        if (m_exponent <= Decimal::MaxExponent) {
            for (std::size_t i = 0; i < m_kinds.size(); ++i) {
                if (Kind(m_kinds[i]) != Kind::Decimal)
                    continue;
                qint64& number = m_integers[i];
                quint64 m = quint64(number < 0 ? -number : number);
                for (int e = m_exponent; e > exponent && m != 0; --e) {
                    if (m > Largest / 10)
                        return false;
                    m *= 10;
                }
                number = number < 0 ? -qint64(m) : qint64(m);
            }
        }
        m_exponent = exponent;
        return true;
    }
    // The decimals read so far read again and kept as they are, as every decimal from now on.
    void keepDecimals() {
        m_decimalsAsNumbers = false;
        m_decimals.resize(std::size_t(m_children.size()));
        qint64 unused = 0;
        for (std::size_t i = 0; i < m_kinds.size(); ++i)
            if (Kind(m_kinds[i]) == Kind::Decimal)
                m_reader(m_children[qsizetype(i)]->object(), m_instants, unused, m_decimals[i]);
    }

    const OutlineController::TypedSortReader& m_reader;
    const OutlineItemList& m_children;
    LocalInstants& m_instants;
    std::vector<quint8> m_ownKinds;
    std::vector<qint64> m_ownIntegers;
    std::vector<quint8>& m_kinds; // each a Kind, Unknown: not read yet
    std::vector<qint64>& m_integers;
    bool m_started = false;
    std::vector<Decimal> m_decimals;           // only where decimals are not kept as numbers
    int m_exponent = Decimal::MaxExponent + 1; // above every exponent: no number but zero kept yet
    bool m_decimalsAsNumbers;
    bool m_integersMet = false;
    bool m_decimalsMet = false;
};

// The values of a key after the first, each an integer or none, read for every child in the pass that reads the
// first key, while the child's object is at hand: read later, child by child for those alike so far, each would
// be fetched again from all over the book. Read by the key's own reader, so the values are those it gives any
// time in the sort. Given up, to be read as needed, at the first value of another kind.
class LaterColumn {
public:
    LaterColumn(const OutlineController::TypedSortReader& reader, std::vector<quint8>& kinds,
                std::vector<qint64>& values, std::size_t count)
        : m_reader(reader), m_kinds(kinds), m_values(values) {
        m_kinds.resize(count);
        if (m_values.size() < count)
            m_values.resize(count);
    }
    void read(const QVariant& object, std::size_t child, LocalInstants& instants) {
        if (!m_usable)
            return;
        Decimal decimal;
        const Kind kind = m_reader(object, instants, m_values[child], decimal);
        if (kind != Kind::Nil && kind != Kind::Integer)
            m_usable = false;
        m_kinds[child] = quint8(kind);
    }
    // Every child read, each an integer or none.
    bool usable() const { return m_usable && m_complete; }
    void complete() { m_complete = true; }
    void integers(const qsizetype* which, qsizetype n, qint64* integers, char* none) const {
        for (qsizetype i = 0; i < n; ++i) {
            const std::size_t child = std::size_t(which[i]);
            integers[i] = m_values[child];
            none[i] = Kind(m_kinds[child]) == Kind::Nil ? 1 : 0;
        }
    }

private:
    const OutlineController::TypedSortReader& m_reader;
    std::vector<quint8>& m_kinds;
    std::vector<qint64>& m_values;
    bool m_usable = true;
    bool m_complete = false;
};

// The first key of every child read up front, child after child in the order the objects lie in memory rather
// than in the order of the rows: each object is fetched from near the last one instead of from all over the book.
// The values read are the same. The next keys are read only for the children alike by the keys before, from the
// later columns where they were read in the same pass.
void readFirstKeyInMemoryOrder(const OutlineItemList& children, TypedColumn& column, OutlineSort::Room& room,
                               std::vector<LaterColumn>& later, LocalInstants& instants) {
    const std::size_t n = std::size_t(children.size());
    if (n > std::numeric_limits<quint32>::max()) {
        for (std::size_t i = 0; i < n; ++i)
            column.read(qsizetype(i));
        return;
    }
    // By the cache line each object starts on, in counting passes over 11 bits of the line's number at a time
    // (small tables: a sort's memory is fresh, and fresh memory is dear): nearness is all that counts, so bits
    // above 32 are left out and nothing is compared.
    constexpr int Bits = 11;
    constexpr quint32 Mask = (quint32(1) << Bits) - 1;
    // The lines were noted by the caller, in its pass over the children.
    const std::vector<quint32>& lines = room.lines;
    std::vector<quint32>& byPlace = room.byPlace;
    std::vector<quint32>& other = room.other;
    byPlace.resize(n);
    other.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        byPlace[i] = quint32(i);
    std::array<std::size_t, std::size_t(1) << Bits> counts;
    for (int shift = 0; shift < 32; shift += Bits) {
        counts.fill(0);
        for (const quint32 child : byPlace)
            ++counts[(lines[child] >> shift) & Mask];
        std::size_t at = 0;
        for (std::size_t& c : counts)
            at += std::exchange(c, at);
        for (const quint32 child : byPlace)
            other[counts[(lines[child] >> shift) & Mask]++] = child;
        byPlace.swap(other);
    }
    for (const quint32 child : byPlace) {
        column.read(qsizetype(child));
        for (LaterColumn& c : later)
            c.read(children[qsizetype(child)]->object(), child, instants);
    }
    for (LaterColumn& c : later)
        c.complete();
}

} // namespace

const OutlineSortValue* OutlineChildOrder::sortValueOf(const OutlineItem& item, const OutlineController* root,
                                                       qsizetype keyIndex, qsizetype keyCount, const QString& keyPath,
                                                       OutlineSortValues* cache, OutlineSortValue& scratch,
                                                       LocalInstants* instants) {
    if (!cache) {
        scratch = OutlineSortValue(sortValue(item, keyPath, root), instants);
        return &scratch;
    }
    // Room for every key path at once: the next ones are usually read next.
    if (qsizetype(cache->size()) <= keyIndex)
        cache->resize(std::max(keyIndex + 1, keyCount));
    std::optional<OutlineSortValue>& slot = (*cache)[keyIndex];
    if (!slot)
        slot = OutlineSortValue(sortValue(item, keyPath, root), instants);
    return &*slot;
}

int OutlineChildOrder::compare(const OutlineItem& item, const OutlineItem& other, OutlineSortValues* otherValues) {
    if (isStringOrNumber(item.m_object))
        return compareValues(item.m_object, other.m_object);
    OutlineController* root = item.rootContainer();
    if (!root)
        return 0;
    return compare(item, other, root, root->cachedSortValues(&item), otherValues);
}

int OutlineChildOrder::compare(const OutlineItem& item, const OutlineItem& other, OutlineController* root,
                               OutlineSortValues* ownValues, OutlineSortValues* otherValues) {
    if (isStringOrNumber(item.m_object))
        return compareValues(item.m_object, other.m_object);
    const QStringList& paths = root->sortKeyPaths();
    if (paths.isEmpty())
        return 0;
    LocalInstants* instants = root->localInstants();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // "cleared" orders cleared rows by the date they were cleared, read the same way on both sides, whichever
        // side is a group that reads its members' date.
        const bool byClearedDate = paths[i] == clearedKey() && (answersKey(item.m_object, clearedDateKey()) ||
                                                                answersKey(other.m_object, clearedDateKey()));
        OutlineSortValue scratchA, scratchB;
        const OutlineSortValue* a = nullptr;
        const OutlineSortValue* b = nullptr;
        if (byClearedDate) {
            scratchA = OutlineSortValue(sortValue(item, clearedDateKey(), root), instants);
            scratchB = OutlineSortValue(sortValue(other, clearedDateKey(), root), instants);
            a = &scratchA;
            b = &scratchB;
        } else {
            a = sortValueOf(item, root, i, paths.size(), paths[i], ownValues, scratchA, instants);
            b = sortValueOf(other, root, i, paths.size(), paths[i], otherValues, scratchB, instants);
        }
        if (const int r = compareSortValues(*a, *b))
            return r;
    }
    return 0;
}

qsizetype OutlineChildOrder::insertionIndex(const OutlineItem& item, const OutlineItemList& list) const {
    // The item's values are kept as its own for the turn: it is compared again as the next one goes in.
    OutlineSortValues localValues;
    OutlineController* root = m_root;
    OutlineSortValues& itemValues = root ? *root->cachedSortValues(&item) : localValues;
    // Rows mostly come in their order. On the sorted list an item that the last element does not exceed goes
    // at the end, where the search below would end too. A last element that cannot be compared leaves the
    // question to the search, as before.
    if (!list.isEmpty()) {
        try {
            if (list.last()->compare(item, &itemValues) <= 0)
                return list.size();
        } catch (const Exception&) {
        }
    }
    qsizetype n = list.size(), low = 0, mid = 0;
    int r = 0;
    while (n > 0) {
        const qsizetype half = n / 2;
        mid = low + half;
        r = list[mid]->compare(item, &itemValues);
        if (r < 0) {
            low = (n % 2 == 1) ? mid + 1 : mid;
            n = half;
        } else if (r > 0) {
            n = half;
        } else {
            break;
        }
    }
    qsizetype position = mid + (r < 0 ? 1 : 0);
    while (position < list.size() && list[position]->compare(item, &itemValues) == 0)
        ++position;
    return position;
}

void OutlineChildOrder::sort() {
    OutlineController* root = m_root;
    if (sortByValues(false))
        return;
    // Sorted into new lists first: a comparison that raises leaves the tree as it was.
    OutlineItemList sorted;
    sorted.reserve(m_container.m_children->items.size());
    for (const OutlineItemPtr& child : m_container.m_children->items) {
        auto* childValues = root ? root->cachedSortValues(child.get()) : nullptr;
        qsizetype n = sorted.size(), low = 0, mid = 0;
        int r = 0;
        while (n > 0) {
            const qsizetype half = n / 2;
            mid = low + half;
            r = sorted[mid]->compare(*child, childValues);
            if (r < 0) {
                low = (n % 2 == 1) ? mid + 1 : mid;
                n = half;
            } else if (r > 0) {
                n = half;
            } else {
                break;
            }
        }
        sorted.insert(mid + (r < 0 ? 1 : 0), child);
    }
    m_container.takeSortedChildren(std::move(sorted));
}

void OutlineChildOrder::sortBulk(qsizetype settled) {
    OutlineController* root = m_root;
    if (!m_container.m_children || settled >= m_container.m_children->items.size())
        return;
    // Rows mostly come in their order: then each one would have gone in after the last, and nothing moves. The
    // values are read here without keeping them per child.
    const OutlineItemList& children = m_container.m_children->items;
    bool inOrder = true;
    if (const std::optional<bool> typed = typedInOrder(root, children, settled)) {
        inOrder = *typed;
    } else {
        OutlineSortValues previous, next;
        try {
            for (qsizetype i = std::max<qsizetype>(settled, 1); i < children.size() && inOrder; ++i) {
                inOrder = compare(*children[i - 1], *children[i], root, &previous, &next) <= 0;
                std::swap(previous, next);
                next.clear();
            }
        } catch (const Exception&) {
            inOrder = false;
        }
    }
    if (inOrder)
        return;
    if (sortByValues(true))
        return;
    // Values that may not order consistently: the insertions themselves, in their order.
    OutlineItemList sorted = m_container.m_children->items.mid(0, settled);
    sorted.reserve(m_container.m_children->items.size());
    for (qsizetype i = settled; i < m_container.m_children->items.size(); ++i) {
        const OutlineItemPtr& child = m_container.m_children->items[i];
        sorted.insert(insertionIndex(*child, sorted), child);
    }
    m_container.takeSortedChildren(std::move(sorted));
}

namespace {
// Fewer children than this take little room: their sort maps its own pages.
constexpr qsizetype WarmedCount = 16384;
} // namespace

bool OutlineChildOrder::sortByValues(bool stable) {
    OutlineController* root = m_root;
    const OutlineItemList& children = m_container.m_children->items;
    const qsizetype count = children.size();
    if (!root || count < 2)
        return false;
    const QStringList& paths = root->sortKeyPaths();
    if (paths.isEmpty())
        return false;
    // Only where compare() is a consistent order: children that are all model objects reading "cleared" the
    // same way, and values of one kind per key path.
    const bool answersClearedDate = answersKey(children.first()->m_object, clearedDateKey());
    const bool byCleared = paths.contains(clearedKey());
    // The key path each key reads: "cleared" is read by its date, as compare() does.
    QStringList readPaths;
    for (const QString& path : paths)
        readPaths << (path == clearedKey() && answersClearedDate ? clearedDateKey() : path);
    OutlineSort::Room ownRoom;
    OutlineSort::Room& room = root->sortRoom().inUse ? ownRoom : root->sortRoom();
    // A sort of many children gives its room back as it ends: held, blocks that large change how the C library
    // serves the large blocks of the work that follows (a commit's lists then came fresh every time), and the next
    // sort of as many has its room readied on a thread of its own.
    struct Occupied {
        OutlineSort::Room& room;
        bool large;
        Occupied(OutlineSort::Room& r, bool l) : room(r), large(l) { room.inUse = true; }
        ~Occupied() {
            if (large)
                room = OutlineSort::Room{};
            room.inUse = false;
        }
    } occupied(room, count >= WarmedCount);
    // Where the first key is read in memory order, the line each child's object starts on is noted in this pass,
    // which reads every child's item anyway: after a sort the items lie in no order in memory.
    const bool notesLines =
        root->typedSortReader(readPaths.first()) && std::size_t(count) <= std::numeric_limits<quint32>::max();
    if (notesLines)
        room.lines.resize(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const QVariant& object = children[i]->m_object;
        if (isStringOrNumber(object))
            return false;
        if (byCleared && answersKey(object, clearedDateKey()) != answersClearedDate)
            return false;
        if (notesLines)
            room.lines[std::size_t(i)] = quint32(quintptr(toObject(object)) >> 6);
    }
    LocalInstants* instants = root->localInstants();
    const qsizetype keys = paths.size();
    // Each key's values in one block, read once each when first asked: a block per child would cost an allocation
    // per row. The blocks are the controller's, emptied afterwards and kept for the next sort. Keys with a typed
    // reader keep plain numbers and decimals instead, read without key-value coding, in columns of this sort only.
    std::vector<OutlineController::SortValueBlock>& values = root->sortValueBlocks();
    if (qsizetype(values.size()) < keys)
        values.resize(std::size_t(keys));
    struct Empty {
        std::vector<OutlineController::SortValueBlock>& blocks;
        ~Empty() {
            for (auto& block : blocks)
                block.clear();
        }
    } empty{values};
    // The first key's values are kept for the whole sort, in the controller's room.
    std::vector<std::optional<TypedColumn>> typed(static_cast<std::size_t>(keys));
    for (qsizetype key = 0; key < keys; ++key)
        if (const OutlineController::TypedSortReader* reader = root->typedSortReader(readPaths[key]))
            typed[std::size_t(key)].emplace(*reader, children, *instants, key == 0, key == 0 ? &room : nullptr);
    bool typedFailed = false;
    std::vector<char> started(std::size_t(keys), 0);
    const auto valueOf = [&](qsizetype child, qsizetype key) -> OutlineSort::Value {
        const std::size_t k = std::size_t(key);
        if (typed[k]) {
            const OutlineSort::Value read = typed[k]->value(child);
            if (read.typed == OutlineSort::Value::NotTyped)
                typedFailed = true; // leaves read empty: the sort gives up and starts again untyped
            return read;
        }
        auto& column = values[k];
        if (!started[k]) {
            started[k] = 1;
            column.clear();
            column.resize(std::size_t(count));
        }
        std::optional<OutlineSortValue>& slot = column[std::size_t(child)];
        if (!slot)
            slot.emplace(sortValue(*children[child], readPaths[key], root), instants);
        OutlineSort::Value read;
        read.value = &*slot;
        return read;
    };

    // The new order's list, and the room a first sort of many children takes, readied while the first key is read:
    // what the classes and the list take first, what the first key's pass writes at once last. Declared after the
    // room, the warming ends before the room may change.
    OutlineItemList sorted;
    sorted.reserve(count);
    MemoryWarming warming;
    if (count >= WarmedCount) {
        const std::size_t n = std::size_t(count);
        // The waiting ranges may outgrow their room and move: reserved, never readied.
        room.pending.reserve(n / 8);
        warming.reserve(room.positions, n);
        warming.reserve(room.starts, n);
        warming.reserve(room.numbered, n);
        warming.reserve(room.radix, n);
        warming.reserve(room.nones, n);
        warming.add(sorted.constData(), std::size_t(sorted.capacity()) * sizeof(OutlineItemPtr));
        if (typed.front()) {
            warming.reserve(room.values, n);
            warming.reserve(room.kinds, n);
            warming.reserve(room.byPlace, n);
            warming.reserve(room.other, n);
            for (int k = 0; k < OutlineSort::Room::LaterKeys && k + 1 < keys; ++k) {
                warming.reserve(room.laterValues[k], n);
                warming.reserve(room.laterKinds[k], n);
            }
        }
        warming.start();
    }
    // The next typed keys, read with the first.
    std::vector<LaterColumn> later;
    if (typed.front()) {
        later.reserve(std::size_t(OutlineSort::Room::LaterKeys));
        for (qsizetype key = 1; key < keys && key <= OutlineSort::Room::LaterKeys; ++key) {
            if (!typed[std::size_t(key)])
                break;
            const std::size_t k = std::size_t(key - 1);
            later.emplace_back(*root->typedSortReader(readPaths[key]), room.laterKinds[k], room.laterValues[k],
                               std::size_t(count));
        }
    }

    // Typed integers of a stretch of children in one loop, as valueOf() gives them one by one. The keys after the
    // first are asked for once per child, each for the children alike by the keys before it: taken from their
    // later column, else read and not kept.
    const auto integersOf = [&](qsizetype key, const qsizetype* which, qsizetype n, qint64* integers, char* none) {
        std::optional<TypedColumn>& column = typed[std::size_t(key)];
        if (!column)
            return false;
        if (key == 0)
            return column->integers(which, n, integers, none);
        if (key <= qsizetype(later.size()) && later[std::size_t(key - 1)].usable()) {
            later[std::size_t(key - 1)].integers(which, n, integers, none);
            return true;
        }
        return column->readIntegers(which, n, integers, none);
    };

    if (typed.front())
        readFirstKeyInMemoryOrder(children, *typed.front(), room, later, *instants);
    std::optional<OutlineSort::Classes> classes = OutlineSort::classesByKeys(count, keys, valueOf, integersOf, &room);
    if (!classes && typedFailed) {
        // A row the typed readers do not know: every key read through its key path.
        std::fill(typed.begin(), typed.end(), std::nullopt);
        std::fill(started.begin(), started.end(), 0);
        classes = OutlineSort::classesByKeys(count, keys, valueOf, {}, &room);
    }
    if (!classes)
        return false;
    // The classes' positions keep the children's order within each class. Each child's places are noted as it
    // goes in, in the one pass over the items.
    qsizetype shown = 0;
    std::vector<qsizetype> order = stable ? std::move(classes->positions) : OutlineSort::insertionOrder(*classes);
    room.starts = std::move(classes->starts);
    for (const qsizetype child : order) {
        OutlineItem* item = children[child].get();
        item->m_indexHint = qint32(sorted.size());
        if (!item->m_hidden)
            item->m_visibleIndexHint = qint32(shown++);
        sorted.append(children[child]);
    }
    room.positions = std::move(order);
    m_container.takeSortedChildren(std::move(sorted), shown);
    return true;
}

} // namespace wf

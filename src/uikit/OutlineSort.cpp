#include "uikit/OutlineSort.h"

#include "foundation/Sorting.h"
#include "platform/core/VariantNumber.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace wf::OutlineSort {

namespace {

struct Key {
    enum Kind : quint8 { None, Number, Text, Decimal, Other } kind;
    qint64 number;
    const QString* text;
    const QVariant* value;
    qsizetype child;
    const wf::Decimal* decimal = nullptr;
};

// Decimals as whole numbers of their smallest unit among them, where every one fits in 64 bits: they then order
// as those numbers, equal values alike whatever their trailing zeros.
bool decimalsAsNumbers(std::vector<Key>& range) {
    int exponent = wf::Decimal::MaxExponent;
    for (const Key& k : range) {
        if (k.kind != Key::Decimal)
            continue;
        if (k.decimal->isNaN())
            return false;
        exponent = std::min(exponent, k.decimal->exponent());
    }
    constexpr unsigned __int128 Largest = std::numeric_limits<qint64>::max();
    for (const Key& k : range) {
        if (k.kind != Key::Decimal)
            continue;
        unsigned __int128 m = k.decimal->mantissa();
        for (int e = k.decimal->exponent(); e > exponent && m != 0; --e) {
            if (m > Largest / 10)
                return false;
            m *= 10;
        }
        if (m > Largest)
            return false;
    }
    for (Key& k : range) {
        if (k.kind != Key::Decimal)
            continue;
        unsigned __int128 m = k.decimal->mantissa();
        for (int e = k.decimal->exponent(); e > exponent && m != 0; --e)
            m *= 10;
        k.number = k.decimal->isNegative() ? -qint64(m) : qint64(m);
        k.kind = Key::Number;
    }
    return true;
}

// Sorts by number, alike numbers kept in their order: a pass per 11 bits of the numbers, a pass skipped where
// every number has the same bits there. Small counts keep the passes' memory small: a sort's memory is fresh, and
// fresh memory is dear.
// The passes write into `other`, which is kept as room for the next sort.
void radixSort(std::vector<std::pair<qint64, quint32>>& numbered, std::vector<std::pair<qint64, quint32>>& other) {
    constexpr int Bits = 11;
    constexpr quint64 Mask = (quint64(1) << Bits) - 1;
    const auto bitsOf = [](qint64 n) { return quint64(n) ^ (quint64(1) << 63); }; // orders as the numbers do
    // As large as the pairs' own room: swapped with them, it becomes theirs.
    other.reserve(numbered.capacity());
    other.resize(numbered.size());
    std::array<std::size_t, std::size_t(1) << Bits> counts;
    for (int shift = 0; shift < 64; shift += Bits) {
        counts.fill(0);
        for (const auto& n : numbered)
            ++counts[(bitsOf(n.first) >> shift) & Mask];
        if (counts[(bitsOf(numbered.front().first) >> shift) & Mask] == numbered.size())
            continue;
        std::size_t at = 0;
        for (std::size_t& count : counts)
            at += std::exchange(count, at);
        for (const auto& n : numbered)
            other[counts[(bitsOf(n.first) >> shift) & Mask]++] = n;
        numbered.swap(other);
    }
}

// Sorts a range whose values are all numbers (or none) as pairs of number and place, which keeps alike values
// in their order as the stable sort does, far cheaper than comparing the keys themselves: the numbered pairs in
// their order, values none left out (they go last, in their order). False, leaving the pairs empty, where another
// kind of value is met.
bool sortedAsNumbers(std::vector<Key>& range, std::vector<std::pair<qint64, quint32>>& numbered,
                     std::vector<std::pair<qint64, quint32>>& radix) {
    numbered.clear();
    bool decimals = false;
    for (const Key& k : range) {
        if (k.kind == Key::Decimal)
            decimals = true;
        else if (k.kind != Key::Number && k.kind != Key::None)
            return false;
    }
    if (decimals && !decimalsAsNumbers(range))
        return false;
    for (std::size_t i = 0; i < range.size(); ++i)
        if (range[i].kind == Key::Number)
            numbered.emplace_back(range[i].number, quint32(i));
    if (numbered.size() < 256)
        std::sort(numbered.begin(), numbered.end());
    else
        radixSort(numbered, radix);
    return true;
}

} // namespace

std::optional<Classes> classesByKeys(qsizetype count, qsizetype keys, const ValueReader& valueOf,
                                     const IntegerReader& integersOf, Room* given) {
    if (count == 0)
        return Classes{};
    Room own;
    Room& room = given ? *given : own;
    const auto order = [](const Key& a, const Key& b) {
        if (a.kind == Key::None || b.kind == Key::None)
            return a.kind == b.kind ? 0 : (a.kind == Key::None ? 1 : -1);
        int r = 0;
        if (a.kind == Key::Number)
            r = a.number == b.number ? 0 : (a.number < b.number ? -1 : 1);
        else if (a.kind == Key::Text)
            r = QString::compare(*a.text, *b.text, Qt::CaseSensitive);
        else if (a.kind == Key::Decimal)
            r = a.decimal->compare(*b.decimal); // as compareValues() orders two decimals
        else
            r = compareValues(*a.value, *b.value);
        return r == 0 ? 0 : (r < 0 ? -1 : 1);
    };
    Classes classes;
    classes.positions = std::move(room.positions);
    classes.starts = std::move(room.starts);
    // What the room lent goes back to it unless the classes are given: its owner may be readying those pages on a
    // thread of its own, which must never meet them freed.
    struct Lent {
        Room& room;
        Classes& classes;
        bool given = false;
        ~Lent() {
            if (given)
                return;
            room.positions = std::move(classes.positions);
            room.starts = std::move(classes.starts);
        }
    } lent{room, classes};
    std::vector<qsizetype>& positions = classes.positions;
    std::vector<char>& classStarts = classes.starts;
    positions.resize(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        positions[std::size_t(i)] = i;
    classStarts.assign(static_cast<std::size_t>(count), 0);
    classStarts[0] = 1;
    using Range = Room::Range;
    std::vector<Range>& pending = room.pending;
    pending.assign(1, {0, count, 0});
    // Only classes the next key may still split wait: one for every row alike by nothing else would take as much
    // room as the rows.
    const auto split = [&](qsizetype begin, qsizetype end, qsizetype key) {
        if (end - begin >= 2 && key < keys)
            pending.push_back({begin, end, key});
    };
    std::vector<Key> range;
    std::vector<std::pair<qint64, quint32>>& numbered = room.numbered;
    std::vector<qsizetype>& nones = room.nones;
    std::vector<qint64>& integers = room.integers;
    std::vector<char>& isNone = room.isNone;
    numbered.clear();
    nones.clear();
    // Room for the first range at once: grown step by step, each step would copy into memory of its own.
    numbered.reserve(std::size_t(count));
    nones.reserve(std::size_t(count));
    // The children of a range placed in the order of their numbers (the pairs index childAt), values none after
    // them all: a class for each number and one for none, each pushed for the next key.
    const auto placeNumbers = [&](const Range& r, const auto& childAt, const auto& eachNone) {
        qsizetype runStart = r.begin;
        qsizetype p = r.begin;
        for (std::size_t i = 0; i < numbered.size(); ++i, ++p) {
            positions[std::size_t(p)] = childAt(numbered[i].second);
            if (i > 0 && numbered[i].first != numbered[i - 1].first) {
                classStarts[std::size_t(p)] = 1;
                split(runStart, p, r.key + 1);
                runStart = p;
            }
        }
        if (p < r.end && p > r.begin) {
            classStarts[std::size_t(p)] = 1;
            split(runStart, p, r.key + 1);
            runStart = p;
        }
        eachNone([&](qsizetype child) { positions[std::size_t(p++)] = child; });
        split(runStart, r.end, r.key + 1);
    };
    // The pairs hold children: alike numbers keep the order they came in, as the range had them. A range holds
    // its children in the order of their places (every split keeps its classes in the range's order), so
    // ordering alike numbers by child is that order, without the stable sort's buffer taken for each range.
    const auto sortNumbered = [&] {
        if (numbered.size() < 256)
            std::sort(numbered.begin(), numbered.end());
        else
            radixSort(numbered, room.radix);
    };
    while (!pending.empty()) {
        const Range r = pending.back();
        pending.pop_back();
        if (r.end - r.begin < 2 || r.key == keys)
            continue;
        // Typed integers and none, the most a register reads, go straight into numbered pairs; at any other
        // value the range is read again below (typed values are kept by the reader) as keys of every kind.
        if (std::size_t(count) <= std::numeric_limits<quint32>::max()) {
            numbered.clear();
            nones.clear();
            // Read a stretch at a time, into room that stays small however many rows there are.
            constexpr qsizetype Stretch = 4096;
            bool allIntegers = bool(integersOf);
            for (qsizetype at = r.begin; allIntegers && at < r.end; at += Stretch) {
                const qsizetype n = std::min(Stretch, r.end - at);
                integers.resize(std::size_t(n));
                isNone.resize(std::size_t(n));
                allIntegers = integersOf(r.key, positions.data() + at, n, integers.data(), isNone.data());
                for (qsizetype i = 0; allIntegers && i < n; ++i) {
                    const qsizetype child = positions[std::size_t(at + i)];
                    if (isNone[std::size_t(i)])
                        nones.push_back(child);
                    else
                        numbered.emplace_back(integers[std::size_t(i)], quint32(child));
                }
            }
            if (!allIntegers) {
                numbered.clear();
                nones.clear();
                allIntegers = true;
                for (qsizetype p = r.begin; p < r.end && allIntegers; ++p) {
                    const qsizetype child = positions[std::size_t(p)];
                    const Value read = valueOf(child, r.key);
                    if (read.typed == Value::Integer) {
                        numbered.emplace_back(read.integer, quint32(child));
                    } else if (read.typed == Value::Nil) {
                        nones.push_back(child);
                    } else {
                        allIntegers = false;
                    }
                }
            }
            if (allIntegers) {
                sortNumbered();
                placeNumbers(
                    r, [](quint32 child) { return qsizetype(child); },
                    [&](const auto& place) {
                        for (const qsizetype child : nones)
                            place(child);
                    });
                continue;
            }
        }
        range.clear();
        QMetaType kind;
        Value::Typed typedKind = Value::Nil;
        for (qsizetype p = r.begin; p < r.end; ++p) {
            const qsizetype child = positions[std::size_t(p)];
            const Value read = valueOf(child, r.key);
            if (read.typed != Value::NotTyped) {
                if (read.typed == Value::Nil) {
                    range.push_back({Key::None, 0, nullptr, nullptr, child});
                    continue;
                }
                // Typed values of one kind only, as values read through the key path are of one type.
                if (typedKind == Value::Nil)
                    typedKind = read.typed;
                else if (typedKind != read.typed)
                    return std::nullopt;
                if (read.typed == Value::Integer)
                    range.push_back({Key::Number, read.integer, nullptr, nullptr, child});
                else
                    range.push_back({Key::Decimal, 0, nullptr, nullptr, child, read.decimal});
                continue;
            }
            const OutlineSortValue* v = read.value;
            if (!v)
                return std::nullopt;
            if (!v->value.isValid()) {
                range.push_back({Key::None, 0, nullptr, &v->value, child});
                continue;
            }
            const QMetaType type = v->value.metaType();
            // Values that order among themselves in one consistent way: strings, dates, numbers of one type.
            if (!(v->isDate || type == QMetaType::fromType<QString>() || isNumberVariant(v->value)))
                return std::nullopt;
            if (!kind.isValid())
                kind = type;
            else if (kind != type)
                return std::nullopt;
            if (v->isDate)
                range.push_back({Key::Number, v->instant, nullptr, &v->value, child});
            else if (type == QMetaType::fromType<QString>())
                range.push_back({Key::Text, 0, static_cast<const QString*>(v->value.constData()), &v->value, child});
            else if (type == QMetaType::fromType<int>() || type == QMetaType::fromType<qlonglong>())
                range.push_back({Key::Number, v->value.toLongLong(), nullptr, &v->value, child});
            else
                range.push_back({Key::Other, 0, nullptr, &v->value, child});
        }
        // Many texts are ranked once each, so that the sort compares numbers.
        if (kind == QMetaType::fromType<QString>() && range.size() > 64) {
            QHash<QString, qint64> ranks;
            for (const Key& k : range)
                if (k.kind == Key::Text)
                    ranks.insert(*k.text, 0);
            std::vector<const QString*> distinct;
            distinct.reserve(std::size_t(ranks.size()));
            for (auto it = ranks.cbegin(); it != ranks.cend(); ++it)
                distinct.push_back(&it.key());
            std::sort(distinct.begin(), distinct.end(), [](const QString* a, const QString* b) {
                return QString::compare(*a, *b, Qt::CaseSensitive) < 0;
            });
            for (std::size_t i = 0; i < distinct.size(); ++i)
                ranks[*distinct[i]] = qint64(i);
            for (Key& k : range) {
                if (k.kind == Key::Text) {
                    k.number = ranks.value(*k.text);
                    k.kind = Key::Number;
                }
            }
        }
        if (sortedAsNumbers(range, numbered, room.radix)) {
            placeNumbers(
                r, [&](quint32 at) { return range[at].child; },
                [&](const auto& place) {
                    for (const Key& k : range)
                        if (k.kind == Key::None)
                            place(k.child);
                });
            continue;
        }
        qsizetype runStart = r.begin;
        std::stable_sort(range.begin(), range.end(), [&](const Key& a, const Key& b) { return order(a, b) < 0; });
        for (qsizetype p = r.begin; p < r.end; ++p) {
            const std::size_t i = std::size_t(p - r.begin);
            positions[std::size_t(p)] = range[i].child;
            if (i > 0 && order(range[i - 1], range[i]) != 0) {
                classStarts[std::size_t(p)] = 1;
                split(runStart, p, r.key + 1);
                runStart = p;
            }
        }
        split(runStart, r.end, r.key + 1);
    }
    lent.given = true;
    return classes;
}

std::vector<qsizetype> insertionOrder(Classes&& classes) { return insertionOrder(classes); }

std::vector<qsizetype> insertionOrder(Classes& classes) {
    std::vector<qsizetype>& positions = classes.positions;
    const std::vector<char>& classStarts = classes.starts;
    const qsizetype count = qsizetype(positions.size());
    // Every child alone in its class (the last key tells every row apart): the classes' order is the order.
    const std::size_t classCount = std::size_t(std::count(classStarts.begin(), classStarts.end(), char(1)));
    if (qsizetype(classCount) == count)
        return std::move(positions);
    std::vector<qint32> classOf(static_cast<std::size_t>(count));
    std::vector<qsizetype> classStart;
    classStart.reserve(classCount + 1);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (classStarts[i])
            classStart.push_back(qsizetype(i));
        classOf[std::size_t(positions[i])] = qint32(classStart.size() - 1);
    }
    classStart.push_back(count); // where the last class ends
    // A child alone in its class stands where the classes put it; the members of a larger class fill its stretch
    // of the same list as the insertion sort places them, each stretch holding those placed so far.
    std::vector<qsizetype> sorted = std::move(positions);
    std::vector<qint32> placed(classCount + 1, 0); // a Fenwick tree of the children placed, by class
    std::vector<qint32> placedAlike(classCount, 0);
    for (qsizetype j = 0; j < count; ++j) {
        const qint32 k = classOf[std::size_t(j)];
        const qsizetype start = classStart[std::size_t(k)];
        if (classStart[std::size_t(k) + 1] - start > 1) {
            const qsizetype alike = placedAlike[std::size_t(k)];
            // The first of its class goes first among them wherever the search ends: no search for it.
            qsizetype less = 0;
            if (alike > 0)
                for (qint32 f = k; f > 0; f -= f & -f)
                    less += placed[std::size_t(f)];
            qsizetype n = alike > 0 ? j : 0, low = 0, mid = 0, at = 0;
            while (n > 0) {
                const qsizetype half = n / 2;
                mid = low + half;
                if (mid < less) {
                    low = (n % 2 == 1) ? mid + 1 : mid;
                    n = half;
                } else if (mid >= less + alike) {
                    n = half;
                } else {
                    at = mid - less;
                    break;
                }
            }
            qsizetype* own = sorted.data() + start;
            std::move_backward(own + at, own + alike, own + alike + 1);
            own[at] = j;
            ++placedAlike[std::size_t(k)];
        }
        for (std::size_t f = std::size_t(k) + 1; f <= classCount; f += f & (~f + 1))
            ++placed[f];
    }
    return sorted;
}

} // namespace wf::OutlineSort

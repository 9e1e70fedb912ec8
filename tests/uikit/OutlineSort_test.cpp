#include "support/InsertionPlace.h"
#include "uikit/OutlineSort.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <stdexcept>

using namespace wf;

namespace {

// Values given child by child, one list per key.
std::optional<OutlineSort::Classes> classesOf(const std::vector<std::vector<QVariant>>& byKey) {
    std::vector<std::vector<OutlineSortValue>> values;
    for (const auto& key : byKey) {
        values.emplace_back();
        for (const QVariant& v : key)
            values.back().emplace_back(v);
    }
    return OutlineSort::classesByKeys(qsizetype(byKey.front().size()), qsizetype(byKey.size()),
                                      [&](qsizetype child, qsizetype key) {
                                          OutlineSort::Value read;
                                          read.value = &values[key][child];
                                          return read;
                                      });
}

} // namespace

TEST(OutlineSort, ClassesOrderByEachKeyInTurnAndAbsentValuesLast) {
    const auto classes = classesOf({{2, QVariant(), 1, 2, 1}, {"b", "x", "z", "a", "z"}});
    ASSERT_TRUE(classes);
    EXPECT_EQ(classes->positions, (std::vector<qsizetype>{2, 4, 3, 0, 1}));
    EXPECT_EQ(classes->starts, (std::vector<char>{1, 0, 1, 1, 1})); // children 2 and 4 are alike
    // Equal children keep the insertion sort's order: each goes before the first equal one its halving search
    // meets.
    EXPECT_EQ(OutlineSort::insertionOrder(OutlineSort::Classes(*classes)), (std::vector<qsizetype>{4, 2, 3, 0, 1}));
    EXPECT_EQ(OutlineSort::insertionOrder({{0, 1, 2}, {1, 0, 0}}), (std::vector<qsizetype>{1, 2, 0}));
}

TEST(OutlineSort, ValuesThatMayNotOrderConsistentlyAreLeftToTheInsertionSort) {
    EXPECT_FALSE(classesOf({{1, 2.5}}));                                 // numbers of two types
    EXPECT_FALSE(classesOf({{QVariant(QStringList{"a"}), QVariant()}})); // not a string, date or number
    EXPECT_TRUE(classesOf({{"a", QVariant(), "b"}}));
}

// A sort of many rows has the room's lists readied on a thread of their own while it works, so the room keeps them
// whenever no classes come of them: values that may not order, or a read that throws.
TEST(OutlineSort, RoomLentToClassesNeverMadeStaysWithTheRoom) {
    constexpr qsizetype Count = 5000;
    std::vector<OutlineSortValue> mixed;
    for (qsizetype i = 0; i < Count; ++i)
        mixed.emplace_back(i == Count - 1 ? QVariant(2.5) : QVariant(int(i % 7)));
    const OutlineSort::ValueReader twoTypes = [&](qsizetype child, qsizetype) {
        OutlineSort::Value read;
        read.value = &mixed[std::size_t(child)];
        return read;
    };
    const OutlineSort::ValueReader throwing = [&](qsizetype child, qsizetype) -> OutlineSort::Value {
        if (child == Count / 2)
            throw std::runtime_error("unreadable");
        return twoTypes(child, 0);
    };
    for (const auto& [what, reader] : {std::pair{"two types", twoTypes}, std::pair{"a throw", throwing}}) {
        OutlineSort::Room room;
        room.positions.reserve(std::size_t(Count));
        room.starts.reserve(std::size_t(Count));
        const qsizetype* positions = room.positions.data();
        const char* starts = room.starts.data();
        try {
            EXPECT_FALSE(OutlineSort::classesByKeys(Count, 1, reader, {}, &room)) << what;
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(room.positions.data(), positions) << what;
        EXPECT_EQ(room.starts.data(), starts) << what;
        EXPECT_GE(room.positions.capacity(), std::size_t(Count)) << what;
    }
}

TEST(OutlineSort, TypedValuesFormTheClassesTheirOwnOrderGives) {
    // Typed decimals are sorted as whole numbers of their smallest unit where all fit in 64 bits, many values a
    // pass per 16 bits: the classes must be those the values' own comparison gives, alike values in their order,
    // none last. Decimals alike whatever their trailing zeros, negatives, a value too large for 64 bits and a NaN
    // (both leave the range to the comparison), and integers of both signs and many repeats.
    using Typed = std::optional<Decimal>;
    const std::vector<Typed> decimals = {Decimal(uint64_t(123456), -2, true), Decimal(1),
                                         Decimal(uint64_t(10), -1, false),    Decimal(),
                                         Decimal(uint64_t(5), -3, false),     Decimal(uint64_t(99), 0, true),
                                         Decimal(uint64_t(10000), -4, true),  std::nullopt};
    const std::vector<Typed> extra[] = {{}, {Decimal(uint64_t(1), 30, false)}, {Decimal::notANumber()}};
    std::mt19937 random(7);
    for (const std::size_t count : {std::size_t(20), std::size_t(3000)}) {
        for (const auto& more : extra) {
            std::vector<Typed> pool = decimals;
            pool.insert(pool.end(), more.begin(), more.end());
            std::vector<Typed> values(count);
            for (Typed& v : values)
                v = pool[random() % pool.size()];
            const auto classes = OutlineSort::classesByKeys(qsizetype(count), 1, [&](qsizetype child, qsizetype) {
                OutlineSort::Value read;
                read.typed = values[std::size_t(child)] ? OutlineSort::Value::Decimal : OutlineSort::Value::Nil;
                read.decimal = values[std::size_t(child)] ? &*values[std::size_t(child)] : nullptr;
                return read;
            });
            const auto order = [&](qsizetype a, qsizetype b) {
                const Typed &x = values[std::size_t(a)], &y = values[std::size_t(b)];
                return !x || !y ? (!x == !y ? 0 : (!x ? 1 : -1)) : x->compare(*y);
            };
            std::vector<qsizetype> expected(count);
            std::iota(expected.begin(), expected.end(), 0);
            std::stable_sort(expected.begin(), expected.end(),
                             [&](qsizetype a, qsizetype b) { return order(a, b) < 0; });
            ASSERT_TRUE(classes);
            EXPECT_EQ(classes->positions, expected) << count << " " << more.size();
            for (std::size_t i = 1; i < count; ++i)
                EXPECT_EQ(classes->starts[i], order(expected[i - 1], expected[i]) != 0 ? 1 : 0) << i;
        }
        std::vector<qint64> integers(count);
        for (qint64& n : integers)
            n = qint64(random() % 200) * (qint64(1) << 33) - (qint64(100) << 33) + qint64(random() % 3);
        const auto classes = OutlineSort::classesByKeys(qsizetype(count), 1, [&](qsizetype child, qsizetype) {
            OutlineSort::Value read;
            read.typed = OutlineSort::Value::Integer;
            read.integer = integers[std::size_t(child)];
            return read;
        });
        std::vector<qsizetype> expected(count);
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](qsizetype a, qsizetype b) { return integers[std::size_t(a)] < integers[std::size_t(b)]; });
        ASSERT_TRUE(classes);
        EXPECT_EQ(classes->positions, expected) << count;
    }
}

TEST(OutlineSort, TheOrderIsTheInsertionSortsOwnForEveryMixOfClasses) {
    // Classes read from two typed keys (integers with values none among them), then the order among alike
    // children: both must be what the halving insertion sort gives, comparing key by key with none last, for
    // few large classes, many small ones and every child alone.
    std::mt19937 random(11);
    for (const std::size_t count : {std::size_t(1), std::size_t(7), std::size_t(300), std::size_t(5000)}) {
        for (const unsigned spread : {1u, 3u, 40u, 100000u}) {
            std::vector<std::optional<qint64>> first(count), second(count);
            for (std::size_t i = 0; i < count; ++i) {
                if (random() % 5 != 0)
                    first[i] = qint64(random() % spread) - qint64(spread / 2);
                if (random() % 7 != 0)
                    second[i] = qint64(random() % 3);
            }
            const auto compare = [&](qsizetype a, qsizetype b) {
                for (const auto* key : {&first, &second}) {
                    const auto &x = (*key)[std::size_t(a)], &y = (*key)[std::size_t(b)];
                    if (!x || !y) {
                        if (!x != !y)
                            return !x ? 1 : -1;
                        continue;
                    }
                    if (*x != *y)
                        return *x < *y ? -1 : 1;
                }
                return 0;
            };
            // As OutlineItem::sort() places each child in turn.
            std::vector<qsizetype> expected;
            for (qsizetype child = 0; child < qsizetype(count); ++child)
                expected.insert(
                    expected.begin() +
                        test::insertionPlace(qsizetype(expected.size()),
                                             [&](qsizetype at) { return compare(expected[std::size_t(at)], child); }),
                    child);
            const auto valueOf = [&](qsizetype child, qsizetype key) {
                const std::optional<qint64>& v = (key == 0 ? first : second)[std::size_t(child)];
                OutlineSort::Value read;
                read.typed = v ? OutlineSort::Value::Integer : OutlineSort::Value::Nil;
                read.integer = v.value_or(0);
                return read;
            };
            // The first key's values also come many at once; the second's one by one.
            const auto integersOf = [&](qsizetype key, const qsizetype* children, qsizetype n, qint64* integers,
                                        char* none) {
                if (key != 0)
                    return false;
                for (qsizetype i = 0; i < n; ++i) {
                    const std::optional<qint64>& v = first[std::size_t(children[i])];
                    integers[i] = v.value_or(0);
                    none[i] = v ? 0 : 1;
                }
                return true;
            };
            for (const bool many : {false, true}) {
                const auto classes = OutlineSort::classesByKeys(qsizetype(count), 2, valueOf,
                                                                many ? OutlineSort::IntegerReader(integersOf)
                                                                     : OutlineSort::IntegerReader());
                ASSERT_TRUE(classes);
                for (std::size_t i = 1; i < count; ++i)
                    EXPECT_EQ(classes->starts[i], compare(classes->positions[i - 1], classes->positions[i]) < 0 ? 1 : 0)
                        << count << " " << spread << " " << i;
                EXPECT_EQ(OutlineSort::insertionOrder(OutlineSort::Classes(*classes)), expected)
                    << count << " " << spread << " " << many;
            }
        }
    }
}

#include "uikit/OutlineSort.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(OutlineSort::insertionOrder(*classes), (std::vector<qsizetype>{4, 2, 3, 0, 1}));
    EXPECT_EQ(OutlineSort::insertionOrder({{0, 1, 2}, {1, 0, 0}}), (std::vector<qsizetype>{1, 2, 0}));
}

TEST(OutlineSort, ValuesThatMayNotOrderConsistentlyAreLeftToTheInsertionSort) {
    EXPECT_FALSE(classesOf({{1, 2.5}}));                                 // numbers of two types
    EXPECT_FALSE(classesOf({{QVariant(QStringList{"a"}), QVariant()}})); // not a string, date or number
    EXPECT_TRUE(classesOf({{"a", QVariant(), "b"}}));
}

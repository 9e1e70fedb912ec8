#include "platform/store/ObjectSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace wf;

namespace {
// Members are only compared, never dereferenced: distinct addresses stand in for objects.
ManagedObject* member(int i) {
    static std::vector<char> arena(4096);
    return reinterpret_cast<ManagedObject*>(arena.data() + i);
}

std::vector<ManagedObject*> contents(const ObjectSet& set) { return {set.begin(), set.end()}; }
} // namespace

// Random inserts and removals across the size at which the set starts indexing its members, against a plain
// vector: same members, same order, same answers.
TEST(ObjectSet, AgreesWithAPlainListAcrossTheIndexThreshold) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        ObjectSet set;
        std::vector<ManagedObject*> model;
        const int universe = 8 + int(random() % 200);
        for (int step = 0; step < 600; ++step) {
            ManagedObject* m = member(int(random() % universe));
            const bool present = std::find(model.begin(), model.end(), m) != model.end();
            ASSERT_EQ(set.contains(m), present);
            if (random() % 3 == 0) {
                ASSERT_EQ(set.remove(m), present);
                model.erase(std::remove(model.begin(), model.end(), m), model.end());
            } else {
                ASSERT_EQ(set.insert(m), !present);
                if (!present)
                    model.push_back(m);
            }
            ASSERT_EQ(contents(set), model);
        }
    }
}

TEST(ObjectSet, MovesWithoutCopyingAndEmptiesTheSource) {
    ObjectSet a;
    for (int i = 0; i < 40; ++i)
        a.insert(member(i));
    ObjectSet b(std::move(a));
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(b.size(), 40);
    EXPECT_TRUE(b.contains(member(39)));
    EXPECT_FALSE(b.contains(member(40)));
}

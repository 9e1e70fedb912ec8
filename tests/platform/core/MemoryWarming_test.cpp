#include "platform/core/MemoryWarming.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace wf;

// A vector's room readied while the caller fills it, and a range given later, keep what the caller wrote.
TEST(MemoryWarming, RoomReadiedWhileItIsWrittenKeepsWhatWasWritten) {
    std::vector<unsigned> values;
    std::vector<unsigned char> later(size_t(8) << 20);
    {
        // Read by the warming's thread: declared first, so that it outlives the warming.
        bool given = false;
        MemoryWarming warming;
        warming.reserve(values, size_t(4) << 20);
        warming.start([&]() -> MemoryWarming::Range {
            if (std::exchange(given, true))
                return {};
            const auto at = reinterpret_cast<std::uintptr_t>(later.data());
            return {at, at + later.size()};
        });
        EXPECT_TRUE(warming.started());
        for (unsigned i = 0; i < (4u << 20); ++i)
            values.push_back(i * 2654435761u);
        for (size_t i = 0; i < later.size(); i += 4093)
            later[i] = static_cast<unsigned char>(i);
    }
    for (unsigned i = 0; i < values.size(); i += 997)
        ASSERT_EQ(values[i], i * 2654435761u) << i;
    for (size_t i = 0; i < later.size(); i += 4093)
        ASSERT_EQ(later[i], static_cast<unsigned char>(i)) << i;
    // Nothing to ready, nothing started.
    MemoryWarming idle;
    idle.start();
    EXPECT_FALSE(idle.started());
}

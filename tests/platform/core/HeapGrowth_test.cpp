#include "platform/core/HeapGrowth.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace wf;

// Memory readied for work holds what the work writes while the warming runs beside it, nested growths end in
// any order of use, and the heap given back after the growth ends is never read by a warming left behind.
TEST(HeapGrowth, ReadiedMemoryKeepsWhatIsWrittenWhileItWarmsAndOutlivesNoGrowth) {
    for (int round = 0; round < 3; ++round) {
        std::vector<unsigned char*> blocks;
        {
            HeapGrowth outer;
            outer.prepare(size_t(64) << 20);
            {
                HeapGrowth inner;
                inner.prepare(size_t(8) << 20);
                for (int i = 0; i < 20000; ++i) {
                    auto* block = static_cast<unsigned char*>(std::malloc(256));
                    ASSERT_NE(block, nullptr);
                    std::memset(block, i & 0xFF, 256);
                    blocks.push_back(block);
                }
            }
            for (size_t i = 0; i < blocks.size(); i += 997)
                for (int b = 0; b < 256; ++b)
                    ASSERT_EQ(blocks[i][b], i & 0xFF) << i;
        }
        for (unsigned char* block : blocks)
            std::free(block);
        // Freed memory above the trim threshold goes back to the system now.
        std::free(std::malloc(size_t(1) << 20));
    }
}

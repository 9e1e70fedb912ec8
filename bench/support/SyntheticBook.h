#pragma once

#include "platform/store/ObjectModel.h"
#include "platform/store/ObjectRecord.h"

#include <memory>
#include <vector>

namespace wf::bench {

// A deterministic book over bench/BenchModel.json: K currencies, M accounts, N journal entries of 2 or 3
// balanced legs each (decimal amounts, dates, memos). 100,000 entries make about 360,000 objects.
class SyntheticBook {
public:
    struct Shape {
        int entries = 100000;
        int accounts = 100;
        int currencies = 3;
        quint64 seed = 20240305;
    };

    static std::shared_ptr<const ObjectModel> model();
    static std::vector<ObjectRecord> generate(const ObjectModel& model, const Shape& shape);
};

} // namespace wf::bench

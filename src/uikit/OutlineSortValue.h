#pragma once

#include <QVariant>
#include <optional>
#include <vector>

namespace wf {

class LocalInstants;

// An item's value for one sort key path as comparisons use it: a date also as its instant, since comparing
// local times converts them at every comparison.
struct OutlineSortValue {
    QVariant value;
    qint64 instant = 0;
    bool isDate = false;
    OutlineSortValue() = default;
    // Local times take their instants from the cache when one is given.
    explicit OutlineSortValue(QVariant v, LocalInstants* instants = nullptr);
};
// The three-way order of two sort values: a value before none, dates by instant, others as values compare.
int compareSortValues(const OutlineSortValue& a, const OutlineSortValue& b);
// One per sort key path, filled as they are read.
using OutlineSortValues = std::vector<std::optional<OutlineSortValue>>;

} // namespace wf

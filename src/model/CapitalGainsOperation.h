#pragma once

#include <QList>

namespace wf {

class CapitalGainsObject;

// The work the capital-gains manager does for one group, one step at a time. The base does nothing.
class CapitalGainsOperation {
public:
    explicit CapitalGainsOperation(const QList<CapitalGainsObject*>& objects) { (void)objects; }
    virtual ~CapitalGainsOperation() = default;
    CapitalGainsOperation(const CapitalGainsOperation&) = delete;
    CapitalGainsOperation& operator=(const CapitalGainsOperation&) = delete;

    // Answers true when the group is finished and its results are stored.
    virtual bool processNextObject() { return true; }
};

} // namespace wf

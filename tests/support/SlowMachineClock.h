#pragma once

#include "platform/core/Clock.h"

namespace wf::test {

// A machine so slow that each look at the clock finds a hundredth of a second gone: sliced work passes a few
// objects a slice, whatever the real machine's speed.
class SlowMachineClock : public ManualClock {
public:
    explicit SlowMachineClock(QDateTime start = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC))
        : ManualClock(std::move(start)) {}
    double now() override {
        advance(0.01);
        return ManualClock::now();
    }
};

} // namespace wf::test

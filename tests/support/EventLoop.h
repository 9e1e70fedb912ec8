#pragma once

#include "platform/core/RunLoop.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace wf::test {

// Runs the event loop for a number of turns, counted by a zero-interval timer of its own.
inline void runTurns(int turns) {
    int seen = 0;
    QTimer counter;
    counter.setInterval(0);
    QObject::connect(&counter, &QTimer::timeout, [&] { ++seen; });
    counter.start();
    ASSERT_TRUE(runEventLoopUntil([&] { return seen >= turns; }));
}

} // namespace wf::test

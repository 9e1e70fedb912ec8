#pragma once

#include <chrono>
#include <functional>

namespace wf {

// Runs the Qt event loop until the condition holds or the bound passes; answers the condition.
// For tests and for waiting on time-sliced work, never a sleep.
bool runEventLoopUntil(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

} // namespace wf

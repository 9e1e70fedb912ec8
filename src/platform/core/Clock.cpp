#include "platform/core/Clock.h"

#include <chrono>

namespace wf {

namespace {
Clock* g_installed = nullptr;

Clock& systemClock() {
    static Clock clock;
    return clock;
}
} // namespace

Clock& Clock::current() { return g_installed ? *g_installed : systemClock(); }

double Clock::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QDateTime Clock::currentDateTime() { return QDateTime::currentDateTime(); }

Clock* Clock::install(Clock* clock) {
    Clock* previous = g_installed;
    g_installed = clock;
    return previous;
}

} // namespace wf

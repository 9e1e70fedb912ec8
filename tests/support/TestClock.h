#pragma once

#include "platform/core/Clock.h"

namespace wf::test {

// A manual clock that is the current clock for its lifetime.
class TestClock : public ManualClock {
public:
    explicit TestClock(QDateTime start = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC))
        : ManualClock(std::move(start)), m_scope(*this) {}

private:
    ScopedClock m_scope;
};

} // namespace wf::test

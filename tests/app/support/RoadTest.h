#pragma once
// What every road test of the program's windows stands on: the clock stopped at a chosen moment, a presenter
// that fails the test on any sheet or alert it was not told to expect, and a folder holding the test's book.

#include "platform/core/Clock.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/ScriptedPresenter.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wf::test {

class RoadTest : public ::testing::Test {
protected:
    using BookMaker = QString (*)(const QTemporaryDir& dir);
    RoadTest(const QDateTime& now, BookMaker makeBook) : clock(now), path(makeBook(dir)) {}

    ManualClock clock;
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    QTemporaryDir dir;
    const QString path; // the book, made in dir
};

} // namespace wf::test

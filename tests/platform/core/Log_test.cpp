#include "platform/core/Exception.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

using namespace wf;

TEST(Log, PrefixesEachLevelAndKeepsOneLine) {
    log::Capture capture;
    log::warning(QStringLiteral("disk %s full\nreally"));
    log::error(QStringLiteral("e"));
    log::note(QStringLiteral("n"));
    log::warningDebug(QStringLiteral("w"));
    ASSERT_EQ(capture.lines().size(), 4);
    EXPECT_EQ(capture.lines()[0], QStringLiteral("Warning: disk %s full really"));
    EXPECT_EQ(capture.lines()[1], QStringLiteral("Error: e"));
    EXPECT_EQ(capture.lines()[2], QStringLiteral("Note: n"));
    EXPECT_EQ(capture.lines()[3], QStringLiteral("Warning (Debug): w"));
}

TEST(Assert, RaisesWithConditionText) {
    try {
        WF_ASSERT(1 + 1 == 3);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), ExceptionName::InternalInconsistency);
        EXPECT_TRUE(e.reason().startsWith(QStringLiteral("Invalid parameter not satisfying: 1 + 1 == 3")));
    }
}

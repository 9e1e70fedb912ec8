/*
 * Checks the exact text that log calls leave, by holding it in a log::Capture and comparing whole
 * lines, and the exception that a failed assertion raises. Each capture lives only as long as its
 * test or loop pass, so a line count covers just the calls made in that scope.
 */
#include "platform/core/Exception.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

using namespace wf;

TEST(Log, PrefixesEachLevelAndKeepsOneLine) {
    log::Capture capture;
    // The %s must come through as it stands, since the text is data and not a format, and the
    // newline must become a space so that one call stays one line.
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

// A text quoted whole with its level's prefix is not prefixed again; another level's prefix is only text.
TEST(Log, ALineCarriesItsLevelsPrefixOnce) {
    struct Case {
        log::Level level;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {log::Level::Warning, "Warning: disk full", "Warning: disk full"},
        {log::Level::Warning, "Warning:disk full", "Warning: Warning:disk full"},
        {log::Level::Error, "Error: e", "Error: e"},
        {log::Level::Note, "Error: e", "Note: Error: e"},
        {log::Level::WarningDebug, "Warning: w", "Warning (Debug): Warning: w"},
        {log::Level::WarningDebug, "Warning (Debug): w", "Warning (Debug): w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log::Capture capture;
        // A prefix counts only when it is the level's own, with the space after its colon:
        // "Warning:disk full" lacks the space and gets a second prefix.
        log::write(c.level, QString::fromLatin1(c.text));
        ASSERT_EQ(capture.lines().size(), 1);
        EXPECT_EQ(capture.lines()[0], QString::fromLatin1(c.line));
    }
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

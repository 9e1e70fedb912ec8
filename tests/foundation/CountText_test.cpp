/*
 * Checks that a count picks its noun form and is written with grouped digits, using a separator
 * from the user defaults, which are shared state.
 */
#include "foundation/CountText.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

using namespace wf;

TEST(CountText, TheNounFollowsTheCountAndTheNumberIsGrouped) {
    // Of these counts just 1 takes the singular; 0 and -1 take the plural text.
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {{0, "0 accounts"},
                 {1, "1 account"},
                 {2, "2 accounts"},
                 {1000, "1,000 accounts"},
                 {1234567, "1,234,567 accounts"},
                 {-1, "-1 accounts"}};
    for (const auto& c : cases)
        EXPECT_EQ(countText(c.count, QStringLiteral("%1 account"), QStringLiteral("%1 accounts")),
                  QString::fromUtf8(c.text))
            << c.count;
    EXPECT_EQ(groupedCount(999), QStringLiteral("999"));

    // The user's own thousands separator.
    auto& defaults = UserDefaults::standard();
    const QVariant before = defaults.objectForKey(GlobalDefaultKey::ThousandsSeparator);
    defaults.setObject(QStringLiteral("."), GlobalDefaultKey::ThousandsSeparator);
    EXPECT_EQ(groupedCount(1000), QStringLiteral("1.000"));
    // A separator that was not set before is removed rather than written back as an invalid value,
    // so later tests find the defaults unchanged.
    if (before.isValid())
        defaults.setObject(before, GlobalDefaultKey::ThousandsSeparator);
    else
        defaults.removeObject(GlobalDefaultKey::ThousandsSeparator);
}

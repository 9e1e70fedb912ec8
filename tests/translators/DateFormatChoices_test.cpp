/*
 * Checks how a date pattern is taken apart into a separator and three boxes, and how those build a
 * menu of day, month and year orders. The static functions come first, on plain strings. The later
 * tests keep one object, load a pattern into it, change a box, the separator or the choice, and
 * read back the selected index and the resulting format. Their indexes rest on the menu's layout:
 * 0 is the system format, 1 a separator line, and 2 to 7 the six orders.
 */
#include "translators/DateFormatChoices.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// Day and month without leading zeros and a two-digit year; the tests that hold an object pass it
// as the system format, so it is what item 0 carries.
const QString kSystemShortFormat = QStringLiteral("%1m/%e/%y");

// The list keeps the menu's positions, default and separator line included, so a caller that wants
// only the six orders drops the first two.
QStringList formatsOf(const DateFormatChoices& choices) {
    QStringList formats;
    for (const DateFormatMenuItem& item : choices.items())
        formats.append(item.format);
    return formats;
}

} // namespace

TEST(DateFormatChoicesSeparator, PieceAfterTheFirstPercent) {
    // The digit in %1m belongs to the code, so "%1m-%d-%Y" gives "-" and not "1". Codes that
    // touch, a lone percent sign and text without codes all give an empty separator.
    const struct {
        const char* format;
        const char* separator;
    } cases[] = {
        {"%d/%m/%Y", "/"},       {"%e.%1m.%y", "."}, {"%1m-%d-%Y", "-"}, {"%d%m%Y", ""},
        {"no codes at all", ""}, {"", ""},           {"%", ""},          {"%d %b %Y", " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateFormatChoices::separatorFromDateFormat(QString::fromUtf8(c.format)),
                  QString::fromUtf8(c.separator))
            << c.format;
}

TEST(DateFormatChoicesMenu, DefaultThenSixOrdersFromTheBoxes) {
    // The three flags are day zero, month zero and century. Here the month alone is off, which is
    // why the orders below use %d, %1m and %Y.
    const QList<DateFormatMenuItem> items =
        DateFormatChoices::menuItems(QStringLiteral("/"), true, false, true, kSystemShortFormat);
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[0].title, QStringLiteral("Month/Day/Year (Default)"));
    EXPECT_EQ(items[0].format, kSystemShortFormat);
    EXPECT_TRUE(items[1].isSeparator);
    const char* expected[][2] = {
        {"Month/Day/Year", "%1m/%d/%Y"}, {"Day/Month/Year", "%d/%1m/%Y"}, {"Year/Month/Day", "%Y/%1m/%d"},
        {"Month/Year/Day", "%1m/%Y/%d"}, {"Day/Year/Month", "%d/%Y/%1m"}, {"Year/Day/Month", "%Y/%d/%1m"},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i + 2].title, QString::fromUtf8(expected[i][0])) << i;
        EXPECT_EQ(items[i + 2].format, QString::fromUtf8(expected[i][1])) << i;
    }
}

TEST(DateFormatChoicesMenu, EveryPatternReadsInWordsWithNoCodeLeft) {
    // Literal text between codes stays in the title, while an unknown code goes together with the
    // space after it: "%Q %d" reads just "Day".
    const struct {
        const char* format;
        const char* title;
    } cases[] = {
        {"%d %b %Y", "Day Month Year"},
        {"%e.%1m.%y", "Day.Month.Year"},
        {"%1m/%e/%y", "Month/Day/Year"},
        {"%Y-%m-%d", "Year-Month-Day"},
        {"%a %d %B %Y", "Weekday Day Month Year"},
        {"%A, %B %1d, %Y", "Weekday, Month Day, Year"},
        {"%d/%m/%Y %H:%M", "Day/Month/Year Hour:Minute"},
        {"%Q %d", "Day"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateFormatChoices::titleForDateFormat(QString::fromUtf8(c.format)), QString::fromUtf8(c.title))
            << c.format;
        // Each pattern also serves as the system format here, so its words pass through the
        // default item's title as well.
        const QList<DateFormatMenuItem> items =
            DateFormatChoices::menuItems(QStringLiteral("."), false, false, false, QString::fromUtf8(c.format));
        for (const DateFormatMenuItem& item : items)
            EXPECT_FALSE(item.title.contains(QLatin1Char('%'))) << c.format << ": " << item.title.toStdString();
    }
    // The default title keeps the spaces of the system format, though the separator passed for the
    // orders is a slash.
    EXPECT_EQ(DateFormatChoices::menuItems("/", true, true, true, "%d %b %Y")[0].title,
              QStringLiteral("Day Month Year (Default)"));
}

TEST(DateFormatChoicesLoad, BoxesSeparatorAndSelection) {
    // An index of 3 is the Day Month Year order. The pattern with %b selects nothing (-1), as the
    // orders write the month only as %m or %1m; for the same reason its month box is off.
    const struct {
        const char* name;
        std::optional<QString> format;
        bool day, month, century;
        const char* separator;
        int selected;
        bool enabled;
    } cases[] = {
        {"day month year with zeros", QStringLiteral("%d/%m/%Y"), true, true, true, "/", 3, true},
        {"day month year without zeros", QStringLiteral("%e.%1m.%y"), false, false, false, ".", 3, true},
        {"a format no item carries", QStringLiteral("%d %b %Y"), true, false, true, " ", -1, true},
        {"none means the system format", std::nullopt, false, false, false, "/", 0, false},
    };
    for (const auto& c : cases) {
        DateFormatChoices choices(kSystemShortFormat);
        choices.chooseItem(4); // a selection from before must not stick
        choices.loadDateFormat(c.format);
        EXPECT_EQ(choices.leadingZeroForDay(), c.day) << c.name;
        EXPECT_EQ(choices.leadingZeroForMonth(), c.month) << c.name;
        EXPECT_EQ(choices.showsCentury(), c.century) << c.name;
        EXPECT_EQ(choices.separatorText(), QString::fromUtf8(c.separator)) << c.name;
        EXPECT_EQ(choices.selectedIndex(), c.selected) << c.name;
        EXPECT_EQ(choices.controlsEnabled(), c.enabled) << c.name;
        // Only an order item has to give back the loaded pattern; index 0 stands for no pattern of
        // one's own, and -1 for no item at all.
        if (c.selected > 0)
            EXPECT_EQ(choices.dateFormat(), c.format.value_or(QString())) << c.name;
    }
}

TEST(DateFormatChoicesLoad, SystemFormatKeepsAnOrderItemCarryingIt) {
    // The system format is also the Month Day Year order without zeros or century: the item
    // chosen before keeps the selection instead of the default.
    DateFormatChoices choices(kSystemShortFormat);
    // This sets slashes and clears all three boxes, so that item 2 becomes "%1m/%e/%y", the same
    // text as the system format.
    choices.loadDateFormat(QStringLiteral("%e/%1m/%y"));
    choices.chooseItem(2);
    ASSERT_EQ(choices.dateFormat(), kSystemShortFormat);
    choices.loadDateFormat(std::nullopt);
    EXPECT_EQ(choices.selectedIndex(), 2);
    EXPECT_TRUE(choices.controlsEnabled());
}

TEST(DateFormatChoicesEdit, SeparatorKeepsItsLastCharacterAndRebuildsTheMenu) {
    DateFormatChoices choices(kSystemShortFormat);
    choices.loadDateFormat(QStringLiteral("%d/%m/%Y"));
    choices.editSeparator(QStringLiteral("/-"));
    EXPECT_EQ(choices.separatorText(), QStringLiteral("-"));
    // The selection follows the order, not the text: Day Month Year stays at 3 while its format
    // changes from slashes to dashes.
    EXPECT_EQ(choices.selectedIndex(), 3);
    EXPECT_EQ(choices.dateFormat(), QStringLiteral("%d-%m-%Y"));
    EXPECT_EQ(formatsOf(choices).mid(2),
              QStringList({"%m-%d-%Y", "%d-%m-%Y", "%Y-%m-%d", "%m-%Y-%d", "%d-%Y-%m", "%Y-%d-%m"}));
    choices.editSeparator(QString());
    EXPECT_EQ(choices.dateFormat(), QStringLiteral("%d%m%Y"));
}

TEST(DateFormatChoicesEdit, CenturyBoxChangesTheSelectedItemInPlace) {
    DateFormatChoices choices(kSystemShortFormat);
    choices.loadDateFormat(QStringLiteral("%m/%y/%d"));
    // Month Year Day is the fourth order, so its index is 2 + 3 = 5.
    ASSERT_EQ(choices.selectedIndex(), 5);
    ASSERT_TRUE(choices.leadingZeroForDay() && choices.leadingZeroForMonth());
    choices.setShowsCentury(true);
    EXPECT_EQ(choices.selectedIndex(), 5);
    EXPECT_EQ(choices.dateFormat(), QStringLiteral("%m/%Y/%d"));
    choices.setLeadingZeroForDay(false);
    choices.setLeadingZeroForMonth(false);
    EXPECT_EQ(choices.dateFormat(), QStringLiteral("%1m/%Y/%e"));
}

TEST(DateFormatChoicesChoose, SeparatorLinesAndOutOfRangeIgnored) {
    DateFormatChoices choices(kSystemShortFormat);
    choices.loadDateFormat(QStringLiteral("%d/%m/%Y"));
    // 1 is the separator line, -1 lies before the menu, and 8 is the first index past its eight
    // items.
    for (int index : {1, -1, 8, 100}) {
        choices.chooseItem(index);
        EXPECT_EQ(choices.selectedIndex(), 3) << index;
    }
    // Choosing the default also resets the boxes from the system format: the day box was on for %d
    // and goes off for %e.
    choices.chooseItem(0);
    EXPECT_EQ(choices.dateFormat(), kSystemShortFormat);
    EXPECT_FALSE(choices.controlsEnabled());
    EXPECT_FALSE(choices.leadingZeroForDay());
}

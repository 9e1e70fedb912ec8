/*
 * Works the date format chooser through its own widgets and compares the resulting format and
 * sample text after each step. The steps build on one another: a format is loaded, its separator
 * retyped, another order picked and the century switched off, each keeping what the earlier ones
 * set.
 */
#include "translators/ui/DateFormatsViewController.h"

#include "platform/core/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace wf;

namespace {

// Moves the cursor to the end without selecting, then sends the characters as key presses. Typing
// "-" after the "/" already there must leave "-" alone, so the field itself has to replace the old
// separator.
void typeIntoField(QLineEdit* field, const QString& text) {
    field->end(false);
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
}

} // namespace

TEST(DateFormatsViewControllerControls, MirrorLoadTypingBoxesAndSample) {
    // The sample is 2 January of the clock's year, so fixing the year makes its text predictable.
    ManualClock clock(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    ScopedClock scoped(clock);
    DateFormatsViewController chooser(nullptr, QStringLiteral("%1m/%e/%y"));

    chooser.loadDateFormat(std::nullopt);
    EXPECT_EQ(chooser.dateFormatPopUpButton()->currentIndex(), 0);
    EXPECT_EQ(chooser.dateFormatPopUpButton()->count(), 8);
    EXPECT_FALSE(chooser.separatorTextField()->isEnabled());
    EXPECT_FALSE(chooser.showCenturyButton()->isEnabled());

    chooser.loadDateFormat(QStringLiteral("%d/%m/%Y"));
    EXPECT_EQ(chooser.dateFormatPopUpButton()->currentIndex(), 3);
    EXPECT_EQ(chooser.dateFormatPopUpButton()->currentData().toString(), QStringLiteral("%d/%m/%Y"));
    EXPECT_TRUE(chooser.leadingZeroForDayButton()->isChecked());
    EXPECT_TRUE(chooser.separatorTextField()->isEnabled());
    EXPECT_EQ(chooser.sampleDateTextField()->text(), QStringLiteral("02/01/2026"));
    EXPECT_FALSE(chooser.sampleDateInfoTextField()->text().isEmpty());

    typeIntoField(chooser.separatorTextField(), QStringLiteral("-"));
    EXPECT_EQ(chooser.separatorTextField()->text(), QStringLiteral("-"));
    EXPECT_EQ(chooser.dateFormat(), QStringLiteral("%d-%m-%Y"));
    EXPECT_EQ(chooser.sampleDateTextField()->text(), QStringLiteral("02-01-2026"));

    // Setting the index from code does not count as a user's choice in Qt, so the action is sent
    // by hand.
    chooser.dateFormatPopUpButton()->setCurrentIndex(5);
    ASSERT_TRUE(chooser.tryToPerform(QStringLiteral("chooseDateFormat:"), ActionSender{}));
    EXPECT_EQ(chooser.dateFormat(), QStringLiteral("%m-%Y-%d"));
    chooser.showCenturyButton()->click();
    // The order stays chosen; only %Y turns into %y, giving "01-26-02".
    EXPECT_EQ(chooser.dateFormatPopUpButton()->currentIndex(), 5);
    EXPECT_EQ(chooser.dateFormat(), QStringLiteral("%m-%y-%d"));
    EXPECT_EQ(chooser.sampleDateTextField()->text(), QStringLiteral("01-26-02"));
}

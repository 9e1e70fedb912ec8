/*
 * Checks the sheet in which a custom date range is typed: first its fields and OK button alone,
 * then the whole path from the command to the window. There a scripted presenter fills in the
 * sheet, and an accepted range is stored in the user defaults and sent through the action router
 * as focusOnDateRange: to the main window's controller. The stored range outlives a sheet, so each
 * test clears it before and after.
 */
#include "document/CustomDateRange.h"
#include "document/ui/CustomDateRangeSheet.h"
#include "document/ui/DocumentController.h"
#include "foundation/CalendarDateFormatter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/desktop/WindowController.h"
#include "support/ScriptedPresenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {
// Uses the system's short format for typed and expected dates alike, so the tests do not depend on
// the locale of the machine.
QString shortDate(const QDate& day) {
    return CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(
        QDateTime(day, QTime(0, 0), Qt::LocalTime));
}

// The tag has to belong to a line edit, as the cast is unchecked. setText() emits textChanged but
// not textEdited.
void type(CustomDateRangeSheet& sheet, int tag, const QString& text) {
    static_cast<QLineEdit*>(sheet.controlWithTag(tag))->setText(text);
}

bool okEnabled(const CustomDateRangeSheet& sheet) {
    return sheet.controlWithTag(CustomDateRangeSheet::OKButton)->isEnabled();
}

// Clears on destruction too, so an ASSERT that leaves the test early does not pass its range on to
// the next one. It is declared ahead of the sheet, which opens with whatever is stored.
struct ClearedDates {
    ClearedDates() { clear(); }
    ~ClearedDates() { clear(); }
    static void clear() {
        UserDefaults::standard().removeObject(CustomDateRange::StartKey);
        UserDefaults::standard().removeObject(CustomDateRange::EndKey);
    }
};
} // namespace

TEST(CustomDateRangeSheet, OKFollowsWhatIsTyped) {
    ClearedDates cleared;
    CustomDateRangeSheet sheet;
    EXPECT_FALSE(okEnabled(sheet)) << "nothing stored";
    const QString may10 = shortDate(QDate(2024, 5, 10));
    const QString may9 = shortDate(QDate(2024, 5, 9));
    const struct {
        QString start, end;
        bool ok;
    } cases[] = {
        {may10, "", true}, {"", may10, true},         {may10, may10, true},       {may10, may9, false},
        {"", "", false},   {"not a date", "", false}, {"not a date", may9, true},
    };
    // One sheet serves all the cases, so both fields are set each time. One readable end is
    // enough, and unreadable text counts as a missing end: "not a date" with 9 May enables OK,
    // while 10 May to 9 May does not.
    for (const auto& c : cases) {
        type(sheet, CustomDateRangeSheet::StartField, c.start);
        type(sheet, CustomDateRangeSheet::EndField, c.end);
        EXPECT_EQ(okEnabled(sheet), c.ok) << c.start.toStdString() << " to " << c.end.toStdString();
    }
    const auto* example = static_cast<QLabel*>(sheet.controlWithTag(CustomDateRangeSheet::ExampleLabel));
    EXPECT_TRUE(example->text().contains(shortDate(QDate(QDate::currentDate().year(), 1, 31))))
        << example->text().toStdString();
}

TEST(CustomDateRangeSheet, TheRangeGoesToTheMainWindowsChainAndIsRemembered) {
    ClearedDates cleared;
    ScriptedSheetPresenter presenter(failTest());
    DocumentController documents;
    ActionRouter router;
    router.setApplicationResponder(&documents);
    EXPECT_FALSE(CustomDateRangeSheet::canFocusOnCustomDateRange(router)) << "no main window";
    AccountingDocument* document = documents.openUntitledDocumentAndDisplay();
    // The window comes up through the event loop, and the command needs a main window, so the test
    // waits until it is both loaded and the main one.
    ASSERT_TRUE(runEventLoopUntil([&] {
        WindowController* w = documents.mainWindowController(document);
        return w && w->isWindowLoaded() && MainWindowTracker::shared().mainWindow() == w->window();
    }));
    WindowController* window = documents.mainWindowController(document);
    EXPECT_FALSE(CustomDateRangeSheet::canFocusOnCustomDateRange(router)) << "no pane answers focusOnDateRange:";

    QList<CalendarDateInterval> focused;
    // Registering the action is what makes the command available. The handler records each range
    // by reference, so focused has to outlive its use.
    window->registerAction(QStringLiteral("focusOnDateRange:"), [&](const ActionSender& sender) {
        focused << sender.representedObject.value<CalendarDateInterval>();
    });
    EXPECT_TRUE(CustomDateRangeSheet::canFocusOnCustomDateRange(router));

    // Cancel: nothing reaches the pane and nothing is stored.
    presenter.expectSheet("CustomDateRangeWindowController", [](QDialog* sheet) {
        type(*static_cast<CustomDateRangeSheet*>(sheet), CustomDateRangeSheet::StartField,
             shortDate(QDate(2024, 5, 1)));
        return int(QDialog::Rejected);
    });
    CustomDateRangeSheet::focusOnCustomDateRange(router);
    EXPECT_TRUE(focused.isEmpty());
    EXPECT_FALSE(CustomDateRange::storedStart().has_value());

    presenter.expectSheet("CustomDateRangeWindowController", [](QDialog* dialog) {
        auto* sheet = static_cast<CustomDateRangeSheet*>(dialog);
        type(*sheet, CustomDateRangeSheet::StartField, shortDate(QDate(2024, 5, 1)));
        type(*sheet, CustomDateRangeSheet::EndField, shortDate(QDate(2024, 5, 10)));
        return int(QDialog::Accepted);
    });
    CustomDateRangeSheet::focusOnCustomDateRange(router);
    ASSERT_EQ(focused.size(), 1);
    EXPECT_EQ(focused[0].startDate().toLocalTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime));
    // The range covers whole days: the end typed as 10 May becomes 23:59:59 of that day, so the
    // last day is included.
    EXPECT_EQ(focused[0].endDate().toLocalTime(), QDateTime(QDate(2024, 5, 10), QTime(23, 59, 59), Qt::LocalTime));

    // The next sheet opens with the range applied.
    presenter.expectSheet("CustomDateRangeWindowController", [](QDialog* dialog) {
        auto* sheet = static_cast<CustomDateRangeSheet*>(dialog);
        EXPECT_EQ(static_cast<QLineEdit*>(sheet->controlWithTag(CustomDateRangeSheet::EndField))->text(),
                  shortDate(QDate(2024, 5, 10)));
        EXPECT_TRUE(okEnabled(*sheet));
        return int(QDialog::Rejected);
    });
    CustomDateRangeSheet::focusOnCustomDateRange(router);
    // All three sheets were really shown; otherwise the checks inside the last handler might never
    // have run.
    EXPECT_EQ(presenter.pendingCount(), 0);
}

#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LibraryOutlineView.h"
#include "platform/core/Object.h"
#include "reports/Report.h"
#include "reports/ui/ReportLibraryViewController.h"
#include "reports/ui/ReportPane.h"
#include "reports/ui/ReportThumbnailView.h"
#include "support/ProgramWithBook.h"
#include "uikit/OutlineController.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace wf;

namespace {

void clickThumbnail(ReportLibraryViewController& library, int index) {
    auto* picture = library.thumbnails().at(index)->findChild<ReportThumbnailView*>();
    ASSERT_TRUE(picture);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), picture->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &press);
}

// The name of the one selected source-list row that stands for a report, empty when the selection is anything else.
QString selectedReportRow(AccountingLibraryWindowController& window) {
    const OutlineItemList selected = OutlineViewAdditions::selectedItems(window.browserOutlineView());
    if (selected.size() != 1)
        return {};
    auto* report = dynamic_cast<Report*>(toObject(selected.first()->object()));
    return report ? report->title() : QString();
}

} // namespace

// A report opened from its thumbnail is the one the source list shows selected, not the heading the library was
// opened from; a second thumbnail moves the selection to its own report's row.
TEST(ReportLibraryRoad, AThumbnailsReportIsSelectedInTheSourceList) {
    test::ProgramWithBook program;
    ASSERT_TRUE(program.open());
    AccountingLibraryWindowController* window = program.main;
    OutlineItem* heading = window->sourceList().topLevelItem("Reports");
    ASSERT_TRUE(heading);
    OutlineViewAdditions::setSelectedItems(window->browserOutlineView(), {heading->pointer()});
    auto* library = dynamic_cast<ReportLibraryViewController*>(window->viewController());
    ASSERT_TRUE(library);
    ASSERT_TRUE(runEventLoopUntil([&] { return library->reportLibraryView()->isVisible(); }));
    ASSERT_GE(library->thumbnails().size(), 2);

    for (int index : {int(library->thumbnails().size()) - 1, 0}) {
        const QString title = library->thumbnails().at(index)->findChild<QLabel*>("title")->text();
        SCOPED_TRACE(title.toStdString());
        clickThumbnail(*library, index);
        auto* pane = dynamic_cast<ReportPane*>(window->viewController());
        ASSERT_TRUE(pane && pane->report());
        EXPECT_EQ(pane->report()->title(), title);
        EXPECT_EQ(selectedReportRow(*window).toStdString(), title.toStdString());
        window->pageBackward();
        ASSERT_EQ(window->viewController(), library);
    }
}

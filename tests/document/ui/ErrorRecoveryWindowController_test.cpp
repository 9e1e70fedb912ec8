/*
 * Follows the error finder of a document through its two uses: listing the errors of a failed
 * save, and searching the document for errors and repairing them. Searches and repairs run in the
 * event loop, so tests wait for isSearching or isRepairing to turn false before reading results.
 * The second test also controls time through a TestClock to check when the progress bar gives way
 * to the caption.
 */
#include "document/ui/ErrorRecoveryWindowController.h"

#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentWindowInteraction.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/Validation.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "support/TestClock.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

TEST(ErrorRecoveryWindowController, ShowDetailsListsTheSavesErrorsInTheDocumentsOneFinder) {
    ScriptedSheetPresenter presenter(failTest());
    DocumentController controller;
    AccountingDocument* document = controller.openUntitledDocumentAndDisplay();
    ASSERT_TRUE(runEventLoopUntil([&] { return controller.mainWindowController(document) != nullptr; }));
    ManagedObject* currency = document->accountingLibrary()->homeCurrency();
    // Combining gives one error that carries both as details; the finder has to unpack it to list
    // two rows.
    const Error saveError = Validation::combine({Validation::missingValue(currency, "name"),
                                                 Validation::unusableObject(currency, "accounts", "Broken", {}, "")});

    // "Show Details" of the save's alert goes through the document's interaction.
    DocumentWindowInteraction interaction(controller);
    interaction.showErrorFinder(*document, saveError);
    // The finder is already open through the interaction. Asking again with the same error must
    // replace the list, so there are two rows below, not four.
    ErrorRecoveryWindowController* finder = controller.showErrorFinder(document, &saveError);
    ASSERT_TRUE(finder);
    EXPECT_TRUE(finder->window()->isVisible());
    EXPECT_EQ(finder->errorsTableView()->topLevelItemCount(), 2) << "the detailed errors, not the 1560";
    EXPECT_EQ(finder->statusCaption()->text(), "2 errors found");
    EXPECT_TRUE(finder->repairButton()->isEnabled());
    EXPECT_TRUE(finder->errorsTableView()->topLevelItem(0)->text(0).startsWith("Currency "));

    // The same controller searches the document when asked to verify it; a new book has no errors.
    EXPECT_EQ(controller.showErrorFinder(document, nullptr), finder);
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isSearching(); }));
    // Only the caption's text is read here; the moment it becomes visible is the next test's
    // matter.
    EXPECT_EQ(finder->statusCaption()->text(), "No errors found");
    EXPECT_FALSE(finder->repairButton()->isEnabled());
}

// After a search the full bar stays 1.33 seconds on the clock before the caption takes its place; after a repair
// 2 seconds.
TEST(ErrorRecoveryWindowController, TheFullBarStaysAMomentAfterASearchAndARepair) {
    // Declared first, so the clock is in place before the finder starts its search. Time then
    // moves only through advance.
    test::TestClock clock;
    ScriptedSheetPresenter presenter(failTest());
    DocumentController controller;
    AccountingDocument* document = controller.openUntitledDocumentAndDisplay();
    ASSERT_TRUE(runEventLoopUntil([&] { return controller.mainWindowController(document) != nullptr; }));
    ErrorRecoveryWindowController* finder = controller.showErrorFinder(document, nullptr);
    ASSERT_TRUE(finder);
    QProgressBar* bar = finder->progressIndicator();
    QLabel* caption = finder->statusCaption();
    // Stops just short of the delay and then steps just past it. For 1.33 seconds the clock goes
    // to 1.28, where the bar must remain, and then to 1.38, where the caption is due.
    const auto barUntilCaption = [&](double delay) {
        EXPECT_TRUE(bar->isVisible());
        EXPECT_FALSE(caption->isVisible());
        EXPECT_EQ(bar->value(), 100);
        clock.advance(delay - 0.05);
        // Gives a timer that is due too early the chance to fire; without these turns the next
        // check could pass for want of an event loop.
        test::runTurns(5);
        EXPECT_TRUE(bar->isVisible()) << "still before " << delay << " seconds";
        clock.advance(0.1);
        EXPECT_TRUE(runEventLoopUntil([&] { return caption->isVisible(); }));
        EXPECT_FALSE(bar->isVisible());
    };
    // Waiting for the search does not move the test clock, so the whole delay is still ahead when
    // it ends.
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isSearching(); }));
    barUntilCaption(ErrorRecoveryWindowController::SearchCaptionDelay);
    EXPECT_EQ(caption->text(), "No errors found");

    ManagedObject* currency = document->accountingLibrary()->homeCurrency();
    // Gives the repair an error to work on. Since nothing ran, the caption must show at once with
    // no delay.
    finder->reloadWithError(Validation::unusableObject(currency, "accounts", "Broken", {}, ""));
    EXPECT_TRUE(caption->isVisible()) << "a listed error is no run";
    // The repair starts a new run, so the bar must come back, full, and hold its place for its own
    // longer delay.
    finder->repairValidationErrors();
    ASSERT_TRUE(runEventLoopUntil([&] { return !finder->finder().isRepairing(); }));
    barUntilCaption(ErrorRecoveryWindowController::RepairCaptionDelay);
}

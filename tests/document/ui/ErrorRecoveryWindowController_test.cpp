#include "document/ui/ErrorRecoveryWindowController.h"

#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentWindowInteraction.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/Validation.h"
#include "support/ScriptedPresenter.h"

#include <QLabel>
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
    const Error saveError = Validation::combine({Validation::missingValue(currency, "name"),
                                                 Validation::unusableObject(currency, "accounts", "Broken", {}, "")});

    // "Show Details" of the save's alert goes through the document's interaction.
    DocumentWindowInteraction interaction(controller);
    interaction.showErrorFinder(*document, saveError);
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
    EXPECT_EQ(finder->statusCaption()->text(), "No errors found");
    EXPECT_FALSE(finder->repairButton()->isEnabled());
}

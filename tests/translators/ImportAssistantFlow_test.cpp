/*
 * Checks the import assistant's choices as plain functions of the page and a small state: the next
 * page, whether a page may load, what closing the window does and how progress is shown.
 * importFlow fills the state that nextPage and shouldLoadPage read; nextPage names the page to go
 * to, and shouldLoadPage can still refuse that step or ask for the imported document to be emptied
 * first. The tests call these functions separately and share no state, so none of them runs the
 * assistant from start to end.
 */
#include "translators/ImportAssistantFlow.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::ImportAssistantFlow;

namespace {

// Files are present by default, because the order of the pages does not turn on them; the guard
// test passes false to be refused.
ImportFlowState importFlow(bool delimited, bool completed, int accounts, bool newOnly, bool files = true) {
    ImportFlowState state;
    state.delimited = delimited;
    state.readCompleted = completed;
    state.importedAccountCount = accounts;
    state.importsNewTransactionsOnly = newOnly;
    state.hasImportFiles = files;
    return state;
}

} // namespace

TEST(ImportAssistantFlowOrder, PageAfterEachPageByFormatAccountsAndNewOnly) {
    using P = ImportPage;
    // After a finished read the number of accounts picks the page: none goes to Importing, one to
    // ImportAccount, two or more to Accounts. The first row shows that the format is asked before
    // that, since a delimited file goes to its columns even when a read has completed.
    const struct {
        const char* name;
        P left;
        ImportFlowState state;
        std::optional<P> next;
    } cases[] = {
        {"delimited goes to its columns", P::Format, importFlow(true, true, 2, false), P::Columns},
        {"QIF not yet read", P::Format, importFlow(false, false, 0, false), P::Reading},
        {"QIF read to its end, one account: not read again", P::Format, importFlow(false, true, 1, false),
         P::ImportAccount},
        {"QIF read to its end, two accounts", P::Format, importFlow(false, true, 2, false), P::Accounts},
        {"QIF read to its end, no account", P::Format, importFlow(false, true, 0, false), P::Importing},
        {"columns then reading", P::Columns, importFlow(true, false, 0, false), P::Reading},
        {"read one account", P::Reading, importFlow(false, true, 1, false), P::ImportAccount},
        {"read several accounts", P::Reading, importFlow(false, true, 5, false), P::Accounts},
        {"read no account", P::Reading, importFlow(false, true, 0, false), P::Importing},
        {"one account, all transactions", P::ImportAccount, importFlow(false, true, 1, false), P::Importing},
        {"one account, new only", P::ImportAccount, importFlow(false, true, 1, true), P::Transactions},
        {"accounts, all transactions", P::Accounts, importFlow(false, true, 2, false), P::Importing},
        {"accounts, new only", P::Accounts, importFlow(false, true, 2, true), P::Transactions},
        {"transactions", P::Transactions, importFlow(false, true, 2, true), P::Importing},
        {"importing", P::Importing, importFlow(false, true, 2, true), P::Summary},
        {"summary ends", P::Summary, importFlow(false, true, 2, true), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextPage(c.left, c.state), c.next) << c.name;
}

TEST(ImportAssistantFlowGuard, NoFilesRefusedReadingEmptiesHistorySkipsWorkPages) {
    const ImportFlowState noFiles = importFlow(false, false, 0, false, false);
    const ImportFlowState withFiles = importFlow(false, false, 0, false, true);
    // Without files the step away from Format is refused whichever page was asked for, both for
    // QIF's Reading and for the columns of delimited text.
    EXPECT_EQ(shouldLoadPage(ImportPage::Format, ImportPage::Reading, noFiles), ImportPageGuard::RefuseAndChooseFiles);
    EXPECT_EQ(shouldLoadPage(ImportPage::Format, ImportPage::Columns, noFiles), ImportPageGuard::RefuseAndChooseFiles);
    // Reading empties the imported document first, so a repeated read does not add its objects to
    // those of the read before.
    EXPECT_EQ(shouldLoadPage(ImportPage::Format, ImportPage::Reading, withFiles),
              ImportPageGuard::AllowAfterEmptyingImport);
    // Back from the matching pages of a delimited file reads it again into an emptied document.
    EXPECT_EQ(shouldLoadPage(ImportPage::Columns, ImportPage::Reading, withFiles),
              ImportPageGuard::AllowAfterEmptyingImport);
    // A step that does not lead to Reading leaves what was read in place.
    EXPECT_EQ(shouldLoadPage(ImportPage::Accounts, ImportPage::Transactions, withFiles), ImportPageGuard::Allow);

    for (int page = 0; page <= 7; ++page) {
        // Pages 2 and 6 stay out of the history, so going back does not land on them.
        const bool kept = page != 2 && page != 6;
        EXPECT_EQ(addsPageToHistory(ImportPage(page)), kept) << page;
    }
    EXPECT_TRUE(passesOverTransactionsPage(0));
    EXPECT_TRUE(passesOverTransactionsPage(1));
    EXPECT_FALSE(passesOverTransactionsPage(2));
}

TEST(ImportAssistantFlowClose, RunningReadClosesWorkPagesRefuseOthersAsk) {
    // The flag tells whether a read is running. If so, the window closes without a question; on
    // the same page without a running read the user is asked.
    EXPECT_EQ(closeAnswer(ImportPage::Reading, true), ImportCloseAnswer::CloseNow);
    EXPECT_EQ(closeAnswer(ImportPage::Reading, false), ImportCloseAnswer::AskToAbort);
    for (ImportPage page : {ImportPage::Format, ImportPage::Columns, ImportPage::ImportAccount, ImportPage::Accounts,
                            ImportPage::Transactions})
        EXPECT_EQ(closeAnswer(page, false), ImportCloseAnswer::AskToAbort) << int(page);
    // From Importing on, closing is refused outright instead of being offered as an abort.
    EXPECT_EQ(closeAnswer(ImportPage::Importing, false), ImportCloseAnswer::Refuse);
    EXPECT_EQ(closeAnswer(ImportPage::Summary, false), ImportCloseAnswer::Refuse);
}

TEST(ImportAssistantFlowProgress, ZeroLengthGivesEmptyBarAndBlankCountdown) {
    // A length of zero must not be divided by, so the fraction is plain 0 even when the position
    // is already 10.
    EXPECT_EQ(progressFraction(10, 0), 0.0f);
    EXPECT_EQ(progressFraction(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(progressFraction(25, 100), 0.25f);
    // With nothing done there is no speed to reckon with, so there is no answer.
    EXPECT_EQ(secondsLeft(3.0, 0.0f), std::nullopt);
    ASSERT_TRUE(secondsLeft(3.0, 0.25f).has_value());
    // A quarter took 3 seconds, so the remaining three quarters take 3 * 0.75 / 0.25 = 9.
    EXPECT_FLOAT_EQ(*secondsLeft(3.0, 0.25f), 9.0f);
}

#pragma once

#include <optional>

namespace wf {

// The pages of the import assistant, in the order of its paged window.
enum class ImportPage {
    Format = 0,
    Columns = 1,
    Reading = 2,
    ImportAccount = 3,
    Accounts = 4,
    Transactions = 5,
    Importing = 6,
    Summary = 7,
};

// What the assistant knows when it decides between pages; the window fills it from its
// translator, import document and import controller.
struct ImportFlowState {
    bool delimited = false;       // the chosen format reads delimited text
    bool readCompleted = false;   // the translator's last read finished
    int importedAccountCount = 0; // accounts in the import document's general ledger
    bool importsNewTransactionsOnly = false;
    bool hasImportFiles = false;
};

// How the assistant answers a page change.
enum class ImportPageGuard {
    Allow,
    AllowAfterEmptyingImport, // page 2: every read starts from an empty import document
    RefuseAndChooseFiles,     // page 0 without files: the open panel is shown instead
};

// How the assistant answers a close of its window.
enum class ImportCloseAnswer {
    CloseNow,   // the read is running; freeing the assistant aborts it
    AskToAbort, // nothing imported yet: the user is asked
    Refuse,     // the import has started: it runs to its end, "Done" closes
};

namespace ImportAssistantFlow {

// The page after `pageLeft`; none after the summary (its button is "Done").
std::optional<ImportPage> nextPage(ImportPage pageLeft, const ImportFlowState& state);
ImportPageGuard shouldLoadPage(ImportPage shown, ImportPage requested, const ImportFlowState& state);
// The reading and importing pages never go into the Back history.
bool addsPageToHistory(ImportPage pageLeft);
// Page 5 is passed over when its account menu holds no imported account with transactions.
bool passesOverTransactionsPage(int transactionAccountsMenuItemCount);
ImportCloseAnswer closeAnswer(ImportPage shown, bool readRunning);

// The fraction read, 0 when the length is 0.
float progressFraction(double location, double length);
// Seconds left after `elapsed` seconds at fraction `fraction`; none (a blank countdown) at 0.
std::optional<float> secondsLeft(double elapsed, float fraction);

} // namespace ImportAssistantFlow

} // namespace wf

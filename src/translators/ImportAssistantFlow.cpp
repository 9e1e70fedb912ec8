/*
 * Decides the page order of the import assistant, whether a page change or a close is allowed, and
 * the figures for the progress display. The functions keep nothing between calls: the answer
 * depends on the page and the state passed in, so the caller must refresh ImportFlowState before
 * asking.
 */
#include "translators/ImportAssistantFlow.h"

namespace wf::ImportAssistantFlow {

namespace {

ImportPage pageAfterReading(const ImportFlowState& state) {
    // Several accounts lead to Accounts and exactly one to ImportAccount; a read that found none
    // goes straight to Importing.
    if (state.importedAccountCount > 1)
        return ImportPage::Accounts;
    if (state.importedAccountCount == 1)
        return ImportPage::ImportAccount;
    return ImportPage::Importing;
}

} // namespace

std::optional<ImportPage> nextPage(ImportPage pageLeft, const ImportFlowState& state) {
    switch (pageLeft) {
    case ImportPage::Format:
        // This test comes first, so delimited text passes Columns and is read again even after a
        // finished read.
        if (state.delimited)
            return ImportPage::Columns;
        // A finished read of a non-delimited file is kept: Back then Next does not read it again.
        return state.readCompleted ? pageAfterReading(state) : ImportPage::Reading;
    case ImportPage::Columns:
        return ImportPage::Reading;
    case ImportPage::Reading:
        return pageAfterReading(state);
    case ImportPage::ImportAccount:
    case ImportPage::Accounts:
        return state.importsNewTransactionsOnly ? ImportPage::Transactions : ImportPage::Importing;
    case ImportPage::Transactions:
        return ImportPage::Importing;
    case ImportPage::Importing:
        return ImportPage::Summary;
    case ImportPage::Summary:
        return std::nullopt;
    }
    return std::nullopt;
}

ImportPageGuard shouldLoadPage(ImportPage shown, ImportPage requested, const ImportFlowState& state) {
    // Checked before the requested page, so a refused change never asks for the import to be
    // emptied.
    if (shown == ImportPage::Format && !state.hasImportFiles)
        return ImportPageGuard::RefuseAndChooseFiles;
    if (requested == ImportPage::Reading)
        return ImportPageGuard::AllowAfterEmptyingImport;
    return ImportPageGuard::Allow;
}

bool addsPageToHistory(ImportPage pageLeft) {
    return pageLeft != ImportPage::Reading && pageLeft != ImportPage::Importing;
}

// A menu with a single item still counts as having nothing to choose; the page is shown from two
// items on.
bool passesOverTransactionsPage(int transactionAccountsMenuItemCount) { return transactionAccountsMenuItemCount <= 1; }

ImportCloseAnswer closeAnswer(ImportPage shown, bool readRunning) {
    // A running read wins over the page shown, so the tests below apply once no read is running.
    if (readRunning)
        return ImportCloseAnswer::CloseNow;
    if (shown == ImportPage::Importing || shown == ImportPage::Summary)
        return ImportCloseAnswer::Refuse;
    return ImportCloseAnswer::AskToAbort;
}

float progressFraction(double location, double length) {
    // Written as a negated test so that a NaN length gives 0 as well as a zero or negative one.
    // The result is not capped: a location beyond the length gives more than 1.
    if (!(length > 0))
        return 0.0f;
    return float(location / length);
}

std::optional<float> secondsLeft(double elapsed, float fraction) {
    if (!(fraction > 0.0f))
        return std::nullopt;
    // Assumes a steady pace: 30 seconds at a fraction of 0.25 make 120 in total, so 90 are left.
    return float(elapsed / double(fraction) - elapsed);
}

} // namespace wf::ImportAssistantFlow

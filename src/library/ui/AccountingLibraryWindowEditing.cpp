/*
 * Turns the source list's selection into account and budget sheets or into deletions. Making and
 * editing look at the first selected row and end in runSheet, which applies an accepted sheet
 * inside an undo step. Deleting takes the whole selection and ends in deleteSelectedObjects, after
 * an alert when transactions or budgets are at stake. Sheets and alerts answer through callbacks,
 * so whatever must follow an answer belongs in the callback, not after the call.
 */
#include "library/ui/AccountingLibraryWindowController.h"

#include "document/AccountingDocument.h"
#include "library/ui/LibraryOutlineView.h"
#include "library/ui/LibrarySheetControllers.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QPointer>
#include <algorithm>

// The source list's objects made, edited and deleted, each a named undo step.
namespace wf {

void AccountingLibraryWindowController::newBrowserObject() {
    // Set before the sheet opens so that it is on when the sheet's apply() inserts the object;
    // runSheet's callback clears it after either answer.
    m_browserSelectsInsertedItems = true;
    const OutlineItemList selected = selectedBrowserItems();
    OutlineItem* item = selected.isEmpty() ? nullptr : selected.first().get();
    const int tag = LibrarySourceList::tag(item);
    Object* object = item ? toObject(item->object()) : nullptr;
    // A cast of a null object gives null, so a row without an object, such as a heading, is judged
    // by its tag alone.
    if (dynamic_cast<Budget*>(object) || tag == SourceListTag::Budgets) {
        runBudgetSheet(nullptr);
        return;
    }
    auto* account = dynamic_cast<LedgerAccount*>(object);
    // An account row decides by its own type and any other row by its tag: a selected Expense
    // account gives true, an account that is neither Income nor Expense gives false.
    const bool temp = account ? (account->type() == AccountType::Income || account->type() == AccountType::Expense)
                              : tag == SourceListTag::TempAccounts;
    runAccountSheet(nullptr, temp);
}

void AccountingLibraryWindowController::editBrowserSelection() {
    const OutlineItemList selected = selectedBrowserItems();
    if (selected.isEmpty())
        return;
    // Rows after the first are ignored, and a row holding neither an account nor a budget opens
    // nothing.
    Object* object = toObject(selected.first()->object());
    if (auto* account = dynamic_cast<LedgerAccount*>(object))
        runAccountSheet(account, false);
    else if (auto* budget = dynamic_cast<Budget*>(object))
        runBudgetSheet(budget);
}

void AccountingLibraryWindowController::deleteBrowserSelection() {
    const OutlineItemList selected = selectedBrowserItems();
    if (selected.isEmpty())
        return;
    // The warning looks at the whole selection: accounts with transactions first, then budgets.
    qsizetype transactions = 0;
    // Sizes are summed per account, so accounts with 3 and 4 transactions give 7. A budget
    // selected along with them sets this flag too, but the transaction alert wins; accounts
    // without transactions go unasked.
    bool budgets = false;
    for (const OutlineItemPtr& item : selected) {
        Object* object = toObject(item->object());
        if (auto* account = dynamic_cast<LedgerAccount*>(object))
            transactions += account->transactions().size();
        if (dynamic_cast<Budget*>(object))
            budgets = true;
    }
    // Carries no list of rows: deleteSelectedObjects reads the selection itself when the answer
    // comes.
    auto end = [this](int code) {
        if (code == Alert::FirstButton)
            deleteSelectedObjects();
    };
    // Delete has to stay first, because the callback compares the answer with Alert::FirstButton.
    const QStringList buttons{localizedString(QStringLiteral("Delete")), localizedString(QStringLiteral("Cancel"))};
    if (transactions > 0) {
        Alert alert{localizedString(QStringLiteral("Are you sure you want to delete the selected account?")),
                    localizedString(QStringLiteral("There are %1 transactions associated with the selected accounts "
                                                   "that will be deleted. This will also delete any related "
                                                   "transactions in other accounts such as transfers or expense "
                                                   "assignments."))
                        .arg(transactions),
                    buttons};
        SheetPresenter::current().beginAlert(alert, window(), end);
    } else if (budgets) {
        Alert alert{localizedString(QStringLiteral("Delete Budgets")),
                    localizedString(QStringLiteral("Are you sure you want to delete the selected budget?")), buttons};
        SheetPresenter::current().beginAlert(alert, window(), end);
    } else {
        deleteSelectedObjects();
    }
}

void AccountingLibraryWindowController::deleteSelectedObjects() {
    const OutlineItemList selected = selectedBrowserItems();
    // One account in a mixed selection is enough to name the whole step "Delete Account".
    const bool accounts = std::any_of(selected.begin(), selected.end(), [](const OutlineItemPtr& item) {
        return dynamic_cast<LedgerAccount*>(toObject(item->object())) != nullptr;
    });
    ObjectContext* documentContext = accountingDocument()->managedObjectContext();
    {
        // The inner braces end the step before the outline's selection is cleared, so it spans
        // just the deletions and their processing.
        const UndoManager::Step step(
            documentContext->undoManager(),
            localizedString(accounts ? QStringLiteral("Delete Account") : QStringLiteral("Delete Budgets")),
            UndoManager::Step::Separate);
        // Rows that hold no managed object, and objects that have no context, are passed over.
        // Each object is deleted through its own context.
        for (const OutlineItemPtr& item : selected)
            if (auto* object = dynamic_cast<ManagedObject*>(toObject(item->object())))
                if (ObjectContext* context = object->managedObjectContext())
                    context->deleteObject(object);
        documentContext->processPendingChanges();
    }
    m_browserOutlineView->clearSelection();
}

// Stores stepName and apply by value in the callback, since the answer may arrive after the caller
// has returned. An answer other than Accepted changes nothing in the document, yet still clears
// the flag and disposes of the sheet.
void AccountingLibraryWindowController::runSheet(QDialog* sheet, const QString& stepName,
                                                 const std::function<void()>& apply) {
    SheetPresenter::current().beginSheet(
        sheet, window(), this, [this, sheet, stepName, apply](SheetPresenter::Answer code) {
            if (code == SheetPresenter::Accepted) {
                ObjectContext* context = accountingDocument()->managedObjectContext();
                const UndoManager::Step step(context->undoManager(), stepName, UndoManager::Step::Separate);
                apply();
                // Runs while the step is still alive and the insertion flag still set, so whatever
                // the processing sets off sees both.
                context->processPendingChanges();
            }
            m_browserSelectsInsertedItems = false;
            // Deferred deletion lets any code of the sheet that is still on the stack finish
            // first.
            sheet->deleteLater();
        });
}

void AccountingLibraryWindowController::runAccountSheet(LedgerAccount* edited, bool tempAccount) {
    // An edited account stays with its own ledger; a new one goes to the general ledger.
    Ledger* target = edited ? edited->ledger() : accountingDocument()->accountingLibrary()->generalLedger();
    auto* sheet = new NewAccountWindowController(target, edited, tempAccount, window());
    // The lambda keeps the sheet's concrete type, because runSheet knows it just as a QDialog and
    // cannot call apply() itself.
    runSheet(sheet, edited ? QString() : localizedString(QStringLiteral("New Account")), [sheet] { sheet->apply(); });
}

void AccountingLibraryWindowController::runBudgetSheet(Budget* edited) {
    auto* sheet = new NewBudgetWindowController(accountingDocument()->accountingLibrary(), edited, window());
    runSheet(sheet, edited ? QString() : localizedString(QStringLiteral("New Budget")), [sheet] { sheet->apply(); });
}

} // namespace wf

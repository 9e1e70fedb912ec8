/*
 * Carries out the register's commands on the selected rows and tells the menus which of them to
 * enable. Commands that change rows read the selection first, then end the open cell edit, then
 * write inside one named undo group, so each is a single step to undo. Adding a transaction also
 * remembers the row it made, and cancelling relies on that pointer together with the undo step's
 * name to take back just that insertion. Batch entry comes in from the other side: when an edit
 * ends, it decides whether to select the finished row and add the next one.
 */
#include "register/RegisterCommands.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarEvent.h"
#include "model/GenericGroup.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionBalancing.h"
#include "model/TransactionType.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterNavigation.h"

#include <QCoreApplication>

namespace wf {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
ManagedObject* managed(const QVariant& value) { return objectAs<ManagedObject>(value); }
bool isGroup(const OutlineItem& item) { return objectAs<GenericGroup>(item.object()) != nullptr; }

} // namespace

// The tree is fetched once, here, so the pane must already have its outline controller when this
// is built. The pane itself is held by reference and must outlive this object.
RegisterCommands::RegisterCommands(LedgerTransactionsViewController& pane)
    : m_pane(pane), m_tree(pane.outlineController()) {}

LedgerView* RegisterCommands::view() const { return m_pane.view(); }

// An action with no branch here is enabled. The check mark is cleared first, so a reused flag
// cannot carry over from the previous menu item; the two toggles then set it from the user
// defaults.
bool RegisterCommands::validateAction(const QString& action, bool* checked, LedgerAccount* represented) const {
    auto& defaults = UserDefaults::standard();
    const OutlineItemList selected = view() ? view()->selectedItems() : OutlineItemList();
    if (checked)
        *checked = false;
    if (action == cmd::ToggleBatchEntryMode) {
        if (checked)
            *checked = defaults.boolForKey(QStringLiteral("BatchEntryModeEnabled"));
        return true;
    }
    if (action == cmd::ToggleTransactionAutoFillEnabled) {
        if (checked)
            *checked = defaults.boolForKey(QStringLiteral("TransactionAutoFillEnabled"));
        return true;
    }
    if (action == cmd::TransferToAccount) {
        // A transfer to an account already on show is refused before the rows are looked at.
        if (selected.isEmpty() || (represented && m_pane.isShownAccount(represented)))
            return false;
        // One row that balances and is not subordinate is enough, so a selection that also holds
        // group rows still enables the command.
        return std::any_of(selected.begin(), selected.end(), [](const OutlineItemPtr& i) {
            auto* b = dynamic_cast<TransactionBalancing*>(managed(i->object()));
            return b && !b->subordinate();
        });
    }
    if (action == cmd::ToggleClearedStatus)
        return !selected.isEmpty();
    if (action == cmd::PrintCheques) {
        // Without a template the command offers to make one; with one, it needs a cheque to print.
        return m_chequePrinter != nullptr && (!hasChequeTemplate() || !chequesToPrint().isEmpty());
    }
    if (action == cmd::AddTransaction)
        return m_pane.editedAccount() != nullptr;
    return true;
}

// Goes by the view's own column order, so rearranging columns changes which cell a new row opens
// in. An empty result means no view or no editable cell, and addTransaction then only selects the
// row.
QString RegisterCommands::firstEditableColumnForItem(OutlineItem& item) const {
    if (!view())
        return {};
    for (const QString& id : view()->tableColumnIdentifiers())
        if (m_pane.shouldEditColumn(id, item))
            return id;
    return {};
}

void RegisterCommands::addTransaction() {
    // Taken before the commit, so that the date and group come from the rows selected when the
    // command was given.
    const OutlineItemList selected = view() ? view()->selectedItems() : OutlineItemList();
    m_pane.commitEditing();
    LedgerAccount* account = m_pane.editedAccount();
    if (!account || !m_pane.context())
        return;
    ManagedObject* newLeg = nullptr;
    // cancelNewTransaction compares the undo manager's action name with this same translated text,
    // so the two must change together.
    m_pane.undoGroup(tr("New Transaction"), [&] {
        ObjectContext* ctx = m_pane.context();
        if (m_pane.ledgerViewType() == LedgerTransactionsViewController::LedgerViewType) {
            auto* leg = ctx->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            auto* entry = ctx->insert<JournalEntry>(JournalEntry::EntityName);
            m_pane.document()->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
            entry->setDate(Clock::current().currentDateTime());
            leg->setJournalEntry(entry);
            leg->setAccount(account);
            if (!selected.isEmpty()) {
                // The first selected leg gives the date and the rest are ignored: with legs of 9
                // May and 3 May selected in that order, the entry is dated 9 May. With only group
                // rows selected, it keeps the current time.
                for (const OutlineItemPtr& s : selected)
                    if (auto* other = objectAs<LedgerTransaction>(s->object())) {
                        ctx->processPendingChanges();
                        entry->setDate(other->date());
                        break;
                    }
                // An expanded group row takes the new leg into itself. A collapsed group or a
                // plain row passes it to its own container, unless that is the tree's root, where
                // there is no group to join.
                const OutlineItemPtr& first = selected.first();
                ManagedObject* group = nullptr;
                if (isGroup(*first) && view() && view()->isItemExpanded(first.get()))
                    group = managed(first->object());
                else if (first->container() && first->container() != m_tree.get())
                    group = managed(first->container()->object());
                // Giving the leg the group's object at the key the rows are grouped by is what
                // puts it in that group.
                if (group)
                    leg->setValueForKey(objectValue(group), m_pane.currentGroupKeyPath());
            }
            newLeg = leg;
        } else if (m_pane.ledgerViewType() == LedgerTransactionsViewController::MemorizedViewType) {
            auto* t = ctx->insert<TemplateTransaction>(TemplateTransaction::EntityName);
            t->setAccount(account);
            newLeg = t;
        } else {
            ManagedObject* s = ctx->insert(QStringLiteral("ScheduledTransaction"));
            s->setValueForKey(objectValue(account), LedgerTransaction::Key::account);
            ManagedObject* event = ctx->insert(QStringLiteral("CalendarEvent"));
            const QList<ManagedObject*> calendars =
                m_pane.document()->accountingLibrary()->membersForKey<ManagedObject>(QStringLiteral("calendars"));
            // A library with no calendars leaves the event without one.
            if (!calendars.isEmpty())
                event->setValueForKey(objectValue(calendars.first()), QStringLiteral("calendar"));
            s->setValueForKey(objectValue(event), QStringLiteral("calendarEvent"));
            // Due 86400 seconds from now, one day, unless a selected scheduled transaction has an
            // event; the first such event's date is used instead.
            QDateTime date = Clock::current().currentDateTime().addSecs(86400);
            for (const OutlineItemPtr& sel : selected)
                if (ManagedObject* o = managed(sel->object());
                    o && o->entity()->name() == QStringLiteral("ScheduledTransaction"))
                    if (ManagedObject* e = managed(o->valueForKey(QStringLiteral("calendarEvent")))) {
                        date = e->valueForKey(CalendarEvent::Key::date).toDateTime();
                        break;
                    }
            ctx->processPendingChanges();
            event->setValueForKey(date, CalendarEvent::Key::date);
            // One occurrence until the user says how often it repeats: an event with none would go unentered.
            if (auto* calendarEvent = dynamic_cast<CalendarEvent*>(event))
                calendarEvent->setFrequency(CalendarEvent::None);
            newLeg = s;
        }
        // Set through the key because the new row may be a leg, a template or a scheduled
        // transaction, which share no typed setter here.
        if (account->type() == AccountType::Investment)
            newLeg->setValueForKey(QVariant::fromValue(quint32(TransactionType::TradeShares)),
                                   LedgerTransaction::Key::transactionType);
        if (view())
            view()->willAddTransaction(newLeg);
        // Shown to be typed into, whatever date range the register is focused on.
        m_rowBeingMade = newLeg;
    });
    // Clears m_rowBeingMade on every way out below, including the early returns. It runs after
    // editCell, so rowBeingMade() still answers while the first cell opens.
    const struct Made {
        ManagedObject*& row;
        ~Made() { row = nullptr; }
    } made{m_rowBeingMade};
    if (!newLeg)
        return;
    // Set only after the undo group has closed, so a forgetNewRow called during the group cannot
    // drop it.
    m_newRow = newLeg;
    // An object can have several rows in the tree; the last is the one opened. With none, the
    // transaction stays in the books and only the cell is not opened.
    const OutlineItemList items = m_tree->itemsForObject(objectValue(newLeg));
    if (items.isEmpty()) {
        log::warning(QStringLiteral("addTransaction: failed to update outline controller."));
        return;
    }
    OutlineItem* item = items.last().get();
    if (!view())
        return;
    const QString column = firstEditableColumnForItem(*item);
    if (column.isEmpty())
        view()->setSelectedItems({items.last()});
    else
        view()->editCell(item, column);
}

void RegisterCommands::transferToAccount(LedgerAccount* account) {
    if (!view() || !account)
        return;
    const OutlineItemList selected = view()->selectedItems();
    OutlineItem* edited = view()->editedItem();
    // Holding the shared pointer keeps the row alive through the end of the edit and the transfer,
    // either of which may rebuild rows.
    OutlineItemPtr keep = edited ? edited->pointer() : nullptr;
    view()->endEditing(true);
    m_pane.undoGroup(tr("Transfer To %1").arg(account->name()), [&] {
        for (const OutlineItemPtr& item : selected)
            if (auto* b = dynamic_cast<TransactionBalancing*>(managed(item->object())))
                b->setTransferAccount(account);
    });
    if (view()->tableColumnIdentifiers().contains(QStringLiteral("transferAccount"))) {
        view()->redrawColumn(QStringLiteral("transferAccount"));
        // A row without a root container has left the tree, so there is no cell to return to.
        if (keep && keep->rootContainer())
            view()->editCell(keep.get(), QStringLiteral("transferAccount"));
    }
}

void RegisterCommands::toggleClearedStatus() {
    if (!view())
        return;
    // Kept before the edit ends and the flags change, then put back at the end, so the same rows
    // stay selected if the toggle moves them.
    const KeptSelection kept = view()->keptSelection();
    const OutlineItemList selected = view()->selectedItems();
    view()->endEditing(true);
    m_pane.undoGroup(tr("Mark as Cleared"), [&] {
        // Each leg flips its own flag: with one cleared and one uncleared leg selected, the two
        // swap states.
        for (const OutlineItemPtr& item : selected)
            if (auto* leg = objectAs<LedgerTransaction>(item->object()))
                leg->setCleared(!leg->cleared());
    });
    view()->restoreSelection(kept);
}

// A valid print date is what marks a cheque as printed, so a leg leaves this list once it has one.
// Legs come account by account, in the pane's order.
QList<LedgerTransaction*> RegisterCommands::chequesToPrint() const {
    QList<LedgerTransaction*> legs;
    for (LedgerAccount* a : m_pane.accounts())
        for (LedgerTransaction* leg : a->transactions())
            if (leg->transactionType() == TransactionType::Cheque && !leg->chequePrintDate().isValid())
                legs << leg;
    return legs;
}

bool RegisterCommands::hasChequeTemplate() const {
    return m_pane.document() && m_pane.document()->accountingLibrary() &&
           !m_pane.document()
                ->accountingLibrary()
                ->membersForKey<ManagedObject>(QStringLiteral("chequeTemplates"))
                .isEmpty();
}

void RegisterCommands::printCheques() {
    const QList<LedgerTransaction*> legs = chequesToPrint();
    if (!hasChequeTemplate()) {
        m_pane.editing().openSheet(
            {tr("Do you wish to create a new cheque template?"),
             tr("Before you can print cheques, you must first define a template to describe the layout of cheques "
                "on the printed page."),
             {tr("OK"), tr("Cancel")}},
            [this](int code) {
                // OK only starts making the template. Nothing is printed in this call, so the user
                // gives the print command again afterwards.
                if (code == Alert::FirstButton && view())
                    view()->sendAction(cmd::NewChequeTemplate);
            });
        return;
    }
    if (!legs.isEmpty() && m_chequePrinter)
        m_chequePrinter->printCheques(legs);
}

// The undo goes ahead only while the insertion is still the latest step. If anything has been
// committed to the row since, the top step bears another name and the row stays.
bool RegisterCommands::cancelNewTransaction(OutlineItem* item) {
    UndoManager* um = m_pane.undoManager();
    // Compared before it is read: the row's own object is alive while its row is in the tree.
    if (!item || !m_newRow || managed(item->object()) != m_newRow || m_newRow->isDeleted() || !um || !um->canUndo() ||
        um->undoActionName() != tr("New Transaction"))
        return false;
    // Dropped before the undo, which removes the object it points at. The edit is then ended
    // without committing, since a commit would put a new step on top and the undo would take back
    // that one instead.
    m_newRow = nullptr;
    if (view())
        view()->endEditing(false);
    um->undo();
    // Nor is it offered for redo: a registration clears the redo stack, and the group left empty is dropped.
    {
        const UndoManager::Step step(um, {}, UndoManager::Step::Separate);
        // The member's address serves only as a target that no other registration uses, so the
        // removal on the next line takes out this entry alone.
        um->registerUndo(&m_newRow, [] {});
        um->removeAllActionsWithTarget(&m_newRow);
    }
    return true;
}

bool RegisterCommands::cancelUntouchedNewTransaction() {
    // isDeleted reads the object, so m_newRow must still point at a live one. That is why
    // forgetNewRow has to be called when other changes reach the books.
    if (!m_newRow || m_newRow->isDeleted())
        return false;
    const OutlineItemList items = m_tree->itemsForObject(objectValue(m_newRow));
    return !items.isEmpty() && cancelNewTransaction(items.last().get());
}

void RegisterCommands::deleteSelectedTransactions() {
    if (!view())
        return;
    // Named after what goes: one transaction or several.
    int count = 0;
    // A group row counts as one, however many legs it holds, and rows of other kinds are not
    // counted. The count only picks the step's name; the clipboard works out what to delete.
    for (const OutlineItemPtr& item : view()->selectedItems())
        if (m_pane.isTransactionRowObject(managed(item->object())) || isGroup(*item))
            ++count;
    m_pane.clipboard().deleteSelection(count == 1 ? tr("Delete Transaction") : tr("Delete Transactions"));
}

// True lets the view move to its next cell as usual. False means the move must not happen, because
// a sheet is open or a new row has been started.
bool RegisterCommands::willEditNext(OutlineItem* fromItem, OutlineItem* itemBelow, bool nextFound,
                                    const QString& fromColumn, int movement) {
    if (!UserDefaults::standard().boolForKey(QStringLiteral("BatchEntryModeEnabled")) || !fromItem || !view())
        return true;
    if (m_pane.editing().isSheetOpen())
        return false; // no next cell while a sheet is open
    bool mayStart = true;
    // A row below whose name is still empty is waiting to be filled in, so the keyboard goes on to
    // it and no further row is added.
    if (itemBelow && nextFound && view()->tableColumnIdentifiers().contains(LedgerTransaction::Key::name)) {
        const QVariant name = isGroup(*itemBelow)
                                  ? m_pane.valueForKeyByGroupItem(LedgerTransaction::Key::name, *itemBelow)
                                  : m_pane.valueForKey(LedgerTransaction::Key::name, *itemBelow);
        mayStart = !LedgerTransactionsViewController::textOf(name).isEmpty();
    }
    if (!mayStart)
        return true;
    // Return starts a new row from any column, Tab only from the last editable one. With date,
    // name and amount editable, Tab from name moves on to amount, and Tab from amount adds a row.
    if (movement == RegisterNavigation::TabMovement) {
        QString last;
        for (const QString& id : view()->tableColumnIdentifiers())
            if (m_pane.shouldEditColumn(id, *fromItem))
                last = id;
        if (fromColumn != last)
            return true;
    } else if (movement != RegisterNavigation::ReturnMovement) {
        return true;
    }
    // addTransaction reads the selection, so selecting the finished row makes the next one take
    // over its date and group.
    view()->setSelectedItems({fromItem->pointer()});
    addTransaction();
    return false;
}

} // namespace wf

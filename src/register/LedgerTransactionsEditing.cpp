/*
 * Turns typed cell text and register commands into changes of the books, grouped into named undo
 * steps. Typed text is read by its column in commitEditedText and handed to setObjectValue, which
 * commits it at once or first asks through a sheet whose handler commits later. Three members tie
 * the methods together: m_openSheets counts the sheets still open and holds back resumed editing
 * and batch entry, m_newRow remembers the row just added so that cancelNewTransaction can take it
 * back, and m_lifetime tells late sheet callbacks whether the controller still exists. Commands
 * that end a running edit read the selection first and change the books afterwards.
 */
#include "register/LedgerTransactionsViewController.h"

#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/Formatter.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarEvent.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionBalancing.h"
#include "model/TransactionType.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandNames.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "register/RegisterNavigation.h"

#include <QCoreApplication>
#include <QSet>
#include <cmath>
#include <optional>

namespace wf {

namespace {

// The texts are translated under this fixed context, which is not the class's name; with another
// context the lookup would miss the existing translations and show the source text.
QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
ManagedObject* managed(const QVariant& value) { return objectAs<ManagedObject>(value); }
bool isGroup(const OutlineItem& item) { return objectAs<GenericGroup>(item.object()) != nullptr; }
// A pasted megabyte is no cell value.
constexpr qsizetype MaxCellText = 4096;

} // namespace

// --- The edit rule ---

bool LedgerTransactionsViewController::shouldEditColumn(const QString& identifier, OutlineItem& item) const {
    // The column's own flag is asked first, then the row: a group row is judged by the column's
    // rule for groups, another row by its object. An unknown identifier, or a row without a
    // managed object, is not editable.
    const RegisterColumn* column = tableColumnWithIdentifier(identifier);
    if (!column || !column->editable)
        return false;
    if (isGroup(item))
        return column->isEditableInGroup();
    ManagedObject* o = managed(item.object());
    return o && column->isEditable(o);
}

// --- Commit ---

LedgerTransactionsViewController::EditResult
LedgerTransactionsViewController::commitEditedText(OutlineItem& item, const QString& identifier, const QString& text) {
    // An unchanged editing text commits nothing: no sign flips, no sheet.
    if (text == editingString(identifier, item))
        return {};
    // The limit counts UTF-16 units, as QString does: 4096 pass, 4097 are refused before the
    // column tries to parse them.
    if (text.size() > MaxCellText)
        return {false, tr("The text is too long: a cell holds at most %L1 characters.").arg(MaxCellText)};
    const RegisterColumn& column = columnFor(identifier);
    QVariant value;
    // Blank or all-space text skips the reader and leaves an invalid QVariant, which is how
    // clearing a cell reaches the column.
    if (!text.trimmed().isEmpty()) {
        RegisterColumn::Reading reading = column.read(text);
        if (!reading.error.isEmpty())
            return {false, reading.error};
        value = reading.value;
    }
    // Covers both a blank cell and text that the column itself reads as an empty value.
    if (column.isMoney && RegisterColumn::isEmptyValue(value)) {
        // Clearing an amount cell asks nothing of the books: the cell shows the amount again.
        return {};
    }
    // Exceptions become a cell error when they are thrown before setObjectValue returns. A sheet
    // answered later runs its handler outside this block.
    try {
        setObjectValue(value, identifier, item);
    } catch (const Exception& e) {
        // The books refused the value: the text stays in the cell with the reason.
        log::note(QStringLiteral("Error: %1: %2").arg(e.name(), e.reason()));
        return {false, e.reason()};
    }
    // Also reached while a confirmation sheet is still open, so this result means the text was
    // taken, not that the books have changed yet.
    return {};
}

// Forgetting the new row here keeps cancelNewTransaction from undoing a later change as if it were
// the row's creation. addTransaction therefore sets m_newRow again after its own group has
// returned.
void LedgerTransactionsViewController::undoGroup(const QString& name, const std::function<void()>& change) {
    // A sheet that ends at once runs its change inside the step that opened it, which stays open.
    m_newRow = nullptr;
    UndoManager::Step step(undoManager(), name, UndoManager::Step::Separate);
    change();
    // Done before the step goes out of scope, so that what this processing registers for undo
    // belongs to the same step as the change.
    if (context())
        context()->processPendingChanges();
}

// Builds the name from the column's title and the value in curly quotes: a column titled Payee
// given Rent yields Payee “Rent”. An unknown column falls back to its identifier, and a date and
// time is written in the short date format.
QString LedgerTransactionsViewController::undoNameFor(const QString& identifier, const QVariant& value) const {
    const RegisterColumn* column = tableColumnWithIdentifier(identifier);
    QString description = textOf(value);
    if (value.typeId() == QMetaType::QDateTime)
        description = CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(value);
    // The four parts are substituted in one pass, so a typed %1 stays as it is instead of being
    // replaced by a later argument.
    return QStringLiteral("%1 %2%3%4")
        .arg(column ? column->title : identifier, QChar(0x201C), description, QChar(0x201D));
}

// A group row commits at once, without a question. Another row commits at once if neither the
// cleared warning nor the column's own confirmation applies; otherwise the change waits in the
// sheet's handler and this method returns with nothing changed, unless the sheet ends immediately.
void LedgerTransactionsViewController::setObjectValue(const QVariant& value, const QString& identifier,
                                                      OutlineItem& item) {
    // The handler may run long after this call, so it holds the row by pointer and not through the
    // item reference.
    OutlineItemPtr keep = item.pointer();
    const QString name = undoNameFor(identifier, value);
    if (isGroup(item)) {
        undoGroup(name, [&] { setValueForKeyByGroupItem(value, identifier, item); });
        return;
    }
    ManagedObject* object = managed(item.object());
    if (!object)
        return;
    const RegisterColumn& column = columnFor(identifier);
    const bool cleared = clearedWarningNeeded(column, item, value);
    // The cleared warning takes precedence: when it applies, the column is not asked for its own
    // confirmation, and one commit shows one of the two questions.
    const std::optional<Alert> question = cleared ? std::nullopt : column.confirmation(item, value);
    if (!cleared && !question) {
        undoGroup(name, [&] {
            setValueForKeyByItem(value, identifier, item);
            // The fill is part of the name's step: one Undo takes back both.
            m_memorizer.autoFill(item, identifier);
        });
        return;
    }
    const Alert alert =
        cleared ? Alert{tr("Are you sure you want to modify the selected transaction?"),
                        tr("The selected transaction has been marked as cleared, and modifying it could cause any "
                           "reconciliations you have performed to become invalid."),
                        {tr("Continue"), tr("Cancel")}}
                : *question;
    openSheet(alert, [this, keep, value, identifier, name, object](int code) {
        // The row may have gone while the sheet was open. A deleted object, or a row no longer
        // inside a tree, gets no change and no reopened cell.
        if (object->isDeleted() || !keep->rootContainer())
            return;
        if (code == Alert::FirstButton) {
            undoGroup(name, [&] { setValueForKeyByItem(value, identifier, *keep); });
            // A commit that opened a further sheet resumes when that one ends.
            if (m_view && m_openSheets == 0)
                m_view->resumeEditing();
        } else
            reopenCell(object, identifier);
    });
}

// Without a view there is nobody to ask, and the handler does not run. The count rises before
// beginAlert because a sheet may end inside that call, and it falls before the handler runs, so
// the handler sees a count that leaves out its own sheet.
void LedgerTransactionsViewController::openSheet(const Alert& alert, std::function<void(int)> handler) {
    if (!m_view)
        return;
    ++m_openSheets;
    // The controller can be destroyed while the sheet is open. The weak pointer expires with
    // m_lifetime and is tested before the callback touches any member.
    std::weak_ptr<int> alive = m_lifetime;
    m_view->beginAlert(alert, [this, alive, handler = std::move(handler)](int code) {
        if (alive.expired())
            return;
        --m_openSheets;
        handler(code);
    });
}

// Used after Cancel. The row is looked up afresh from the object, since the tree may have been
// rebuilt while the sheet was open, and the edit rule is asked again before the cell opens.
void LedgerTransactionsViewController::reopenCell(ManagedObject* object, const QString& identifier) {
    if (!m_view || object->isDeleted())
        return;
    OutlineItemPtr item = m_tree->itemForObject(objectValue(object));
    if (item && shouldEditColumn(identifier, *item))
        m_view->editCell(item.get(), identifier);
}

// The warning is for ledger rows with a valid cleared date, in columns that guard cleared legs,
// and the user default can switch it off altogether.
bool LedgerTransactionsViewController::clearedWarningNeeded(const RegisterColumn& column, OutlineItem& item,
                                                            const QVariant& value) const {
    if (UserDefaults::standard().boolForKey(QStringLiteral("SuppressClearedTransactionWarning")))
        return false;
    if (m_viewType != LedgerViewType || isGroup(item) || !column.guardsClearedLegs())
        return false;
    auto* leg = objectAs<LedgerTransaction>(item.object());
    // Comparing with the present value keeps a commit that would change nothing from raising the
    // warning.
    return leg && leg->clearedDate().isValid() && column.value(leg, item) != value;
}

void LedgerTransactionsViewController::setValueForKeyByItem(const QVariant& value, const QString& key,
                                                            OutlineItem& item) {
    ManagedObject* object = managed(item.object());
    if (!object)
        return;
    // The commit comes first, so the leg handed to the memorizer below already carries the new
    // value. Memorized and scheduled rows are not memorized from here.
    columnFor(key).commit(value, object, item);
    if (m_viewType == LedgerViewType)
        if (auto* leg = objectAs<LedgerTransaction>(item.object()))
            m_memorizer.memorizeLater(leg);
}

// Runs two sheets in turn: the question whether to create the account, then the account's own
// editor. The leg gets its transfer account after the second one is accepted, so cancelling either
// leaves the leg as it was.
void LedgerTransactionsViewController::autocreateAccount(LedgerTransaction* leg, const QString& name) {
    openSheet({tr("Create New Income or Expense"),
               tr("An account with the name \"%1\" does not exist. Would you like to create a new income or expense "
                  "account for it?")
                   .arg(name),
               {tr("Create Account"), tr("Cancel")}},
              [this, leg, name](int code) {
                  if (code != Alert::FirstButton || leg->isDeleted())
                      return;
                  LedgerAccount* edited = editedAccount();
                  AccountingLibrary* library = m_document->accountingLibrary();
                  // The new account joins the ledger of the account being edited, or the general
                  // ledger when there is no such account or it has no ledger.
                  Ledger* ledger = edited && edited->ledger() ? edited->ledger() : library->generalLedger();
                  // The account is made while the sheet is open; Cancel takes it away without a trace.
                  LedgerAccount* account = nullptr;
                  {
                      // The pause ends with this block, before the account's sheet starts, so undo
                      // recording is not held off while the sheet is open.
                      const UndoManager::Paused paused(undoManager());
                      account = context()->insert<LedgerAccount>(LedgerAccount::EntityName);
                      account->setName(name);
                      account->setType(AccountType::Expense);
                      ledger->addAccountsObject(account);
                  }
                  // This sheet does not go through openSheet, so its count and lifetime check are
                  // kept by hand. The count is raised before the call, which keeps it balanced
                  // even if the callback runs at once.
                  NewAccountSheetRunner* runner = m_newAccountRunner ? m_newAccountRunner : &m_immediateRunner;
                  ++m_openSheets;
                  std::weak_ptr<int> alive = m_lifetime;
                  runner->beginEditingAccount(account, library->generalLedger(), true,
                                              [this, alive, leg, account, name](int result) {
                                                  if (alive.expired())
                                                      return;
                                                  --m_openSheets;
                                                  UndoManager* um = undoManager();
                                                  // A result other than 1 counts as cancelled. The
                                                  // account leaves its ledger and is deleted, and the
                                                  // pending changes are processed, all with undo
                                                  // paused: its making recorded no step, so its
                                                  // removal must not record one either.
                                                  if (result != 1) {
                                                      const UndoManager::Paused paused(um);
                                                      account->setLedger(nullptr);
                                                      context()->deleteObject(account);
                                                      context()->processPendingChanges();
                                                      return;
                                                  }
                                                  if (leg->isDeleted())
                                                      return;
                                                  // Kept: the account's making becomes part of the step.
                                                  undoGroup(undoNameFor(QStringLiteral("transferAccount"), name), [&] {
                                                      // The account was inserted with undo paused, so the
                                                      // step knows nothing of it, and this action supplies
                                                      // the missing half. It is registered before the
                                                      // transfer is set, so undoing in reverse order
                                                      // detaches the leg before the account is deleted.
                                                      if (um)
                                                          um->registerUndo(account, [ctx = context(), account] {
                                                              account->setLedger(nullptr);
                                                              ctx->deleteObject(account);
                                                          });
                                                      leg->setTransferAccount(account);
                                                  });
                                                  // The sheet had interrupted the edit that named the
                                                  // account; editing goes on from there once the leg
                                                  // has its transfer.
                                                  if (m_view)
                                                      m_view->resumeEditing();
                                              });
              });
}

void LedgerTransactionsViewController::autocreateSecurity(LedgerTransaction* leg, const QString& symbol) {
    openSheet({tr("Create Security"),
               tr("A security with the symbol \"%1\" does not exist. Would you like to create it?").arg(symbol),
               {tr("OK"), tr("Cancel")}},
              [this, leg, symbol](int code) { autocreateSecuritySheetDidEnd(code, leg, symbol); });
}

// The leg may have been deleted or lost its investment part while the sheet was open, so both are
// tested again. Unlike a new account, the security is made inside the undo step, and one Undo
// removes it together with its link to the leg.
void LedgerTransactionsViewController::autocreateSecuritySheetDidEnd(int returnCode, LedgerTransaction* leg,
                                                                     const QString& symbol) {
    if (returnCode != Alert::FirstButton || leg->isDeleted() || !leg->investmentTransaction())
        return;
    undoGroup(undoNameFor(QStringLiteral("investmentTransaction.security.symbol"), symbol), [&] {
        Security* security = Security::insertNew(context(), Security::Kind::Plain);
        security->setName(tr("untitled security"));
        security->setSymbol(symbol);
        // The security takes the currency of the leg it was typed for.
        security->setCurrency(leg->currency());
        security->setLibrary(m_document->accountingLibrary());
        leg->investmentTransaction()->setSecurity(security);
    });
}

void LedgerTransactionsViewController::setValueForKeyByGroupItem(const QVariant& value, const QString& key,
                                                                 OutlineItem& item) {
    if (auto* group = objectAs<GenericGroup>(item.object()))
        columnFor(key).commitToGroup(value, group);
}

// Double-clicking a debit or credit cell that cannot be edited moves the amount to the other side.
// Group rows, investment legs and other columns are left alone.
void LedgerTransactionsViewController::doubleClicked(OutlineItem* item, const QString& identifier) {
    if (!item || identifier.isEmpty())
        return;
    if (shouldEditColumn(identifier, *item) || isGroup(*item))
        return;
    auto* leg = objectAs<LedgerTransaction>(item->object());
    if (!leg || leg->investmentTransaction())
        return;
    if (identifier != LedgerTransaction::Key::debitAmount && identifier != LedgerTransaction::Key::creditAmount)
        return;
    undoGroup(tr("Change Side"), [&] {
        // The list is taken before the first sign changes, so the flip cannot alter which legs are
        // in it. With 50 against -30 and -20, the result is -50 against 30 and 20, and the sum
        // stays zero.
        const QList<LedgerTransaction*> others = leg->balancingTransactions();
        leg->setAmount(-leg->amount());
        for (LedgerTransaction* other : others)
            other->setAmount(-other->amount());
    });
    if (OutlineItemPtr row = m_tree->itemForObject(objectValue(leg)); row && m_view)
        m_view->editCell(row.get(), identifier);
}

bool LedgerTransactionsViewController::typeAheadShouldAccept(const QString& identifier,
                                                             const QString& candidate) const {
    return columnFor(identifier).acceptsCompletion(candidate);
}

QStringList LedgerTransactionsViewController::completionsForColumn(const QString& identifier) const {
    QStringList names = columnFor(identifier).completions();
    // Case is ignored, so apple comes before Bank; a case-sensitive sort would put the capital
    // first.
    names.sort(Qt::CaseInsensitive);
    return names;
}

// --- Commands ---

bool LedgerTransactionsViewController::validateAction(const QString& action, bool* checked,
                                                      LedgerAccount* represented) const {
    // The check mark is reset before any test, so an action without a state reports it as off. The
    // pointer may be null when the caller wants no mark.
    auto& defaults = UserDefaults::standard();
    const OutlineItemList selected = m_view ? m_view->selectedItems() : OutlineItemList();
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
    // Needs a selection with at least one balancing row that is not subordinate, and a target that
    // is not among the accounts already shown. Without a target account the second test is
    // skipped.
    if (action == cmd::TransferToAccount) {
        if (selected.isEmpty() || (represented && isShownAccount(represented)))
            return false;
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
        return editedAccount() != nullptr;
    // An action not named above is enabled.
    return true;
}

// Goes by the order in which the view lists its columns, so a different order can change where
// editing starts. An empty result means the row has no editable cell, or there is no view.
QString LedgerTransactionsViewController::firstEditableColumnForItem(OutlineItem& item) const {
    if (!m_view)
        return {};
    for (const QString& id : m_view->tableColumnIdentifiers())
        if (shouldEditColumn(id, item))
            return id;
    return {};
}

void LedgerTransactionsViewController::addTransaction() {
    // Read before commitEditing, because ending the edit can change the selection that supplies
    // the new row's date and group.
    const OutlineItemList selected = m_view ? m_view->selectedItems() : OutlineItemList();
    commitEditing();
    LedgerAccount* account = editedAccount();
    if (!account || !context())
        return;
    ManagedObject* newLeg = nullptr;
    undoGroup(tr("New Transaction"), [&] {
        ObjectContext* ctx = context();
        if (m_viewType == LedgerViewType) {
            auto* leg = ctx->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            auto* entry = ctx->insert<JournalEntry>(JournalEntry::EntityName);
            m_document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
            entry->setDate(Clock::current().currentDateTime());
            leg->setJournalEntry(entry);
            leg->setAccount(account);
            if (!selected.isEmpty()) {
                // The first selected leg supplies the date. Selected rows that are not legs are
                // passed over, and without a leg the entry keeps the current time set above.
                for (const OutlineItemPtr& s : selected)
                    if (auto* other = objectAs<LedgerTransaction>(s->object())) {
                        ctx->processPendingChanges();
                        entry->setDate(other->date());
                        break;
                    }
                // An expanded group row takes the new leg into itself. Another row, including a
                // collapsed group, passes on the group that contains it, and a row directly under
                // the tree's root gives none.
                const OutlineItemPtr& first = selected.first();
                ManagedObject* group = nullptr;
                if (isGroup(*first) && m_view && m_view->isItemExpanded(first.get()))
                    group = managed(first->object());
                else if (first->container() && first->container() != m_tree.get())
                    group = managed(first->container()->object());
                if (group)
                    leg->setValueForKey(objectValue(group), currentGroupKeyPath());
            }
            newLeg = leg;
        } else if (m_viewType == MemorizedViewType) {
            auto* t = ctx->insert<TemplateTransaction>(TemplateTransaction::EntityName);
            t->setAccount(account);
            newLeg = t;
        } else {
            ManagedObject* s = ctx->insert(QStringLiteral("ScheduledTransaction"));
            s->setValueForKey(objectValue(account), LedgerTransaction::Key::account);
            ManagedObject* event = ctx->insert(QStringLiteral("CalendarEvent"));
            const QList<ManagedObject*> calendars =
                m_document->accountingLibrary()->membersForKey<ManagedObject>(QStringLiteral("calendars"));
            if (!calendars.isEmpty())
                event->setValueForKey(objectValue(calendars.first()), QStringLiteral("calendar"));
            s->setValueForKey(objectValue(event), QStringLiteral("calendarEvent"));
            // The default is 24 hours from now. The first selected scheduled transaction that has
            // a calendar event replaces it with that event's date; one without an event does not
            // end the search.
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
            newLeg = s;
        }
        // Set by key because the new object may be a leg, a template or a schedule, depending on
        // the view type. The enum is stored as its plain number.
        if (account->type() == AccountType::Investment)
            newLeg->setValueForKey(QVariant::fromValue(quint32(TransactionType::TradeShares)),
                                   LedgerTransaction::Key::transactionType);
    });
    if (!newLeg)
        return;
    // Must follow undoGroup, which clears this member at its start.
    m_newRow = newLeg;
    // An object may have several rows, and the last one is edited. If the tree shows none, the
    // transaction stays in the books and no cell opens.
    const OutlineItemList items = m_tree->itemsForObject(objectValue(newLeg));
    if (items.isEmpty()) {
        log::warning(QStringLiteral("addTransaction: failed to update outline controller."));
        return;
    }
    OutlineItem* item = items.last().get();
    if (!m_view)
        return;
    const QString column = firstEditableColumnForItem(*item);
    if (column.isEmpty())
        m_view->setSelectedItems({items.last()});
    else
        m_view->editCell(item, column);
}

void LedgerTransactionsViewController::transferToAccount(LedgerAccount* account) {
    if (!m_view || !account)
        return;
    const OutlineItemList selected = m_view->selectedItems();
    // Taken before the edit ends, since the view has no edited row afterwards. It is held by
    // pointer because the transfer can rearrange the tree.
    OutlineItem* edited = m_view->editedItem();
    OutlineItemPtr keep = edited ? edited->pointer() : nullptr;
    m_view->endEditing(true);
    undoGroup(tr("Transfer To %1").arg(account->name()), [&] {
        // Rows whose object does not take part in balancing are skipped.
        for (const OutlineItemPtr& item : selected)
            if (auto* b = dynamic_cast<TransactionBalancing*>(managed(item->object())))
                b->setTransferAccount(account);
    });
    if (m_view->tableColumnIdentifiers().contains(QStringLiteral("transferAccount"))) {
        m_view->redrawColumn(QStringLiteral("transferAccount"));
        // The cell opens again if its row is still in a tree after the transfer.
        if (keep && keep->rootContainer())
            m_view->editCell(keep.get(), QStringLiteral("transferAccount"));
    }
}

void LedgerTransactionsViewController::toggleClearedStatus() {
    if (!m_view)
        return;
    const OutlineItemList selected = m_view->selectedItems();
    m_view->endEditing(true);
    // Each leg flips by itself, so one cleared and one uncleared leg swap states instead of
    // becoming alike. This path does not pass through setObjectValue and shows no cleared warning.
    undoGroup(tr("Mark as Cleared"), [&] {
        for (const OutlineItemPtr& item : selected)
            if (auto* leg = objectAs<LedgerTransaction>(item->object()))
                leg->setCleared(!leg->cleared());
    });
    m_view->setSelectedItems(selected);
}

// Looks through all the shown accounts, not the selection. A cheque counts as unprinted as long as
// it has no valid print date.
QList<LedgerTransaction*> LedgerTransactionsViewController::chequesToPrint() const {
    QList<LedgerTransaction*> legs;
    for (LedgerAccount* a : m_accounts)
        for (LedgerTransaction* leg : a->transactions())
            if (leg->transactionType() == TransactionType::Cheque && !leg->chequePrintDate().isValid())
                legs << leg;
    return legs;
}

bool LedgerTransactionsViewController::hasChequeTemplate() const {
    return m_document && m_document->accountingLibrary() &&
           !m_document->accountingLibrary()->membersForKey<ManagedObject>(QStringLiteral("chequeTemplates")).isEmpty();
}

void LedgerTransactionsViewController::printCheques() {
    const QList<LedgerTransaction*> legs = chequesToPrint();
    if (!hasChequeTemplate()) {
        // Accepting sends the command for a new template and nothing more; printing has to be
        // asked for again afterwards.
        openSheet(
            {tr("Do you wish to create a new cheque template?"),
             tr("Before you can print cheques, you must first define a template to describe the layout of cheques "
                "on the printed page."),
             {tr("OK"), tr("Cancel")}},
            [this](int code) {
                if (code == Alert::FirstButton && m_view)
                    m_view->sendAction(cmd::NewChequeTemplate);
            });
        return;
    }
    if (!legs.isEmpty() && m_chequePrinter)
        m_chequePrinter->printCheques(legs);
}

// Removes a just-added row by undoing its creation and returns true if it did. The row must be the
// one last added, and the newest undo step must still be its creation: a change committed through
// undoGroup in between clears m_newRow.
bool LedgerTransactionsViewController::cancelNewTransaction(OutlineItem* item) {
    UndoManager* um = undoManager();
    // Compared before it is read: the row's own object is alive while its row is in the tree.
    if (!item || !m_newRow || managed(item->object()) != m_newRow || m_newRow->isDeleted() || !um || !um->canUndo() ||
        um->undoActionName() != tr("New Transaction"))
        return false;
    // Cleared before the undo, which takes away the object it points to. The editor is closed
    // first for the same reason, so that no cell stays open on a vanished row.
    m_newRow = nullptr;
    if (m_view)
        m_view->endEditing(false);
    um->undo();
    // Nor is it offered for redo: a registration clears the redo stack, and the group left empty is dropped.
    {
        const UndoManager::Step step(um, {}, UndoManager::Step::Separate);
        // The member's address merely serves as a target no other action uses, so removing the
        // actions for it touches nothing but this empty one.
        um->registerUndo(&m_newRow, [] {});
        um->removeAllActionsWithTarget(&m_newRow);
    }
    return true;
}

void LedgerTransactionsViewController::deleteSelectedTransactions() {
    if (!m_view)
        return;
    // Named after what goes: one transaction or several.
    int count = 0;
    // A group counts as one, however many transactions it holds. A count of exactly 1 gives the
    // singular name, and any other count the plural.
    for (const OutlineItemPtr& item : m_view->selectedItems())
        if (isTransactionRowObject(managed(item->object())) || isGroup(*item))
            ++count;
    m_clipboard.deleteSelection(count == 1 ? tr("Delete Transaction") : tr("Delete Transactions"));
}

// Returning true lets the view move on to its next cell; false stops it. In batch entry mode,
// leaving a row by Return, or by Tab from its last editable cell, adds a new transaction.
bool LedgerTransactionsViewController::willEditNext(OutlineItem* fromItem, OutlineItem* itemBelow, bool nextFound,
                                                    const QString& fromColumn, int movement) {
    if (!UserDefaults::standard().boolForKey(QStringLiteral("BatchEntryModeEnabled")) || !fromItem || !m_view)
        return true;
    if (m_openSheets > 0)
        return false; // no next cell while a sheet is open
    bool mayStart = true;
    // A row below whose name is still empty is filled in before another one is added. Without a
    // name column on screen this cannot be judged, and a new row may start.
    if (itemBelow && nextFound && m_view->tableColumnIdentifiers().contains(LedgerTransaction::Key::name)) {
        const QVariant name = isGroup(*itemBelow) ? valueForKeyByGroupItem(LedgerTransaction::Key::name, *itemBelow)
                                                  : valueForKey(LedgerTransaction::Key::name, *itemBelow);
        mayStart = !textOf(name).isEmpty();
    }
    if (!mayStart)
        return true;
    // With date, name and amount editable in that order, Tab from name moves on as usual, while
    // Tab from amount starts the new row.
    if (movement == RegisterNavigation::TabMovement) {
        QString last;
        for (const QString& id : m_view->tableColumnIdentifiers())
            if (shouldEditColumn(id, *fromItem))
                last = id;
        if (fromColumn != last)
            return true;
    } else if (movement != RegisterNavigation::ReturnMovement) {
        return true;
    }
    // addTransaction copies date and group from the selection, so the row just left is selected
    // for it.
    m_view->setSelectedItems({fromItem->pointer()});
    addTransaction();
    // addTransaction has already opened a cell or selected the new row, and a further move by the
    // view would lead away from it.
    return false;
}

} // namespace wf

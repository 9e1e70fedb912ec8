/*
 * Takes what is typed in a register cell to the books. The column reads the text into a value, the
 * value is checked for a question to the user, and it is then written in a named undo group.
 * Questions are sheets answered later through a handler, so handlers check again that the leg or
 * row still exists before they write. A count of open sheets decides when the interrupted typing
 * may resume. The same path serves names the books do not know yet, for which an account or a
 * security is made on request.
 */
#include "register/RegisterEditing.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/InvestmentTransaction.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TransactionBalancing.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "register/LedgerView.h"
#include "register/Memorizer.h"
#include "register/RegisterColumn.h"
#include "register/RegisterColumnHost.h"
#include "register/RegisterColumnLayout.h"
#include "uikit/OutlineController.h"

#include <QCoreApplication>

namespace wf {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
ManagedObject* managed(const QVariant& value) { return objectAs<ManagedObject>(value); }
bool isGroup(const OutlineItem& item) { return objectAs<GenericGroup>(item.object()) != nullptr; }
// A pasted megabyte is no cell value.
constexpr qsizetype MaxCellText = 4096;

} // namespace

// The host, the columns and the memorizer are held by reference and must outlive this object; the
// tree is shared. The edit rule is asked before a cell is reopened and on a double click.
RegisterEditing::RegisterEditing(RegisterColumnHost& host, const RegisterColumnLayout& columns, Memorizer& memorizer,
                                 std::shared_ptr<OutlineController> tree, EditRule mayEdit)
    : m_host(host), m_columns(columns), m_memorizer(memorizer), m_tree(std::move(tree)), m_mayEdit(std::move(mayEdit)) {
}

LedgerView* RegisterEditing::view() const { return m_host.view(); }

// Null without a document, and undoManager() is then null too.
ObjectContext* RegisterEditing::context() const {
    return m_host.document() ? m_host.document()->managedObjectContext() : nullptr;
}

UndoManager* RegisterEditing::undoManager() const { return context() ? context()->undoManager() : nullptr; }

// An empty result ends the edit, whether the text was committed, ignored or is waiting on a sheet.
// A false one with a reason leaves the text in the cell.
RegisterEditing::EditResult RegisterEditing::commitEditedText(OutlineItem& item, const QString& identifier,
                                                              const QString& text) {
    // An unchanged editing text commits nothing: no sign flips, no sheet.
    if (text == m_columns.columnFor(identifier).editingString(item))
        return {};
    // Checked before the column parses anything: 4096 characters pass, 4097 are refused.
    if (text.size() > MaxCellText)
        return {false, tr("The text is too long: a cell holds at most %L1 characters.").arg(MaxCellText)};
    const RegisterColumn& column = m_columns.columnFor(identifier);
    QVariant value;
    // Blank text is not parsed. The value stays invalid, which is how a cell is cleared; text of
    // spaces only does the same.
    if (!text.trimmed().isEmpty()) {
        RegisterColumn::Reading reading = column.read(text);
        if (!reading.error.isEmpty())
            return {false, reading.error};
        value = reading.value;
    }
    if (column.isMoney && RegisterColumn::isEmptyValue(value)) {
        // Clearing an amount cell asks nothing of the books: the cell shows the amount again.
        return {};
    }
    try {
        // Coming back without an exception does not mean the value is written: a question may have
        // been opened, and the write then waits for its answer.
        setObjectValue(value, identifier, item);
    } catch (const Exception& e) {
        // The books refused the value: the text stays in the cell with the reason.
        log::error(QStringLiteral("%1: %2").arg(e.name(), e.reason()));
        return {false, e.reason()};
    }
    return {};
}

// Group rows are written at once, with no question and no auto-fill. For other rows the warning
// about cleared legs comes first, and when it applies the column's own question is not asked.
void RegisterEditing::setObjectValue(const QVariant& value, const QString& identifier, OutlineItem& item) {
    // The sheet's handler outlives this call, so it needs a shared pointer to the row and not the
    // reference.
    OutlineItemPtr keep = item.pointer();
    const QString name = m_host.undoNameFor(identifier, value);
    if (isGroup(item)) {
        m_host.undoGroup(name, [&] { setValueForKeyByGroupItem(value, identifier, item); });
        return;
    }
    ManagedObject* object = managed(item.object());
    if (!object)
        return;
    const RegisterColumn& column = m_columns.columnFor(identifier);
    const bool cleared = clearedWarningNeeded(column, item, value);
    const std::optional<Alert> question = cleared ? std::nullopt : column.confirmation(item, value);
    if (!cleared && !question) {
        m_host.undoGroup(name, [&] {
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
        // The row may have been deleted or regrouped while the sheet was open, and the answer then
        // applies to nothing.
        if (object->isDeleted() || !keep->rootContainer())
            return;
        if (code == Alert::FirstButton) {
            // Only the value is written here; auto-fill belongs to the path that asks no question.
            m_host.undoGroup(name, [&] { setValueForKeyByItem(value, identifier, *keep); });
            // A commit that opened a further sheet resumes when that one ends.
            if (view() && m_openSheets == 0)
                view()->resumeEditing();
        } else
            reopenCell(object, identifier);
    });
}

// Without a view there is nobody to ask, and the handler is never called.
void RegisterEditing::openSheet(const Alert& alert, std::function<void(int)> handler) {
    if (!view())
        return;
    // Raised before the sheet opens and lowered before the handler runs, so a handler sees only
    // the other sheets. Say a first answer brings the count from 1 to 0 and its commit opens a
    // second sheet: the count is 1 again, the first handler does not resume editing, and the
    // second does when it ends.
    ++m_openSheets;
    // The view drops the answer once it is gone, and this goes with it.
    view()->beginAlert(alert, [this, handler = std::move(handler)](int code) {
        --m_openSheets;
        handler(code);
    });
}

void RegisterEditing::reopenCell(ManagedObject* object, const QString& identifier) {
    if (!view() || object->isDeleted())
        return;
    // Looked up afresh from the object, because the row that was being edited may have been
    // replaced. The cell opens only if the rule still allows editing it.
    OutlineItemPtr item = m_tree->itemForObject(objectValue(object));
    if (item && m_mayEdit(identifier, *item))
        view()->editCell(item.get(), identifier);
}

// Asked only in the ledger view, for columns that guard cleared legs, and only when the new value
// differs from the present one. Committing an equal value to a cleared leg therefore raises no
// sheet.
bool RegisterEditing::clearedWarningNeeded(const RegisterColumn& column, OutlineItem& item,
                                           const QVariant& value) const {
    if (UserDefaults::standard().boolForKey(QStringLiteral("SuppressClearedTransactionWarning")))
        return false;
    if (m_host.ledgerViewType() != RegisterColumnHost::LedgerViewType || isGroup(item) || !column.guardsClearedLegs())
        return false;
    auto* leg = objectAs<LedgerTransaction>(item.object());
    return leg && leg->clearedDate().isValid() && column.value(leg, item) != value;
}

void RegisterEditing::setValueForKeyByItem(const QVariant& value, const QString& key, OutlineItem& item) {
    ManagedObject* object = managed(item.object());
    if (!object)
        return;
    // The column does the writing, so what a key means is settled there. In the ledger view a leg
    // is then queued for the memorizer; templates and scheduled transactions are not.
    m_columns.columnFor(key).commit(value, object, item);
    if (m_host.ledgerViewType() == RegisterColumnHost::LedgerViewType)
        if (auto* leg = objectAs<LedgerTransaction>(item.object()))
            m_memorizer.memorizeLater(leg);
}

// Two sheets in a row: the first asks whether to make the account, the second edits it. The leg
// gets its transfer account only when the second one ends with the account kept.
void RegisterEditing::autocreateAccount(LedgerTransaction* leg, const QString& name) {
    openSheet({tr("Create New Income or Expense"),
               tr("An account with the name \"%1\" does not exist. Would you like to create a new income or expense "
                  "account for it?")
                   .arg(name),
               {tr("Create Account"), tr("Cancel")}},
              [this, leg, name](int code) {
                  if (code != Alert::FirstButton || leg->isDeleted())
                      return;
                  LedgerAccount* edited = m_host.editedAccount();
                  AccountingLibrary* library = m_host.document()->accountingLibrary();
                  // The new account joins the ledger of the account being edited, or the general
                  // ledger when there is none.
                  Ledger* ledger = edited && edited->ledger() ? edited->ledger() : library->generalLedger();
                  // The account is made while the sheet is open; Cancel takes it away without a trace.
                  LedgerAccount* account = nullptr;
                  {
                      // With undo paused, the insertion leaves no step behind, so a cancelled
                      // sheet has nothing to clean off the undo stack.
                      const UndoManager::Paused paused(undoManager());
                      account = context()->insert<LedgerAccount>(LedgerAccount::EntityName);
                      account->setName(name);
                      account->setType(AccountType::Expense);
                      ledger->addAccountsObject(account);
                  }
                  NewAccountSheetRunner* runner = m_newAccountRunner ? m_newAccountRunner : &m_immediateRunner;
                  // The runner's sheet does not go through openSheet, so it is counted by hand.
                  // Without this, the first sheet's commit would see no open sheet and resume
                  // editing under it.
                  ++m_openSheets;
                  runner->beginEditingAccount(
                      account, library->generalLedger(), true, [this, leg, account, name](int result) {
                          --m_openSheets;
                          UndoManager* um = undoManager();
                          // Only 1 keeps the account. Any other result takes it out of its ledger
                          // and deletes it, again with undo paused so that the removal is no step
                          // either.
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
                          m_host.undoGroup(m_host.undoNameFor(QStringLiteral("transferAccount"), name), [&] {
                              // The account was inserted while undo was paused, so nothing
                              // recorded would remove it. This registration lets undoing the
                              // transfer take the account away as well.
                              if (um)
                                  um->registerUndo(account, [ctx = context(), account] {
                                      account->setLedger(nullptr);
                                      ctx->deleteObject(account);
                                  });
                              leg->setTransferAccount(account);
                          });
                          // Memorized as it now stands: the commit that opened the sheet queued it before.
                          if (m_host.ledgerViewType() == RegisterColumnHost::LedgerViewType)
                              m_memorizer.memorizeLater(leg);
                          if (view())
                              view()->resumeEditing();
                      });
              });
}

void RegisterEditing::autocreateSecurity(LedgerTransaction* leg, const QString& symbol) {
    openSheet({tr("Create Security"),
               tr("A security with the symbol \"%1\" does not exist. Would you like to create it?").arg(symbol),
               {tr("OK"), tr("Cancel")}},
              [this, leg, symbol](int code) { autocreateSecuritySheetDidEnd(code, leg, symbol); });
}

void RegisterEditing::autocreateSecuritySheetDidEnd(int returnCode, LedgerTransaction* leg, const QString& symbol) {
    // The leg may have been deleted, or have stopped being a trade, while the question was open.
    if (returnCode != Alert::FirstButton || leg->isDeleted() || !leg->investmentTransaction())
        return;
    // The security is made inside the group, with undo running, so one step covers both its making
    // and its assignment; no registration by hand is needed as for an account.
    m_host.undoGroup(m_host.undoNameFor(QStringLiteral("investmentTransaction.security.symbol"), symbol), [&] {
        Security* security = Security::insertNew(context(), Security::Kind::Plain);
        // Only the symbol was typed, so the name is a placeholder for the user to replace. The
        // currency comes from the leg.
        security->setName(tr("untitled security"));
        security->setSymbol(symbol);
        security->setCurrency(leg->currency());
        security->setLibrary(m_host.document()->accountingLibrary());
        leg->investmentTransaction()->setSecurity(security);
    });
    // The typing goes on where the symbol's commit was going.
    if (view() && m_openSheets == 0)
        view()->resumeEditing();
}

void RegisterEditing::setValueForKeyByGroupItem(const QVariant& value, const QString& key, OutlineItem& item) {
    if (auto* group = objectAs<GenericGroup>(item.object()))
        m_columns.columnFor(key).commitToGroup(value, group);
}

// Acts only on cells that cannot be edited: a double click on the closed amount column of a leg
// moves its amount to that side and opens the cell.
void RegisterEditing::doubleClicked(OutlineItem* item, const QString& identifier) {
    if (!item || identifier.isEmpty())
        return;
    if (m_mayEdit(identifier, *item) || isGroup(*item))
        return;
    auto* leg = objectAs<LedgerTransaction>(item->object());
    if (!leg)
        return;
    if (identifier != LedgerTransaction::Key::debitAmount && identifier != LedgerTransaction::Key::creditAmount)
        return;
    if (leg->investmentTransaction()) {
        // What would be typed there has nowhere to go: say where the amount comes from.
        openSheet({tr("The amount of a trade cannot be typed."),
                   tr("It is worked out from the units, the price and the commission: type those instead."),
                   {},
                   Alert::Informational},
                  [](int) {});
        return;
    }
    m_host.undoGroup(tr("Change Side"), [&] {
        // Listed before any sign changes, so the legs are those that balanced the amount as it
        // stood.
        const QList<LedgerTransaction*> others = leg->balancingTransactions();
        // Every leg changes sign together, which keeps the entry balanced: 50 against -30 and -20
        // becomes -50 against 30 and 20, still zero in sum.
        leg->setAmount(-leg->amount());
        for (LedgerTransaction* other : others)
            other->setAmount(-other->amount());
    });
    // The row is fetched again from the tree because the change of amounts may have moved or
    // rebuilt it.
    if (OutlineItemPtr row = m_tree->itemForObject(objectValue(leg)); row && view())
        view()->editCell(row.get(), identifier);
}

bool RegisterEditing::typeAheadShouldAccept(const QString& identifier, const QString& candidate) const {
    return m_columns.columnFor(identifier).acceptsCompletion(candidate);
}

QStringList RegisterEditing::completionsForColumn(const QString& identifier) const {
    QStringList names = m_columns.columnFor(identifier).completions();
    // Sorted without regard to case, so "bank" comes before "Cash"; a case-sensitive sort would
    // put the capitals first.
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace wf

/*
 * Runs the table of legs standing opposite one selected leg: which legs are rows, what their
 * account, amount and memo cells show, and how typed text changes the books. setTransaction()
 * picks the leg, observes its context and fills m_rows; notifications touching the posting or its
 * legs fill them again. A typed cell goes through commitText(), which checks and converts it, to
 * setObjectValue(), which writes to the legs and, for amounts, has the posting balanced. Row
 * numbers from the view index m_rows, so a change of legs calls listenToLegs() and then reload().
 * The free functions hide the differences between ledger, scheduled and memorized legs.
 */
#include "register/LedgerTransactionsViewTransfersController.h"

#include "model/CalendarEvent.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ScheduledTransaction.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionType.h"
#include "platform/core/UndoManager.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

namespace wf {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }

// Null unless the value holds a ManagedObject, so callers test the result before using it.
ManagedObject* managedOf(const QVariant& value) { return dynamic_cast<ManagedObject*>(toObject(value)); }

// The three kinds of legs answer the same questions through different classes.
TransactionBalancing* balancingOf(ManagedObject* leg) { return dynamic_cast<TransactionBalancing*>(leg); }

// A null leg or an object of another class counts as 0, which takeRows() treats as unfinished.
double amountOf(const ManagedObject* leg) {
    if (auto* l = dynamic_cast<const LedgerTransaction*>(leg))
        return l->amount();
    if (auto* p = dynamic_cast<const PlannedLeg*>(leg))
        return p->amount();
    return 0;
}

// Null means either that the leg has no account or that there is no leg: availableAccounts()
// relies on this when nothing is selected.
LedgerAccount* accountOf(const ManagedObject* leg) {
    if (auto* l = dynamic_cast<const LedgerTransaction*>(leg))
        return l->account();
    if (auto* p = dynamic_cast<const PlannedLeg*>(leg))
        return p->account();
    return nullptr;
}

void setAccountOf(ManagedObject* leg, LedgerAccount* account) {
    if (auto* l = dynamic_cast<LedgerTransaction*>(leg))
        l->setAccount(account);
    else if (auto* p = dynamic_cast<PlannedLeg*>(leg))
        p->setAccount(account);
}

// -1 marks a leg that has no place in a split, and is also the answer for no leg at all. Such legs
// sort ahead of the numbered ones, which start at 0.
int subordinateIndexOf(const ManagedObject* leg) {
    if (auto* l = dynamic_cast<const LedgerTransaction*>(leg))
        return l->subordinateIndex();
    if (auto* p = dynamic_cast<const PlannedLeg*>(leg))
        return p->subordinateIndex();
    return -1;
}

void setSubordinateIndexOf(ManagedObject* leg, int index) {
    if (auto* l = dynamic_cast<LedgerTransaction*>(leg))
        l->setSubordinateIndex(index);
    else if (auto* p = dynamic_cast<PlannedLeg*>(leg))
        p->setSubordinateIndex(index);
}

QString nameOf(const ManagedObject* leg) {
    if (auto* l = dynamic_cast<const LedgerTransaction*>(leg))
        return l->name();
    if (auto* p = dynamic_cast<const PlannedLeg*>(leg))
        return p->name();
    return {};
}

void setNameOf(ManagedObject* leg, const QString& name) {
    if (auto* l = dynamic_cast<LedgerTransaction*>(leg))
        l->setName(name);
    else if (auto* p = dynamic_cast<PlannedLeg*>(leg))
        p->setName(name);
}

QString memoOf(const ManagedObject* leg) {
    if (auto* l = dynamic_cast<const LedgerTransaction*>(leg))
        return l->memo();
    if (auto* p = dynamic_cast<const PlannedLeg*>(leg))
        return p->memo();
    return {};
}

void setMemoOf(ManagedObject* leg, const QString& memo) {
    if (auto* l = dynamic_cast<LedgerTransaction*>(leg))
        l->setMemo(memo);
    else if (auto* p = dynamic_cast<PlannedLeg*>(leg))
        p->setMemo(memo);
}

// A ledger leg answers for itself; scheduled and memorized legs are told by their transaction
// type.
bool isRealizedGain(const ManagedObject* leg) {
    if (auto* l = dynamic_cast<const LedgerTransaction*>(leg))
        return l->isRealizedGainTransaction();
    if (auto* s = dynamic_cast<const ScheduledTransaction*>(leg))
        return s->transactionType() == TransactionType::RealizedGain;
    if (auto* t = dynamic_cast<const TemplateTransaction*>(leg))
        return t->type() == TransactionType::RealizedGain;
    return false;
}

bool isSubordinate(ManagedObject* leg) {
    auto* balancing = balancingOf(leg);
    return balancing && balancing->subordinate();
}

// The posting: a journal entry, a calendar event, or a memorized transaction's primary.
ManagedObject* postingOf(const ManagedObject* leg) {
    if (auto* l = dynamic_cast<const LedgerTransaction*>(leg))
        return l->journalEntry();
    if (auto* s = dynamic_cast<const ScheduledTransaction*>(leg))
        return s->calendarEvent();
    if (auto* t = dynamic_cast<const TemplateTransaction*>(leg))
        return t->journalEntry();
    return nullptr;
}

// Deleted legs are left out, and a null posting gives an empty list.
QList<ManagedObject*> legsOf(ManagedObject* posting) {
    QList<ManagedObject*> legs;
    auto add = [&](ManagedObject* leg) {
        if (leg && !leg->isDeleted())
            legs.append(leg);
    };
    if (auto* entry = dynamic_cast<JournalEntry*>(posting))
        for (LedgerTransaction* leg : entry->transactions())
            add(leg);
    else if (auto* event = dynamic_cast<CalendarEvent*>(posting))
        for (ScheduledTransaction* leg : event->scheduledTransactions())
            add(leg);
    else if (auto* primary = dynamic_cast<TemplateTransaction*>(posting)) {
        // A memorized primary is both the posting and one of its legs, so it is listed ahead of
        // its subordinates.
        add(primary);
        for (TemplateTransaction* leg : primary->subordinateTransactions())
            add(leg);
    }
    return legs;
}

// A null posting detaches the leg, as the casts then give null; so does a posting of the wrong
// kind for the leg.
void setPostingOf(ManagedObject* leg, ManagedObject* posting) {
    if (auto* l = dynamic_cast<LedgerTransaction*>(leg))
        l->setJournalEntry(dynamic_cast<JournalEntry*>(posting));
    else if (auto* s = dynamic_cast<ScheduledTransaction*>(leg))
        s->setCalendarEvent(dynamic_cast<CalendarEvent*>(posting));
    else if (auto* t = dynamic_cast<TemplateTransaction*>(leg)) {
        auto* primary = dynamic_cast<TemplateTransaction*>(posting);
        // A primary is its own posting. Handing it itself must clear the parent, or the leg would
        // become its own parent.
        t->setParentTransaction(primary == t ? nullptr : primary);
    }
}

// The sort is stable so that legs sharing an index, such as several at -1, keep the order the
// posting gave them.
void sortBySubordinateIndex(QList<ManagedObject*>& legs) {
    std::stable_sort(legs.begin(), legs.end(), [](const ManagedObject* a, const ManagedObject* b) {
        return subordinateIndexOf(a) < subordinateIndexOf(b);
    });
}

} // namespace

LedgerTransactionsViewTransfersController::LedgerTransactionsViewTransfersController() {
    m_accountsFormatter.setRequiresValidation(true);
    // An empty account cell takes the leg's account away.
    m_accountsFormatter.setAllowsEmptyString(true);
    // The formatter asks back through shouldAcceptObjectValue(), which keeps the selected leg's
    // own account out.
    m_accountsFormatter.setDelegate(this);
    m_amountFormatter.setUsesAccountingFormat(false);
    m_amountFormatter.setUsesNilForZero(false);
}

LedgerTransactionsViewTransfersController::~LedgerTransactionsViewTransfersController() {
    // The view is let go first, so that the reload run by setTransaction(nullptr) does not call
    // into it during destruction.
    m_view = nullptr;
    setTransaction(nullptr);
}

// --- The selected leg ---

void LedgerTransactionsViewTransfersController::setTransaction(ManagedObject* leg) {
    if (leg == m_transaction)
        return;
    // The old observations end before the leg and context change. startListening() below reads the
    // new m_transaction and m_context, so it must come after both are set.
    stopListening();
    m_transaction = leg;
    m_context = leg ? leg->managedObjectContext() : nullptr;
    // handleUpdate() compares changed keys with these two paths. Memorized legs take the ledger
    // paths here; their parent key is tested separately.
    if (dynamic_cast<ScheduledTransaction*>(leg)) {
        m_journalEntryKeyPath = ScheduledTransaction::Key::calendarEvent;
        m_transactionsKeyPath = CalendarEvent::Key::scheduledTransactions;
    } else if (leg) {
        m_journalEntryKeyPath = LedgerTransaction::Key::journalEntry;
        m_transactionsKeyPath = JournalEntry::Key::transactions;
    } else {
        m_journalEntryKeyPath.clear();
        m_transactionsKeyPath.clear();
    }
    startListening();
    if (m_view)
        m_view->deselectAll();
    // Runs for a null leg too, which empties the rows and clears the caption.
    reload();
    // The account names offered come from the selected leg's ledger, so they are loaded anew for
    // each leg.
    if (leg)
        reloadAccountsFormatter();
    if (m_view) {
        m_view->setAddEnabled(canAdd());
        // The rows were just deselected, so there is nothing to remove until selectionDidChange()
        // says otherwise.
        m_view->setRemoveEnabled(false);
    }
}

// A subordinate leg of a split sees one row, its primary; a primary or a simple transfer sees the
// other legs.
bool LedgerTransactionsViewTransfersController::displaysPrimaryTransactionOnly() const {
    return m_transaction && isSubordinate(m_transaction);
}

// The ledger is reached through the selected leg's account, so a leg without an account offers no
// accounts.
QList<LedgerAccount*> LedgerTransactionsViewTransfersController::availableAccounts() const {
    LedgerAccount* account = accountOf(m_transaction);
    Ledger* ledger = account ? account->ledger() : nullptr;
    return ledger ? ledger->accounts() : QList<LedgerAccount*>();
}

QList<ManagedObject*> LedgerTransactionsViewTransfersController::takeRows() const {
    if (!m_transaction || m_transaction->isDeleted())
        return {};
    if (displaysPrimaryTransactionOnly()) {
        // A missing primary, or one that is the selected leg itself, gives no rows rather than a
        // row pointing back at the selection.
        ManagedObject* primary = balancingOf(m_transaction)->primaryTransactionObject();
        return primary && primary != m_transaction ? QList<ManagedObject*>{primary} : QList<ManagedObject*>{};
    }
    QList<ManagedObject*> legs = legsOf(postingOf(m_transaction));
    legs.removeAll(m_transaction);
    sortBySubordinateIndex(legs);
    // Gain legs are the books' own; unfinished legs sit at the bottom, in their order.
    legs.erase(std::remove_if(legs.begin(), legs.end(), [](ManagedObject* leg) { return isRealizedGain(leg); }),
               legs.end());
    // For example, legs in index order with amounts 60, 0 and 40, all with accounts, become rows
    // 60, 40, 0. The partition is stable, so the index order holds within the finished and the
    // unfinished part.
    std::stable_partition(legs.begin(), legs.end(),
                          [](ManagedObject* leg) { return amountOf(leg) != 0.0 && accountOf(leg) != nullptr; });
    return legs;
}

ManagedObject* LedgerTransactionsViewTransfersController::rowLeg(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row] : nullptr;
}

// The amount column is shown and typed in this currency, whatever the currency of the row's own
// leg.
Currency* LedgerTransactionsViewTransfersController::transactionCurrency() const {
    if (auto* l = dynamic_cast<LedgerTransaction*>(m_transaction))
        return l->currency();
    if (auto* s = dynamic_cast<ScheduledTransaction*>(m_transaction))
        return s->currency();
    if (auto* t = dynamic_cast<TemplateTransaction*>(m_transaction))
        return t->currency();
    return nullptr;
}

void LedgerTransactionsViewTransfersController::reload() {
    // The rows and the formatter are made ready before the view is told, as it reads its cells
    // from both.
    m_rows = takeRows();
    prepareAmountFormatter(m_amountFormatter);
    ++m_reloads;
    if (m_view)
        m_view->reloadData();
    refreshStatusCaption();
}

// --- Listening ---

void LedgerTransactionsViewTransfersController::startListening() {
    // Without a leg or its context nothing is observed, and m_posting and m_legs stay as
    // stopListening() emptied them.
    if (!m_transaction || !m_context)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const QString& name :
         {Notifying::DidUpdateNotification, Notifying::DidInsertNotification, Notifying::DidRemoveNotification})
        m_observations.emplace_back(
            name, m_context, [this](const Notification& n) { handleUpdate(n); }, center);
    // Scheduled and memorized legs post nothing of their own, and undo restores values quietly: the context's
    // summary of each change covers them.
    m_observations.emplace_back(
        ObjectContext::ObjectsDidChangeNotification, m_context,
        [this](const Notification& n) { handleObjectsDidChange(n); }, center);
    // The leg belongs to this context, so it is let go before the context is gone and the pointer
    // goes stale.
    m_observations.emplace_back(
        ObjectContext::WillGoAwayNotification, m_context, [this](const Notification&) { setTransaction(nullptr); },
        center);
    listenToLegs();
}

// A snapshot of the posting and its legs that the handlers test changed objects against; it has to
// be taken again whenever legs join or leave. The selected leg is put in even when it has no
// posting.
void LedgerTransactionsViewTransfersController::listenToLegs() {
    m_posting = postingOf(m_transaction);
    const QList<ManagedObject*> legs = legsOf(m_posting);
    m_legs = QSet<ManagedObject*>(legs.begin(), legs.end());
    if (m_transaction)
        m_legs.insert(m_transaction);
}

void LedgerTransactionsViewTransfersController::stopListening() {
    m_observations.clear();
    m_posting = nullptr;
    m_legs.clear();
}

void LedgerTransactionsViewTransfersController::handleUpdate(const Notification& n) {
    ManagedObject* object = managedOf(n.userInfo.value(Notifying::ObjectKey));
    if (!object || !m_transaction)
        return;
    const QString key = n.userInfo.value(Notifying::KeyKey).toString();
    // An insert into or removal from the posting counts whatever its key; a plain update counts
    // only for the key that holds the legs.
    if (object == m_posting && (n.name != Notifying::DidUpdateNotification || key == m_transactionsKeyPath)) {
        listenToLegs();
        reload();
        return;
    }
    if (!m_legs.contains(object))
        return;
    // Amount and account decide the cells and also whether a row counts as finished, so the rows
    // are taken anew. The base currency amount and realized gain below touch only the caption.
    if (key == LedgerTransaction::Key::amount || key == LedgerTransaction::Key::account) {
        reload();
    } else if (key == LedgerTransaction::Key::baseCurrencyAmount || key == LedgerTransaction::Key::realizedGain) {
        refreshStatusCaption();
    } else if (key == m_journalEntryKeyPath || key == TemplateTransaction::Key::parentTransaction) {
        // A leg left or joined the posting, or the selected leg moved to another.
        listenToLegs();
        reload();
    }
}

void LedgerTransactionsViewTransfersController::handleObjectsDidChange(const Notification& n) {
    if (!m_transaction)
        return;
    // A deleted selected leg empties the table; its posting is not asked for any more.
    if (m_transaction->isDeleted()) {
        setTransaction(nullptr);
        return;
    }
    // The selected leg may have moved to another posting without its key being reported, so the
    // present posting is compared with the remembered one first.
    bool touched = postingOf(m_transaction) != m_posting;
    for (const QString& key :
         {ObjectContext::InsertedObjectsKey, ObjectContext::UpdatedObjectsKey, ObjectContext::DeletedObjectsKey}) {
        if (touched)
            break;
        for (const QVariant& value : n.userInfo.value(key).toList()) {
            ManagedObject* object = managedOf(value);
            // The last test finds legs that m_legs does not know yet, such as one inserted into
            // the posting. Deleted objects are matched only by the remembered pointers and are not
            // asked for their posting.
            if (object && (object == m_posting || m_legs.contains(object) ||
                           (key != ObjectContext::DeletedObjectsKey && postingOf(object) == m_posting))) {
                touched = true;
                break;
            }
        }
    }
    if (!touched)
        return;
    listenToLegs();
    reload();
}

// --- Cells ---

QString LedgerTransactionsViewTransfersController::columnTitle(const QString& column) {
    if (column == AccountColumn)
        return tr("Account");
    if (column == AmountColumn)
        return tr("Amount");
    if (column == MemoColumn)
        return tr("Memo");
    return column;
}

// An invalid value stands for a row out of range, an unassigned account or an empty memo; cell()
// and editingString() turn it into empty text.
QVariant LedgerTransactionsViewTransfersController::objectValue(int row, const QString& column) const {
    ManagedObject* leg = rowLeg(row);
    if (!leg)
        return {};
    if (column == AccountColumn) {
        LedgerAccount* account = accountOf(leg);
        return account ? QVariant(account->name()) : QVariant();
    }
    if (column == AmountColumn) {
        // The sign follows the selected leg. With 100 selected, a leg of -60 shows as 60; with
        // -100 selected, a leg of 60 shows as 60 and one of -10 stays -10.
        const double own = amountOf(m_transaction);
        // Here the row is the primary, but the amount is the selected leg's own without its sign:
        // a share of -25 shows as 25.
        if (displaysPrimaryTransactionOnly())
            return QVariant::fromValue(Decimal::fromDouble(own >= 0 ? own : -own));
        Decimal value;
        if (auto* l = dynamic_cast<LedgerTransaction*>(leg))
            value = l->amountRelativeToCurrency(transactionCurrency());
        else
            value = Decimal::fromDouble(amountOf(leg));
        // The other legs of a debit show as positive shares of it.
        return QVariant::fromValue(own > 0 ? value.negated() : value);
    }
    if (column == MemoColumn) {
        const QString memo = memoOf(leg);
        return memo.isEmpty() ? QVariant() : QVariant(memo);
    }
    return {};
}

void LedgerTransactionsViewTransfersController::prepareAmountFormatter(MoneyFormatter& formatter) const {
    const Currency* currency = transactionCurrency();
    formatter.setCurrencyCode(currency ? currency->currencyCode() : QString());
    // Without a currency the amounts get no code and two decimal places.
    formatter.setDecimalPlaces(currency ? unsigned(currency->decimalPlaces()) : 2);
    formatter.setUsesAccountingFormat(false);
}

LedgerTransactionsViewTransfersController::Cell
LedgerTransactionsViewTransfersController::cell(int row, const QString& column, bool selected) const {
    Cell cell;
    const QVariant value = objectValue(row, column);
    if (column == AmountColumn && value.isValid())
        cell.text = m_amountFormatter.stringForObjectValue(value);
    else
        cell.text = value.toString();
    // A selected row leaves an unassigned account blank instead of showing the placeholder.
    if (column == AccountColumn && !value.isValid() && !selected)
        cell.placeholder = tr("unassigned");
    cell.disabled = !selected && !shouldEdit(column, row);
    return cell;
}

// commitText() compares the typed text with this result to detect an untouched cell, so the editor
// has to open with the same text.
QString LedgerTransactionsViewTransfersController::editingString(int row, const QString& column) const {
    const QVariant value = objectValue(row, column);
    if (column == AmountColumn && value.isValid())
        return m_amountFormatter.editingStringForObjectValue(value);
    return value.toString();
}

// A selected gain leg locks the whole table. While only the primary shows, its account is fixed,
// but its memo and the selected leg's amount can still be typed.
bool LedgerTransactionsViewTransfersController::shouldEdit(const QString& column, int row) const {
    ManagedObject* leg = rowLeg(row);
    if (!m_transaction || !leg || isRealizedGain(m_transaction))
        return false;
    if (column == AccountColumn)
        return !displaysPrimaryTransactionOnly();
    if (column == AmountColumn)
        return !isRealizedGain(leg);
    return true;
}

// --- Commits ---

QString LedgerTransactionsViewTransfersController::undoNameFor(const QString& column, const QString& text) const {
    // Gives names such as Memo “Lunch”. All four parts go into one arg() call, so a "%1" typed by
    // the user stays as typed.
    return QStringLiteral("%1 %2%3%4").arg(columnTitle(column), QChar(0x201C), text, QChar(0x201D));
}

LedgerTransactionsViewTransfersController::EditResult
LedgerTransactionsViewTransfersController::commitText(int row, const QString& column, const QString& text) {
    // An empty result is returned both for a change made and for nothing to do. A refusal carries
    // false with its message, and is returned before anything is written.
    if (!shouldEdit(column, row))
        return {};
    // The text the cell opened with, left as it was, changes nothing.
    if (text == editingString(row, column))
        return {};
    const QString trimmed = text.trimmed();
    QVariant value;
    QString shown = trimmed;
    if (column == AccountColumn) {
        QString error;
        if (!m_accountsFormatter.getObjectValue(&value, trimmed, &error))
            return {false, error};
        if (value.isValid() && !shouldAcceptObjectValue(m_accountsFormatter, value))
            return {false, tr("A transaction cannot transfer to its own account.")};
        const QVariant present = objectValue(row, column);
        // Compared as strings, so emptying a cell that is already unassigned makes no undo step.
        if (value.toString() == present.toString())
            return {};
        // The undo name quotes the account name the formatter returned, not the text as typed.
        shown = value.toString();
    } else if (column == AmountColumn) {
        // An emptied amount cell is ignored; it does not mean zero.
        if (trimmed.isEmpty())
            return {};
        QString error;
        if (!m_amountFormatter.getObjectValue(&value, trimmed, &error) ||
            value.metaType() != QMetaType::fromType<Decimal>())
            return {false, error.isEmpty() ? tr("\"%1\" is not a valid amount.").arg(trimmed.left(80)) : error};
        // For example, 12345678901234567.89 has 19 digits and comes back from a double without its
        // cents, so it is refused.
        const Decimal typed = value.value<Decimal>();
        // The books keep amounts in binary floating point: a figure that would come back different is refused.
        if (typed.isNaN() || Decimal::fromDouble(typed.toDouble()) != typed)
            return {false, tr("The amount %1 has more significant digits than can be kept exactly (at most %2).")
                               .arg(typed.toString())
                               .arg(std::numeric_limits<double>::digits10)};
        // Compared as figures, so the same amount typed in another format changes nothing.
        const QVariant present = objectValue(row, column);
        if (present.isValid() && present.value<Decimal>() == typed)
            return {};
        shown = m_amountFormatter.stringForObjectValue(value);
    } else {
        // The memo keeps its surrounding spaces; only the undo name uses the trimmed text.
        value = text;
    }
    // The step stays open until the method returns, so the pending changes and whatever
    // m_postingEdited changes belong to the same undo.
    UndoManager::Step step(m_context ? m_context->undoManager() : nullptr, undoNameFor(column, shown),
                           UndoManager::Step::Separate);
    setObjectValue(value, column, row);
    if (m_context)
        m_context->processPendingChanges();
    // The leg is tested again because handlers run by the pending changes may have called
    // setTransaction(nullptr).
    if (m_postingEdited && m_transaction)
        m_postingEdited(m_transaction);
    return {};
}

void LedgerTransactionsViewTransfersController::setObjectValue(const QVariant& value, const QString& column, int row) {
    ManagedObject* leg = rowLeg(row);
    if (!leg || !m_transaction)
        return;
    if (column == AccountColumn) {
        if (!value.isValid() || value.toString().isEmpty()) {
            setAccountOf(leg, nullptr);
            return;
        }
        // Accounts are matched by name: the first one with that name is taken, and an unknown name
        // leaves the leg as it was.
        for (LedgerAccount* account : availableAccounts())
            if (account->name() == value.toString()) {
                setAccountOf(leg, account);
                break;
            }
        return;
    }
    if (column == MemoColumn) {
        setMemoOf(leg, value.toString());
        return;
    }
    if (column != AmountColumn || !value.isValid())
        return;
    const Decimal typed = value.metaType() == QMetaType::fromType<Decimal>() ? value.value<Decimal>()
                                                                             : Decimal::fromDouble(value.toDouble());
    TransactionBalancing* balancing = balancingOf(m_transaction);
    const double own = amountOf(m_transaction);
    // The typed figure belongs to the selected leg, not to the primary shown in the row: with -30
    // selected, typing 45 sets it to -45. Balancing then adjusts the posting.
    if (displaysPrimaryTransactionOnly()) {
        // The selected leg keeps its side.
        const Decimal amount = own < 0 ? typed.negated() : typed;
        if (auto* l = dynamic_cast<LedgerTransaction*>(m_transaction))
            l->setAmount(amount, l->currency());
        else if (auto* p = dynamic_cast<PlannedLeg*>(m_transaction))
            p->setAmount(amount.toDouble());
        balancing->autobalance();
        return;
    }
    // Reverses the sign objectValue() shows: with 100 selected, a typed 60 is stored as -60; with
    // -100 selected, it is stored as 60.
    const Decimal d = own > 0 ? typed.negated() : typed;
    // Kept as a copy, since notifications sent by the changes below may reload m_rows.
    const QList<ManagedObject*> before = m_rows;
    if (auto* l = dynamic_cast<LedgerTransaction*>(leg)) {
        // The amount is given in the selected leg's currency. If setting it moved a foreign leg's
        // exchange rate, the earlier rate is put back.
        const double rate = l->exchangeRate();
        l->setAmount(d, transactionCurrency());
        if (l->isForeignCurrency() && l->exchangeRate() != rate)
            l->setExchangeRate(rate);
    } else if (auto* p = dynamic_cast<PlannedLeg*>(leg)) {
        p->setAmount(d.toDouble());
    }
    // For example, -100 is selected and its only other leg, 100, is typed down to 60: the posting
    // is off by 40, so a leg is inserted for balancing to use.
    if (before.size() <= 1 && !balancing->balanced()) {
        // A simple transfer whose other leg changed becomes a split with an unassigned leg for the rest.
        ManagedObject* added = insertLeg();
        // The former only leg takes index 0 before the numbering below, so highest becomes 0 and
        // the added leg gets 1, placing it after.
        if (!before.isEmpty() && subordinateIndexOf(before.first()) == -1)
            setSubordinateIndexOf(before.first(), 0);
        balancing->autobalance();
        int highest = -1;
        for (ManagedObject* other : before)
            highest = std::max(highest, subordinateIndexOf(other));
        if (added && !added->isDeleted())
            setSubordinateIndexOf(added, highest + 1);
    } else {
        balancing->autobalance();
    }
    // The inserted leg has to be in m_legs before later notifications about it can be recognised.
    listenToLegs();
    reload();
}

// The new leg is of the selected leg's kind and takes its name and posting, but no account, amount
// or index. Null when there is no selected leg or context.
ManagedObject* LedgerTransactionsViewTransfersController::insertLeg() {
    if (!m_transaction || !m_context)
        return nullptr;
    ManagedObject* leg = m_context->insert(m_transaction->entity()->name());
    setNameOf(leg, nameOf(m_transaction));
    setPostingOf(leg, postingOf(m_transaction));
    return leg;
}

// --- Commands ---

bool LedgerTransactionsViewTransfersController::canAdd() const {
    return m_transaction && !displaysPrimaryTransactionOnly() && !isRealizedGain(m_transaction);
}

bool LedgerTransactionsViewTransfersController::canRemove() const {
    return m_transaction && !isRealizedGain(m_transaction) && !displaysPrimaryTransactionOnly() && m_view &&
           !m_view->selectedRows().isEmpty();
}

void LedgerTransactionsViewTransfersController::selectionDidChange() {
    if (m_view)
        m_view->setRemoveEnabled(canRemove());
}

// Needs a selected leg and its context; both callers check canAdd() first.
ManagedObject* LedgerTransactionsViewTransfersController::addRow() {
    ManagedObject* added = insertLeg();
    m_rows = takeRows();
    if (m_rows.size() > 1) {
        // With more than one row the posting is a split, so a first row still at -1 is raised to
        // 0; an index already set is kept.
        setSubordinateIndexOf(m_rows.first(), std::max(0, subordinateIndexOf(m_rows.first())));
        setSubordinateIndexOf(added, 0);
    }
    // Unlike m_rows, this list holds the selected leg and gain legs too. The new leg goes one past
    // the highest index: after -1, 0 and 1 it gets 2, and beside a lone leg at -1 it gets 0.
    QList<ManagedObject*> all = legsOf(postingOf(m_transaction));
    sortBySubordinateIndex(all);
    all.removeAll(added);
    setSubordinateIndexOf(added, all.isEmpty() ? 0 : subordinateIndexOf(all.last()) + 1);
    m_context->processPendingChanges();
    return added;
}

void LedgerTransactionsViewTransfersController::addTransaction() {
    if (!canAdd())
        return;
    if (m_view)
        m_view->focusTable();
    ManagedObject* added = nullptr;
    {
        // The block ends the step before the cell editor opens, so what is typed there becomes an
        // undo step of its own.
        UndoManager::Step step(m_context->undoManager(), tr("Add Transaction"), UndoManager::Step::Separate);
        added = addRow();
    }
    listenToLegs();
    reload();
    // Looked up after the reload, because sorting and the unfinished-last rule decide where the
    // new leg lands.
    const int row = int(m_rows.indexOf(added));
    if (m_view && row >= 0)
        m_view->editCell(row, AccountColumn);
}

// Only acts on an empty table, and unlike addTransaction() it opens neither an undo step nor a
// cell.
void LedgerTransactionsViewTransfersController::addFirstLeg() {
    if (!canAdd() || !m_rows.isEmpty())
        return;
    addRow();
    listenToLegs();
    reload();
}

void LedgerTransactionsViewTransfersController::deleteSelectedTransactions() {
    if (!canRemove())
        return;
    // The selected numbers refer to the rows as they are now. The copy keeps them matched to their
    // legs even if a notification reloads m_rows during the loop.
    const QList<ManagedObject*> rows = m_rows;
    const QList<int> selected = m_view->selectedRows();
    m_view->focusTable();
    {
        UndoManager::Step step(m_context->undoManager(), tr("Delete"), UndoManager::Step::Separate);
        for (int row : selected) {
            ManagedObject* leg = row >= 0 && row < rows.size() ? rows[row] : nullptr;
            if (!leg || leg->isDeleted())
                continue;
            // The posting is not balanced again: the caption shows what is left unassigned.
            setAccountOf(leg, nullptr);
            setPostingOf(leg, nullptr);
            m_context->deleteObject(leg);
        }
        // The reload stays inside the step, since refreshing the caption can write a subordinate
        // index, which then is undone together with the delete.
        m_context->processPendingChanges();
        listenToLegs();
        reload();
    }
    if (m_postingEdited && m_transaction)
        m_postingEdited(m_transaction);
    m_view->deselectAll();
    selectionDidChange();
}

void LedgerTransactionsViewTransfersController::beginEditing() {
    if (!m_transaction)
        return;
    // An empty table starts with a new leg, whose account cell addTransaction() opens itself.
    if (m_rows.isEmpty()) {
        addTransaction();
        return;
    }
    // An editor that is already open keeps its cell and its text.
    if (!m_view || m_view->isEditing())
        return;
    m_view->focusTable();
    m_view->editCell(0, AccountColumn);
}

// --- Caption ---

void LedgerTransactionsViewTransfersController::refreshStatusCaption() {
    // Besides the caption this may write to the books: with nothing left to assign, a leg still
    // marked subordinate but without balancing legs goes back to -1. That is skipped during undo
    // and redo, where a write would add to the changes being restored.
    QString caption;
    auto* balancing = balancingOf(m_transaction);
    if (balancing && !m_transaction->isDeleted()) {
        // The sign is turned for a negative selected leg: with -100 selected, an unassigned -40
        // reads as 40.
        double u = balancing->unassignedAmount();
        if (amountOf(m_transaction) < 0)
            u = -u;
        // Zero at the currency's places is nothing to assign.
        if (!Currency::isNegligibleAmount(u, transactionCurrency())) {
            MoneyFormatter formatter;
            prepareAmountFormatter(formatter);
            caption =
                tr("Unassigned: %1").arg(formatter.stringForObjectValue(QVariant::fromValue(Decimal::fromDouble(u))));
        } else if (balancing->subordinate() && balancing->balancingTransactionObjects().isEmpty() &&
                   !dynamic_cast<TemplateTransaction*>(m_transaction) && m_context &&
                   !(m_context->undoManager() &&
                     (m_context->undoManager()->isUndoing() || m_context->undoManager()->isRedoing()))) {
            // A leg left alone is no part of a split any more. A memorized leg's subordinate state is its parent.
            setSubordinateIndexOf(m_transaction, -1);
        }
    }
    m_caption = caption;
    if (m_view)
        m_view->setStatusCaption(caption);
}

// --- Accounts ---

void LedgerTransactionsViewTransfersController::reloadAccountsFormatter() {
    // A set, so accounts sharing a name are offered once; an account without a name counts as an
    // empty string.
    QSet<QString> names;
    for (LedgerAccount* account : availableAccounts())
        names.insert(account->name().isNull() ? QString(QLatin1String("")) : account->name());
    m_accountsFormatter.loadStringValues(QStringList(names.begin(), names.end()));
}

// Asked by the formatter as its delegate and again by commitText(). The test is by name, and a
// selected leg without an account accepts every name.
bool LedgerTransactionsViewTransfersController::shouldAcceptObjectValue(const TypeAheadFormatter&,
                                                                        const QVariant& objectValue) {
    LedgerAccount* own = accountOf(m_transaction);
    return !own || objectValue.toString() != own->name();
}

} // namespace wf

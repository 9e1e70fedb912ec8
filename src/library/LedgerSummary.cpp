/*
 * Builds the accounts summary as a tree of class, type and account rows, with legs listed under
 * accounts that have sub-accounts, and works out the balances beside them. A reload fetches the
 * accounts, fills the tree and asks for a new running balance, which the tree figures through the
 * delegate methods here and keeps on its rows. Once a load is complete, the notification handlers
 * patch rows and figures in place; before that they do nothing. The list methods turn tree rows
 * into list rows and add a total to each class and type, summed on demand from the account rows'
 * figures.
 */
#include "library/LedgerSummary.h"

#include "document/PaneSettings.h"
#include "foundation/CountText.h"
#include "model/AccountType.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/core/TextFormat.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>

namespace wf {

namespace {

LedgerTransaction* legOf(const OutlineItem* item) {
    return item ? objectAs<LedgerTransaction>(item->object()) : nullptr;
}

LedgerAccount* accountOfItem(const OutlineItem* item) {
    return item ? objectAs<LedgerAccount>(item->object()) : nullptr;
}

// The one leaf of an account row that stands for all of its legs: a row of no object.
bool isLegsRow(const OutlineItem* item) {
    // The container must be an account, so a row without an object anywhere else is not taken for
    // one.
    return item && !item->expandable() && !item->object().isValid() && accountOfItem(item->container());
}

// An account whose row shows its legs: one with sub-accounts, whose expanded row lists them.
bool showsLegs(const LedgerAccount* account) { return !account->childAccounts().isEmpty(); }

// A class or type row: its object is a code number.
bool isCodeRow(const OutlineItem* item) {
    // An object pointer is ruled out before the number test, so only a plain number counts as a
    // code.
    return item && item->object().isValid() && !toObject(item->object()) && item->object().canConvert<qulonglong>();
}

// The row must have passed isCodeRow or belong to a total: null is not tested here.
FourCharCode codeOf(const OutlineItem* item) { return FourCharCode(item->object().toULongLong()); }

std::optional<MoneyValue> moneyOf(const QVariant& value) {
    // Only the exact type counts. Converting an unset figure would give a default MoneyValue,
    // which a sum could not tell from a real one.
    if (value.metaType() == QMetaType::fromType<MoneyValue>())
        return value.value<MoneyValue>();
    return std::nullopt;
}

// The sum of every live leg of the account from the totals the context keeps, where they give exactly what adding
// the legs' money values one by one gives: a leg's home amount is in its entry's library's currency, so every
// leg's entry must be in the account's library (the kept total takes that library's).
std::optional<MoneyValue> keptLegsTotal(const LedgerAccount& account) {
    const Ledger* ledger = account.ledger();
    AccountingLibrary* library = ledger ? ledger->library() : nullptr;
    if (!library)
        return std::nullopt;
    std::optional<MoneyValue> total = account.keptCurrencyAmountTotal(library);
    if (!total)
        return std::nullopt;
    // Each live leg is followed to its library, but no amount is read or added. One leg that fails
    // the test sends the caller back to adding up the legs itself.
    for (const LedgerTransaction* leg : account.transactions()) {
        if (leg->isDeleted())
            continue;
        const JournalEntry* entry = leg->journalEntry();
        const Journal* journal = entry ? entry->journal() : nullptr;
        if (!journal || journal->library() != library)
            return std::nullopt;
    }
    return total;
}

// Counts the accounts at every depth below a row: a type with one account that has two
// sub-accounts gives 1 + 2 = 3.
int countAccountRows(const OutlineItem* item) {
    int count = 0;
    if (!item->expandable())
        return 0;
    // An account's legs come first and are leaves: its sub-accounts are read from the end, never past its legs.
    const OutlineItemList& children = item->visibleItems();
    for (qsizetype i = children.size() - 1; i >= 0 && children[i]->expandable(); --i)
        if (accountOfItem(children[i].get()))
            count += 1 + countAccountRows(children[i].get());
    return count;
}

QDateTime storedDate(const QVariant& value, const QString& key, bool* bad) {
    // A setting that was never written is no error: it gives an invalid date without a warning.
    if (!value.isValid() || value.isNull())
        return {};
    QDateTime date;
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        date = value.toDateTime();
    else if (value.metaType() == QMetaType::fromType<QDate>())
        date = value.toDate().startOfDay();
    else if (value.metaType() == QMetaType::fromType<QString>())
        date = QDateTime::fromString(value.toString(), Qt::ISODate);
    // A value of some other type leaves the date unset and ends up here too, together with text
    // that is not an ISO date.
    if (!date.isValid()) {
        log::warning(QStringLiteral("LedgerView: ignoring the stored %1, which is no date").arg(key));
        *bad = true;
    }
    return date;
}

} // namespace

// The order fixes the tags that numberOfChildren and child take: 0 is assets, 1 liabilities, 2
// equity.
const QList<FourCharCode>& LedgerSummary::classCodes() {
    static const QList<FourCharCode> codes{AccountType::AssetClass, AccountType::LiabilityClass,
                                           AccountType::EquityClass};
    return codes;
}

// The order here is the order of the type rows under their class. The lists are static because
// callers get references to them; for the same reason an unknown class gets a static empty list.
const QList<FourCharCode>& LedgerSummary::typeCodes(FourCharCode accountClass) {
    static const QList<FourCharCode> assets{AccountType::Cash, AccountType::Bank, AccountType::Receivable,
                                            AccountType::Investment, AccountType::OtherAsset};
    static const QList<FourCharCode> liabilities{AccountType::CreditCard, AccountType::CreditLine, AccountType::Loan,
                                                 AccountType::Payable, AccountType::OtherLiability};
    static const QList<FourCharCode> equities{AccountType::Income, AccountType::Expense, AccountType::Equity};
    static const QList<FourCharCode> none;
    if (accountClass == AccountType::AssetClass)
        return assets;
    if (accountClass == AccountType::LiabilityClass)
        return liabilities;
    if (accountClass == AccountType::EquityClass)
        return equities;
    return none;
}

// Every observation is bound to this context or its undo manager, so changes in other contexts
// cause no work here. The handlers may run from now on, but until a load is complete they leave
// the tree alone.
LedgerSummary::LedgerSummary(ObjectContext* context) : m_context(context), m_tree(OutlineController::create()) {
    m_tree->setRunningBalanceDelegate(this);
    m_tree->registerRunningBalance(BalanceKey);
    auto& center = NotificationCenter::defaultCenter();
    m_observations.emplace_back(
        Notifying::DidUpdateNotification, context, [this](const Notification& n) { handleContextDidUpdate(n); },
        center);
    m_observations.emplace_back(
        ObjectContext::ObjectsDidChangeNotification, context,
        [this](const Notification& n) { handleContextDidChange(n); }, center);
    m_observations.emplace_back(
        ObjectContext::WillGoAwayNotification, context, [this](const Notification&) { dropContext(); }, center);
    if (UndoManager* undo = context->undoManager()) {
        // An undo or redo may bring back the amounts of many legs, so the whole balance is marked
        // for a new walk instead of being restarted at one row. Before a complete load this is not
        // needed, since reload marks it at its end.
        auto all = [this](const Notification&) {
            if (m_loaded)
                m_tree->invalidateRunningBalance(BalanceKey);
        };
        m_observations.emplace_back(UndoManager::DidUndoChangeNotification, undo, all, center);
        m_observations.emplace_back(UndoManager::DidRedoChangeNotification, undo, all, center);
    }
}

LedgerSummary::~LedgerSummary() {
    // The handlers capture this, so they must be gone before the members they use are destroyed.
    // The tree must likewise not keep a delegate that no longer exists.
    m_observations.clear();
    m_tree->setRunningBalanceDelegate(nullptr);
}

void LedgerSummary::dropContext() {
    m_observations.clear();
    m_tree->setRunningBalanceDelegate(nullptr);
    m_tree->removeAllItems();
    // Both maps hold plain pointers into the tree, so they are emptied together with it.
    m_classRows.clear();
    m_typeRows.clear();
    m_ledgers.clear();
    m_loaded = false;
    // Without a context reload answers true at once, fetchAccounts gives an empty list and
    // legsFigure an empty figure.
    m_context = nullptr;
}

// An empty list means that every ledger is shown, not that none is.
bool LedgerSummary::isShownLedger(Ledger* ledger) const { return m_ledgers.isEmpty() || m_ledgers.contains(ledger); }

// Answers the accounts in the order reload needs: lower nesting levels first, so that a parent's
// row exists before insertObject looks for it, then by liquidity and by name. When the fetch
// throws, the reason goes to the error text and the list is empty, not partial.
QList<LedgerAccount*> LedgerSummary::fetchAccounts(QString* error) const {
    QList<LedgerAccount*> accounts;
    if (!m_context)
        return accounts;
    try {
        for (ManagedObject* object : m_context->executeFetch(FetchRequest(LedgerAccount::EntityName)))
            if (auto* account = dynamic_cast<LedgerAccount*>(object); account && isShownLedger(account->ledger()))
                accounts.append(account);
    } catch (const Exception& e) {
        if (error)
            *error = e.reason();
        return {};
    }
    struct Keyed {
        int nesting, liquidity;
        QString name;
        LedgerAccount* account;
    };
    // The keys are read once per account, so the comparisons do not ask the model again. The
    // stable sort leaves accounts that are equal in all three keys in the order they were fetched.
    std::vector<Keyed> keyed;
    keyed.reserve(accounts.size());
    for (LedgerAccount* a : accounts)
        keyed.push_back({a->nestingLevel(), a->liquidityLevel(), a->name(), a});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        if (x.nesting != y.nesting)
            return x.nesting < y.nesting;
        if (x.liquidity != y.liquidity)
            return x.liquidity < y.liquidity;
        return x.name < y.name;
    });
    accounts.clear();
    for (const Keyed& k : keyed)
        accounts.append(k.account);
    return accounts;
}

void LedgerSummary::buildGroups() {
    m_tree->removeAllItems();
    m_classRows.clear();
    m_typeRows.clear();
    for (FourCharCode accountClass : classCodes()) {
        OutlineItemPtr classRow = m_tree->addObject(QVariant::fromValue(qulonglong(accountClass)), true);
        m_classRows.insert(accountClass, classRow.get());
        for (FourCharCode type : typeCodes(accountClass)) {
            OutlineItemPtr typeRow = classRow->addObject(QVariant::fromValue(qulonglong(type)), true);
            m_typeRows.insert(type, typeRow.get());
        }
    }
    // No type holds an account yet, so all type rows are hidden here; insertObject shows a type
    // again when an account comes to it.
    hideEmptyAccountGroups();
}

void LedgerSummary::showTypeRow(OutlineItem* row) {
    OutlineItem* classRow = row->container();
    if (!row->hidden() || !classRow)
        return;
    // The place counts only the visible siblings before the row: with Cash hidden and Bank shown,
    // Receivable goes in at 1 although it is item 2 of its class. Rows already visible have
    // returned above, so none is inserted twice.
    qsizetype place = 0;
    for (const OutlineItemPtr& sibling : classRow->items()) {
        if (sibling.get() == row)
            break;
        if (!sibling->hidden())
            ++place;
    }
    classRow->insertInVisibleItems(row->pointer(), place);
}

void LedgerSummary::hideEmptyAccountGroups() {
    // Everything is shown first, so one call both brings back types that gained an account and
    // hides those that lost their last. Class rows are not in m_typeRows and stay visible even
    // when all their types are hidden.
    m_tree->unhideAll();
    for (OutlineItem* row : std::as_const(m_typeRows))
        if (row->numberOfItems() == 0)
            row->setHidden(true);
}

// Rebuilds the whole tree within the budget, which is in the clock's units. False means that time
// ran out: m_loaded stays false, and the next call starts over from empty groups instead of going
// on. True means that nothing is left to load, also when there is no context. The listener hears
// summaryWillReload on each try with a context, but summaryDidReload only after a complete one.
bool LedgerSummary::reload(double budget) {
    m_loaded = false;
    // The remembered figure is found by its row's address, and a new row could get the address of
    // one that is removed below.
    m_figured = {};
    if (!m_context)
        return true;
    if (m_listener)
        m_listener->summaryWillReload();
    buildGroups();
    QString error;
    const QList<LedgerAccount*> accounts = fetchAccounts(&error);
    // A failed fetch is logged and the load goes on without accounts, so it still ends as
    // complete, with empty groups.
    if (!error.isEmpty())
        log::error(QStringLiteral("Error: the accounts summary could not fetch its accounts: ") + error);
    Clock& clock = Clock::current();
    const double deadline = clock.now() + budget;
    qint64 counter = 0;
    // An account's legs go to its row in one step, or those read so far when the time is up, so that the tree
    // holds what adding them one by one would have put there.
    OutlineItem* run = nullptr;
    std::vector<QVariant> runLegs;
    auto endRun = [&] {
        if (run && !runLegs.empty())
            run->appendObjects(runLegs);
        runLegs.clear();
    };
    auto timeIsUp = [&] {
        // This is asked for each account and each leg, so the clock is read only on the first call
        // and then once every ClockInterval calls. A budget of 0 therefore ends the load at the
        // first question.
        if (counter++ % ClockInterval != 0 || clock.now() < deadline)
            return false;
        endRun();
        return true;
    };
    // The legs are collected before any row is added, so that the tree can reserve room for
    // accounts and legs together. An account without sub-accounts gets an empty list, because a
    // single row stands for its legs.
    std::vector<QList<LedgerTransaction*>> legsOf;
    legsOf.reserve(std::size_t(accounts.size()));
    qsizetype legCount = 0;
    for (LedgerAccount* account : accounts) {
        legsOf.push_back(showsLegs(account) ? account->transactions() : QList<LedgerTransaction*>());
        legCount += legsOf.back().size();
    }
    m_tree->reserveObjects(accounts.size() + legCount);
    for (qsizetype a = 0; a < accounts.size(); ++a) {
        LedgerAccount* account = accounts[a];
        if (timeIsUp())
            return false;
        insertObject(account);
        QList<LedgerTransaction*> legs = std::move(legsOf[std::size_t(a)]);
        if (legs.isEmpty())
            continue;
        sortByDate(legs);
        // The row is missing when insertObject found neither a parent's row nor a type row for the
        // account; its legs are then passed over.
        run = accountRow(account);
        runLegs.reserve(std::size_t(legs.size()));
        for (LedgerTransaction* leg : legs) {
            if (timeIsUp())
                return false;
            if (run && !leg->isDeleted())
                runLegs.push_back(objectValue(leg));
        }
        endRun();
    }
    // Set only now that every account and leg is in: the change handlers may patch a complete
    // tree, never a partial one.
    m_loaded = true;
    m_tree->invalidateRunningBalance(BalanceKey);
    if (m_listener)
        m_listener->summaryDidReload();
    return true;
}

// With a range, date order puts the legs inside it next to each other, so their running sum is one
// unbroken run. Legs without a valid date get the largest key and go last, and legs of the same
// moment keep the account's own order. Without a range the order is left alone.
void LedgerSummary::sortByDate(QList<LedgerTransaction*>& legs) const {
    if (!m_dateRange)
        return;
    std::vector<std::pair<qint64, LedgerTransaction*>> dated;
    dated.reserve(std::size_t(legs.size()));
    for (LedgerTransaction* leg : legs)
        dated.emplace_back(leg->date().isValid() ? leg->date().toMSecsSinceEpoch() : std::numeric_limits<qint64>::max(),
                           leg);
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < legs.size(); ++i)
        legs[i] = dated[std::size_t(i)].second;
}

OutlineItem* LedgerSummary::legsRowOf(const OutlineItem* accountRow) {
    if (!accountRow || accountRow->numberOfItems() == 0)
        return nullptr;
    // Looking at the first row is enough, because insertObject gives a new account row this leaf
    // before anything else goes into it.
    OutlineItem* first = accountRow->itemAtIndex(0).get();
    return isLegsRow(first) ? first : nullptr;
}

bool LedgerSummary::showLegsIn(OutlineItem* accountRow) {
    // Swaps the one row that stands for all legs for a row per live leg. Where the legs are listed
    // already, or the row is null, nothing changes and the answer is false, so callers need not
    // check first.
    OutlineItem* legsRow = legsRowOf(accountRow);
    if (!legsRow)
        return false;
    // Keeps the row alive after its container has let go of it.
    OutlineItemPtr hold = legsRow->pointer();
    legsRow->removeFromContainer();
    QList<LedgerTransaction*> legs = accountOfItem(accountRow)->transactions();
    sortByDate(legs);
    // Counting from 0 puts the legs before any sub-account's row.
    qsizetype at = 0;
    for (LedgerTransaction* leg : legs)
        if (!leg->isDeleted())
            accountRow->insertInItems(OutlineItem::create(objectValue(leg)), at++);
    return true;
}

// Figures the total for a row that stands for all legs. The two parts of the answer differ:
// included tells whether any leg counts, sum whether the amounts could be added. An account
// without legs gives neither, one whose amounts do not add up gives included without a sum.
LedgerSummary::LegsFigure LedgerSummary::legsFigure(const OutlineItem& legsRow) const {
    LegsFigure figure;
    LedgerAccount* account = accountOfItem(legsRow.container());
    if (!account || !m_context)
        return figure;
    const quint64 writes = m_context->valueWrites();
    // Inclusion and value are separate questions about the same row, and both come here. The last
    // answer serves again as long as the context has counted no further write of a value.
    if (m_figured.row == &legsRow && m_figured.writes == writes)
        return m_figured.figure;
    // The kept total covers every live leg, so it cannot answer for a date range.
    if (!m_dateRange)
        if (std::optional<MoneyValue> kept = keptLegsTotal(*account)) {
            figure = {true, kept};
            m_figured = {&legsRow, writes, figure};
            return figure;
        }
    for (LedgerTransaction* leg : account->transactions()) {
        if (leg->isDeleted() || (m_dateRange && !m_dateRange->containsDate(leg->date())))
            continue;
        const MoneyValue value = leg->freshCurrencyAmount();
        // The first leg that counts sets the sum and later ones add to it. After an addition fails
        // the sum stays empty: included is already true, so a later leg cannot start it afresh
        // with a partial total.
        if (!figure.included)
            figure.sum = value;
        else if (figure.sum)
            figure.sum = figure.sum->moneyValueByAdding(value);
        figure.included = true;
    }
    m_figured = {&legsRow, writes, figure};
    return figure;
}

// A leg gives its own amount; any other row is taken as the one that stands for an account's legs.
std::optional<MoneyValue> LedgerSummary::figureOf(const OutlineItem& item) const {
    if (LedgerTransaction* leg = legOf(&item))
        return leg->currencyAmount();
    return legsFigure(item).sum;
}

OutlineItem* LedgerSummary::accountRow(const LedgerAccount* account) const {
    // Null gives null, so insertObject can ask for the row of a parent that does not exist.
    if (!account)
        return nullptr;
    OutlineItemPtr item = m_tree->itemForObject(objectValue(const_cast<LedgerAccount*>(account)));
    return item.get();
}

OutlineItem* LedgerSummary::legRow(const LedgerTransaction* leg) const {
    if (!leg)
        return nullptr;
    return m_tree->itemForObject(objectValue(const_cast<LedgerTransaction*>(leg))).get();
}

// Adds the row of an account or a leg, unless it already has one or its account is not shown. An
// account goes under its parent's row, or under its type when the parent has no row, so parents
// must be inserted before their sub-accounts.
void LedgerSummary::insertObject(ManagedObject* object) {
    if (auto* account = dynamic_cast<LedgerAccount*>(object)) {
        if (accountRow(account) || !isShownLedger(account->ledger()))
            return;
        OutlineItem* container = accountRow(account->parentAccount());
        if (!container) {
            container = typeRow(account->type());
            if (!container)
                return;
            showTypeRow(container);
        }
        // A parent's row lists its legs before its sub-accounts.
        showLegsIn(accountOfItem(container) ? container : nullptr);
        OutlineItemPtr row = OutlineItem::create(objectValue(account));
        row->setExpandable(true);
        // The invalid object marks the leaf that isLegsRow looks for. It gives the account's row
        // something to sum without a tree row for each leg.
        if (!showsLegs(account))
            row->addObject(QVariant());
        insertAccountRow(container, row);
        return;
    }
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
        if (OutlineItem* row = accountRow(leg->account()); row && !legRow(leg)) {
            // Where one row stands for all legs nothing is added, but the figure on that row is
            // out of date.
            if (legsRowOf(row))
                m_tree->invalidateRunningBalance(BalanceKey);
            else
                row->addObject(objectValue(leg));
        }
}

void LedgerSummary::insertAccountRow(OutlineItem* container, const OutlineItemPtr& row) {
    // Where a reload puts it: after the accounts that come first by liquidity, then by name.
    const LedgerAccount* account = accountOfItem(row.get());
    qsizetype index = 0;
    // Rows that hold no account are stepped over, so the new row lands behind the legs. With
    // siblings of liquidity and name 10 A, 10 C and 20 B, a new 10 B stops at 10 C and goes in at
    // 1; a row equal in both keys goes after its equal.
    for (const OutlineItemPtr& sibling : container->items()) {
        const LedgerAccount* other = accountOfItem(sibling.get());
        if (account && other &&
            (other->liquidityLevel() > account->liquidityLevel() ||
             (other->liquidityLevel() == account->liquidityLevel() && other->name() > account->name())))
            break;
        ++index;
    }
    container->insertInItems(row, index);
}

void LedgerSummary::deleteObject(ManagedObject* object) {
    if (auto* account = dynamic_cast<LedgerAccount*>(object)) {
        // Its sub-accounts' rows go to their types, as on a type change, rather than vanish with it.
        if (OutlineItem* row = accountRow(account))
            for (const OutlineItemPtr& child : row->items())
                if (auto* sub = accountOfItem(child.get()); sub && !sub->isDeleted())
                    if (OutlineItem* type = typeRow(sub->type())) {
                        child->moveToContainer(type);
                        showTypeRow(type);
                    }
    }
    m_tree->removeObject(objectValue(object));
}

// Runs for a write of the type and also for each updated account, so it must change nothing when
// the row already stands where it belongs.
void LedgerSummary::accountTypeDidChange(LedgerAccount* account) {
    OutlineItem* type = typeRow(account->type());
    OutlineItem* row = accountRow(account);
    // A sub-account under its parent's row stays there.
    if (!type || !row || row->container() == type || accountRow(account->parentAccount()) == row->container())
        return;
    // Keeps the row, with everything below it, alive between leaving one container and entering
    // the next.
    OutlineItemPtr hold = row->pointer();
    row->removeFromContainer();
    insertAccountRow(type, hold);
    // Shows the new type if it was hidden and hides the old one if this was its last account.
    hideEmptyAccountGroups();
    if (m_listener)
        m_listener->summaryDidReload();
}

// ---- change handlers

void LedgerSummary::handleContextDidUpdate(const Notification& n) {
    // A reload has yet to finish and will read the new values itself.
    if (!m_loaded)
        return;
    auto* object = objectAs<ManagedObject>(n.userInfo.value(Notifying::ObjectKey));
    const QString key = n.userInfo.value(Notifying::KeyKey).toString();
    const QVariant oldValue = n.userInfo.value(Notifying::OldValueKey);
    const QVariant newValue = n.userInfo.value(Notifying::NewValueKey);
    if (!object || oldValue == newValue)
        return;
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object)) {
        if (key == QStringLiteral("account")) {
            // A new leg (an import's, by the thousand in one turn) had no row: rows only come.
            const bool hadRow = legRow(leg);
            // The old row must go first, because insertObject ignores a leg that still has one.
            m_tree->removeObject(objectValue(leg));
            insertObject(leg);
            // The account it left may show no legs of its own, whose figure moves all the same.
            m_tree->invalidateRunningBalance(BalanceKey);
            if (m_listener) {
                if (hadRow)
                    m_listener->summaryNeedsDisplay();
                else
                    m_listener->summaryNeedsDisplaySoon();
            }
        } else if (key == QStringLiteral("amount")) {
            // A leg with its own row restarts the sum there; otherwise the row that stands for its
            // account's legs takes the change. A leg whose account is not shown has neither, and
            // nothing happens.
            if (OutlineItem* row = legRow(leg))
                restartBalanceAt(row);
            else if (OutlineItem* legsRow = legsRowOf(accountRow(leg->account())))
                restartBalanceAt(legsRow);
        }
        return;
    }
    if (auto* account = dynamic_cast<LedgerAccount*>(object)) {
        if (key == LedgerAccount::Key::name && m_listener)
            m_listener->summaryNeedsDisplay();
        else if (key == LedgerAccount::Key::type)
            accountTypeDidChange(account);
    }
}

void LedgerSummary::handleContextDidChange(const Notification& n) {
    if (!m_loaded)
        return;
    // Structure means that account rows came, went or now list their legs; content means that only
    // leg rows did. Structure wins at the end, since a reload of the lists covers a redraw as
    // well.
    bool structure = false, content = false;
    for (const QVariant& v : n.userInfo.value(ObjectContext::InsertedObjectsKey).toList()) {
        if (auto* account = objectAs<LedgerAccount>(v)) {
            insertObject(account);
            structure = true;
        } else if (auto* leg = objectAs<LedgerTransaction>(v)) {
            if (leg->account() && isShownLedger(leg->account()->ledger())) {
                insertObject(leg);
                content = true;
            }
            // A leg of zero moves no sum, so it asks for no new walk here.
            if (leg->amount() != 0)
                m_tree->invalidateRunningBalance(BalanceKey);
        }
    }
    for (const QVariant& v : n.userInfo.value(ObjectContext::DeletedObjectsKey).toList()) {
        if (auto* account = objectAs<LedgerAccount>(v)) {
            deleteObject(account);
            structure = true;
        } else if (auto* leg = objectAs<LedgerTransaction>(v)) {
            const bool hadRow = legRow(leg);
            if (hadRow) {
                deleteObject(leg);
                content = true;
            }
            // A leg without a row of its own may have been its account's last.
            if (leg->amount() != 0 || !hadRow)
                m_tree->invalidateRunningBalance(BalanceKey);
        }
    }
    // A type change posts no update of its own: updated accounts are looked at here.
    for (const QVariant& v : n.userInfo.value(ObjectContext::UpdatedObjectsKey).toList())
        if (auto* account = objectAs<LedgerAccount>(v); account && !account->isDeleted()) {
            accountTypeDidChange(account);
            // An account that gained a sub-account lists its legs when expanded.
            if (showsLegs(account) && showLegsIn(accountRow(account)))
                structure = true;
        }
    if (!m_listener)
        return;
    if (structure)
        m_listener->summaryDidReload();
    else if (content)
        m_listener->summaryNeedsDisplay();
}

// ---- running balance

bool LedgerSummary::isIncluded(OutlineItem& item) const {
    // Every leaf of the tree is a leg, or the row of all of an account's legs; the walk asks about each of them.
    if (item.expandable())
        return false;
    // legsFigure has already applied the range to the legs, so a row is left out when none of its
    // account's legs counts.
    if (isLegsRow(&item))
        return legsFigure(item).included;
    if (!m_dateRange)
        return true;
    LedgerTransaction* leg = legOf(&item);
    return leg && m_dateRange->containsDate(leg->date());
}

QVariant LedgerSummary::runningBalanceValueForItem(OutlineController&, const QString& key, OutlineItem& item) {
    if (key != BalanceKey)
        return {};
    // The amount of the row alone: the tree does the adding up. Where the legs of an account could
    // not be added the answer is an invalid value, not a part of the sum.
    if (LedgerTransaction* leg = legOf(&item))
        return QVariant::fromValue(leg->currencyAmount());
    if (isLegsRow(&item))
        if (const std::optional<MoneyValue> sum = legsFigure(item).sum)
            return QVariant::fromValue(*sum);
    return {};
}

std::optional<bool> LedgerSummary::runningBalanceShouldIncludeItem(OutlineController&, const QString&,
                                                                   OutlineItem& item) {
    // The walk asks about every row in order: the row before this one is remembered for the restart question.
    m_previousSeen = m_lastSeen;
    m_previousIncluded = m_lastIncluded;
    m_lastSeen = &item;
    m_lastIncluded = isIncluded(item);
    return m_lastIncluded;
}

std::optional<bool> LedgerSummary::runningBalanceShouldResetFromItem(OutlineController&, const QString&,
                                                                     OutlineItem& item) {
    // The first leg of its account (the row walked before it is the account's row or another account's), or,
    // with a range, a leg after one left out.
    const OutlineItem* previous = m_lastSeen == &item ? m_previousSeen : nullptr;
    if (!previous || previous->container() != item.container() || previous->expandable())
        return true;
    return m_dateRange && !m_previousIncluded;
}

void LedgerSummary::didUpdateRunningBalance(OutlineController&, const QString& key) {
    if (key == BalanceKey && m_listener)
        m_listener->summaryBalancesDidChange();
}

void LedgerSummary::restartBalanceAt(OutlineItem* row) {
    const quint32 slot = OutlineItem::attributeKey(BalanceKey);
    OutlineItem* account = row ? row->container() : nullptr;
    // The tree's own restart needs one sum through the whole tree; here each account starts its own, so the
    // account's legs are walked again here, and its rows up, while the figures of every other account hold.
    if (!account || !accountOfItem(account) || m_tree->isRunningBalanceWalking(BalanceKey)) {
        m_tree->invalidateRunningBalance(BalanceKey);
        return;
    }
    const qsizetype start = account->indexOfItem(row);
    const qsizetype count = account->numberOfItems();
    // The figure before the changed row already sums what stands above it. With legs 10, 20, 30
    // and figures 10, 30, 60, a change of 20 to 25 picks up the 10 and writes 35 and 65.
    QVariant previous = start > 0 ? account->itemAtIndex(start - 1)->attributeValue(slot) : QVariant();
    bool previousIncluded = start > 0 && isIncluded(*account->itemAtIndex(start - 1));
    for (qsizetype i = start; i < count; ++i) {
        OutlineItem* item = account->itemAtIndex(i).get();
        if (item->expandable())
            break;
        // Cleared first, so that a leg outside the range keeps no old figure.
        item->setAttributeValue({}, slot);
        const bool included = isIncluded(*item);
        if (included) {
            // The same rule as in runningBalanceShouldResetFromItem. The two must stay in step, or
            // a patched balance would differ from a walked one.
            const bool reset = i == 0 || (m_dateRange && !previousIncluded);
            const std::optional<MoneyValue> value = figureOf(*item);
            std::optional<MoneyValue> sum = value;
            if (!reset) {
                const std::optional<MoneyValue> before = moneyOf(previous);
                sum = before ? before->moneyValueByAdding(*value) : std::nullopt;
            }
            // Either the amounts do not add up or the row before has no figure yet. A new walk of
            // the whole tree then replaces the rows already written here.
            if (!sum) {
                m_tree->invalidateRunningBalance(BalanceKey);
                return;
            }
            previous = QVariant::fromValue(*sum);
            item->setAttributeValue(previous, slot);
        } else if (!m_dateRange) {
            previous = {};
        }
        previousIncluded = included;
    }
    // An account's figure includes its sub-accounts', so every account above is figured again, the
    // innermost first because the next one reads its result. The loop ends at the type row, whose
    // total is added up when asked for.
    for (OutlineItem* up = account; accountOfItem(up); up = up->container())
        if (!refigureAccountRow(up)) {
            m_tree->invalidateRunningBalance(BalanceKey);
            return;
        }
    if (m_listener)
        m_listener->summaryBalancesDidChange();
}

// Sets an account row's figure from the figures of the rows directly in it, which must be up to
// date already. False means that two of them could not be added; the row then keeps its old figure
// and the caller has the tree walked again.
bool LedgerSummary::refigureAccountRow(OutlineItem* row) {
    const quint32 slot = OutlineItem::attributeKey(BalanceKey);
    std::optional<MoneyValue> total;
    bool any = false;
    auto add = [&](const QVariant& figure) {
        const std::optional<MoneyValue> value = moneyOf(figure);
        // A row without a figure adds nothing and is no failure.
        if (!value)
            return true;
        any = true;
        total = total ? total->moneyValueByAdding(*value) : value;
        return total.has_value();
    };
    const qsizetype count = row->numberOfItems();
    for (qsizetype i = 0; i < count; ++i) {
        OutlineItem* item = row->itemAtIndex(i).get();
        if (item->expandable()) {
            if (!add(item->attributeValue(slot)))
                return false;
            continue;
        }
        // A leg ends a run of summed legs when the next row is no included leg: its figure is that run's sum.
        if (!isIncluded(*item))
            continue;
        // Only the last figure of a run is added, as it holds the whole run. With a range and legs
        // 10 and 20 inside, one outside, then 5 inside, the figures are 10, 30, none and 5, and
        // the total is 30 + 5 = 35.
        OutlineItem* next = i + 1 < count ? row->itemAtIndex(i + 1).get() : nullptr;
        const bool runEnds = !next || next->expandable() || !isIncluded(*next);
        if (runEnds && !add(item->attributeValue(slot)))
            return false;
    }
    // When nothing had a figure the row's own is cleared, so it shows no amount instead of a zero.
    row->setAttributeValue(any ? QVariant::fromValue(*total) : QVariant(), slot);
    return true;
}

// ---- rows of the lists

int LedgerSummary::numberOfChildren(int tag, const Row& row) const {
    if (row.total)
        return 0;
    OutlineItem* item = row.item;
    if (!item) {
        if (tag < 0 || tag >= classCodes().size() || !classRow(classCodes()[tag]))
            return 0;
        // The extra row is the total, so a class with two visible types answers 3. A row without
        // an item is the top of a list, where the tag picks the class.
        return int(classRow(classCodes()[tag])->numberOfVisibleItems()) + 1;
    }
    if (!item->expandable())
        return 0;
    const int visible = int(item->numberOfVisibleItems());
    // A type ends with a total as well; an account does not, since its own row shows its sum.
    return isCodeRow(item) ? visible + 1 : visible;
}

LedgerSummary::Row LedgerSummary::child(int tag, const Row& row, int index) const {
    OutlineItem* parent = row.item;
    if (!parent) {
        if (tag < 0 || tag >= classCodes().size())
            return {};
        parent = classRow(classCodes()[tag]);
    }
    if (!parent || row.total)
        return {};
    const qsizetype visible = parent->numberOfVisibleItems();
    if (index >= 0 && index < visible)
        return {parent->visibleItemAtIndex(index).get(), false};
    // The index just past the visible rows is the total counted in numberOfChildren. It reuses its
    // parent's item, and only the flag tells the two apart.
    if (index == visible && isCodeRow(parent))
        return {parent, true};
    return {};
}

bool LedgerSummary::isExpandable(const Row& row) const {
    if (row.total || !row.item)
        return false;
    // In the tree every account row is expandable, if only to hold the row for its legs, so the
    // model is asked whether there are sub-accounts to show.
    if (LedgerAccount* account = accountOfItem(row.item))
        return !account->childAccounts().isEmpty();
    return row.item->expandable();
}

LedgerAccount* LedgerSummary::accountOf(const Row& row) { return row.total ? nullptr : accountOfItem(row.item); }

std::optional<MoneyValue> LedgerSummary::balance(const Row& row) const {
    if (!row.item)
        return std::nullopt;
    const quint32 slot = OutlineItem::attributeKey(BalanceKey);
    if (!row.total)
        return moneyOf(row.item->attributeValue(slot));
    // A type's total adds its account rows (each already holding its sub-accounts' legs); a class's, its types'.
    std::optional<MoneyValue> sum;
    // A type with accounts at 100 and 250 gives 350, and a class adds its types the same way by
    // calling this method again. Children without a figure are passed over, but two figures that
    // cannot be added leave the whole total empty.
    for (const OutlineItemPtr& child : row.item->items()) {
        std::optional<MoneyValue> figure;
        if (accountOfItem(child.get()))
            figure = moneyOf(child->attributeValue(slot));
        else if (isCodeRow(child.get()))
            figure = balance({child.get(), true});
        if (!figure)
            continue;
        sum = sum ? sum->moneyValueByAdding(*figure) : figure;
        if (!sum)
            return std::nullopt;
    }
    // Every total adds up the books in their home currency, whatever currency its accounts happen to share, as
    // the net worth and the totals beside it do.
    if (sum && sum->homeCurrency())
        return MoneyValue(nullptr, std::nullopt, sum->homeCurrency(), sum->homeCurrencyAmount(), nullptr, std::nullopt,
                          sum->homeCurrency(), sum->homeCurrencyAmount());
    return sum;
}

QVariant LedgerSummary::value(const Row& row, const QString& column) const {
    if (!row.item)
        return {};
    if (column == BalanceKey) {
        // A type's own row shows how many accounts it holds, sub-accounts included; its money
        // stands on the total row.
        if (!row.total && isCodeRow(row.item))
            return countText(countAccountRows(row.item), localizedString(QStringLiteral("%1 account")),
                             localizedString(QStringLiteral("%1 accounts")));
        const std::optional<MoneyValue> figure = balance(row);
        return figure ? QVariant::fromValue(*figure) : QVariant();
    }
    if (column == NameColumn) {
        if (row.total) {
            const FourCharCode code = codeOf(row.item);
            // The code of a total may be a class's or a type's, so the class title is tried first
            // and the type's title is used when that is empty.
            QString title = AccountType::classTitle(code);
            if (title.isEmpty())
                title = AccountType::title(code);
            return formatText(localizedString(QStringLiteral("%@ Total")), {title});
        }
        if (isCodeRow(row.item))
            return AccountType::title(codeOf(row.item));
        if (LedgerAccount* account = accountOfItem(row.item))
            return account->name();
        if (LedgerTransaction* leg = legOf(row.item))
            return leg->name();
    }
    return {};
}

// Answers the code by which invertsSign decides about a row. A leg gets the same code as no row at
// all, one whose sign is not inverted.
FourCharCode LedgerSummary::signCode(const Row& row) {
    if (!row.item)
        return AccountType::OtherAsset;
    if (row.total || isCodeRow(row.item))
        return codeOf(row.item);
    if (LedgerAccount* account = accountOfItem(row.item))
        return account->type();
    return AccountType::OtherAsset;
}

bool LedgerSummary::invertsSign(FourCharCode code) {
    // Of the types in the equity class only Expense is not listed here, so like the asset codes it
    // keeps its sign.
    switch (code) {
    case AccountType::LiabilityClass:
    case AccountType::EquityClass:
    case AccountType::CreditCard:
    case AccountType::CreditLine:
    case AccountType::Loan:
    case AccountType::Payable:
    case AccountType::OtherLiability:
    case AccountType::Income:
    case AccountType::Equity:
        return true;
    default:
        return false;
    }
}

std::optional<MoneyValue> LedgerSummary::netWorth() const {
    // The liabilities are added, not subtracted, because their figures carry their own sign:
    // assets of 1000 and liabilities of -300 give 700. When the liabilities have no figure the
    // assets stand alone.
    const std::optional<MoneyValue> assets = balance({classRow(AccountType::AssetClass), true});
    if (!assets)
        return std::nullopt;
    const std::optional<MoneyValue> liabilities = balance({classRow(AccountType::LiabilityClass), true});
    if (!liabilities)
        return assets;
    return assets->moneyValueByAdding(*liabilities);
}

// ---- date range

QString LedgerSummary::subtitle() const {
    if (!m_dateRange)
        return {};
    return m_dateRange->localizedDescription(CalendarDateInterval::FullStyle, CalendarDateInterval::NoStyle);
}

void LedgerSummary::saveDateRange(PaneSettings& settings) const {
    if (!m_dateRange) {
        // Empty values replace both stored ends; otherwise restoreDateRange would bring the old
        // range back.
        settings.setValue({}, StartDateKey);
        settings.setValue({}, EndDateKey);
        return;
    }
    if (m_dateRange->startDate().isValid())
        settings.setValue(m_dateRange->startDate(), StartDateKey);
    if (m_dateRange->endDate().isValid())
        settings.setValue(m_dateRange->endDate(), EndDateKey);
}

void LedgerSummary::restoreDateRange(const PaneSettings& settings) {
    bool bad = false;
    const QDateTime start = storedDate(settings.value(StartDateKey), StartDateKey, &bad);
    const QDateTime end = storedDate(settings.value(EndDateKey), EndDateKey, &bad);
    // One readable end is enough to set a range. With neither, the present range stays as it is.
    // Nothing is loaded here, and the legs get their date order in reload, so a restored range
    // needs a reload after it.
    if (!start.isValid() && !end.isValid())
        return;
    m_dateRange = CalendarDateInterval(start, end);
}

} // namespace wf

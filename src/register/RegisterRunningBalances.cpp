#include "register/RegisterRunningBalances.h"

#include "document/AccountingDocument.h"
#include "foundation/Formatter.h"
#include "foundation/MoneyValue.h"
#include "model/AccountType.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/InvestmentTransaction.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/Predicate.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterColumnHelpers.h"
#include "uikit/OutlineEnumerator.h"

#include <QTimer>
#include <algorithm>
#include <numeric>
#include <typeinfo>

namespace wf {

using namespace registercolumn;

namespace {

// Rows are nearly always plain legs, known by their exact class without a search of the class tree.
LedgerTransaction* plainLeg(const QVariant& value) {
    Object* object = toObject(value);
    return object && typeid(*object) == typeid(LedgerTransaction) ? static_cast<LedgerTransaction*>(object) : nullptr;
}

QVariant decimalValue(const Decimal& d) { return QVariant::fromValue(d); }

// The leg's debit, or minus its credit, in the home currency at its places; nothing without one. A walk reads
// each leg once: its money value is not kept.
QVariant homeWorthOf(const LedgerTransaction& leg) {
    const MoneyValue value = leg.freshCurrencyAmount();
    const std::optional<Decimal> home = value.homeCurrencyAmount();
    if (!home)
        return {};
    return decimalValue(home->rounding(*value.homeCurrency()));
}

qint64 dayOf(const QDateTime& date) { return date.date().toJulianDay(); }

// Whether an entered leg counts in the balance: all of them, the cleared ones, or those up to today.
bool legCounts(const QString& key, const LedgerTransaction& leg) {
    if (key == LedgerTransactionsViewController::ClearedBalanceKey)
        return leg.clearedDate().isValid();
    if (key == LedgerTransactionsViewController::CurrentBalanceKey)
        return dayOf(leg.date()) <= Clock::current().todayJulianDay();
    return true;
}

// One sort key's values of every counted row, for the register's own order: read straight from plain legs where
// the tree has a typed reader and it reads every row, else through the key path as the sorts read it.
class OwnOrderColumn {
public:
    using Kind = OutlineController::TypedSortKind;

    OwnOrderColumn(OutlineController& tree, const QString& key, const std::vector<OutlineItem*>& rows,
                   const std::function<QVariant(OutlineItem&)>& read) {
        if (const OutlineController::TypedSortReader* reader = tree.typedSortReader(key)) {
            m_typed.resize(rows.size());
            for (std::size_t i = 0; i < rows.size() && !m_typed.empty(); ++i) {
                OutlineController::TypedSortValue& t = m_typed[i];
                t.kind = (*reader)(rows[i]->object(), *tree.localInstants(), t.integer, t.decimal);
                if (t.kind == Kind::Unknown || (t.kind == Kind::Decimal && m_kind == Kind::Integer) ||
                    (t.kind == Kind::Integer && m_kind == Kind::Decimal))
                    m_typed.clear(); // a row it cannot read, or values of two kinds: the whole key is read as sorts do
                else if (t.kind != Kind::Nil)
                    m_kind = t.kind;
            }
        }
        if (!m_typed.empty())
            return;
        m_values.reserve(rows.size());
        for (OutlineItem* row : rows)
            m_values.emplace_back(read(*row), tree.localInstants());
    }

    // As compareSortValues orders them.
    int compare(std::size_t a, std::size_t b) const {
        return m_typed.empty() ? compareSortValues(m_values[a], m_values[b]) : m_typed[a].compare(m_typed[b]);
    }

private:
    Kind m_kind = Kind::Unknown;
    std::vector<OutlineController::TypedSortValue> m_typed;
    std::vector<OutlineSortValue> m_values;
};

} // namespace

RegisterRunningBalances::RegisterRunningBalances(Register& pane) : m_pane(pane) {}

bool RegisterRunningBalances::runningBalanceShouldIncludeObject(const QString& key, ManagedObject* object) const {
    if (!object || dynamic_cast<GenericGroup*>(object))
        return false;
    if (key != Register::ClearedBalanceKey && key != Register::CurrentBalanceKey)
        return true;
    // Memorized and scheduled legs are never cleared and have no entry date.
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    return leg && legCounts(key, *leg);
}

QVariant RegisterRunningBalances::runningBalanceValueForItem(OutlineController&, const QString&, OutlineItem& item) {
    return rowValue(item, countsHomeWorth());
}

QVariant RegisterRunningBalances::rowValue(OutlineItem& item, bool homeWorth) {
    // A plain leg's cells are its own debit and credit: read without the key-value road of a cell.
    LedgerTransaction* leg = plainLeg(item.object());
    if (!leg && homeWorth)
        leg = objectAs<LedgerTransaction>(item.object());
    if (leg) {
        if (leg->investmentTransaction())
            return decimalValue(Decimal());
        if (homeWorth)
            return homeWorthOf(*leg);
        if (const std::optional<Decimal> d = leg->debitAmount())
            return decimalValue(*d);
        if (const std::optional<Decimal> c = leg->creditAmount())
            return decimalValue(c->negated());
        return decimalValue(Decimal());
    }
    // Memorized and scheduled legs have no worth of their own to add up with another currency's.
    if (isGroupRow(item) || homeWorth)
        return {};
    if (auto d = toDecimal(m_pane.valueForKey(LedgerTransaction::Key::debitAmount, item)))
        return decimalValue(*d);
    if (auto c = toDecimal(m_pane.valueForKey(LedgerTransaction::Key::creditAmount, item)))
        return decimalValue(c->negated());
    return decimalValue(Decimal());
}

std::optional<bool> RegisterRunningBalances::runningBalanceShouldIncludeItem(OutlineController&, const QString& key,
                                                                             OutlineItem& item) {
    // A plain leg skips the class checks: rows are nearly always plain legs.
    if (LedgerTransaction* leg = plainLeg(item.object()))
        return legCounts(key, *leg);
    return runningBalanceShouldIncludeObject(key, managed(item.object()));
}

std::optional<bool> RegisterRunningBalances::runningBalanceShouldResetFromItem(OutlineController&, const QString& key,
                                                                               OutlineItem&) {
    // Sorted by balance, each row starts from the balance before it in the register's own order.
    if (key == Register::BalanceKey && sortsByBalance())
        return true;
    return std::nullopt;
}

std::optional<QVariant> RegisterRunningBalances::runningBalanceOpeningBalanceForItem(OutlineController& controller,
                                                                                     const QString& key,
                                                                                     OutlineItem& item) {
    if (key == Register::BalanceKey && sortsByBalance()) {
        const OwnOrderBalances& balances = ownOrderBalances();
        const auto figure = balances.figures.constFind(toObject(item.object()));
        const std::optional<Decimal> value = toDecimal(runningBalanceValueForItem(controller, key, item));
        if (figure == balances.figures.cend() || !value)
            return QVariant();
        try {
            return decimalValue(figure->subtracting(*value));
        } catch (const Exception&) {
            return QVariant();
        }
    }
    return openingBalance(key, item);
}

bool RegisterRunningBalances::sortsByBalance() const {
    const QStringList& keys = m_pane.outlineController()->sortKeyPaths();
    return !keys.isEmpty() && keys.first() == Register::BalanceKey;
}

QVariant RegisterRunningBalances::sortValue(const OutlineItem& item) {
    const OwnOrderBalances& balances = ownOrderBalances();
    if (!isGroupRow(item)) {
        const auto figure = balances.figures.constFind(toObject(item.object()));
        return figure == balances.figures.cend() ? QVariant() : decimalValue(*figure);
    }
    // A group sorts by the first figure among its rows, as it sorts by any other value of theirs.
    OutlineItemPtr self = std::const_pointer_cast<OutlineItem>(item.pointer());
    for (OutlineEnumerator below = self->depthFirstEnumerator(); OutlineItemPtr row = below.nextObject();) {
        if (isGroupRow(*row))
            continue;
        if (const auto figure = balances.figures.constFind(toObject(row->object())); figure != balances.figures.cend())
            return decimalValue(*figure);
    }
    return {};
}

const Decimal* RegisterRunningBalances::ownOrderFigure(const void* object) {
    const OwnOrderBalances& balances = ownOrderBalances();
    const auto figure = balances.figures.constFind(object);
    return figure == balances.figures.cend() ? nullptr : &*figure;
}

void RegisterRunningBalances::rowsWillReload() {
    ++m_reloads;
    for (QString& caption : m_wholeCaptions)
        caption.clear();
}

const RegisterRunningBalances::OwnOrderBalances& RegisterRunningBalances::ownOrderBalances() {
    if (m_ownOrderHeld && m_ownOrder.rows >= 0)
        return m_ownOrder;
    const ObjectContext* context = m_pane.context();
    const quint64 writes = context ? context->valueWrites() : 0;
    const qint64 rows = m_pane.outlineController()->totalNumberOfItems();
    if (m_ownOrder.writes != writes || m_ownOrder.rows != rows || m_ownOrder.reloads != m_reloads ||
        m_ownOrder.range != m_pane.dateRange()) {
        m_ownOrder.writes = writes;
        m_ownOrder.rows = rows;
        m_ownOrder.reloads = m_reloads;
        m_ownOrder.range = m_pane.dateRange();
        makeOwnOrderBalances(m_ownOrder);
    }
    return m_ownOrder;
}

void RegisterRunningBalances::makeOwnOrderBalances(OwnOrderBalances& balances) {
    balances.figures.clear();
    balances.total.reset();
    OutlineController& tree = *m_pane.outlineController();
    const QString& key = Register::BalanceKey;
    // Every counted row, hidden ones too, with the values of the register's own sort read once each.
    const QStringList sortKeys = m_pane.columnLayout().defaultSortKeyPaths();
    std::vector<OutlineItem*> rows;
    std::vector<Decimal> values;
    for (OutlineEnumerator all = tree.depthFirstEnumerator(); OutlineItemPtr item = all.nextObject();) {
        if (isGroupRow(*item))
            continue;
        if (const auto include = runningBalanceShouldIncludeItem(tree, key, *item); include && !*include)
            continue;
        const std::optional<Decimal> value = toDecimal(runningBalanceValueForItem(tree, key, *item));
        if (!value)
            continue;
        rows.push_back(item.get());
        values.push_back(*value);
    }
    if (rows.empty())
        return;
    std::vector<OwnOrderColumn> columns;
    columns.reserve(std::size_t(sortKeys.size()));
    for (const QString& sortKey : sortKeys)
        columns.emplace_back(tree, sortKey, rows, [&](OutlineItem& item) {
            return m_pane.rowSortValue(item, sortKey, [&] { return valueForKeyPath(item.object(), sortKey); });
        });
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (const OwnOrderColumn& column : columns)
            if (const int r = column.compare(a, b))
                return r < 0;
        return false;
    });
    std::optional<Decimal> sum = toDecimal(openingBalance(key, *rows[order.front()]));
    try {
        for (const std::size_t i : order) {
            sum = sum ? sum->adding(values[i]) : values[i];
            balances.figures.insert(toObject(rows[i]->object()), *sum);
        }
        balances.total = sum;
    } catch (const Exception&) {
        // Past what a decimal holds: the rows after it have no figure, as a walk's failed sum leaves them.
    }
}

QVariant RegisterRunningBalances::openingBalance(const QString& key, OutlineItem& item) {
    auto* leg = objectAs<LedgerTransaction>(item.object());
    if (!leg || !leg->account())
        return decimalValue(Decimal());
    return openingBalance(key, leg->account()->type());
}

QVariant RegisterRunningBalances::openingBalance(const QString& key, FourCharCode type) {
    const Decimal zero;
    // Accounts in several currencies open at zero rather than at a sum of unlike amounts.
    if (m_pane.ledgerViewType() != Register::LedgerViewType || !m_pane.dateRange() ||
        !m_pane.dateRange()->first.isValid() || !m_pane.context() || countsHomeWorth())
        return decimalValue(zero);
    if (type == AccountType::Income || type == AccountType::Expense)
        return decimalValue(zero);
    const QDateTime start = m_pane.dateRange()->first;
    QList<Predicate> parts;
    if (!m_pane.accounts().isEmpty()) {
        QList<Predicate> accounts;
        for (LedgerAccount* a : m_pane.accounts())
            accounts << Predicate::withFormat(QStringLiteral("account == %@"), QVariantList{objectValue(a)});
        parts << (accounts.size() == 1 ? accounts.first() : Predicate::orPredicate(accounts));
    }
    parts << Predicate::withFormat(QStringLiteral("%K < %@"), {QStringLiteral("journalEntry.date"), start});
    if (key == Register::CurrentBalanceKey && dayOf(start) > dayOf(Clock::current().currentDateTime()))
        parts << Predicate::falsePredicate();
    if (key == Register::ClearedBalanceKey)
        parts << Predicate::withFormat(QStringLiteral("clearedDate != nil"));
    FetchRequest request(QStringLiteral("LedgerTransaction"));
    request.setPredicate(parts.size() == 1 ? parts.first() : Predicate::andPredicate(parts));
    QList<ManagedObject*> legs;
    try {
        legs = m_pane.context()->executeFetch(request);
    } catch (const Exception& e) {
        // The balance goes on from zero; the user is told once the walk has handed back control, since an
        // alert's event loop inside the walk would run the walk again.
        if (!m_openingBalanceErrorPending) {
            m_openingBalanceErrorPending = true;
            const Error error = Error::withDescription(ErrorDomain::Program, 0, e.reason());
            std::weak_ptr<int> alive = m_lifetime;
            QTimer::singleShot(0, [this, alive, error] {
                if (alive.expired())
                    return;
                m_openingBalanceErrorPending = false;
                guarded([&] { m_pane.document()->presentError(error); }, "opening balance");
            });
        }
        return decimalValue(zero);
    }
    Currency* currency = nullptr;
    bool first = true, usable = true, any = false;
    Decimal sum;
    for (ManagedObject* o : legs) {
        auto* l = dynamic_cast<LedgerTransaction*>(o);
        if (!l || !runningBalanceShouldIncludeObject(key, l))
            continue;
        if (first) {
            currency = l->currency();
            first = false;
        } else if (l->currency() != currency) {
            usable = false;
            break;
        }
        any = true;
        sum = sum.adding(Decimal::fromDouble(l->amount()), currency);
    }
    if (!usable || !any)
        return decimalValue(zero);
    // The currency's own rounding and scale.
    if (!currency)
        return decimalValue(sum);
    return decimalValue(sum.rounded(currency->scale(), currency->roundingMode()));
}

void RegisterRunningBalances::didUpdateRunningBalance(OutlineController&, const QString& key) {
    if (m_pane.view())
        m_pane.view()->redrawColumn(key);
    refreshBalanceOutlets();
    if (m_pane.view())
        m_pane.view()->runningBalanceDidEnd(key);
}

void RegisterRunningBalances::runningBalanceDidWalkPart(OutlineController&, const QString& key) {
    // The rows just below a changed amount show their new balances at once; the captions wait for the end.
    if (m_pane.view())
        m_pane.view()->redrawColumn(key);
}

QString RegisterRunningBalances::balanceText(const QVariant& figure) const {
    if (!figure.isValid() || figure.isNull())
        return tr("N/A");
    const RegisterColumn* column = m_pane.tableColumnWithIdentifier(Register::BalanceKey);
    // In the shown accounts' currency, places and code, as the column shows the rows' balances.
    if (column && column->formatter) {
        const QList<LedgerAccount*>& accounts = m_pane.accounts();
        return column->figureText(figure, countsHomeWorth()    ? homeCurrencyOf(m_pane.document())
                                          : accounts.isEmpty() ? nullptr
                                                               : accounts.first()->currency());
    }
    return Register::textOf(figure);
}

bool RegisterRunningBalances::countsHomeWorth() const {
    const QList<LedgerAccount*>& accounts = m_pane.accounts();
    const ObjectContext* context = m_pane.context();
    const quint64 writes = context ? context->valueWrites() : 0;
    if (!m_mixAnswer || m_mixAnswer->accounts != accounts.constData() || m_mixAnswer->count != accounts.size() ||
        m_mixAnswer->writes != writes)
        m_mixAnswer = MixAnswer{accounts.constData(), accounts.size(), writes, mixCurrencies(accounts)};
    return m_mixAnswer->mixed;
}

bool RegisterRunningBalances::countsAnyRow(const QString& key) {
    OutlineController& tree = *m_pane.outlineController();
    for (OutlineEnumerator all = tree.depthFirstEnumerator(); OutlineItemPtr item = all.nextObject();) {
        if (isGroupRow(*item))
            continue;
        if (const auto include = runningBalanceShouldIncludeItem(tree, key, *item); include && !*include)
            continue;
        if (toDecimal(runningBalanceValueForItem(tree, key, *item)))
            return true;
    }
    return false;
}

QVariant RegisterRunningBalances::emptyBalance(const QString& key) {
    // With no row to count, the accounts hold what they held before the range: nothing without one.
    if (m_pane.ledgerViewType() != Register::LedgerViewType)
        return {};
    const QList<LedgerAccount*>& accounts = m_pane.accounts();
    return openingBalance(key, accounts.isEmpty() ? AccountType::OtherAsset : accounts.first()->type());
}

void RegisterRunningBalances::refreshBalanceOutlets() {
    if (!m_pane.view())
        return;
    const OutlineController& tree = *m_pane.outlineController();
    const QString keys[3] = {Register::BalanceKey, Register::ClearedBalanceKey, Register::CurrentBalanceKey};
    const QString titles[3] = {tr("Balance: %1"), tr("Cleared Balance: %1"), tr("Current Balance: %1")};
    QStringList captions;
    for (int i = 0; i < 3; ++i) {
        // A figure still being summed is no balance: the last whole one stays, or the caption says it is coming.
        if (tree.isRunningBalanceWalking(keys[i])) {
            captions << (m_wholeCaptions[i].isEmpty() ? titles[i].arg(tr("Calculating%1").arg(QChar(0x2026)))
                                                      : m_wholeCaptions[i]);
            continue;
        }
        // Sorted by balance, the rows' figures start afresh at each row: the whole balance is the last one's.
        QVariant figure = tree.attributeValueForKey(keys[i]);
        if (i == 0 && sortsByBalance()) {
            const std::optional<Decimal>& total = ownOrderBalances().total;
            figure = total ? decimalValue(*total) : QVariant();
        }
        if ((!figure.isValid() || figure.isNull()) && !countsAnyRow(keys[i]))
            figure = emptyBalance(keys[i]);
        m_wholeCaptions[i] = titles[i].arg(balanceText(figure));
        captions << m_wholeCaptions[i];
    }
    m_pane.view()->setBalanceCaptions(captions);
}

} // namespace wf

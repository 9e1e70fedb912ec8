/*
 * Presents one budget as a two-level item model: two fixed group rows with the budget's lines
 * below them. reload fills the two line lists, data reads the cells from them, and each line's
 * figures are computed at the first request and cached. Edits made through setData and changes
 * reported to contextChanged meet in linesChanged, which drops the cached figures before it tells
 * the views to repaint. setBudgets and setDateRange only store what they are given, so a reload
 * has to follow before rows and figures match it.
 */
#include "library/BudgetOutline.h"

#include "foundation/MoneyFormatter.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/CalendarEvent.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"

#include <QColor>
#include <QFont>
#include <QSet>
#include <algorithm>

namespace wf {

namespace {

// Internal ids: 0 for a group row, else the group's number plus one for its lines.
constexpr quintptr GroupId = 0;

// A line whose account is gone gets an empty name.
QString accountName(const BudgetAmount* line) { return line->account() ? line->account()->name() : QString(); }

// Null for no line as well as for a line without an account, so data can pass lineAt's result on
// unchecked.
const Currency* currencyOf(const BudgetAmount* line) {
    return line && line->account() ? line->account()->currency() : nullptr;
}

} // namespace

// The array is read by column number, so its order must follow the Column enum: 3 gives
// "budgeted". A number outside the enum gives an empty string.
QString BudgetOutline::columnIdentifier(int column) {
    static const char* const ids[] = {"label", "amount", "frequency", "budgeted", "actual", "available"};
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(ids[column]) : QString();
}

QList<std::pair<FourCharCode, QString>> BudgetOutline::frequencies() {
    // A budget repeats by the codes a schedule does, offered alike.
    return CalendarEvent::titledFrequencies();
}

BudgetOutline::BudgetOutline(ObjectContext* context, AccountingLibrary* library, QObject* parent)
    : QAbstractItemModel(parent), m_context(context), m_library(library) {
    auto& center = NotificationCenter::defaultCenter();
    m_observations.emplace_back(
        ObjectContext::ObjectsDidChangeNotification, context, [this](const Notification& n) { contextChanged(n); },
        center);
    // The budgets, lines and library belong to the context that is going away, so all pointers to
    // them are dropped inside one model reset. With m_context null, setData and setComment refuse
    // from then on.
    m_observations.emplace_back(
        ObjectContext::WillGoAwayNotification, context,
        [this](const Notification&) {
            beginResetModel();
            m_budgets.clear();
            m_income.clear();
            m_expenses.clear();
            m_figures.clear();
            m_lost = nullptr;
            m_context = nullptr;
            m_library = nullptr;
            endResetModel();
            m_observations.clear();
        },
        center);
}

BudgetOutline::~BudgetOutline() = default;

// Unless the list holds exactly one budget, currentBudget answers null and a reload leaves both
// groups empty. Clearing m_lost keeps a later Undo from replacing the choice made here.
void BudgetOutline::setBudgets(const QList<Budget*>& budgets) {
    m_budgets = budgets;
    m_lost = nullptr;
}

// Gathers the accounts that already have a live line, then makes one for each other live account
// of the library. With accounts A, B and C and lines for A and B, one line is made and 1 returned.
// The account's type is not looked at, though reload shows only income and expense lines.
int BudgetOutline::insertMissingAmounts(Budget* budget, AccountingLibrary* library) {
    if (!budget || !library)
        return 0;
    ObjectContext* context = budget->managedObjectContext();
    // Compared as sets: equal counts can still hide a missing account.
    QSet<LedgerAccount*> covered;
    for (BudgetAmount* amount : budget->budgetAmounts())
        if (amount && !amount->isDeleted() && amount->account())
            covered.insert(amount->account());
    int made = 0;
    // Lasts until the function returns, so it covers the inserts and the setters in the loop.
    UndoManager::Paused paused(context ? context->undoManager() : nullptr);
    for (LedgerAccount* account : library->accounts()) {
        if (!account || account->isDeleted() || covered.contains(account))
            continue;
        auto* line = context->insert<BudgetAmount>(BudgetAmount::EntityName);
        line->setAccount(account);
        line->setFrequency(BudgetAmount::NoFrequency);
        line->setType(BudgetAmount::FlatAmount);
        line->setBudget(budget);
        // Keeps an account that the library lists twice from getting two lines.
        covered.insert(account);
        ++made;
    }
    return made;
}

// The lists are replaced as a whole, so the work sits between the begin and end of a model reset;
// indexes that views held before it are no longer valid.
void BudgetOutline::reload() {
    beginResetModel();
    m_income.clear();
    m_expenses.clear();
    m_figures.clear();
    if (Budget* budget = currentBudget(); budget && !budget->isDeleted()) {
        // Has to come before the loop, which sorts the new lines into the groups along with the
        // old ones.
        insertMissingAmounts(budget, m_library);
        for (BudgetAmount* line : budget->budgetAmounts()) {
            if (!line || line->isDeleted() || !line->account())
                continue;
            // Lines of other account types stay in the budget but get no row here.
            if (line->account()->type() == AccountType::Income)
                m_income << line;
            else if (line->account()->type() == AccountType::Expense)
                m_expenses << line;
        }
        // Compares names by the rules of the user's locale. As the sort is stable, lines with
        // equal names keep the order in which the budget listed them.
        const auto byName = [](const BudgetAmount* a, const BudgetAmount* b) {
            return QString::localeAwareCompare(accountName(a), accountName(b)) < 0;
        };
        std::stable_sort(m_income.begin(), m_income.end(), byName);
        std::stable_sort(m_expenses.begin(), m_expenses.end(), byName);
    }
    endResetModel();
}

// The id alone tells a cell's place in the tree: the third expense line has row 2 and id 2, its
// group's row 1 plus one. Group cells have id 0.
QModelIndex BudgetOutline::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid())
        return row < 2 ? createIndex(row, column, GroupId) : QModelIndex();
    // A line has no children, so a parent with any id but 0 gives an invalid index, as does a row
    // past the group's end.
    if (parent.internalId() != GroupId || row >= lines(Group(parent.row())).size())
        return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

// Takes the one off again: id 2 leads to group row 1, the expenses. The parent lies in column 0,
// the only column for which rowCount reports children.
QModelIndex BudgetOutline::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == GroupId)
        return {};
    return createIndex(int(child.internalId() - 1), 0, GroupId);
}

int BudgetOutline::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return 2;
    if (parent.internalId() == GroupId && parent.column() == 0)
        return int(lines(Group(parent.row())).size());
    return 0;
}

int BudgetOutline::columnCount(const QModelIndex&) const { return ColumnCount; }

// A group row has no line. QList::value answers null for a row past the end, so an index kept from
// before the list shrank does not read beyond it.
BudgetAmount* BudgetOutline::lineAt(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == GroupId)
        return nullptr;
    return lines(Group(index.internalId() - 1)).value(index.row());
}

// Keeps an empty answer too, so a line without a period is not worked out again at each repaint.
// The cache does not know which range it was filled for: after setDateRange the old figures stay
// until reload or purgeFigures drops them.
std::optional<BudgetFigures::Figures> BudgetOutline::figures(BudgetAmount* line) const {
    if (!line || line->isDeleted())
        return std::nullopt;
    auto found = m_figures.find(line);
    if (found == m_figures.end()) {
        // Counts only requests the cache could not answer.
        ++m_computed;
        found = m_figures.insert(line, BudgetFigures::figures(*line, m_range, isIncome(line)));
    }
    return *found;
}

// Emits nothing; a caller that wants the views to ask again has to signal it, as linesChanged
// does.
void BudgetOutline::purgeFigures(BudgetAmount* line) {
    if (line)
        m_figures.remove(line);
    else
        m_figures.clear();
}

// Lines without figures are skipped: home amounts of 100 and 50 beside a line with none give 150.
// A column other than budgeted and actual is summed as available, so callers should pass figure
// columns only.
Decimal BudgetOutline::groupTotal(Group group, int column) const {
    // Lines keep their accounts' currencies; the group adds what each is worth at home.
    Decimal sum;
    for (BudgetAmount* line : lines(group))
        if (const auto f = figures(line))
            sum = sum + (column == BudgetedColumn ? f->home.budgeted
                         : column == ActualColumn ? f->home.actual
                                                  : f->home.available);
    return sum;
}

const Currency* BudgetOutline::homeCurrency() const { return m_library ? m_library->homeCurrency() : nullptr; }

// Cells with text or a frequency are answered at once. Figure cells of lines and groups only set
// the value, which the common part at the end turns into a decimal, money text, alignment or
// colour.
QVariant BudgetOutline::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int column = index.column();
    // Relies on the enum listing the three figure columns last.
    const bool figureColumn = column >= BudgetedColumn;
    std::optional<Decimal> value;
    if (index.internalId() == GroupId) {
        const Group group = Group(index.row());
        if (column == LabelColumn && (role == Qt::DisplayRole || role == Qt::EditRole))
            return group == IncomeGroup ? tr("Income") : tr("Expenses");
        if (role == Qt::FontRole && column == LabelColumn) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (figureColumn)
            value = groupTotal(group, column);
    } else {
        BudgetAmount* line = lineAt(index);
        if (!line)
            return {};
        if (column == LabelColumn && (role == Qt::DisplayRole || role == Qt::EditRole))
            return accountName(line);
        // The editor gets the plain decimal text, since setData parses with Decimal::fromString
        // and not from the money text shown in the cell.
        if (column == AmountColumn && role == Qt::EditRole)
            return Decimal::fromDouble(line->amount()).toString();
        if (column == AmountColumn && role == Qt::DisplayRole)
            return MoneyFormatter::amountText(Decimal::fromDouble(line->amount()), currencyOf(line));
        if (column == AmountColumn && role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column == FrequencyColumn) {
            if (role == Qt::EditRole)
                return QVariant::fromValue(quint32(line->frequency()));
            // A code that is not among the choices finds no title and leaves the cell blank.
            if (role == Qt::DisplayRole)
                for (const auto& [code, title] : frequencies())
                    if (code == line->frequency())
                        return title;
        }
        if (figureColumn)
            if (const auto f = figures(line))
                value = column == BudgetedColumn ? f->budgeted : column == ActualColumn ? f->actual : f->available;
    }
    // Reached without a value by the other columns for roles not handled above, and by the figure
    // cells of a line that has no figures.
    if (!value)
        return {};
    if (role == DecimalRole)
        return QVariant::fromValue(*value);
    // Shown as money in the line's currency (a group's in the home currency), to its places: the period
    // count's single precision leaves digits beyond them.
    if (role == Qt::DisplayRole) {
        const Currency* currency = index.internalId() == GroupId ? homeCurrency() : currencyOf(lineAt(index));
        return MoneyFormatter::amountText(*value, currency);
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Green above zero and red below it; exactly zero and the group totals keep the view's own
    // colour.
    if (role == Qt::ForegroundRole && column == AvailableColumn && index.internalId() != GroupId) {
        if (*value > Decimal())
            return QColor::fromRgbF(0, 0.5, 0);
        if (*value < Decimal())
            return QColor::fromRgbF(0.8, 0, 0);
    }
    return {};
}

QVariant BudgetOutline::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case LabelColumn:
        return tr("Account");
    case AmountColumn:
        return tr("Amount");
    case FrequencyColumn:
        return tr("Frequency");
    case BudgetedColumn:
        return tr("Budgeted");
    case ActualColumn:
        return tr("Actual");
    case AvailableColumn:
        return tr("Available");
    }
    return {};
}

Qt::ItemFlags BudgetOutline::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // lineAt answers null for group rows, which leaves only the lines' own cells editable.
    if (lineAt(index) && (index.column() == AmountColumn || index.column() == FrequencyColumn))
        f |= Qt::ItemIsEditable;
    return f;
}

// The value is parsed and compared before an undo step is opened, so refused or unchanged input
// leaves no entry in the undo history. An unchanged value still answers true, as the edit was
// accepted.
bool BudgetOutline::setData(const QModelIndex& index, const QVariant& value, int role) {
    BudgetAmount* line = lineAt(index);
    if (role != Qt::EditRole || !line || !m_context)
        return false;
    QString shown;
    if (index.column() == AmountColumn) {
        const QString text = value.toString().trimmed();
        std::optional<Decimal> amount = text.isEmpty() ? Decimal() : Decimal::fromString(text);
        if (!amount)
            return false;
        shown = amount->toString();
        // Compared as doubles, the form handed to setAmount: typing 12.50 over 12.5 opens no step.
        if (amount->toDouble() == line->amount())
            return true;
        UndoManager::Step step(m_context->undoManager(),
                               QStringLiteral("%1 %2%3%4").arg(tr("Amount"), QChar(0x201C), shown, QChar(0x201D)),
                               UndoManager::Step::Separate);
        line->setAmount(amount->toDouble());
    } else if (index.column() == FrequencyColumn) {
        bool ok = false;
        const FourCharCode code = FourCharCode(value.toUInt(&ok));
        // Doubles as the test: it stays empty when the value is no number or its code is not
        // offered, and otherwise names the undo step.
        QString title;
        for (const auto& [c, t] : frequencies())
            if (ok && c == code)
                title = t;
        if (title.isEmpty())
            return false;
        if (code == line->frequency())
            return true;
        UndoManager::Step step(m_context->undoManager(),
                               QStringLiteral("%1 %2%3%4").arg(tr("Frequency"), QChar(0x201C), title, QChar(0x201D)),
                               UndoManager::Step::Separate);
        line->setFrequency(code);
    } else {
        return false;
    }
    // Refreshes the edited row and the totals directly, without waiting for the context's
    // notification.
    linesChanged({line});
    m_context->processPendingChanges();
    return true;
}

void BudgetOutline::setComment(BudgetAmount* line, const QString& comment) {
    if (!m_context || !line || line->isDeleted() || line->comment() == comment)
        return;
    {
        // The block closes the step before the pending changes are processed. No row is refreshed,
        // since no cell shows the comment.
        UndoManager::Step step(m_context->undoManager(), tr("Comments"), UndoManager::Step::Separate);
        line->setComment(comment);
    }
    m_context->processPendingChanges();
}

// Acts only while the outline is still empty after the deletion. The budget is recognised by its
// pointer, so the Undo has to bring back the same object. True tells contextChanged that the
// reload has already covered this notification.
bool BudgetOutline::restoreLostBudget(const QVariantList& inserted) {
    if (!m_lost || !m_budgets.isEmpty())
        return false;
    for (const QVariant& v : inserted)
        if (objectAs<Budget>(v) == m_lost && !m_lost->isDeleted()) {
            m_budgets = {m_lost};
            m_lost = nullptr;
            reload();
            return true;
        }
    return false;
}

// The purge comes first because a view may ask for data as soon as dataChanged is emitted, and
// would be given the old figures. A line is signalled only in the group that holds it, but both
// groups' totals are announced each time.
void BudgetOutline::linesChanged(const QList<BudgetAmount*>& changed) {
    for (BudgetAmount* line : changed)
        purgeFigures(line);
    for (int group : {IncomeGroup, ExpensesGroup}) {
        const QModelIndex parent = index(group, 0);
        for (BudgetAmount* line : changed)
            if (const int row = int(lines(Group(group)).indexOf(line)); row >= 0)
                emit dataChanged(index(row, 0, parent), index(row, ColumnCount - 1, parent));
        // The group's totals.
        emit dataChanged(index(group, BudgetedColumn), index(group, AvailableColumn));
    }
}

// Goes from the widest change to the narrowest: the lost budget's return, the shown budget's
// deletion, a new account, deletions, then edits that touch single lines. The first three rebuild
// the lists and return, since a rebuild makes any finer refresh needless.
void BudgetOutline::contextChanged(const Notification& n) {
    const auto objects = [&](const QString& key) { return n.userInfo.value(key).toList(); };
    const QVariantList inserted = objects(ObjectContext::InsertedObjectsKey);
    if (restoreLostBudget(inserted))
        return;
    Budget* budget = currentBudget();
    if (!budget)
        return;
    const QVariantList deleted = objects(ObjectContext::DeletedObjectsKey);
    const QVariantList updated = objects(ObjectContext::UpdatedObjectsKey);
    for (const QVariant& v : deleted)
        if (objectAs<Budget>(v) == budget) {
            // Kept so that an Undo of the deletion shows it again, with the same period.
            m_lost = budget;
            m_budgets.clear();
            reload();
            return;
        }
    // A new account has no line yet; the reload makes one and sorts it in if it belongs to a
    // group.
    for (const QVariant& v : inserted)
        if (objectAs<LedgerAccount>(v)) {
            reload();
            return;
        }
    QSet<BudgetAmount*> collected;
    // Finds the lines through the account they share with a leg. Being a set, collected holds a
    // line once, however many of its legs changed.
    const auto collect = [&](const QVariantList& list) {
        for (const QVariant& v : list)
            if (auto* leg = objectAs<LedgerTransaction>(v); leg && leg->account())
                for (BudgetAmount* line : m_income + m_expenses)
                    if (line->account() == leg->account())
                        collected.insert(line);
    };
    collect(inserted);
    bool accountDeleted = false, legDeleted = false;
    for (const QVariant& v : deleted) {
        accountDeleted = accountDeleted || objectAs<LedgerAccount>(v);
        legDeleted = legDeleted || objectAs<LedgerTransaction>(v);
    }
    if (accountDeleted) {
        if (collected.isEmpty())
            reload();
        else
            linesChanged(collected.values());
        return;
    }
    collect(updated);
    // A leg moved to another account leaves its old account among the updated objects: that line's actual
    // changed too.
    for (const QVariant& v : updated)
        if (auto* account = objectAs<LedgerAccount>(v))
            for (BudgetAmount* line : m_income + m_expenses)
                if (line->account() == account)
                    collected.insert(line);
    // A new rate changes what the lines of its currency are worth at home, so the groups' sums.
    for (const QVariant& v : updated)
        if (auto* currency = objectAs<Currency>(v))
            for (BudgetAmount* line : m_income + m_expenses)
                if (currencyOf(line) == currency)
                    collected.insert(line);
    // A budget line edited elsewhere (an undone amount) shows again too.
    for (const QVariant& v : updated)
        if (auto* line = objectAs<BudgetAmount>(v); line && (m_income.contains(line) || m_expenses.contains(line)))
            collected.insert(line);
    // Deleted legs are not traced to their accounts. All figures are forgotten and all lines
    // announced instead, which costs more computing but misses none.
    if (legDeleted) {
        purgeFigures();
        if (!m_income.isEmpty() || !m_expenses.isEmpty())
            linesChanged(m_income + m_expenses);
        return;
    }
    // Changes that touch no shown line end here without a signal, and the cached figures stay.
    if (!collected.isEmpty())
        linesChanged(collected.values());
}

} // namespace wf

#pragma once

#include "library/BudgetFigures.h"
#include "platform/core/NotificationCenter.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <optional>
#include <vector>

namespace wf {

class Currency;

class AccountingLibrary;
class Budget;
class BudgetAmount;
class ObjectContext;

// One budget as two groups of lines, "Income" and "Expenses", each sorted by account name, with each line's
// figures over the range computed when first asked and kept until a change of its account's legs forgets
// them. Amount and frequency cells are editable, each edit one undo step.
class BudgetOutline : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column {
        LabelColumn,
        AmountColumn,
        FrequencyColumn,
        BudgetedColumn,
        ActualColumn,
        AvailableColumn,
        ColumnCount
    };
    enum Group { IncomeGroup, ExpensesGroup };
    // A figure cell's value as a Decimal (in a QVariant); none when the line has no figures.
    static constexpr int DecimalRole = Qt::UserRole + 1;
    static QString columnIdentifier(int column);

    BudgetOutline(ObjectContext* context, AccountingLibrary* library, QObject* parent = nullptr);
    ~BudgetOutline() override;

    // Does not reload. Forgets a deleted budget the outline would show again.
    void setBudgets(const QList<Budget*>& budgets);
    const QList<Budget*>& budgets() const { return m_budgets; }
    Budget* currentBudget() const { return m_budgets.size() == 1 ? m_budgets.first() : nullptr; }
    // Does not reload.
    void setDateRange(const std::optional<CalendarDateInterval>& range) { m_range = range; }
    const std::optional<CalendarDateInterval>& dateRange() const { return m_range; }
    // Empties the lines and figures, adds the budget's missing lines (no undo step) and sorts them in.
    void reload();

    // Accounts without a line in the budget get one ('None', flat amount), undo registration off. Answers
    // how many were made.
    static int insertMissingAmounts(Budget* budget, AccountingLibrary* library);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Amount: a number or text a decimal reads (nothing is 0); frequency: a code. Refused values commit nothing.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    BudgetAmount* lineAt(const QModelIndex& index) const;
    const QList<BudgetAmount*>& lines(Group group) const { return group == IncomeGroup ? m_income : m_expenses; }
    std::optional<BudgetFigures::Figures> figures(BudgetAmount* line) const;
    // Group total of a figure column in the home currency: the decimal sum of the home worth of the lines
    // that have figures.
    Decimal groupTotal(Group group, int column) const;
    // How many line figures were computed since the model was made (for tests and measurements).
    int computedCount() const { return m_computed; }
    // Forgets one line's figures, or all with none.
    void purgeFigures(BudgetAmount* line = nullptr);

    // The line's comment as one undo step; the same text commits nothing.
    void setComment(BudgetAmount* line, const QString& comment);

    // The frequency choices: code and title.
    static QList<std::pair<FourCharCode, QString>> frequencies();

private:
    const Currency* homeCurrency() const;
    void contextChanged(const Notification& notification);
    void linesChanged(const QList<BudgetAmount*>& lines);
    // Shows again the budget whose deletion emptied the outline, when an Undo inserts it back.
    bool restoreLostBudget(const QVariantList& inserted);
    bool isIncome(const BudgetAmount* line) const { return m_income.contains(const_cast<BudgetAmount*>(line)); }

    ObjectContext* m_context;
    AccountingLibrary* m_library;
    QList<Budget*> m_budgets;
    Budget* m_lost = nullptr;
    std::optional<CalendarDateInterval> m_range;
    QList<BudgetAmount*> m_income;
    QList<BudgetAmount*> m_expenses;
    mutable QHash<const BudgetAmount*, std::optional<BudgetFigures::Figures>> m_figures;
    mutable int m_computed = 0;
    std::vector<NotificationObservation> m_observations;
};

} // namespace wf

// The budgets pane's View Options page.
#include "library/ui/BudgetsViewController.h"
#include "library/ui/ViewOptionsColumnsBox.h"

#include <QTreeView>

namespace wf {

namespace {
// Every column but the lines' names.
const OptionalColumns& offeredColumns() {
    static const OptionalColumns columns = [] {
        OptionalColumns made;
        // The loop starts after the name column and stops before ColumnCount, which is a count and
        // not a column.
        for (int column = BudgetOutline::AmountColumn; column < BudgetOutline::ColumnCount; ++column)
            made.columns.append({BudgetOutline::columnIdentifier(column), column});
        return made;
    }();
    return columns;
}
} // namespace

bool BudgetsViewController::isColumnShown(const QString& identifier) const {
    return offeredColumns().isShown(m_outlineView, identifier);
}

void BudgetsViewController::setColumnShown(const QString& identifier, bool shown) {
    const int column = offeredColumns().column(identifier);
    // The identifier is checked first, so an unknown one does not cause the view to be loaded.
    if (column < 0 || !outlineView())
        return;
    m_outlineView->setColumnHidden(column, !shown);
    // The whole set of shown columns is saved on each change, not just the column that was
    // switched.
    setUserDefaultsValue(offeredColumns().shown(m_outlineView), VisibleColumnsKey);
    // Hiding or showing a column changes the printed width, so the breaks are worked out anew.
    followPageBreaks(true);
}

void BudgetsViewController::applyStoredColumns() {
    offeredColumns().apply(m_outlineView, userDefaultsValueForKey(VisibleColumnsKey));
}

QWidget* BudgetsViewController::loadViewOptionsView() {
    // Loads the pane first, so the stored columns have been applied before the boxes ask
    // isColumnShown.
    outlineView();
    QHash<QString, QString> titles;
    QStringList items;
    for (const auto& [id, column] : offeredColumns().columns) {
        // The per-period columns, a line, then the range's figures.
        if (column == BudgetOutline::BudgetedColumn)
            items << QStringLiteral("-");
        items << id;
        // Titles come from the model's headers, so the boxes read the same as the columns they
        // control.
        titles.insert(id, m_outline->headerData(column, Qt::Horizontal).toString());
    }
    return ViewOptionsColumnsBox::page(
        QStringLiteral("BudgetsViewOptions"), items, titles, [this](const QString& id) { return isColumnShown(id); },
        [this](const QString& id, bool on) { setColumnShown(id, on); });
}

bool BudgetsViewController::refreshViewOptionsWindow() {
    // The boxes are updated before the base class does its own refresh, whose result is returned.
    ViewOptionsColumnsBox::synchronise(viewOptionsContentView(),
                                       [this](const QString& id) { return isColumnShown(id); });
    return AccountingLibraryViewController::refreshViewOptionsWindow();
}

} // namespace wf

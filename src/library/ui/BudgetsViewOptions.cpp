// The budgets pane's View Options page.
#include "library/ui/BudgetsViewController.h"
#include "library/ui/ViewOptionsColumnsBox.h"

#include <QGroupBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace wf {

namespace {
// Every column but the lines' names.
int budgetColumn(const QString& identifier) {
    for (int column = BudgetOutline::AmountColumn; column < BudgetOutline::ColumnCount; ++column)
        if (BudgetOutline::columnIdentifier(column) == identifier)
            return column;
    return -1;
}
} // namespace

bool BudgetsViewController::isColumnShown(const QString& identifier) const {
    const int column = budgetColumn(identifier);
    return column >= 0 && m_outlineView && !m_outlineView->isColumnHidden(column);
}

void BudgetsViewController::setColumnShown(const QString& identifier, bool shown) {
    const int column = budgetColumn(identifier);
    if (column < 0 || !outlineView())
        return;
    m_outlineView->setColumnHidden(column, !shown);
    QStringList visible;
    for (int c = BudgetOutline::AmountColumn; c < BudgetOutline::ColumnCount; ++c)
        if (!m_outlineView->isColumnHidden(c))
            visible << BudgetOutline::columnIdentifier(c);
    setUserDefaultsValue(visible, VisibleColumnsKey);
    followPageBreaks(true);
}

void BudgetsViewController::applyStoredColumns() {
    const QVariant stored = userDefaultsValueForKey(VisibleColumnsKey);
    if (!m_outlineView || !stored.canConvert<QStringList>() || stored.metaType() == QMetaType::fromType<QString>())
        return;
    const QStringList visible = stored.toStringList();
    for (int c = BudgetOutline::AmountColumn; c < BudgetOutline::ColumnCount; ++c)
        m_outlineView->setColumnHidden(c, !visible.contains(BudgetOutline::columnIdentifier(c)));
}

QWidget* BudgetsViewController::loadViewOptionsView() {
    outlineView();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("BudgetsViewOptions"));
    auto* layout = new QVBoxLayout(view);
    QHash<QString, QString> titles;
    QStringList items;
    for (int c = BudgetOutline::AmountColumn; c < BudgetOutline::ColumnCount; ++c) {
        // The per-period columns, a line, then the range's figures.
        if (c == BudgetOutline::BudgetedColumn)
            items << QStringLiteral("-");
        items << BudgetOutline::columnIdentifier(c);
        titles.insert(items.last(), m_outline->headerData(c, Qt::Horizontal).toString());
    }
    layout->addWidget(ViewOptionsColumnsBox::make(
        items, titles, [this](const QString& id) { return isColumnShown(id); },
        [this](const QString& id, bool on) { setColumnShown(id, on); }));
    layout->addStretch(1);
    view->resize(view->sizeHint());
    return view;
}

bool BudgetsViewController::refreshViewOptionsWindow() {
    ViewOptionsColumnsBox::synchronise(viewOptionsContentView(),
                                       [this](const QString& id) { return isColumnShown(id); });
    return AccountingLibraryViewController::refreshViewOptionsWindow();
}

} // namespace wf

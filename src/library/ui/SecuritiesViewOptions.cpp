// The securities pane's View Options page.
#include "library/ui/SecuritiesViewController.h"
#include "library/ui/ViewOptionsColumnsBox.h"

#include <QTableView>

namespace wf {

namespace {
// The columns the page offers; the name always shows.
const OptionalColumns& offeredColumns() {
    static const OptionalColumns columns{{{QStringLiteral("symbol"), SecuritiesTable::SymbolColumn},
                                          {QStringLiteral("currency"), SecuritiesTable::CurrencyColumn}}};
    return columns;
}
} // namespace

// False both for an identifier the page does not offer and when there is no table view.
bool SecuritiesViewController::isColumnShown(const QString& identifier) const {
    return offeredColumns().isShown(m_tableView, identifier);
}

void SecuritiesViewController::setColumnShown(const QString& identifier, bool shown) {
    const int column = offeredColumns().column(identifier);
    if (column < 0 || !tableView())
        return;
    // Comes before the store below, which reads the shown columns back from the view: hiding
    // currency while symbol shows stores a list holding just symbol.
    m_tableView->setColumnHidden(column, !shown);
    setUserDefaultsValue(offeredColumns().shown(m_tableView), VisibleColumnsKey);
    followPageBreaks(true);
}

void SecuritiesViewController::applyStoredColumns() {
    // A stored list holding only currency shows that column and hides symbol, and an empty list
    // hides both.
    offeredColumns().apply(m_tableView, userDefaultsValueForKey(VisibleColumnsKey));
}

QWidget* SecuritiesViewController::loadViewOptionsView() {
    tableView();
    QHash<QString, QString> titles;
    QStringList items;
    for (const auto& [id, column] : offeredColumns().columns) {
        items << id;
        // Titles come from the table's own header, and each offered column gets one, so the box
        // built below skips none.
        titles.insert(id, m_table->headerData(column, Qt::Horizontal).toString());
    }
    // Both callbacks capture this, and the check boxes keep a copy of the second, so the
    // controller must outlive the page's use.
    return ViewOptionsColumnsBox::page(
        QStringLiteral("SecuritiesViewOptions"), items, titles, [this](const QString& id) { return isColumnShown(id); },
        [this](const QString& id, bool on) { setColumnShown(id, on); });
}

bool SecuritiesViewController::refreshViewOptionsWindow() {
    ViewOptionsColumnsBox::synchronise(viewOptionsContentView(),
                                       [this](const QString& id) { return isColumnShown(id); });
    return AccountingLibraryViewController::refreshViewOptionsWindow();
}

} // namespace wf

// The securities pane's View Options page.
#include "library/ui/SecuritiesViewController.h"
#include "library/ui/ViewOptionsColumnsBox.h"

#include <QGroupBox>
#include <QTableView>
#include <QVBoxLayout>

namespace wf {

namespace {
// The columns the page offers; the name always shows.
const std::pair<const char*, int> OfferedSecurityColumns[] = {{"symbol", SecuritiesTable::SymbolColumn},
                                                              {"currency", SecuritiesTable::CurrencyColumn}};

int securityColumn(const QString& identifier) {
    for (const auto& [name, column] : OfferedSecurityColumns)
        if (identifier == QLatin1String(name))
            return column;
    return -1;
}
} // namespace

bool SecuritiesViewController::isColumnShown(const QString& identifier) const {
    const int column = securityColumn(identifier);
    return column >= 0 && m_tableView && !m_tableView->isColumnHidden(column);
}

void SecuritiesViewController::setColumnShown(const QString& identifier, bool shown) {
    const int column = securityColumn(identifier);
    if (column < 0 || !tableView())
        return;
    m_tableView->setColumnHidden(column, !shown);
    QStringList visible;
    for (const auto& [name, offered] : OfferedSecurityColumns)
        if (!m_tableView->isColumnHidden(offered))
            visible << QString::fromLatin1(name);
    setUserDefaultsValue(visible, VisibleColumnsKey);
    followPageBreaks(true);
}

void SecuritiesViewController::applyStoredColumns() {
    const QVariant stored = userDefaultsValueForKey(VisibleColumnsKey);
    if (!m_tableView || !stored.canConvert<QStringList>() || stored.metaType() == QMetaType::fromType<QString>())
        return;
    const QStringList visible = stored.toStringList();
    for (const auto& [name, column] : OfferedSecurityColumns)
        m_tableView->setColumnHidden(column, !visible.contains(QString::fromLatin1(name)));
}

QWidget* SecuritiesViewController::loadViewOptionsView() {
    tableView();
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("SecuritiesViewOptions"));
    auto* layout = new QVBoxLayout(view);
    QHash<QString, QString> titles;
    QStringList items;
    for (const auto& [name, column] : OfferedSecurityColumns) {
        items << QString::fromLatin1(name);
        titles.insert(items.last(), m_table->headerData(column, Qt::Horizontal).toString());
    }
    layout->addWidget(ViewOptionsColumnsBox::make(
        items, titles, [this](const QString& id) { return isColumnShown(id); },
        [this](const QString& id, bool on) { setColumnShown(id, on); }));
    layout->addStretch(1);
    view->resize(view->sizeHint());
    return view;
}

bool SecuritiesViewController::refreshViewOptionsWindow() {
    ViewOptionsColumnsBox::synchronise(viewOptionsContentView(),
                                       [this](const QString& id) { return isColumnShown(id); });
    return AccountingLibraryViewController::refreshViewOptionsWindow();
}

} // namespace wf

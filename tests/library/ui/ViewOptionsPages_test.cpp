/*
 * Checks that the column boxes on a pane's view options page hide table columns and that the
 * choice carries over to panes made later. One template runs the same steps for the securities
 * table and the budget outline, taking each pane's view accessor as a member pointer. The stored
 * column lists are shared defaults, so they are removed before the first pane is built.
 */
#include "document/AccountingDocument.h"
#include "library/ui/BudgetsViewController.h"
#include "library/ui/SecuritiesViewController.h"
#include "platform/core/UserDefaults.h"

#include <QCheckBox>
#include <QTableView>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The page's box for a column: unticking it hides the column, and a pane made afterwards hides it too.
template <class Pane, class View>
void expectBoxHidesColumnForLater(AccountingDocument* document, const QString& identifier, int column,
                                  View* (Pane::*view)()) {
    // The page is refreshed before its box is read, so the box's state can be compared with the
    // pane's columns.
    Pane pane(document);
    pane.refreshViewOptionsWindow();
    QWidget* page = pane.viewOptionsContentView();
    ASSERT_TRUE(page);
    auto* box = page->findChild<QCheckBox*>(identifier);
    ASSERT_TRUE(box) << identifier.toStdString();
    EXPECT_TRUE(box->isChecked());
    box->setChecked(false);
    EXPECT_TRUE((pane.*view)()->isColumnHidden(column));

    // Built while the first pane still exists, so the hidden column has to come from the stored
    // choice.
    Pane later(document);
    EXPECT_TRUE((later.*view)()->isColumnHidden(column));
    EXPECT_FALSE(later.isColumnShown(identifier));
    later.setColumnShown(identifier, true);
    EXPECT_FALSE((later.*view)()->isColumnHidden(column));
}

} // namespace

TEST(ViewOptionsPagesTest, SecuritiesAndBudgetsColumnBoxes) {
    UserDefaults::standard().removeObject(SecuritiesViewController::VisibleColumnsKey);
    UserDefaults::standard().removeObject(QStringLiteral("BudgetsView VisibleColumns"));
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    expectBoxHidesColumnForLater(document.get(), "currency", SecuritiesTable::CurrencyColumn,
                                 &SecuritiesViewController::tableView);
    expectBoxHidesColumnForLater(document.get(), "actual", BudgetOutline::ActualColumn,
                                 &BudgetsViewController::outlineView);

    // A stored value that is no list changes nothing.
    UserDefaults::standard().setObject(QStringLiteral("symbol"), SecuritiesViewController::VisibleColumnsKey);
    SecuritiesViewController pane(document.get());
    EXPECT_FALSE(pane.tableView()->isColumnHidden(SecuritiesTable::SymbolColumn));
    EXPECT_FALSE(pane.tableView()->isColumnHidden(SecuritiesTable::CurrencyColumn));
}

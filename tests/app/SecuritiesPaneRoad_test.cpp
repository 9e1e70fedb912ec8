#include "app/PaneMakers.h"
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/SecuritiesViewController.h"
#include "model/AccountingLibrary.h"
#include "model/InvestmentTransaction.h"
#include "model/Security.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/ScriptedPresenter.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPdfDocument>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Two securities with 3 and 4 investment transactions, saved as a file.
QString makeSecuritiesBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    for (auto [name, trades] : {std::pair{"Acme", 3}, std::pair{"Bonds", 4}}) {
        Security* security = Security::insertNew(context, Security::Kind::Stock);
        security->setName(QString::fromUtf8(name));
        security->setCurrency(library->homeCurrency());
        security->setLibrary(library);
        for (int i = 0; i < trades; ++i)
            context->insert<InvestmentTransaction>(InvestmentTransaction::EntityName)->setSecurity(security);
    }
    const QString path = dir.filePath("Securities.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

QStringList securityNames(SecuritiesViewController* pane) {
    QStringList names;
    for (int row = 0; row < pane->table()->rowCount(); ++row)
        names << pane->table()->index(row, SecuritiesTable::NameColumn).data().toString();
    return names;
}

} // namespace

class SecuritiesPaneRoad : public test::RoadTest {
protected:
    SecuritiesPaneRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeSecuritiesBooks) {}
};

TEST_F(SecuritiesPaneRoad, AddDeleteWithWarningUndoAndPrint) {
    test::ProgramWindows program;
    DocumentController& documents = program.documents;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;

    window->loadSecurities();
    SecuritiesViewController* pane = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] {
        pane = dynamic_cast<SecuritiesViewController*>(window->viewController());
        return pane != nullptr;
    }));
    QTableView* table = pane->tableView();
    EXPECT_EQ(securityNames(pane), (QStringList{"Acme", "Bonds"}));
    EXPECT_EQ(pane->statusBarCaption()->text(), "2 securities");

    // Three new ones, each selected as it comes.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(router.sendAction("addSecurity:", {}, table));
    EXPECT_EQ(securityNames(pane),
              (QStringList{"Acme", "Bonds", "untitled security", "untitled security2", "untitled security3"}));
    ASSERT_EQ(pane->selectedSecurities().size(), 1);
    EXPECT_EQ(pane->selectedSecurities().first()->name(), "untitled security3");

    // The two with trades: 7 go with them. Cancel first, then Delete.
    table->selectionModel()->clearSelection();
    for (int row : {0, 1})
        table->selectionModel()->select(pane->table()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(pane->statusBarCaption()->text(), "2 of 5 securities selected");
    presenter.expectAlert("Are you sure you want to delete the selected securities?", Alert::SecondButton);
    ASSERT_TRUE(router.sendAction("delete:", {}, table));
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    EXPECT_EQ(pane->table()->rowCount(), 5);
    presenter.expectAlert("Are you sure you want to delete the selected securities?", Alert::FirstButton);
    ASSERT_TRUE(router.sendAction("delete:", {}, table));
    ASSERT_TRUE(runEventLoopUntil([&] { return pane->table()->rowCount() == 3; }));
    EXPECT_EQ(securityNames(pane), (QStringList{"untitled security", "untitled security2", "untitled security3"}));

    // Undo brings both back with their trades.
    ASSERT_TRUE(router.sendAction("undo:", {}, table));
    ASSERT_TRUE(runEventLoopUntil([&] { return pane->table()->rowCount() == 5; }));
    EXPECT_EQ(SecuritiesTable::investmentTransactionCount({pane->table()->securityAt(0), pane->table()->securityAt(1)}),
              7);

    // The currency pop-up offers the enabled currencies.
    const QModelIndex currency = pane->table()->index(0, SecuritiesTable::CurrencyColumn);
    table->setCurrentIndex(currency);
    table->edit(currency);
    auto* popUp = table->findChild<QComboBox*>("SecurityCurrencyPopUp");
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->count(), int(pane->table()->currencyChoices(pane->table()->securityAt(0)).size()));
    EXPECT_EQ(popUp->currentText(), currency.data().toString());

    // Printed with the pane's heading.
    const QString pdfPath = dir.filePath("Securities.pdf");
    presenter.expectPrintPanel(pdfPath);
    std::optional<PrintResult> printed;
    pane->print([&](const PrintResult& result) { printed = result; });
    ASSERT_TRUE(runEventLoopUntil([&] { return printed.has_value(); }));
    ASSERT_EQ(printed->status, PrintResult::Printed) << printed->reason.toStdString();
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    ASSERT_GE(pdf.pageCount(), 1);
    const QString first = pdf.getAllText(0).text();
    EXPECT_TRUE(first.contains("Securities")) << first.toStdString();
    EXPECT_TRUE(first.contains("Bonds")) << first.toStdString();
    EXPECT_EQ(presenter.pendingCount(), 0);
}

/*
 * Exercises the currencies pane of the library window: its default order, sorting, adding, refused
 * deletion, searching and printing. A helper saves a book with three currencies, one of them used
 * by an account, and the tests open that file and reach the pane through loadCurrencies. The pane
 * appears by way of the event loop, so it is polled for until it is the current view controller
 * and lists the expected number. The second test is one continuous session: the sort order, added
 * rows and selection from one step are relied on by the next.
 */
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/CurrenciesViewController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// The home currency, a euro that an account uses and a yen, saved as a file.
QString makeCurrencyBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    // The home currency comes with a new library and is only renamed here. With the two inserted
    // below, the book holds three.
    library->homeCurrency()->setName("Dollar");
    for (auto [name, code, rate] : {std::tuple{"Euro", "EUR", 1.1}, std::tuple{"Yen", "JPY", 0.007}}) {
        auto* currency = context->insert<Currency>(Currency::EntityName);
        currency->setName(QString::fromUtf8(name));
        currency->setCurrencyCode(QString::fromUtf8(code));
        currency->setExchangeRate(rate);
        currency->setEnabled(true);
        library->addCurrenciesObject(currency);
        // This account is what later makes deleting the euro impossible.
        if (QString::fromUtf8(code) == "EUR")
            test::addAccount(*document, "Euro savings", AccountType::Bank)->setCurrency(currency);
    }
    const QString path = dir.filePath("Currencies.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Names come in the order shown, so comparing the lists checks sorting as well as content.
QStringList shownNames(CurrenciesViewController* pane) {
    QStringList names;
    for (Currency* currency : pane->shownCurrencies())
        names << currency->name();
    return names;
}

// Looks only among the rows shown, so a currency hidden by a search gives null, as does an unknown
// name.
Currency* named(CurrenciesViewController* pane, const QString& name) {
    for (Currency* currency : pane->shownCurrencies())
        if (currency->name() == name)
            return currency;
    return nullptr;
}

} // namespace

class CurrenciesPaneRoad : public test::RoadTest {
protected:
    CurrenciesPaneRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeCurrencyBooks) {}
};

// With no sort of the user's, every visit lists the currencies by name, one made since among them.
TEST_F(CurrenciesPaneRoad, EveryVisitListsTheCurrenciesByName) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    {
        ObjectContext* context = program.document->managedObjectContext();
        // The step lasts until the end of the block, so the pending changes are processed inside
        // it and it is over before the pane is first opened. The baht gets no exchange rate and is
        // not explicitly enabled, yet must be listed.
        UndoManager::Step step(context->undoManager(), "Add", UndoManager::Step::Separate);
        auto* baht = context->insert<Currency>(Currency::EntityName);
        baht->setName("Baht");
        baht->setCurrencyCode("THB");
        program.document->accountingLibrary()->addCurrenciesObject(baht);
        context->processPendingChanges();
    }
    // The second visit shows that the name order is applied again on return and not just the first
    // time.
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        window->loadCurrencies();
        CurrenciesViewController* pane = nullptr;
        ASSERT_TRUE(runEventLoopUntil([&] {
            pane = dynamic_cast<CurrenciesViewController*>(window->viewController());
            // Three currencies from the file and the baht. The cast gives null while another pane
            // is still current, so the count is not read too early.
            return pane != nullptr && pane->shownCurrencies().size() == 4;
        }));
        EXPECT_EQ(shownNames(pane), (QStringList{"Baht", "Dollar", "Euro", "Yen"}));
        QHeaderView* header = pane->outlineView()->header();
        EXPECT_TRUE(header->isSortIndicatorShown());
        // The column is looked up by identifier, so the check holds wherever the name column
        // stands.
        EXPECT_EQ(header->sortIndicatorSection(), pane->model()->columnForIdentifier("name"));
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
        window->pageBackward();
        // The old pane is only compared by address here, not used, as it may be gone once the
        // window has paged back.
        ASSERT_TRUE(runEventLoopUntil([&] { return window->viewController() != pane; }));
    }
}

TEST_F(CurrenciesPaneRoad, SortAddRefuseSearchAndPrint) {
    test::ProgramWindows program;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);

    window->loadCurrencies();
    CurrenciesViewController* pane = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] {
        pane = dynamic_cast<CurrenciesViewController*>(window->viewController());
        return pane != nullptr && pane->shownCurrencies().size() == 3;
    }));
    QTreeView* tree = pane->outlineView();
    EXPECT_EQ(pane->statusBarCaption()->text(), "3 items");

    // The home row is bold and carries the check mark; the others neither.
    OutlineItemModel* model = pane->model();
    const int home = model->columnForIdentifier("isHomeCurrency");
    ASSERT_GE(home, 0);
    // Model rows and shownCurrencies run in the same order, so one index serves both.
    for (int row = 0; row < model->rowCount(); ++row) {
        const bool isHome = pane->shownCurrencies()[row]->isHomeCurrency();
        // A row without a font of its own yields a default QFont, which is not bold. Likewise an
        // empty decoration cannot convert to a pixmap, so both checks also cover the ordinary
        // rows.
        EXPECT_EQ(model->index(row, 0).data(Qt::FontRole).value<QFont>().bold(), isHome);
        EXPECT_EQ(model->index(row, home).data(Qt::DecorationRole).canConvert<QPixmap>(), isHome);
    }

    // By name from the start, ascending; the name header turns it descending, the indicator following.
    const int nameColumn = model->columnForIdentifier("name");
    EXPECT_EQ(shownNames(pane), (QStringList{"Dollar", "Euro", "Yen"}));
    EXPECT_TRUE(tree->header()->isSortIndicatorShown());
    EXPECT_EQ(tree->header()->sortIndicatorSection(), nameColumn);
    EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // Emits the header's signal directly, with no mouse event. The pane already sorts by name
    // ascending, so this one click reverses it.
    emit tree->header()->sectionClicked(nameColumn);
    EXPECT_EQ(shownNames(pane), (QStringList{"Yen", "Euro", "Dollar"}));
    EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Two new ones, each selected with its name being edited.
    const auto editorText = [&] {
        // Qt item views parent their cell editors to the viewport. Hidden ones are skipped, since
        // an editor that was closed may still await deletion; an empty string means nothing is
        // being edited.
        for (QLineEdit* editor : tree->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor->text();
        return QString();
    };
    ASSERT_TRUE(router.sendAction("addCurrency:", {}, tree));
    EXPECT_EQ(editorText(), "untitled currency");
    ASSERT_TRUE(router.sendAction("addCurrency:", {}, tree));
    // The first name is taken, so the second gets a number appended, starting at 2.
    EXPECT_EQ(editorText(), "untitled currency2");
    // This matches the descending sort still in force when names compare by character code: u
    // (117) ranks above Y (89), and the longer name above its own prefix.
    EXPECT_EQ(shownNames(pane), (QStringList{"untitled currency2", "untitled currency", "Yen", "Euro", "Dollar"}));
    ASSERT_EQ(pane->selectedCurrencies().size(), 1);
    EXPECT_EQ(pane->selectedCurrencies().first()->name(), "untitled currency2");

    // A currency an account uses goes nowhere, nor does the new one selected with it.
    pane->selectCurrencies({named(pane, "Euro"), named(pane, "untitled currency")});
    presenter.expectAlert("Unable to delete currencies", Alert::FirstButton);
    ASSERT_TRUE(router.sendAction("delete:", {}, tree));
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    EXPECT_EQ(pane->shownCurrencies().size(), 5);

    // A search in lower case finds the code shown in upper case; an empty one shows all again.
    QLineEdit* search = window->searchField();
    ASSERT_TRUE(search);
    search->setText("eur");
    // Setting the text from code does not emit returnPressed, so the signal that starts the search
    // is sent by hand.
    emit search->returnPressed();
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->isSearching(); }));
    EXPECT_EQ(shownNames(pane), QStringList{"Euro"});
    // One of five matches, leaving 4 hidden. The euro is still selected from the refused deletion,
    // while the new currency selected with it is now hidden and no longer counted.
    EXPECT_EQ(pane->statusBarCaption()->text(), "5 items, 4 hidden, 1 selected");
    search->clear();
    emit search->returnPressed();
    // Checked without waiting: clearing the search must restore the rows at once. The caption also
    // drops its hidden and selected parts.
    EXPECT_EQ(pane->shownCurrencies().size(), 5);
    EXPECT_EQ(pane->statusBarCaption()->text(), "5 items");

    // Printed under the pane's heading.
    const QString pdfPath = dir.filePath("Currencies.pdf");
    presenter.expectPrintPanel(pdfPath);
    // Printing reports through a callback, so the empty optional marks a job that has not
    // finished.
    std::optional<PrintResult> printed;
    pane->print([&](const PrintResult& result) { printed = result; });
    ASSERT_TRUE(runEventLoopUntil([&] { return printed.has_value(); }));
    ASSERT_EQ(printed->status, PrintResult::Printed) << printed->reason.toStdString();
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    // Wider than a page: the columns go on across pages, each under the heading.
    ASSERT_GE(pdf.pageCount(), 1);
    // Checking how each page's text begins, not merely what it contains, shows that the heading
    // stands at the top of continuation pages too.
    for (int page = 0; page < pdf.pageCount(); ++page)
        EXPECT_TRUE(pdf.getAllText(page).text().startsWith("Currencies")) << page;
    // The first page must hold the name and code columns, and reach the rows added during this
    // session as well as those from the file.
    const QString text = pdf.getAllText(0).text();
    EXPECT_TRUE(text.contains("Currencies")) << text.toStdString();
    EXPECT_TRUE(text.contains("EUR")) << text.toStdString();
    EXPECT_TRUE(text.contains("untitled currency2")) << text.toStdString();
    // Confirms that the alert and the print panel were both really asked for.
    EXPECT_EQ(presenter.pendingCount(), 0);
}

/*
 * Drives a CurrenciesViewController over an untitled document with three currencies, covering
 * search, undo, column settings, hiding and keyboard editing. The fixture fills the books, empties
 * the undo stack, then shows and loads the pane before a test body runs. Tests act through the
 * pane, its item model or key events, and compare the rows, the status caption and the Currency
 * objects with one another. A search ends in the event loop, so its rows are read after
 * isSearching() turns false. Changes made straight in the context are flushed with
 * processPendingChanges() before the rows are read.
 */
#include "document/AccountingDocument.h"
#include "library/ui/CurrenciesViewController.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/EventLoop.h"
#include "support/FocusKeys.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// A test starts with Dollar as the home currency, Euro at 1.1 and Yen at 0.007, so "3 items" in
// the captions below counts exactly these.
class CurrenciesPaneTest : public ::testing::Test {
protected:
    // The pane object already exists when this runs, but its view is first asked for further down,
    // after the stored settings are gone and the currencies are in the library.
    void SetUp() override {
        // Columns and sort order are kept in the program-wide defaults and would pass from one
        // test to the next; one test below leaves the code column hidden.
        for (const QString& key :
             {QStringLiteral("VisibleColumns"), QStringLiteral("SortKeys"), QStringLiteral("OutlineColumn")})
            UserDefaults::standard().removeObject(QStringLiteral("CurrenciesView ") + key);
        // The document brings its own home currency, so it is renamed rather than added.
        document->accountingLibrary()->homeCurrency()->setName("Dollar");
        euro = add("Euro", "EUR", 1.1);
        yen = add("Yen", "JPY", 0.007);
        // The flush comes before the stack is emptied, so that whatever it registers for undo goes
        // too and the tests see only their own steps.
        context->processPendingChanges();
        context->undoManager()->removeAllActions();
        window = pane.contentView();
        window->resize(1000, 500);
        window->show();
        // With no limit on its time the reload is expected to finish within this call, so tests
        // can read rows without waiting.
        EXPECT_TRUE(pane.reloadWithTimeout(CurrenciesViewController::UnlimitedBudget, {}));
    }
    // Fills the currency in before it joins the library, so it arrives there with name, code and
    // rate. It does not flush the context; the caller does that.
    Currency* add(const QString& name, const QString& code, double rate) {
        auto* c = context->insert<Currency>(Currency::EntityName);
        c->setName(name);
        c->setCurrencyCode(code);
        c->setExchangeRate(rate);
        document->accountingLibrary()->addCurrenciesObject(c);
        return c;
    }
    // Names come back sorted, so expected lists are written alphabetically and do not depend on
    // the table's sort order.
    QStringList shown() const {
        QStringList names;
        for (Currency* c : pane.shownCurrencies())
            names << c->name();
        std::sort(names.begin(), names.end());
        return names;
    }
    // A failed assertion here leaves only this helper, not the test that called it, so the checks
    // after the call still run.
    void searchFor(const QString& text) {
        pane.performSearch(text);
        ASSERT_TRUE(runEventLoopUntil([&] { return !pane.isSearching(); }));
    }

    // The order of these members is the order of their lives: the scoped presenter is in place
    // before the document is made, and the pane, which is given a plain pointer to the document,
    // is destroyed before it.
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    CurrenciesViewController pane{document.get()};
    // These pointers own nothing: the two currencies belong to the context, and window is the
    // pane's content view.
    Currency* euro = nullptr;
    Currency* yen = nullptr;
    QWidget* window = nullptr;
};

// Gives the position in tableColumns(), which is what setColumnShown() is passed here, or -1 for
// an unknown identifier.
int indexOf(const CurrenciesViewController& pane, const QString& identifier) {
    for (int i = 0; i < pane.tableColumns().size(); ++i)
        if (pane.tableColumns()[i].identifier == identifier)
            return i;
    return -1;
}

} // namespace

TEST_F(CurrenciesPaneTest, SearchesOnlyShownCellsAndOnlyTheLatestSearchApplies) {
    // Found by its code, case ignored.
    searchFor("jpy");
    EXPECT_EQ(shown(), QStringList{"Yen"});
    // The match is selected in the table as the status says: the inspector shows it and "−" may delete it.
    EXPECT_EQ(pane.selectedCurrencies(), QList<Currency*>{yen});
    // The first figure counts hidden rows too: Dollar and Euro are hidden, Yen is shown and
    // selected.
    EXPECT_EQ(pane.statusBarCaption()->text(), "3 items, 2 hidden, 1 selected");
    EXPECT_TRUE(pane.deleteSelectionButton()->isEnabled());
    pane.inspectorView();
    EXPECT_TRUE(pane.attributesView()->isEnabled());
    EXPECT_EQ(pane.attributesView()->findChild<QLineEdit*>("currencyCodeField")->text(), "JPY");
    // Nothing matches: every row hidden and counted so.
    searchFor("zzz");
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(pane.statusBarCaption()->text(), "3 items, 3 hidden");
    // An empty search text brings all the rows back.
    searchFor("");
    EXPECT_EQ(shown().size(), 3);

    // A column not shown is not searched.
    pane.setColumnShown(indexOf(pane, "currencyCode"), false);
    searchFor("jpy");
    EXPECT_TRUE(shown().isEmpty());
    pane.setColumnShown(indexOf(pane, "currencyCode"), true);

    // A second search before the first ends: only its result applies.
    pane.performSearch("eur");
    // "eur" alone would leave Euro and "yen" leaves Yen, so the one name shown tells which result
    // was applied.
    pane.performSearch("yen");
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane.isSearching(); }));
    // Extra turns give a late result of the first search time to arrive; without them the check
    // could pass too early.
    test::runTurns(3);
    EXPECT_EQ(shown(), QStringList{"Yen"});
    EXPECT_EQ(pane.searchString(), "yen");
}

TEST_F(CurrenciesPaneTest, RowsFollowTheBooksAndHomeRateStaysFixed) {
    OutlineItemModel* model = pane.model();
    const int rate = model->columnForIdentifier("exchangeRate");
    // shownCurrencies() runs in the model's row order, so one row number finds both the cell and
    // its object. The loop meets the home currency and two others, which tries both sides of the
    // check.
    for (int row = 0; row < model->rowCount(); ++row) {
        const bool home = pane.shownCurrencies()[row]->isHomeCurrency();
        EXPECT_EQ(bool(model->index(row, rate).flags() & Qt::ItemIsEditable), !home);
    }

    // Made elsewhere: shows at once; taken back by undo: gone at once.
    {
        // The step closes with the inner braces, before the flush, so the single undo() below
        // takes back the whole of add().
        UndoManager::Step step(context->undoManager(), "Import", UndoManager::Step::Separate);
        add("Franc", "CHF", 0.9);
    }
    context->processPendingChanges();
    EXPECT_EQ(shown(), (QStringList{"Dollar", "Euro", "Franc", "Yen"}));
    context->undoManager()->undo();
    context->processPendingChanges();
    EXPECT_EQ(shown(), (QStringList{"Dollar", "Euro", "Yen"}));

    // An edit through the cell is one step; its undo shows in the row at once.
    const int row = int(pane.shownCurrencies().indexOf(euro));
    int redrawn = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, [&] { ++redrawn; });
    EXPECT_TRUE(model->setData(model->index(row, rate), "1.3"));
    EXPECT_EQ(context->undoManager()->undoActionName(), "Exchange Rate \u201C1.3\u201D");
    // The edit itself may have signalled a change; starting again from zero counts only what the
    // undo causes.
    redrawn = 0;
    context->undoManager()->undo();
    context->processPendingChanges();
    EXPECT_GT(redrawn, 0);
    EXPECT_EQ(model->index(row, rate).data(Qt::EditRole).toDouble(), 1.1);
    // Text the cell cannot read commits nothing.
    EXPECT_FALSE(model->setData(model->index(row, rate), "plenty"));
    // An empty stack passes, and so does one that holds another action; only a step named after
    // the refused text fails.
    EXPECT_FALSE(context->undoManager()->canUndo() && context->undoManager()->undoActionName().contains("plenty"));
    EXPECT_EQ(euro->exchangeRate(), 1.1);
}

TEST_F(CurrenciesPaneTest, HidingTheSortedColumnLeavesNoIndicatorAndSettingsComeBack) {
    QHeaderView* header = pane.outlineView()->header();
    const int code = pane.model()->columnForIdentifier("currencyCode");
    pane.clickTableColumn(code);
    EXPECT_EQ(pane.sortIndicatorColumn(), "currencyCode");
    EXPECT_TRUE(header->isSortIndicatorShown());

    // The View Options page's box hides it: no column carries the indicator.
    QWidget* options = nullptr;
    pane.refreshViewOptionsWindow();
    options = pane.viewOptionsContentView();
    ASSERT_TRUE(options);
    // The box carries the column's identifier as its object name.
    auto* box = options->findChild<QCheckBox*>("currencyCode");
    ASSERT_TRUE(box && box->isChecked());
    box->setChecked(false);
    EXPECT_FALSE(pane.isColumnShown("currencyCode"));
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(pane.sortIndicatorColumn(), "");

    // A new pane reads the same columns and sort back.
    header->resizeSection(pane.model()->columnForIdentifier("name"), 222);
    // Built after the width was set, so 222, the hidden column and the sort can reach this pane
    // only through the stored settings.
    CurrenciesViewController second(document.get());
    second.contentView()->show();
    ASSERT_TRUE(second.reloadWithTimeout(CurrenciesViewController::UnlimitedBudget, {}));
    EXPECT_FALSE(second.isColumnShown("currencyCode"));
    // Hiding the column took away its indicator but not the sort: the key stays in force and is
    // stored.
    EXPECT_EQ(second.outlineController()->sortKeyPaths(), QStringList{"currencyCode"});
    EXPECT_EQ(second.outlineView()->header()->sectionSize(second.model()->columnForIdentifier("name")), 222);
}

TEST_F(CurrenciesPaneTest, HideFocusShowAllPageBreaksAndInspector) {
    pane.selectCurrencies({euro, yen});
    pane.hideSelection();
    EXPECT_EQ(shown(), QStringList{"Dollar"});
    EXPECT_EQ(pane.statusBarCaption()->text(), "3 items, 2 hidden");
    pane.showAll();
    // Selected afresh, since hiding emptied the selection: the caption above has no "selected"
    // part.
    pane.selectCurrencies({euro, yen});
    pane.focusOnSelection();
    EXPECT_EQ(shown(), (QStringList{"Euro", "Yen"}));
    pane.showAll();
    EXPECT_EQ(shown().size(), 3);

    // A new selection takes the page breaks away.
    pane.togglePageBreaksShown();
    EXPECT_TRUE(pane.pageBreaksShown());
    pane.selectCurrencies({euro});
    EXPECT_FALSE(pane.pageBreaksShown());

    // The panels in the definitions' order; the one selected currency's fields, its comment one step.
    ASSERT_EQ(pane.inspectorPanelOrder(), (QStringList{"Attributes", "Comments"}));
    ASSERT_TRUE(pane.attributesView() && pane.commentsView());
    EXPECT_TRUE(pane.attributesView()->isEnabled());
    EXPECT_EQ(pane.attributesView()->findChild<QLineEdit*>("currencyCodeField")->text(), "EUR");
    auto* comment = pane.commentsView()->findChild<QPlainTextEdit*>("commentField");
    comment->document()->setPlainText("for the trip");
    // Text set by the program is marked as modified by hand, as typing would do, so that leaving
    // the currency has something to commit.
    comment->document()->setModified(true);
    // The change of selection commits the text, and it must land in Euro, which was selected while
    // it was entered, not in the new selection.
    pane.selectCurrencies({euro, yen});
    EXPECT_FALSE(pane.attributesView()->isEnabled());
    EXPECT_EQ(euro->comment(), "for the trip");
    EXPECT_EQ(context->undoManager()->undoActionName(), "Comments");
}

// After "+", the keyboard walks the new row's cells as in the register: Tab commits each value into its own
// attribute and opens the next cell, Backtab the one before; a refused value stays in its cell with the reason and
// nothing moves. Return ends the edit on its own row: no other currency's cell opens for the keys that follow.
TEST_F(CurrenciesPaneTest, TabAndReturnWalkTheNewRowsCellsAndEachValueLandsInItsOwnAttribute) {
    QTreeView* view = pane.outlineView();
    OutlineItemModel* model = pane.model();
    // Finds the open cell editor among the viewport's children. Qt hides a closed editor and
    // deletes it later, so hidden ones are passed over.
    const auto editor = [&]() -> QLineEdit* {
        for (auto* e : view->viewport()->findChildren<QLineEdit*>())
            if (!e->isHidden())
                return e;
        return nullptr;
    };
    // The edited cell is found from where the editor sits: the index under its centre gives the
    // column. No editor gives an empty string.
    const auto editedColumn = [&] {
        QLineEdit* e = editor();
        return e ? model->columns()[view->indexAt(e->geometry().center()).column()].identifier : QString();
    };
    const auto editedCurrency = [&]() -> Currency* {
        QLineEdit* e = editor();
        OutlineItem* item = e ? model->itemForIndex(view->indexAt(e->geometry().center())) : nullptr;
        return item ? objectAs<Currency>(item->object()) : nullptr;
    };
    // The key goes straight to the editor, so this needs neither an active window nor focus.
    // setText() replaces the cell's old text, as typing over a selection would.
    const auto type = [&](const QString& text, Qt::Key key) {
        QLineEdit* e = editor();
        ASSERT_TRUE(e);
        e->setText(text);
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(e, &press);
        // Return commits once the editor has seen the key; a refused cell opens again a turn later.
        test::runTurns(3);
    };

    // No turn is run after this call, so the name cell's editor must already be open when it
    // returns.
    pane.addCurrency();
    Currency* added = editedCurrency();
    ASSERT_TRUE(added && added != euro && added != yen);
    EXPECT_EQ(editedColumn(), "name");
    type("Rupee", Qt::Key_Tab);
    EXPECT_EQ(editedColumn(), "currencyCode");
    EXPECT_EQ(editedCurrency(), added);
    type("INR", Qt::Key_Tab);
    EXPECT_EQ(editedColumn(), "currencySymbol");
    type(QStringLiteral("\u20B9"), Qt::Key_Tab);
    EXPECT_EQ(editedColumn(), "exchangeRate");

    type("plenty", Qt::Key_Tab);
    EXPECT_EQ(editedColumn(), "exchangeRate") << "refused: the cell stays open";
    EXPECT_EQ(editedCurrency(), added);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), "plenty");
    EXPECT_EQ(pane.statusBarCaption()->text(), "\u201Cplenty\u201D is not a number.");

    // Backtab commits as Tab does: 0.085 replaces the refused text and is stored before the
    // symbol's cell opens.
    type("0.085", Qt::Key_Backtab);
    EXPECT_EQ(editedColumn(), "currencySymbol");
    EXPECT_EQ(editedCurrency(), added);
    // The symbol is already this one, so committing it again makes no undo step; the rate's step
    // is still on top at the end.
    type(QStringLiteral("\u20B9"), Qt::Key_Return);
    EXPECT_FALSE(editor()) << "Return opened " << editedColumn().toStdString();
    EXPECT_EQ(pane.selectedCurrencies(), QList<Currency*>{added});

    EXPECT_EQ(added->name(), "Rupee");
    EXPECT_EQ(added->currencyCode(), "INR");
    EXPECT_EQ(added->currencySymbol(), QStringLiteral("\u20B9"));
    EXPECT_EQ(added->exchangeRate(), 0.085);
    EXPECT_EQ(context->undoManager()->undoActionName(), "Exchange Rate \u201C0.085\u201D");
}

// "+", a name and Return, then more keys: the new row stays selected and no rate changes that nobody chose.
TEST_F(CurrenciesPaneTest, ReturnOnANewCurrencyOpensNoOtherCell) {
    QTreeView* view = pane.outlineView();
    const auto editor = [&]() -> QLineEdit* {
        for (auto* e : view->viewport()->findChildren<QLineEdit*>())
            if (!e->isHidden())
                return e;
        return nullptr;
    };
    // Keys go to whatever has the focus, not to an editor found first, so a stray key lands where
    // a user's would.
    const auto press = [](Qt::Key key, const QString& text = {}) { test::pressAtFocus(key, text, 3); };
    const auto typeText = [](const QString& text) { test::typeAtFocus(text, 3); };
    // Qt gives keyboard focus only within the active window, so the test waits for activation
    // before it looks for focus.
    window->activateWindow();
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == window; }));
    // Leaves the new currency out: these three are the ones that stray keys must not change.
    const auto values = [&] {
        QStringList all;
        for (Currency* c : {document->accountingLibrary()->homeCurrency(), euro, yen})
            all << c->name() + " " + QString::number(c->exchangeRate());
        return all;
    };
    const QStringList before = values();

    pane.contentView()->findChild<QToolButton*>("newCurrencyButton")->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == editor(); }));
    typeText("Rupiah");
    press(Qt::Key_Return);
    EXPECT_FALSE(editor());
    ASSERT_EQ(pane.selectedCurrencies().size(), 1);
    Currency* added = pane.selectedCurrencies().first();
    EXPECT_EQ(added->name(), "Rupiah");
    // Had Return opened another currency's cell, this 5 would become its rate, and values() would
    // differ from before.
    typeText("5");
    press(Qt::Key_Return);
    EXPECT_FALSE(editor());
    EXPECT_EQ(values(), before);
    EXPECT_EQ(pane.selectedCurrencies(), QList<Currency*>{added});
    // The name is still the latest step, so the keys after Return recorded nothing.
    EXPECT_EQ(context->undoManager()->undoActionName(), QString("Name \u201CRupiah\u201D"));
}

/*
 * Drives the register of one account the way a user would, mostly by sending actions through the
 * router and by setting text in its fields, then checks what the pane, the inspector, the printout
 * and the saved file hold. Every test opens the same kind of books through a program window, loads
 * Checking and waits for its rows before touching the pane. Searching, loading and printing finish
 * in later turns of the event loop, so their results are waited for. Answers to modal panels are
 * queued on the presenter before the action that asks for them.
 */
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/RegisterSearch.h"
#include "register/ui/CurrencyTranslationView.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterInspectorView.h"
#include "register/ui/RegisterLibraryPane.h"
#include "register/ui/RegisterPrinting.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/RegisterViewOptionsView.h"
#include "register/ui/TransfersView.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/PageBreakView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// A bank account of thirty plain entries, a stored expanded group of two, a memo "xABCx", and a credit split
// with a leg in euros; saved as a file.
QString makeRegisterBooks(const QTemporaryDir& dir) {
    // Legs are made in pairs that balance in the base currency, such as -8 from Checking and 8 to
    // Groceries for Shop 7. Checking comes to hold 33 legs: thirty shops, two trips and one
    // exchange.
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    LedgerAccount* checking = test::addAccount(*document, QStringLiteral("Checking"), fourCC("Bank"));
    LedgerAccount* groceries = test::addAccount(*document, QStringLiteral("Groceries"), fourCC("Expn"));
    auto* euro = context->insert<Currency>(Currency::EntityName);
    euro->setName(QStringLiteral("Euro"));
    euro->setCurrencyCode(QStringLiteral("EUR"));
    euro->setDecimalPlaces(2);
    // At this rate 25 euros are worth 50 in the base currency, which the split entry below relies
    // on.
    euro->setExchangeRate(2.0);
    euro->setEnabled(true);
    library->addCurrenciesObject(euro);
    LedgerAccount* euros = test::addAccount(*document, QStringLiteral("Euro cash"), fourCC("Bank"));
    euros->setCurrency(euro);
    // Makes an empty entry that many days after 1 March 2026 and adds it to the general journal.
    // Day 50, the latest, is 20 April, before the fixture's clock.
    auto entry = [&](int day) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2026, 3, 1).addDays(day), QTime(12, 0)));
        return e;
    };
    // Adds one leg to an entry and returns it, so the caller can set a memo, a group or a base
    // currency amount on it. The amount is in the account's own currency.
    auto leg = [&](JournalEntry* e, LedgerAccount* account, double amount, const QString& name) {
        auto* l = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(l);
        l->setAccount(account);
        l->setAmount(amount);
        l->setName(name);
        return l;
    };
    for (int day = 0; day < 30; ++day) {
        JournalEntry* e = entry(day);
        LedgerTransaction* l = leg(e, checking, -(day + 1), QStringLiteral("Shop %1").arg(day));
        leg(e, groceries, day + 1, QStringLiteral("Shop %1").arg(day));
        if (day == 7)
            l->setMemo(QStringLiteral("xABCx"));
    }
    // The group is a plain managed object, so its values are set by key. It belongs to Checking,
    // and only the Checking legs of the two trips join it.
    auto* group = context->insert<ManagedObject>(QStringLiteral("LedgerTransactionGroup"));
    group->setValueForKey(objectValue(checking), QStringLiteral("account"));
    group->setValueForKey(QStringLiteral("Holiday"), QStringLiteral("name"));
    group->setValueForKey(true, QStringLiteral("expanded"));
    for (int day : {40, 41}) {
        JournalEntry* e = entry(day);
        leg(e, checking, -5, QStringLiteral("Trip"))->setValueForKey(objectValue(group), "transactionGroup");
        leg(e, groceries, 5, QStringLiteral("Trip"));
    }
    JournalEntry* split = entry(50);
    leg(split, checking, -50, QStringLiteral("Exchange"));
    LedgerTransaction* inEuros = leg(split, euros, 25, QStringLiteral("Exchange"));
    // The leg's own amount is 25 euros; this is its worth in the base currency, which balances the
    // -50 on Checking.
    inEuros->setBaseCurrencyAmount(50);
    const QString path = dir.filePath("Register.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Gives the first account with exactly this name, or null if the ledger has none.
LedgerAccount* accountNamed(AccountingDocument* document, const QString& name) {
    for (LedgerAccount* account : document->accountingLibrary()->generalLedger()->accounts())
        if (account->name() == name)
            return account;
    return nullptr;
}

// Names come in the order of the rows on screen, so comparing two of these lists checks the order
// as well as the content.
QStringList shownNames(LedgerTransactionsPane* pane) {
    QStringList names;
    for (OutlineItem* item : pane->visibleRows())
        names << pane->cellText(item, QStringLiteral("name"));
    return names;
}

} // namespace

// Each test gets books made by makeRegisterBooks and a clock set to 10 May 2026, after the last
// entry.
class RegisterSearchRoad : public test::RoadTest {
protected:
    RegisterSearchRoad() : RoadTest(QDateTime(QDate(2026, 5, 10), QTime(9, 0)), makeRegisterBooks) {}
};

// The sections run on one open window and build on each other: the inspector opened, the columns
// and font chosen and the margin set along the way are what the end looks for in the saved file.
// The name column is hidden halfway, so rows have to be found by name before that point.
TEST_F(RegisterSearchRoad, SearchInspectTranslateSwitchOptionsPrintAndKeepTheSettings) {
    test::ProgramWindows program;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    LedgerAccount* checking = accountNamed(document, QStringLiteral("Checking"));
    ASSERT_TRUE(checking);
    window->loadAccounts({checking});
    RegisterLibraryPane* registerPane = nullptr;
    // More than thirty rows means the shops alone are not enough; rows from the group or the
    // exchange must have arrived too.
    ASSERT_TRUE(runEventLoopUntil([&] {
        registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        return registerPane && registerPane->registerView()->visibleRows().size() > 30;
    }));
    LedgerTransactionsPane* pane = registerPane->registerView();
    LedgerOutlineView* outline = pane->outlineView();
    // The full count serves as the mark for two returns: from the search and from the scheduled
    // view.
    const int allRows = int(pane->visibleRows().size());
    // The printed pages are searched for xABCx further down, which is the text of this column.
    pane->setColumnShown(QStringLiteral("memo"), true);

    // Search from the toolbar's field: the memo row alone, the others counted hidden.
    QLineEdit* search = window->searchField();
    ASSERT_TRUE(search && search->isEnabled());
    // Setting the text does not search; the Return signal does. The lower-case "abc" sits in the
    // middle of xABCx and not in the name Shop 7, so a match shows that memos are searched, inside
    // words and without regard to case.
    search->setText(QStringLiteral("abc"));
    emit search->returnPressed();
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane->controller().search().isSearching(); }));
    EXPECT_EQ(shownNames(pane), QStringList{QStringLiteral("Shop 7")});
    EXPECT_TRUE(pane->statusCaption().contains(QStringLiteral("hidden"))) << pane->statusCaption().toStdString();

    // Cleared by the field's clear button: every row back, the stored group expanded.
    search->clear();
    // Clearing needs no Return, but the rows come back in a later turn.
    ASSERT_TRUE(runEventLoopUntil([&] { return int(pane->visibleRows().size()) == allRows; }));
    EXPECT_FALSE(pane->statusCaption().contains(QStringLiteral("hidden")));
    // Starts as false, so a register with no expandable row at all fails the check as well.
    bool groupExpanded = false;
    for (OutlineItem* item : pane->visibleRows())
        if (item->expandable())
            groupExpanded = outline->isExpanded(pane->model()->indexForItem(item));
    EXPECT_TRUE(groupExpanded);

    // The inspector on a credit leg: its amount positive, its side credit.
    ASSERT_TRUE(router.sendAction("toggleInspectorShown:", {}, outline));
    ASSERT_TRUE(pane->isInspectorVisible());
    RegisterInspectorView* inspector = pane->inspectorView();
    OutlineItem* exchangeRow = nullptr;
    for (OutlineItem* item : pane->visibleRows())
        if (pane->cellText(item, QStringLiteral("name")) == QLatin1String("Exchange"))
            exchangeRow = item;
    ASSERT_TRUE(exchangeRow);
    // The selection is what fills the inspector. The leg is stored as -50, while the field shows
    // 50 and the credit button carries the sign.
    pane->setSelectedItems({exchangeRow->pointer()});
    EXPECT_EQ(inspector->placeholderText(), QString());
    auto* amount = qobject_cast<QLineEdit*>(inspector->controlWithTag(102));
    ASSERT_TRUE(amount);
    EXPECT_TRUE(amount->text().startsWith(QStringLiteral("50"))) << amount->text().toStdString();
    EXPECT_TRUE(inspector->controlWithTag(103)->findChild<QRadioButton*>(QStringLiteral("Crdt"))->isChecked());
    // Its transfers: the entry's other leg, in the register's currency.
    auto* transfers = inspector->findChild<TransfersView*>(QStringLiteral("inspectorTransfersView"));
    ASSERT_TRUE(transfers);
    // The entry has two legs, so one remains as the transfer. It holds 25 euros and is listed as
    // 50.00, its base currency amount.
    ASSERT_EQ(transfers->controller().numberOfRows(), 1);
    EXPECT_EQ(transfers->controller().cell(0, QStringLiteral("amount"), false).text, QStringLiteral("50.00"));

    // A translated value in euros rescales the entry; Undo takes it back.
    auto* leg = objectAs<LedgerTransaction>(exchangeRow->object());
    LedgerTransaction* euroLeg = nullptr;
    // With two legs in the entry, the one that is not selected is the euro leg.
    for (LedgerTransaction* l : leg->journalEntry()->transactions())
        if (l != leg)
            euroLeg = l;
    CurrencyTranslationView* translation = inspector->currencyTranslationView();
    EXPECT_EQ(translation->currenciesPopUpButton()->currentText(), QStringLiteral("Euro"));
    translation->translatedValueOutlet()->setText(QStringLiteral("30"));
    // setText clears the field's modified flag, so it is set again by hand to make the text look
    // typed. The signal then stands in for leaving the field.
    translation->translatedValueOutlet()->setModified(true);
    emit translation->translatedValueOutlet()->editingFinished();
    // The euros scale; the leg in the base currency keeps its amount, so the entry's rate is what changed.
    EXPECT_EQ(euroLeg->amount(), 30);
    EXPECT_EQ(leg->amount(), -50);
    // The entry's rate was 50 / 25 = 2 and is now 50 / 30, shown to three places as 1.667.
    EXPECT_EQ(translation->exchangeRateOutlet()->text(), QStringLiteral("1.667"));
    ASSERT_TRUE(router.sendAction("undo:", {}, outline));
    EXPECT_EQ(euroLeg->amount(), 25);
    // The row is looked up again by its object, so the check does not depend on the row item found
    // earlier outliving the edit and its undo.
    pane->setSelectedItems({pane->controller().outlineController()->itemForObject(objectValue(leg))});
    EXPECT_EQ(translation->translatedValueOutlet()->text(), QStringLiteral("25.00"));

    // The scheduled view and back.
    ASSERT_TRUE(router.sendAction("editScheduledTransactions:", {}, outline));
    EXPECT_TRUE(pane->doneButton()->isVisible());
    EXPECT_FALSE(pane->balancesPopUpButton()->isVisible());
    EXPECT_EQ(pane->visibleRows().size(), 0);
    ASSERT_TRUE(router.sendAction("editLedgerTransactions:", {}, outline));
    EXPECT_FALSE(pane->doneButton()->isVisible());
    EXPECT_TRUE(pane->balancesPopUpButton()->isVisible());
    EXPECT_EQ(int(pane->visibleRows().size()), allRows);

    // View Options: this account's own settings, "name" hidden, 14 points.
    registerPane->refreshViewOptionsWindow();
    RegisterViewOptionsView* options = registerPane->viewOptionsView();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->scopeChoice(0)->text(), QStringLiteral("This account only"));
    // The scope is picked before anything is changed, so the column and font settings below are
    // stored for Checking itself.
    options->scopeChoice(0)->click();
    options->columnCheckBox(QStringLiteral("name"))->setChecked(false);
    // A hidden column has no index, hence -1. The tree's branches then move to the date column.
    EXPECT_EQ(pane->model()->columnForIdentifier(QStringLiteral("name")), -1);
    EXPECT_EQ(outline->treePosition(), pane->model()->columnForIdentifier(QStringLiteral("date")));
    QComboBox* sizes = options->fontSizePopUp();
    // Changing the current index in code would not emit activated, so the signal is sent directly.
    // findData gives the position of the entry whose data is 14, not the fourteenth entry.
    emit sizes->activated(sizes->findData(14));
    // 14 points with a spacing of 2, the size taken as the screen draws it: the row holds its text.
    const QFont rowFont = outline->font();
    EXPECT_EQ(rowFont.pointSizeF(), 14);
    // If the screen draws 14 points as 19 pixels, for example, the height is 19 * 1.2 + 2 = 24.8,
    // rounded to 25.
    EXPECT_EQ(pane->rowHeight(), qRound(QFontInfo(rowFont).pixelSize() * 1.2 + 2));
    EXPECT_GE(pane->rowHeight(), QFontMetrics(rowFont).height());
    EXPECT_EQ(
        ManagedObjectUserDefaults::userDefaultsValueForKey(checking, "TableColumnFontSize", "LedgerTransactionsView")
            .toDouble(),
        14);

    // Page layout with a top margin of 20, then printed to a PDF.
    QPageLayout layout = pane->printing().printInfo().pageLayout();
    layout.setUnits(QPageLayout::Point);
    layout.setTopMargin(20);
    presenter.expectPageLayout(layout);
    ASSERT_TRUE(router.sendAction("runPageLayout:", {}, outline));
    EXPECT_NEAR(pane->printing().printInfo().margins().top(), 20, 0.01);
    const QString pdfPath = dir.filePath("Register.pdf");
    presenter.expectPrintPanel(pdfPath);
    // Stays empty until the print reports back, which tells a print still under way from one that
    // has failed. The callback writes to this local variable, so the wait below must end before
    // the test leaves its scope.
    std::optional<PrintResult> printed;
    pane->printing().print([&](const PrintResult& result) { printed = result; });
    ASSERT_TRUE(runEventLoopUntil([&] { return printed.has_value(); }));
    ASSERT_EQ(printed->status, PrintResult::Printed) << printed->reason.toStdString();
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    ASSERT_GE(pdf.pageCount(), 1);
    // The heading on the first page; the columns, at their readable widths, may go on across further pages.
    const auto pageText = [&](int page) { return pdf.getAllText(page).text().remove(QRegularExpression("\\s")); };
    EXPECT_TRUE(pageText(0).contains(QStringLiteral("Checking"))) << pageText(0).toStdString();
    QString all;
    for (int page = 0; page < pdf.pageCount(); ++page)
        all += pageText(page);
    EXPECT_TRUE(all.contains(QStringLiteral("xABCx"))) << all.toStdString();

    // Page breaks over the rows move with a scroll.
    ASSERT_TRUE(router.sendAction("togglePageBreaksShown:", {}, outline));
    ASSERT_TRUE(pane->printing().pageBreaksShown());
    PageBreakView* breaks = pane->printing().pageBreakView();
    ASSERT_TRUE(breaks);
    // The rectangles are kept to compare after scrolling: the view's origin follows the scroll
    // bar, while the page rectangles themselves stay the same.
    const QList<QRectF> rects = breaks->pageRects();
    EXPECT_FALSE(rects.isEmpty());
    outline->verticalScrollBar()->setValue(outline->verticalScrollBar()->maximum());
    EXPECT_EQ(breaks->boundsOrigin().y(), outline->verticalScrollBar()->value());
    EXPECT_EQ(breaks->pageRects(), rects);

    // The split window and the page breaks never show together: opening either takes the other away.
    OutlineItem* leaf = nullptr;
    for (OutlineItem* row : pane->visibleRows())
        if (!row->expandable())
            leaf = row;
    ASSERT_TRUE(leaf);
    pane->setSelectedItems({leaf->pointer()});
    ASSERT_TRUE(router.sendAction("toggleSplitTransactionWindowShown:", {}, outline));
    EXPECT_TRUE(pane->splitWindow()->isShown());
    EXPECT_FALSE(pane->printing().pageBreaksShown());
    // The breaks were on before the split window took them away, so this turns them on again and
    // closes that window in turn.
    ASSERT_TRUE(router.sendAction("togglePageBreaksShown:", {}, outline));
    EXPECT_TRUE(pane->printing().pageBreaksShown());
    EXPECT_FALSE(pane->splitWindow()->isShown());

    // Saved and opened again: the account keeps its settings.
    Error error;
    ASSERT_TRUE(document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::Save, &error))
        << error.localizedDescription().toStdString();
    // A second document is read from the file while the first is still open, so the values below
    // come from disk and not from the objects in memory.
    auto reopened = AccountingDocument::open(path, &error);
    ASSERT_TRUE(reopened) << error.localizedDescription().toStdString();
    LedgerAccount* saved = accountNamed(reopened.get(), QStringLiteral("Checking"));
    ASSERT_TRUE(saved);
    const QString domain = pane->controller().settingsDomain();
    // Reads one setting of the reopened account. The font size is kept under the fixed name
    // LedgerTransactionsView, the others under the domain the pane reports.
    auto stored = [&](const char* key, const QString& in) {
        return ManagedObjectUserDefaults::userDefaultsValueForKey(saved, QString::fromLatin1(key), in);
    };
    EXPECT_EQ(stored("TableColumnFontSize", QStringLiteral("LedgerTransactionsView")).toDouble(), 14);
    EXPECT_EQ(stored("InspectorShown", domain).toString(), QStringLiteral("YES"));
    EXPECT_NEAR(stored("PrintInfoTopMargin", domain).toDouble(), 20, 0.01);
    EXPECT_FALSE(stored("VisibleColumns", domain).toStringList().contains(QStringLiteral("name")));
    // Shows that the page layout answer and the print panel answer were both used.
    EXPECT_EQ(presenter.pendingCount(), 0);
}

// Renames the account behind the window's back, through the model alone, and checks that both
// captions follow. The undo then has to bring the old name back by the same path.
TEST_F(RegisterSearchRoad, TheRegistersHeadingAndTheWindowTitleFollowARenameAndItsUndo) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    LedgerAccount* checking = accountNamed(program.document, QStringLiteral("Checking"));
    ASSERT_TRUE(checking);
    window->loadAccounts({checking});
    RegisterLibraryPane* registerPane = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] {
        registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        return registerPane && !registerPane->registerView()->visibleRows().isEmpty();
    }));
    LedgerTransactionsPane* pane = registerPane->registerView();
    EXPECT_TRUE(window->window()->windowTitle().contains(QStringLiteral("Checking")));
    ObjectContext* context = program.document->managedObjectContext();
    {
        // The step ends with the enclosing braces, before the pending changes are processed, so
        // the rename is one step that a single undo takes back.
        UndoManager::Step step(context->undoManager(), QStringLiteral("Rename"));
        checking->setName(QStringLiteral("Everyday"));
    }
    context->processPendingChanges();
    // The title is waited for, since it may change in a later turn. The heading is read once the
    // title has followed.
    EXPECT_TRUE(runEventLoopUntil([&] { return window->window()->windowTitle().contains(QStringLiteral("Everyday")); }))
        << window->window()->windowTitle().toStdString();
    EXPECT_FALSE(window->window()->windowTitle().contains(QStringLiteral("Checking")));
    EXPECT_TRUE(pane->headingCaption().startsWith(QStringLiteral("Everyday"))) << pane->headingCaption().toStdString();
    // Undo changes the model just as the rename did, so the pending changes must be processed
    // again before the captions are checked.
    context->undoManager()->undo();
    context->processPendingChanges();
    EXPECT_TRUE(
        runEventLoopUntil([&] { return window->window()->windowTitle().contains(QStringLiteral("Checking")); }));
    EXPECT_TRUE(pane->headingCaption().startsWith(QStringLiteral("Checking")));
}

// What the user hid stays hidden through a search and after it is cleared; a new row nothing was typed into goes
// with the search as Escape takes it, leaving nothing to undo or redo.
TEST_F(RegisterSearchRoad, ASearchKeepsTheRowsTheUserHidAndLeavesNoStepForAnUntouchedNewRow) {
    test::ProgramWindows program;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    window->loadAccounts({accountNamed(program.document, QStringLiteral("Checking"))});
    RegisterLibraryPane* registerPane = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] {
        registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        return registerPane && registerPane->registerView()->visibleRows().size() > 30;
    }));
    LedgerTransactionsPane* pane = registerPane->registerView();
    LedgerOutlineView* outline = pane->outlineView();
    UndoManager* um = program.document->managedObjectContext()->undoManager();
    QLineEdit* search = window->searchField();
    // Searches as the toolbar does and waits for the end. Its result is that of the wait, so
    // callers assert on it before they read the rows.
    const auto searchFor = [&](const QString& text) {
        search->setText(text);
        emit search->returnPressed();
        return runEventLoopUntil([&] { return !pane->controller().search().isSearching(); });
    };
    // Taken before anything is hidden; Show All has to bring back exactly this list at the end.
    const QStringList all = shownNames(pane);

    // View > Hide Selection on two shops.
    OutlineItemList hidden;
    // The names are compared whole, so Shop 20 to Shop 29 are not picked along with Shop 2. The
    // count checked below guards the selection against a missing row.
    for (OutlineItem* item : pane->visibleRows())
        if (const QString name = pane->cellText(item, QStringLiteral("name")); name == "Shop 2" || name == "Shop 13")
            hidden << item->pointer();
    ASSERT_EQ(hidden.size(), 2);
    pane->setSelectedItems(hidden);
    ASSERT_TRUE(router.sendAction("hideSelection:", {}, outline));
    // The expected list is worked out from the names instead of being read back from the pane.
    // removeAll takes only whole matches, so Shop 20 and its like stay in.
    QStringList kept = all;
    kept.removeAll(QStringLiteral("Shop 2"));
    kept.removeAll(QStringLiteral("Shop 13"));
    ASSERT_EQ(shownNames(pane), kept);
    // A letter typed into the search field and deleted before Return searches nothing and shows nothing again.
    search->setText(QStringLiteral("S"));
    search->clear();
    EXPECT_EQ(shownNames(pane), kept);

    // Ctrl+T, then a search at once: the empty row goes, and no step with it.
    ASSERT_FALSE(um->canUndo());
    ASSERT_TRUE(router.sendAction("addTransaction:", {}, outline));
    // An open editor shows that the new row is really being edited when the search begins.
    ASSERT_TRUE(pane->editor());
    ASSERT_TRUE(searchFor(QStringLiteral("Shop 2")));
    // Shop 2 itself is already out of the kept list, so the names starting with it are Shop 20 to
    // Shop 29, ten in all.
    QStringList found;
    for (const QString& name : kept)
        if (name.startsWith(QStringLiteral("Shop 2")))
            found << name;
    EXPECT_EQ(found.size(), 10);
    EXPECT_EQ(shownNames(pane).join(", "), found.join(", ")) << "the hidden row is not found";
    EXPECT_FALSE(um->canUndo()) << um->undoActionName().toStdString();
    EXPECT_FALSE(um->canRedo()) << "nor an empty row to redo";

    // A row hidden while the search's result shows stays hidden too.
    search->clear();
    // The whole list must be back before the next search, or its result could be mixed up with the
    // last one.
    ASSERT_TRUE(runEventLoopUntil([&] { return shownNames(pane) == kept; }));
    ASSERT_TRUE(searchFor(QStringLiteral("Shop 1")));
    pane->setSelectedItems({pane->visibleRows().first()->pointer()});
    // The name is read before the row is hidden, as another row is first afterwards. Which shop it
    // is depends on the sort order, so the test does not name it.
    const QString hiddenInSearch = shownNames(pane).first();
    ASSERT_TRUE(router.sendAction("hideSelection:", {}, outline));
    search->clear();
    // The search is cleared with three rows now hidden: Shop 2, Shop 13 and the one taken from the
    // result. None of them may come back with the others.
    kept.removeAll(hiddenInSearch);
    ASSERT_TRUE(runEventLoopUntil([&] { return shownNames(pane) == kept; }))
        << shownNames(pane).join(", ").toStdString();

    // View > Show All shows every row.
    ASSERT_TRUE(router.sendAction("showAll:", {}, outline));
    EXPECT_EQ(shownNames(pane), all);
}

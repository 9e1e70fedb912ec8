/*
 * Checks the register window's inspector and the layout around it. Most tests start from a window
 * with forty dated withdrawals, change the selection, the splitter, the columns or a setting, and
 * read back what the pane shows and what it stored in the user defaults. Selecting a row fills the
 * inspector; its placeholder text is empty while it shows a row's attributes and otherwise says
 * why it shows none. Effects that may arrive on a later turn of the event loop are polled for. The
 * amount test builds its own window for each currency case.
 */
#include "../support/FieldTyping.h"
#include "../support/RegisterWindow.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/FourCharCodeFormatting.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/LedgerAccount.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/RegisterInspectorLayout.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterInspectorView.h"
#include "register/ui/RegisterPrinting.h"
#include "register/ui/RegisterViewOptionsView.h"
#include "support/EventLoop.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/PageBreakView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The rows are withdrawals of 1 to 40 dated 2 March to 10 April 2026, more than a window 400 high
// shows at once. They are loaded as the window opens, so a test can select one straight away.
struct InspectedWindow : test::RegisterWindow {
    InspectedWindow() : RegisterWindow(QDateTime(QDate(2026, 3, 10), QTime(9, 0))) {
        for (int day = 1; day <= 40; ++day)
            books.entry(books.checking, books.groceries, -day, QDate(2026, 3, 1).addDays(day));
        open({1200, 400}, 86400);
    }
    // The register's width comes first and the inspector's second; the divider's own width is in
    // neither.
    QList<int> sizes() const { return pane->mainSplitView()->sizes(); }
};

} // namespace

TEST(RegisterInspectorPane, HiddenWithoutASettingAndItsDividerHeldWithinTheLimits) {
    InspectedWindow w;
    EXPECT_FALSE(w.pane->isInspectorVisible());
    // Handle 1 is the divider between the two panes; Qt keeps handle 0, ahead of the first widget,
    // hidden.
    EXPECT_FALSE(w.pane->mainSplitView()->handle(1)->isVisible()) << "no divider to drag while hidden";

    w.pane->toggleInspectorShown();
    ASSERT_TRUE(w.pane->isInspectorVisible());
    // The setting is stored as the text YES and not as a boolean, which the last step of this test
    // relies on.
    EXPECT_EQ(w.pane->controller().userDefaultsValueForKey("InspectorShown").toString(), QStringLiteral("YES"));
    // Taken while both panes show, so the pairs passed to setSizes below add up to the room there
    // is.
    const int total = w.sizes()[0] + w.sizes()[1];
    // Dragged far left: the inspector stops at 600 points; far right: at its least width.
    w.pane->mainSplitView()->setSizes({100, total - 100});
    // QSplitter emits splitterMoved for a drag but not for setSizes, so the signal is sent by hand
    // to let the pane react as it would to the mouse.
    emit w.pane->mainSplitView()->splitterMoved(100, 1);
    EXPECT_EQ(w.sizes()[1], 600);
    EXPECT_EQ(w.pane->controller().userDefaultsValueForKey("InspectorWidth").toDouble(), 600);
    w.pane->mainSplitView()->setSizes({total - 10, 10});
    emit w.pane->mainSplitView()->splitterMoved(total - 10, 1);
    EXPECT_GE(w.sizes()[1], int(RegisterInspectorView::MinimumWidth));

    // A width stored out of bounds comes back clamped; a setting other than "YES" hides.
    w.pane->controller().setUserDefaultsValue(5000.0, "InspectorWidth");
    w.pane->restoreInspectorDefaults();
    EXPECT_EQ(w.sizes()[1], 600);
    // The match is exact as to case, so yes in small letters counts as hidden.
    w.pane->controller().setUserDefaultsValue(QStringLiteral("yes"), "InspectorShown");
    w.pane->restoreInspectorDefaults();
    EXPECT_FALSE(w.pane->isInspectorVisible());
}

TEST(RegisterInspectorPane, PlaceholdersFollowTheSelection) {
    InspectedWindow w;
    // The group belongs to the checking account, and its one member is dated 1 May, after the
    // forty other entries, which end on 10 April.
    auto* group = w.books.context->insert<ManagedObject>("LedgerTransactionGroup");
    group->setValueForKey(objectValue(w.books.checking), "account");
    group->setValueForKey(QStringLiteral("Trip"), "name");
    LedgerTransaction* grouped = w.books.entry(w.books.checking, w.books.rent, -3, QDate(2026, 5, 1));
    grouped->setValueForKey(objectValue(group), "transactionGroup");
    // Lets the register hear of the new group and its member before the group's row is looked up
    // below.
    w.books.context->processPendingChanges();
    w.pane->toggleInspectorShown();
    RegisterInspectorView* inspector = w.pane->inspectorView();
    EXPECT_EQ(inspector->placeholderText(), QStringLiteral("No Selection"));
    OutlineItemPtr groupRow = w.pane->controller().outlineController()->itemForObject(objectValue(group));
    ASSERT_TRUE(groupRow);
    w.pane->setSelectedItems({groupRow});
    // A group has a row but no transaction attributes to show, so its text differs from that of an
    // empty selection.
    EXPECT_EQ(inspector->placeholderText(), QStringLiteral("Not Applicable"));
    w.pane->setSelectedItems({w.pane->visibleRows().first()->pointer()});
    EXPECT_EQ(inspector->placeholderText(), QString());
    // isVisibleTo asks only about the widgets up to the inspector, so the answer does not hang on
    // whether the window is on screen.
    EXPECT_TRUE(inspector->attributesView()->isVisibleTo(inspector));
    EXPECT_FALSE(qobject_cast<QLineEdit*>(inspector->controlWithTag(104))->text().isEmpty());
    w.pane->setSelectedItems({});
    EXPECT_EQ(inspector->placeholderText(), QStringLiteral("No Selection"));
}

TEST(RegisterInspectorPane, ScrollerHidesOnlyWhenAskedAndTheColumnsFit) {
    InspectedWindow w;
    LedgerOutlineView* view = w.pane->outlineView();
    w.pane->enableHorizontalScrollerIfNeeded();
    // Without the setting the scroller stays on even though the columns fit, as its hiding after
    // the click below shows.
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The user ticks the box on the View Options page.
    RegisterViewOptionsView options(*w.pane, [](bool) {});
    // refresh loads the box from the pane's setting, so the assertion below confirms the unticked
    // start that the click then reverses.
    options.refresh();
    QCheckBox* box = options.autohidesHorizontalScrollerButton();
    ASSERT_FALSE(box->isChecked());
    // click also emits clicked, which setChecked does not, so the box acts as it would under the
    // user's mouse.
    box->click();
    EXPECT_EQ(w.pane->controller().userDefaultsValueForKey("AutohidesHorizontalScroller"), QVariant(true));
    // The rows are measured a turn after they load; the drag below comes after that, as the user's would.
    test::runTurns(3);
    // The scroll bar goes when the layout is next worked out, so its visibility is polled and not
    // read straight after the click.
    EXPECT_TRUE(runEventLoopUntil([&] { return !view->horizontalScrollBar()->isVisible(); }));
    // A column widened past the view brings it back.
    const int first = view->header()->sectionSize(0);
    view->setColumnWidth(0, 3000);
    EXPECT_TRUE(runEventLoopUntil([&] { return view->horizontalScrollBar()->isVisible(); }));
    // Narrowed again it goes; unticked, the box gives the scroller back for good.
    view->setColumnWidth(0, first);
    EXPECT_TRUE(runEventLoopUntil([&] { return !view->horizontalScrollBar()->isVisible(); }));
    box->click();
    EXPECT_EQ(w.pane->controller().userDefaultsValueForKey("AutohidesHorizontalScroller"), QVariant(false));
    // The columns still fit here, so the scroller's return comes from the setting alone.
    EXPECT_TRUE(runEventLoopUntil([&] { return view->horizontalScrollBar()->isVisible(); }));
}

TEST(RegisterInspectorPane, PageBreaksCloseTheSplitWindowAndGoWithAViewSwitch) {
    InspectedWindow w;
    int closed = 0;
    // The closure takes the place of the split window's own closing. Page breaks and a split view
    // exclude each other, and the count shows that turning the breaks on asked for the closing
    // once.
    w.pane->printing().setSplitWindowCloser([&] { ++closed; });
    w.pane->printing().togglePageBreaksShown();
    ASSERT_TRUE(w.pane->printing().pageBreaksShown());
    EXPECT_EQ(closed, 1);
    PageBreakView* breaks = w.pane->printing().pageBreakView();
    ASSERT_TRUE(breaks);
    // A scroll moves the drawing only; a resized column works the pages out again.
    const QList<QRectF> rects = breaks->pageRects();
    w.pane->outlineView()->verticalScrollBar()->setValue(50);
    // Compared with the bar's value and not with 50, because a scroll bar limits what it is given
    // to its range.
    EXPECT_EQ(breaks->boundsOrigin().y(), w.pane->outlineView()->verticalScrollBar()->value());
    EXPECT_EQ(breaks->pageRects(), rects);
    w.pane->outlineView()->setColumnWidth(0, 700);
    EXPECT_NE(breaks->pageRects(), rects);
    // What the split window calls when it opens.
    w.pane->printing().removePageBreaks();
    EXPECT_FALSE(w.pane->printing().pageBreaksShown());
    // Shown again first, so that it is the switch of view that takes the breaks away.
    w.pane->printing().togglePageBreaksShown();
    w.pane->switchViewType(LedgerTransactionsViewController::MemorizedViewType);
    EXPECT_FALSE(w.pane->printing().pageBreaksShown());
    w.pane->switchViewType(LedgerTransactionsViewController::LedgerViewType);
}

// The search filters the selected row out of the list, and the inspector must not go on showing a
// row the user can no longer see.
TEST(RegisterInspectorPane, ASearchThatHidesTheSelectedRowEmptiesTheInspector) {
    InspectedWindow w;
    w.pane->toggleInspectorShown();
    w.pane->setSelectedItems({w.pane->visibleRows().last()->pointer()});
    // An empty placeholder proves the inspector was showing the row, so the later No Selection is
    // the search's doing.
    ASSERT_EQ(w.pane->inspectorView()->placeholderText(), QString());
    w.pane->performSearch(QStringLiteral("no row shows this"));
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return w.pane->inspectorView()->placeholderText() == QStringLiteral("No Selection"); }));
}

TEST(RegisterInspectorPane, TheBalancesPopUpIsAsWideAsItsChosenTitle) {
    InspectedWindow w;
    QComboBox* balances = w.pane->balancesPopUpButton();
    // The captions differ in length on purpose: a box sized to its longest entry would keep one
    // width whichever was chosen.
    w.pane->setBalanceCaptions({QStringLiteral("Balance: 1.00"), QStringLiteral("Cleared Balance: 1,000,000.00"),
                                QStringLiteral("Current Balance: 2.00")});
    balances->setCurrentIndex(0);
    const int narrow = balances->width();
    // The expected width is the title's advance cut to a whole number, plus 30. It is measured in
    // the box's own font, so the check does not depend on which font the machine has.
    EXPECT_EQ(narrow, int(QFontMetricsF(balances->font()).horizontalAdvance("Balance: 1.00")) + 30);
    balances->setCurrentIndex(1);
    EXPECT_GT(balances->width(), narrow);
}

namespace {
// Every shown column as wide as its heading and the texts of the rows in sight, in the view's font.
void expectEveryColumnReadable(LedgerTransactionsPane& pane, const char* when) {
    LedgerOutlineView* view = pane.outlineView();
    const QFontMetrics metrics(view->font());
    // The cast holds only while the view's model is an OutlineItemModel. Its columns are in the
    // header's logical order, so c serves for both.
    const auto& columns = static_cast<OutlineItemModel*>(view->model())->columns();
    for (int c = 0; c < int(columns.size()); ++c) {
        // A hidden section has width 0 and would fail the comparison although nothing of it is on
        // show.
        if (view->header()->isSectionHidden(c))
            continue;
        // The heading sets the floor, so with no row in sight the column must still hold its
        // title.
        int widest = metrics.horizontalAdvance(columns[c].title);
        // The walk begins at the row at the top of the viewport and goes down until a row starts
        // below the bottom edge or there are no more. Rows scrolled out of sight do not count.
        for (QModelIndex row = view->indexAt(QPoint(0, 0));
             row.isValid() && view->visualRect(row).top() < view->viewport()->height(); row = view->indexBelow(row))
            widest = std::max(
                widest, metrics.horizontalAdvance(view->model()->index(row.row(), c, row.parent()).data().toString()));
        // Strictly wider, since text that fills the column exactly has no margin. The check is not
        // fatal, so one run names all the columns that are too narrow.
        EXPECT_GT(view->columnWidth(c), widest) << when << ": " << columns[c].identifier.toStdString();
    }
}
} // namespace

TEST(RegisterInspectorPane, ColumnsNeverShrinkBelowWhatTheyShowAndTheRowsScrollSideways) {
    InspectedWindow w;
    // Far wider in print than the constructor's amounts of 1 to 40, and dated after them.
    w.books.entry(w.books.checking, w.books.groceries, -1234567.89, QDate(2026, 4, 20));
    w.books.context->processPendingChanges();
    // Narrowed from 1200 before the inspector opens, so the register and the inspector have to
    // share 760.
    w.window.resize(760, 400);
    w.pane->resize(760, 400);
    w.pane->toggleInspectorShown();
    ASSERT_TRUE(w.pane->isInspectorVisible());
    // Leaving the register and coming back reloads its settings; so does a switch of view.
    w.pane->controller().reloadUserDefaults();
    w.pane->controller().reloadWithTimeout(86400);
    expectEveryColumnReadable(*w.pane, "after a reload beside the inspector");
    // The memorized view is only passed through; the check is on the ledger's columns once its
    // rows are loaded again.
    w.pane->switchViewType(LedgerTransactionsViewController::MemorizedViewType);
    w.pane->switchViewType(LedgerTransactionsViewController::LedgerViewType);
    w.pane->controller().reloadWithTimeout(86400);
    expectEveryColumnReadable(*w.pane, "after a switch of view");
    LedgerOutlineView* view = w.pane->outlineView();
    // length is the sum of the section widths. Exceeding the viewport, it confirms that the
    // columns kept their widths instead of being squeezed to fit.
    EXPECT_GT(view->header()->length(), view->viewport()->width()) << "too many to fit beside the inspector";
    EXPECT_NE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "so the rows scroll sideways";

    w.pane->toggleInspectorShown();
    // The helper takes its metrics from the view's font on each call, so the widths are now held
    // to the larger text.
    w.pane->changeTextSize(20);
    expectEveryColumnReadable(*w.pane, "in a larger text");
}

TEST(RegisterInspectorPane, TypesReadAsTheirMeaningsAndTheClearedDateAsTheUsersDate) {
    InspectedWindow w;
    LedgerTransaction* leg = w.books.entry(w.books.checking, w.books.groceries, -8, QDate(2026, 4, 2));
    leg->setClearedDate(QDateTime(QDate(2000, 1, 1), QTime(12, 0), QTimeZone::utc()));
    // A code outside the tables, to see that the pop-up falls back to Other and does not show the
    // raw letters.
    leg->setTransactionType(fourCC("ZZZZ"));
    w.books.context->processPendingChanges();
    w.pane->controller().reloadWithTimeout(86400);
    w.pane->toggleInspectorShown();
    w.pane->setSelectedItems({w.pane->controller().outlineController()->itemForObject(objectValue(leg))});
    RegisterInspectorView* inspector = w.pane->inspectorView();
    auto* types = qobject_cast<QComboBox*>(inspector->controlWithTag(101));
    ASSERT_TRUE(types);
    // Guards the loop below, which would pass on an empty list without judging a single title.
    ASSERT_GT(types->count(), 5);
    // Every title is words: no four-character code, none left as a code the tables do not name.
    QStringList titles;
    for (int i = 0; i < types->count(); ++i) {
        const QString title = types->itemText(i);
        titles << title;
        // The number is cut to 32 bits through a signed type first, so a code held as a negative
        // number comes back with the same bits.
        const FourCharCode code = FourCharCode(qint32(types->itemData(i).toLongLong()));
        // A three-letter code is padded to four with a blank; trimmed drops it, so that a title
        // such as Fee still compares equal to its code.
        if (title == stringWithFourCharCode(code).trimmed())
            EXPECT_TRUE(title == QStringLiteral("Cash") || title == QStringLiteral("Fee")) << "a code that is a word";
        // A title passes if it has a space, runs past four letters, or is one of the two short
        // words. General passes by its seven letters, while a bare ZZZZ would fail.
        EXPECT_TRUE(title.contains(QLatin1Char(' ')) || title.size() > 4 || title == QStringLiteral("Cash") ||
                    title == QStringLiteral("Fee"))
            << title.toStdString();
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("General")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Cheque")));
    EXPECT_EQ(types->currentText(), QStringLiteral("Other")) << "a code no table names";
    const QString cleared = qobject_cast<QLineEdit*>(inspector->controlWithTag(105))->text();
    // The expected text comes from the short system date formatter itself, so the check does not
    // depend on the date style of the machine.
    EXPECT_EQ(cleared, CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(
                           QDateTime(QDate(2000, 1, 1), QTime(12, 0), QTimeZone::utc())));
    // An ISO timestamp has a T between date and time, as in 2000-01-01T12:00:00Z; that form must
    // not reach the field.
    EXPECT_FALSE(cleared.contains(QLatin1Char('T')));
}

// The Amount field shows a leg's amount in its currency's places, as the register's column does, and what it shows
// reads back to the very same amount: retyped unchanged it changes nothing, and a new figure typed in that look is
// kept exactly.
TEST(RegisterInspectorPane, TheAmountShowsInItsCurrencysPlacesAndReadsBackToTheSameAmount) {
    // The sign is not part of the text: -1234.5 shows as 1,234.50, and typing 99.05 stores -99.05.
    // The amounts include one too large for 32 bits and fractions such as 1.235 that have no exact
    // binary form, yet they are compared by plain equality, so formatting and parsing must lose
    // nothing.
    const struct {
        const char* code;
        int places;
        double amount;
        const char* shown;
        const char* typed;
        double kept;
        bool besideAnotherCurrency; // the register's amounts then show their codes
    } cases[] = {
        {"JPY", 0, 1000, "1,000", "25,000", 25000, false},
        {"JPY", 0, 12345678901, "12,345,678,901", "7", 7, false},
        {"USD", 2, -1234.5, "1,234.50", "99.05", -99.05, false},
        {"BHD", 3, 1.235, "1.235", "0.005", 0.005, false},
        {"BHD", 3, -987654321.125, "987,654,321.125", "1,000.001", -1000.001, false},
        {"BHD", 3, 2.5, "2.500 BHD", "0.125 BHD", 0.125, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.shown);
        // Each case has its own window and books, so a currency added for one case, such as BHD,
        // is not met again in the next.
        test::RegisterWindow w(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        Currency* currency = w.books.currency(QString::fromLatin1(c.code), QString::fromLatin1(c.code), 1);
        currency->setDecimalPlaces(c.places);
        LedgerAccount* account = w.books.account(QStringLiteral("Held in ") + c.code, fourCC("Bank"));
        account->setCurrency(currency);
        LedgerTransaction* leg = w.books.entry(account, nullptr, c.amount, QDate(2026, 3, 2));
        // An entry of one leg, written straight into the books: the register gives it a leg of no account.
        w.plantedFaults = {test::BookInvariant::LegsHaveAccounts, test::BookInvariant::NetWorthIsEquity,
                           test::BookInvariant::NoErrorsFound};
        w.open({1200, 400}, 86400);
        // Checking is held in another currency, so showing it beside the account makes the amounts
        // carry their codes: 2.5 reads 2.500 BHD.
        w.pane->controller().setAccounts(c.besideAnotherCurrency ? QList<LedgerAccount*>{account, w.books.checking}
                                                                 : QList<LedgerAccount*>{account});
        w.pane->controller().reloadWithTimeout(86400);
        // Emptied after the set-up, so that canUndo below answers for the retyping alone.
        w.books.undoManager()->removeAllActions();
        w.pane->toggleInspectorShown();
        w.pane->setSelectedItems({w.pane->controller().outlineController()->itemForObject(objectValue(leg))});
        auto* field = qobject_cast<QLineEdit*>(w.pane->inspectorView()->controlWithTag(102));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text().toStdString(), c.shown);

        test::retype(field, field->text());
        EXPECT_EQ(leg->amount(), c.amount);
        EXPECT_FALSE(w.books.undoManager()->canUndo()) << "the shown text is the amount it shows";

        test::retype(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(leg->amount(), c.kept) << "a credit stays a credit";
        // Dropping the selection and taking it up again makes the field load from the leg;
        // otherwise it might still hold the text as typed. The same field pointer is used
        // afterwards, so the inspector has to refill its controls and not replace them.
        w.pane->setSelectedItems({});
        w.pane->setSelectedItems({w.pane->controller().outlineController()->itemForObject(objectValue(leg))});
        EXPECT_EQ(field->text().toStdString(), c.typed);
    }
}

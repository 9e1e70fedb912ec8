/*
 * Tests the window that lists scheduled transactions once they have been entered in the books.
 * Events reach it in two ways: a test passes one straight to loadCalendarEvent, or the document
 * processes what is due and the Listing interaction forwards each occurrence to the window. The
 * checks then read the rows back through the outline model, as displayed text or as raw values.
 * The saved column layout lives in the shared user defaults, so it is state that one window writes
 * and the next one reads.
 */
#include "app/ScheduledTransactionsMessageWindowController.h"
#include "document/AccountingDocument.h"
#include "document/DocumentInteraction.h"
#include "model/AccountingLibrary.h"
#include "model/Calendar.h"
#include "model/CalendarEvent.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "support/ScheduledBooks.h"
#include "support/TestClock.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QHeaderView>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;
using wf::test::ScheduledBooks;
using Controller = ScheduledTransactionsMessageWindowController;

namespace {
// Due dates in the tests are mostly counted from this moment, so addDays(-1) is an event that fell
// due yesterday.
const QDateTime Now(QDate(2008, 3, 15), QTime(12, 0), Qt::LocalTime);

// Lists each entered occurrence in the window, as the program's interaction does.
class Listing : public DocumentInteraction {
public:
    // Null until the Fixture constructor sets it, so no event may be listed before then.
    Controller* window = nullptr;
    void listCalendarEvent(ManagedObject* event) override {
        window->loadCalendarEvent(dynamic_cast<CalendarEvent*>(event));
    }
};

// Members are built in the order declared, and that order matters: the document takes the address
// of ui, and the window and books take the document. On the way out the window is destroyed before
// the document it was given.
struct Fixture {
    TestClock clock{Now};
    Listing ui;
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    Controller window{document.get()};
    Fixture() {
        UserDefaults::standard().removeObject(Controller::ColumnsDefaultsKey);
        // Closes the loop between the two: the window needs the document, the document needs ui,
        // and ui can only learn of the window once it exists.
        ui.window = &window;
    }
    ScheduledBooks books{*document};
    ObjectContext& context() { return *document->managedObjectContext(); }
    LedgerAccount* account(const QString& name) { return books.account(name); }
    CalendarEvent* event(FourCharCode frequency, int iterations, const QDateTime& date) {
        return books.event(frequency, iterations, date);
    }
    // The leg with subordinate false supplies the account column of the row; legs with true show
    // up as its transfer.
    ScheduledTransaction* leg(CalendarEvent* event, LedgerAccount* account, double amount, bool subordinate) {
        ScheduledTransaction* s = books.leg(event, account, amount, "Landlord");
        s->setSubordinate(subordinate);
        return s;
    }

    OutlineItemModel& model() { return *window.model(); }
    // Gives the text as displayed. The column is found by identifier, so tests don't depend on
    // column positions, but the row is the one at that place in the current sort.
    QString cell(int row, const QString& column, const QModelIndex& parent = {}) {
        return model().index(row, model().columnForIdentifier(column), parent).data().toString();
    }
    // Gives the value behind the row instead of its text, which for dates varies with the column
    // width. A row that doesn't exist yields an invalid QVariant.
    QVariant value(int row, const QString& keyPath, const QModelIndex& parent = {}) {
        OutlineItem* item = model().itemForIndex(model().index(row, 0, parent));
        return item ? toObject(item->object())->valueForKeyPath(keyPath) : QVariant();
    }
};
} // namespace

// With one other leg the transfer fits in the row itself, so the row has no children. The empty
// event is loaded first, while the row count is still zero.
TEST(ScheduledTransactionsMessageWindow, TwoLegsShowOneRowWithTheOtherLegAsTransfer) {
    Fixture f;
    CalendarEvent* rent = f.event(CalendarEvent::None, 1, Now.addDays(-1));
    f.leg(rent, f.account("Cash"), -900, false);
    f.leg(rent, f.account("Rent"), 900, true);
    CalendarEvent* lonely = f.event(CalendarEvent::None, 1, Now.addDays(-1));
    f.leg(lonely, f.account("Savings"), 50, false);
    CalendarEvent* empty = f.event(CalendarEvent::None, 1, Now.addDays(-1));
    f.window.loadCalendarEvent(empty);
    EXPECT_EQ(f.model().rowCount(), 0) << "an event without scheduled transactions adds no row";

    f.window.loadCalendarEvent(rent);
    f.window.loadCalendarEvent(lonely);
    ASSERT_EQ(f.model().rowCount(), 2);
    EXPECT_FALSE(f.model().hasChildren(f.model().index(0, 0)));
    EXPECT_EQ(f.cell(0, "account.name"), "Cash");
    EXPECT_EQ(f.cell(0, "transferAccount.name"), "Rent");
    EXPECT_EQ(f.cell(1, "transferAccount.name"), "") << "a primary without another leg has no transfer";
}

// The count covers the other legs only: three legs less the primary one gives "[2 accounts]" and
// two child rows.
TEST(ScheduledTransactionsMessageWindow, ThreeLegsShowTheAccountCountAndAChildPerLeg) {
    Fixture f;
    CalendarEvent* pay = f.event(CalendarEvent::None, 1, Now.addDays(-1));
    f.leg(pay, f.account("Chequing"), 1000, false);
    f.leg(pay, f.account("Salary"), -1200, true);
    f.leg(pay, f.account("Tax"), 200, true);
    f.window.loadCalendarEvent(pay);
    ASSERT_EQ(f.model().rowCount(), 1);
    EXPECT_EQ(f.cell(0, "transferAccount.name"), "[2 accounts]");
    const QModelIndex parent = f.model().index(0, 0);
    ASSERT_EQ(f.model().rowCount(parent), 2);
    QStringList children{f.cell(0, "transferAccount.name", parent), f.cell(1, "transferAccount.name", parent)};
    // Sorted because the order of the child rows is not part of what is checked.
    children.sort();
    EXPECT_EQ(children, (QStringList{"Salary", "Tax"})) << "each leg shows its own account";
}

TEST(ScheduledTransactionsMessageWindow, MissedOccurrencesKeepTheirOwnDatesAndOutliveTheirObjects) {
    Fixture f;
    // Seventy days before 15 March 2008 is 5 January. Monthly from there, 5 January, 5 February
    // and 5 March are past and 5 April is not, so three of the five occurrences are entered.
    const QDateTime first = Now.addDays(-70);
    CalendarEvent* rent = f.event(CalendarEvent::Monthly, 5, first);
    ScheduledTransaction* cash = f.leg(rent, f.account("Cash"), -900, false);
    ScheduledTransaction* expense = f.leg(rent, f.account("Rent"), 900, true);
    // Nothing is loaded by hand here: the rows arrive through Listing while the document processes
    // the events.
    ASSERT_EQ(f.document->processPendingCalendarEvents(), 3);
    ASSERT_EQ(f.model().rowCount(), 3);
    QList<QDateTime> dates;
    for (int row = 0; row < 3; ++row)
        dates << f.value(row, "calendarEvent.date").toDateTime();
    std::sort(dates.begin(), dates.end());
    EXPECT_EQ(dates, (QList<QDateTime>{first, first.addMonths(1), first.addMonths(2)}));

    // Deleted since: the rows still show what was entered.
    f.context().deleteObject(cash);
    f.context().deleteObject(expense);
    f.context().deleteObject(rent);
    // Carries the deletions through before the cells are read, so the rows can't pass merely
    // because the deletes are still pending.
    f.context().processPendingChanges();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(f.cell(row, "account.name"), "Cash");
        EXPECT_EQ(f.cell(row, "transferAccount.name"), "Rent");
        EXPECT_FALSE(f.cell(row, "calendarEvent.date").isEmpty());
    }
}

TEST(ScheduledTransactionsMessageWindow, HeaderClicksSortReverseAndStoreTheLayout) {
    Fixture f;
    for (const char* name : {"Beta", "Alpha", "Gamma"}) {
        CalendarEvent* event = f.event(CalendarEvent::None, 1, Now.addDays(-1));
        f.leg(event, f.account(name), 10, false);
        f.window.loadCalendarEvent(event);
    }
    const int account = f.model().columnForIdentifier("account.name");
    auto column = [&] {
        return QStringList{f.cell(0, "account.name"), f.cell(1, "account.name"), f.cell(2, "account.name")};
    };
    // The first click on a column sorts it ascending, and a second click on the same column
    // reverses it.
    f.window.performHeaderViewClicked(account);
    EXPECT_EQ(column(), (QStringList{"Alpha", "Beta", "Gamma"}));
    f.window.performHeaderViewClicked(account);
    EXPECT_EQ(column(), (QStringList{"Gamma", "Beta", "Alpha"}));
    EXPECT_EQ(f.window.transactionsTableView()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Another column keeps the direction; amounts and empty cells sort too.
    emit f.window.transactionsTableView()->header()->sectionClicked(f.model().columnForIdentifier("credit"));
    EXPECT_FALSE(f.window.sortsInAscendingOrder());
    // Makes the account column the sorted one again, as the stored layout is expected to name it.
    f.window.performHeaderViewClicked(account);

    const QVariantList stored = UserDefaults::standard().arrayForKey(Controller::ColumnsDefaultsKey);
    ASSERT_EQ(stored.size(), f.model().columnCount());
    // Counted over the whole layout, to show that the earlier sort on credit left no second sorted
    // mark.
    int sorted = 0;
    for (const QVariant& entry : stored)
        if (entry.toMap().value("sorted").toBool()) {
            ++sorted;
            EXPECT_EQ(entry.toMap().value("identifier"), "account.name");
        }
    EXPECT_EQ(sorted, 1);

    // A new window takes the layout: account first, sorted ascending; an unknown column is passed over.
    QVariantList layout{QVariantMap{{"identifier", "gone"}, {"visible", true}},
                        QVariantMap{{"identifier", "account.name"}, {"visible", true}, {"width", 77}, {"sorted", true}},
                        QString("not a dictionary")};
    UserDefaults::standard().setObject(layout, Controller::ColumnsDefaultsKey);
    // Has to be in place before the next window is built, since the warning is logged while that
    // window reads the layout.
    log::Capture log;
    Controller again(f.document.get());
    QHeaderView* header = again.transactionsTableView()->header();
    // Comparing the whole log also shows that the entry which isn't a dictionary is passed over
    // without a warning.
    EXPECT_EQ(log.lines(),
              QStringList{"Warning: Scheduled Transactions window ignoring table column settings for \"gone\"."});
    // The header's visual place 0 now holds the account column, while its number in the model
    // stays the same.
    EXPECT_EQ(header->logicalIndex(0), account);
    EXPECT_EQ(header->sectionSize(account), 77);
    EXPECT_EQ(again.transactionsOutline()->sortKeyPaths(), QStringList{"account.name"});
    EXPECT_TRUE(again.sortsInAscendingOrder());
}

TEST(ScheduledTransactionsMessageWindow, TheWindowGrowsByWholeRows) {
    Fixture f;
    QWidget* window = f.window.window();
    // A resize step of at least one line of text.
    EXPECT_GE(window->sizeIncrement().height(), f.window.transactionsTableView()->fontMetrics().height());
}

TEST(ScheduledTransactionsMessageWindow, TheDateStyleFollowsTheColumnWidth) {
    Fixture f;
    CalendarEvent* rent = f.event(CalendarEvent::None, 1, QDateTime(QDate(2008, 3, 14), QTime(12, 0)));
    f.leg(rent, f.account("Cash"), -900, false);
    f.window.loadCalendarEvent(rent);
    QTreeView* tree = f.window.transactionsTableView();
    const int column = f.model().columnForIdentifier("calendarEvent.date");
    const int sample = tree->fontMetrics().horizontalAdvance(Controller::SampleDate);
    // The first column's indentation takes room from the text, so it is added on top of the width
    // under test; at least one level is counted.
    const int indent = tree->indentation() * qMax(1, f.model().itemForIndex(f.model().index(0, 0))->nestingLevel());
    struct Case {
        double factor;
        const char* shown;
    };
    // With a sample 200 pixels wide and an indent of 20, factor 0.5 sets the column to 120 and
    // leaves 100 for the text, giving the short date; factor 2.0 sets 420 and leaves 400, enough
    // for the full one.
    for (const Case& c : {Case{0.5, "03/14/08"}, Case{1.2, "Fri, Mar 14, 2008"}, Case{2.0, "Friday, March 14, 2008"}}) {
        tree->setColumnWidth(column, int(sample * c.factor) + indent);
        EXPECT_EQ(f.cell(0, "calendarEvent.date"), c.shown) << c.factor;
    }
}

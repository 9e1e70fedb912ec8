#include "../support/RegisterWindow.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "platform/store/ObjectContext.h"
#include "support/EventLoop.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// A click on the row's Date cell as the mouse gives it, with the keys held.
void clickRow(test::RegisterWindow& w, OutlineItem* row, Qt::KeyboardModifiers modifiers) {
    QTreeView* view = w.pane->outlineView();
    const QModelIndex index = w.pane->model()->indexForItem(row, w.pane->model()->columnForIdentifier("date"));
    ASSERT_TRUE(index.isValid());
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
        QApplication::sendEvent(view->viewport(), &event);
    }
}

OutlineItem* rowOf(test::RegisterWindow& w, LedgerTransaction* leg) {
    for (OutlineItem* row : w.pane->visibleRows())
        if (objectAs<LedgerTransaction>(row->object()) == leg)
            return row;
    return nullptr;
}

QList<LedgerTransaction*> selectedLegs(test::RegisterWindow& w) {
    QList<LedgerTransaction*> legs;
    for (const OutlineItemPtr& row : w.pane->selectedItems())
        legs << objectAs<LedgerTransaction>(row->object());
    return legs;
}

LedgerTransaction* currentLeg(test::RegisterWindow& w) {
    const OutlineItem* row = w.pane->model()->itemForIndex(w.pane->outlineView()->currentIndex());
    return row ? objectAs<LedgerTransaction>(row->object()) : nullptr;
}

} // namespace

// Three rows are chosen by a click and a Shift-click; then the books change elsewhere (another window, an import)
// so that rows go or move. The same three transactions stay selected, wherever their rows now stand, and the
// clicked row stays current.
TEST(RegisterSelection, ARangeOfRowsStaysOnItsTransactionsWhenTheBooksMoveTheRows) {
    struct Case {
        const char* change;
        bool sortByTransfer;
        // Changes the books given the legs of days 1 to 5.
        std::function<void(test::RegisterBooks&, const QList<LedgerTransaction*>&)> apply;
    };
    const QList<Case> cases{
        {"the transaction above them is deleted", false,
         [](test::RegisterBooks& books, const QList<LedgerTransaction*>& legs) {
             JournalEntry* entry = legs.first()->journalEntry();
             for (LedgerTransaction* leg : entry->transactions())
                 books.context->deleteObject(leg);
             books.context->deleteObject(entry);
         }},
        {"the account their rows sort by is renamed past them", true,
         [](test::RegisterBooks& books, const QList<LedgerTransaction*>&) {
             books.groceries->setName(QStringLiteral("Zoo"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        test::RegisterWindow w(QDateTime(QDate(2026, 3, 20), QTime(9, 0)));
        LedgerAccount* utilities = w.books.account(QStringLiteral("Utilities"), fourCC("Expn"));
        QList<LedgerTransaction*> legs;
        int day = 1;
        for (LedgerAccount* other : {w.books.groceries, w.books.rent, w.books.savings, utilities, w.books.groceries}) {
            legs << w.books.entry(w.books.checking, other, -10.0 * day, QDate(2026, 3, day));
            ++day;
        }
        w.open({1000, 400});
        if (c.sortByTransfer)
            w.pane->controller().didClickTableColumn(QStringLiteral("transferAccount"));
        ASSERT_EQ(w.pane->visibleRows().size(), 5);

        // Days 2 to 4: rows 2 to 4 by date, 3 to 5 by transfer account (days 1, 5, 2, 3, 4).
        const QList<LedgerTransaction*> chosen{legs[1], legs[2], legs[3]};
        clickRow(w, rowOf(w, chosen.first()), Qt::NoModifier);
        clickRow(w, rowOf(w, chosen.last()), Qt::ShiftModifier);
        ASSERT_EQ(selectedLegs(w), chosen);

        c.apply(w.books, legs);
        w.books.context->processPendingChanges();
        test::runTurns(2);

        EXPECT_EQ(selectedLegs(w), chosen);
        EXPECT_EQ(currentLeg(w), chosen.last());
    }
}

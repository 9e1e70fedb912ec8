#include "../support/RegisterBooks.h"
#include "../support/RegisterWindow.h"
#include "model/AccountType.h"
#include "model/CalendarDateInterval.h"
#include "model/TemplateTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/EventLoop.h"
#include "support/ScheduledBooks.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace wf;

namespace {

using Register = LedgerTransactionsViewController;

// The register leaves its layout in the user defaults per kind of account; each case starts from none.
void clearRegisterSettings() {
    UserDefaults& defaults = UserDefaults::standard();
    const QVariantMap all = defaults.dictionaryRepresentation();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("LedgerTransactionsView")) && defaults.hasStoredValue(it.key()))
            defaults.removeObject(it.key());
}

// A click on a column's heading, as the mouse gives it.
void clickHeading(QHeaderView* header, int logical) {
    const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                    header->viewport()->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &event);
    }
}

// Books with rows of every view for an account of a type, or for two of different types (a register of several
// accounts, with their Account column): legs of entries on several days with other
// accounts (named so that their order differs from the order they were made in), a split entry without a
// transfer account, a cleared leg, cheques; memorized and scheduled legs.
struct SortBooks {
    test::RegisterBooks books;
    QList<LedgerAccount*> shown;

    SortBooks(FourCharCode type, bool several) {
        LedgerAccount* zeta = books.account(QStringLiteral("zeta"), AccountType::Expense);
        LedgerAccount* alpha = books.account(QStringLiteral("Alpha"), AccountType::Expense);
        LedgerAccount* middle = books.account(QStringLiteral("Middle"), AccountType::Bank);
        shown << books.account(QStringLiteral("Shown"), type);
        if (several)
            shown << books.account(QStringLiteral("Also Shown"),
                                   type == AccountType::Bank ? AccountType::Cash : AccountType::Bank);
        LedgerAccount* main = shown.first();
        LedgerTransaction* leg = books.entry(main, zeta, -30, QDate(2026, 3, 5), QStringLiteral("Corner Shop"));
        leg->setChequeNumber(QStringLiteral("101"));
        leg->setMemo(QStringLiteral("weekly"));
        leg = books.entry(main, alpha, 250, QDate(2026, 3, 1), QStringLiteral("Acme"));
        leg->setChequeNumber(QStringLiteral("9"));
        leg->setClearedDate(QDateTime(QDate(2026, 3, 2), QTime(12, 0)));
        books.entry(main, middle, -12.5, QDate(2026, 3, 5), QStringLiteral("Bakery"));
        LedgerTransaction* split = books.entry(main, zeta, 100, QDate(2026, 3, 3), QStringLiteral("Split"));
        split->setAmount(100);
        auto* third = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        split->journalEntry()->addTransactionsObject(third);
        third->setAccount(alpha);
        for (LedgerTransaction* l : split->journalEntry()->transactions())
            if (l->account() == zeta)
                l->setAmount(-60);
        third->setAmount(-40);
        books.entry(shown.last(), alpha, 75, QDate(2026, 3, 2), QStringLiteral("Beta"));

        for (const auto& [name, amount] : {std::pair{"Rent", -900.0}, {"Pay", 2000.0}, {"Coffee", -4.5}}) {
            auto* memorized = books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
            memorized->setName(QString::fromLatin1(name));
            memorized->setAccount(main);
            memorized->setAmount(amount);
        }
        test::ScheduledBooks scheduled{*books.document};
        for (const auto& [name, day, amount] : {std::tuple{"Rent", 20, -900.0}, {"Pay", 25, 2000.0}, {"Gym", 1, -30.0}})
            scheduled.leg(scheduled.event(fourCC("Mnth"), 0, QDateTime(QDate(2026, 4, day), QTime(12, 0))), main,
                          amount, QString::fromLatin1(name));
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
    }
};

// The register of the shown accounts in a window, in the given view, with every column it defines shown.
struct SortWindow {
    QWidget window;
    LedgerTransactionsPane* pane;

    SortWindow(SortBooks& b, int view) {
        pane = new LedgerTransactionsPane(b.books.document.get(), &window);
        pane->controller().setAccounts(b.shown);
        if (view != Register::LedgerViewType)
            pane->switchViewType(view);
        else
            pane->controller().reloadWithTimeout(86400);
        window.resize(1400, 400);
        pane->resize(1400, 400);
        window.show();
    }
    Register& controller() { return pane->controller(); }
    bool settled() {
        return runEventLoopUntil([&] {
            const OutlineController& tree = *controller().outlineController();
            return !tree.isRunningBalanceWalking(Register::BalanceKey) &&
                   !tree.isRunningBalanceWalking(Register::ClearedBalanceKey) &&
                   !tree.isRunningBalanceWalking(Register::CurrentBalanceKey);
        });
    }
    QList<OutlineItem*> rows() { return pane->visibleRows(); }
};

quint64 managedSerial(const OutlineItem* row) {
    const auto* object = dynamic_cast<const ManagedObject*>(toObject(row->object()));
    return object ? object->serial() : 0;
}

struct Kind {
    FourCharCode type;
    bool several;
    int view;
};

QString describe(const Kind& kind) {
    QString code;
    for (int shift = 24; shift >= 0; shift -= 8)
        code += QChar(char((kind.type >> shift) & 0xff));
    return QStringLiteral("%1%2 view %3")
        .arg(code, kind.several ? QStringLiteral(" and another") : QString())
        .arg(kind.view);
}

// The rows' order as the user reads it: account columns by the names shown, the balance by the figures shown.
void expectShownOrder(SortWindow& w, const QString& identifier, bool ascending) {
    const QList<OutlineItem*> rows = w.rows();
    const int sign = ascending ? 1 : -1;
    for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
        OutlineItem& a = *rows[i];
        OutlineItem& b = *rows[i + 1];
        SCOPED_TRACE(i);
        // The tree's own order, which is whole: no two rows are alike.
        EXPECT_LT(sign * a.compare(b), 0);
        if (identifier == Register::BalanceKey) {
            // Each row shows the figure it sorts by: the balance after it in date order.
            const auto x = a.attributeValueForKey(identifier), y = b.attributeValueForKey(identifier);
            ASSERT_TRUE(x.canConvert<Decimal>() && y.canConvert<Decimal>());
            EXPECT_LE(sign * x.value<Decimal>().compare(y.value<Decimal>()), 0);
        }
        if (identifier == QLatin1String("account") || identifier == QLatin1String("transferAccount")) {
            const QVariant x = w.controller().valueForKey(identifier, a), y = w.controller().valueForKey(identifier, b);
            if (x.isValid() && y.isValid())
                EXPECT_LE(sign * QString::compare(x.toString(), y.toString()), 0);
            else if (ascending)
                EXPECT_TRUE(x.isValid() || !y.isValid()) << "a row without an account comes after the others";
            else
                EXPECT_TRUE(!x.isValid() || y.isValid()) << "and before them the other way";
        }
    }
}

} // namespace

TEST(RegisterSorting, EverySortableColumnOfEveryKindOfRegisterSortsBothWaysAndOpensAgainSorted) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(test::failTest());
    ScopedSheetPresenter scoped(presenter);
    const FourCharCode types[] = {AccountType::Cash,           AccountType::Bank,       AccountType::Investment,
                                  AccountType::Receivable,     AccountType::OtherAsset, AccountType::CreditCard,
                                  AccountType::CreditLine,     AccountType::Loan,       AccountType::Payable,
                                  AccountType::OtherLiability, AccountType::Equity,     AccountType::Income,
                                  AccountType::Expense};
    bool sortedByAccount = false;
    std::vector<std::pair<FourCharCode, bool>> registers;
    for (const FourCharCode type : types)
        registers.push_back({type, false});
    registers.push_back({AccountType::Bank, true});
    for (const auto& [type, several] : registers)
        for (const int view :
             {int(Register::LedgerViewType), int(Register::MemorizedViewType), int(Register::ScheduledViewType)}) {
            const Kind kind{type, several, view};
            SCOPED_TRACE(describe(kind).toStdString());
            clearRegisterSettings();
            SortBooks books(type, several);
            SortWindow w(books, view);
            for (const RegisterColumn& column : w.controller().tableColumns())
                w.pane->setColumnShown(column.identifier, true);
            QHeaderView* header = w.pane->outlineView()->header();
            QStringList lastOrder;
            for (const QString& identifier : w.controller().allowedSortKeyPaths()) {
                SCOPED_TRACE(identifier.toStdString());
                sortedByAccount = sortedByAccount || identifier == QLatin1String("account");
                const int logical = w.pane->model()->columnForIdentifier(identifier);
                ASSERT_GE(logical, 0) << "every sortable column is shown";
                // A click sorts by the column in the order the rows stand in, or reverses the rows when they
                // sort by it already.
                const OutlineController& tree = *w.controller().outlineController();
                const bool first = tree.sortKeyPaths().value(0) == w.controller().columnFor(identifier).sortKeyPath()
                                       ? !tree.sortsInAscendingOrder()
                                       : tree.sortsInAscendingOrder();
                for (const bool ascending : {first, !first}) {
                    log::Capture log;
                    clickHeading(header, logical);
                    // The figures a balance sort shows come with the walk after it.
                    if (identifier == Register::BalanceKey)
                        ASSERT_TRUE(w.settled());
                    EXPECT_FALSE(log.contains(QStringLiteral("Error:"))) << log.lines().join("\n").toStdString();
                    // A row that does not answer the column's key is not read for it.
                    EXPECT_FALSE(log.contains(QStringLiteral("exception"))) << log.lines().join("\n").toStdString();
                    EXPECT_EQ(header->sortIndicatorSection(), logical);
                    EXPECT_EQ(header->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
                    expectShownOrder(w, identifier, ascending);
                }
                lastOrder.clear();
                for (OutlineItem* row : w.rows())
                    lastOrder << QString::number(managedSerial(row));
            }
            // Opened afresh, the register takes the sort the last clicks stored.
            log::Capture log;
            SortWindow again(books, view);
            ASSERT_TRUE(again.settled());
            EXPECT_FALSE(log.contains(QStringLiteral("Error:"))) << log.lines().join("\n").toStdString();
            QStringList order;
            for (OutlineItem* row : again.rows())
                order << QString::number(managedSerial(row));
            EXPECT_EQ(order, lastOrder);
        }
    EXPECT_TRUE(sortedByAccount) << "a register of several accounts sorts by its Account column too";
    clearRegisterSettings();
}

namespace {

// Checking's rows on days of their own, each with values of its own in every column, a third of them cleared.
struct GroupBooks : test::RegisterWindow {
    GroupBooks() : RegisterWindow(QDateTime(QDate(2026, 3, 20), QTime(9, 0))) {
        clearRegisterSettings();
        struct Row {
            const char* name;
            double amount;
            int day;
            const char* cheque;
            int clearedDay;
        };
        const Row rows[] = {{"Pay", 1000, 1, "", 0},   {"Grocer", -30, 2, "104", 0}, {"Landlord", -500, 3, "102", 5},
                            {"Cafe", -5, 4, "101", 6}, {"Grocer", -40, 8, "", 0},    {"Bonus", 200, 12, "103", 9}};
        for (const Row& r : rows) {
            LedgerAccount* other = r.amount > 0 ? books.savings : (r.day == 3 ? books.rent : books.groceries);
            LedgerTransaction* leg =
                books.entry(books.checking, other, r.amount, QDate(2026, 3, r.day), QString::fromLatin1(r.name));
            leg->setChequeNumber(QString::fromLatin1(r.cheque));
            leg->setMemo(QStringLiteral("memo %1").arg(27 - r.day));
            leg->journalEntry()->setExplanation(QStringLiteral("why %1").arg(r.day * 7 % 11));
            if (r.clearedDay)
                leg->setClearedDate(QDateTime(QDate(2026, 3, r.clearedDay), QTime(12, 0)));
        }
        open({1500, 400}, 86400);
    }
    ~GroupBooks() { clearRegisterSettings(); }

    bool settled() {
        return runEventLoopUntil([&] {
            const OutlineController& tree = *pane->controller().outlineController();
            return !tree.isRunningBalanceWalking(Register::BalanceKey) &&
                   !tree.isRunningBalanceWalking(Register::ClearedBalanceKey) &&
                   !tree.isRunningBalanceWalking(Register::CurrentBalanceKey);
        });
    }
    // Sorted by the column in the given direction through clicks on its heading, the figures walked.
    void sortBy(const QString& identifier, bool ascending) {
        QHeaderView* header = pane->outlineView()->header();
        const int logical = pane->model()->columnForIdentifier(identifier);
        ASSERT_GE(logical, 0) << identifier.toStdString();
        for (int click = 0; click < 2; ++click) {
            if (header->sortIndicatorSection() == logical &&
                header->sortIndicatorOrder() == (ascending ? Qt::AscendingOrder : Qt::DescendingOrder))
                break;
            clickHeading(header, logical);
        }
        ASSERT_EQ(header->sortIndicatorSection(), logical);
        ASSERT_EQ(header->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ASSERT_TRUE(settled());
    }
    // Grocer, Cafe and Grocer selected and grouped by Transaction > Group, named Food as typed: the group's row.
    OutlineItemPtr groupFood() {
        OutlineItemList selected;
        for (OutlineItem* row : pane->visibleRows())
            if (QStringList{"Grocer", "Cafe"}.contains(pane->cellText(row, "name")))
                selected << row->pointer();
        EXPECT_EQ(selected.size(), 3);
        pane->setSelectedItems(selected);
        EXPECT_TRUE(send("groupSelection:"));
        QLineEdit* editor = pane->editor();
        if (!editor)
            return nullptr;
        editor->selectAll();
        for (const QChar ch : QStringLiteral("Food")) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key(ch.toUpper().unicode()), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &key);
        }
        pane->endEditing(true);
        for (OutlineItem* row : pane->visibleRows())
            if (row->expandable())
                return row->pointer();
        return nullptr;
    }
    // The row of the leg named so, dated on the day of March.
    OutlineItemPtr rowOf(const char* name, int day) {
        for (OutlineItem* row : pane->visibleRows())
            if (auto* leg = objectAs<LedgerTransaction>(row->object());
                leg && leg->name() == QLatin1String(name) && leg->date().date() == QDate(2026, 3, day))
                return row->pointer();
        return nullptr;
    }
    // The date typed into the row's Date cell.
    void typeDate(const OutlineItemPtr& row, const QString& date) {
        ASSERT_TRUE(row);
        pane->editCell(row.get(), "date");
        ASSERT_TRUE(pane->editor());
        pane->editor()->setText(date);
        pane->endEditing(true);
        ASSERT_TRUE(settled());
    }
    // The objects of the rows at the top level, top to bottom.
    QList<const Object*> topLevel() {
        QList<const Object*> objects;
        for (OutlineItem* row : pane->visibleRows())
            if (row->container() == pane->controller().outlineController().get())
                objects << toObject(row->object());
        return objects;
    }
};

} // namespace

// A group of rows stands where its first row stood among the rows before they were grouped, under every sortable
// column and both ways (by its own name under Name), and the balances walk the rows in the order shown.
TEST(RegisterSorting, AGroupStandsInItsSortedPlaceUnderEverySortableColumnAndTheBalancesFollow) {
    GroupBooks w;
    for (const QString& identifier : w.pane->controller().allowedSortKeyPaths())
        w.pane->setColumnShown(identifier, true);
    ASSERT_TRUE(runEventLoopUntil([&] { return w.topLevel().size() == 6; }));
    QList<const Object*> members;
    OutlineItemList selected;
    for (OutlineItem* row : w.pane->visibleRows())
        if (QStringList{"Grocer", "Cafe"}.contains(w.pane->cellText(row, "name"))) {
            members << toObject(row->object());
            selected << row->pointer();
        }
    ASSERT_EQ(members.size(), 3);

    // Each column's order of the rows before they are grouped.
    QMap<QString, QList<const Object*>> before;
    for (const QString& identifier : w.pane->controller().allowedSortKeyPaths()) {
        SCOPED_TRACE(identifier.toStdString());
        w.sortBy(identifier, true);
        before[identifier] = w.topLevel();
    }

    // Transaction > Group, named Food as typed.
    w.pane->setSelectedItems(selected);
    ASSERT_TRUE(w.send("groupSelection:"));
    QLineEdit* editor = w.pane->editor();
    ASSERT_TRUE(editor);
    editor->selectAll();
    for (const QChar ch : QStringLiteral("Food")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key(ch.toUpper().unicode()), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(editor, &key);
    }
    w.pane->endEditing(true);
    const Object* food = nullptr;
    for (OutlineItem* row : w.pane->visibleRows())
        if (row->expandable()) {
            food = toObject(row->object());
            EXPECT_EQ(w.pane->cellText(row, "name"), QStringLiteral("Food"));
        }
    ASSERT_TRUE(food);

    for (const QString& identifier : w.pane->controller().allowedSortKeyPaths()) {
        SCOPED_TRACE(identifier.toStdString());
        QList<const Object*> expected;
        for (const Object* o : before[identifier])
            if (!members.contains(o))
                expected << o;
            else if (!expected.contains(food))
                expected << food;
        if (identifier == QLatin1String("name")) {
            // Bonus, Food, Landlord, Pay: the group by its own name.
            expected.removeOne(food);
            expected.insert(1, food);
        }
        w.sortBy(identifier, true);
        EXPECT_EQ(w.topLevel(), expected);
        // Every row's balance is the sum of the rows down to it as shown (balances of a balance sort start afresh
        // at each row: each shows the balance after it in date order, its sort key).
        Decimal running;
        for (OutlineItem* row : w.pane->visibleRows()) {
            const auto* leg = objectAs<LedgerTransaction>(row->object());
            if (!leg || identifier == Register::BalanceKey)
                continue;
            running = running + leg->amountValue();
            const QVariant shown = row->attributeValueForKey(Register::BalanceKey);
            ASSERT_TRUE(shown.canConvert<Decimal>()) << leg->name().toStdString();
            EXPECT_EQ(shown.value<Decimal>().compare(running), 0)
                << leg->name().toStdString() << " " << shown.value<Decimal>().toString().toStdString() << " against "
                << running.toString().toStdString();
        }
        w.sortBy(identifier, false);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(w.topLevel(), expected);
    }

    // The group's first row dated after Landlord's: the group follows its next row, Cafe on 4 March.
    w.sortBy(QStringLiteral("date"), true);
    OutlineItemPtr first =
        w.pane->controller().outlineController()->itemForObject(objectValue(const_cast<Object*>(members.first())));
    ASSERT_TRUE(first);
    w.pane->editCell(first.get(), "date");
    ASSERT_TRUE(w.pane->editor());
    w.pane->editor()->setText(QStringLiteral("03/10/26"));
    w.pane->endEditing(true);
    ASSERT_TRUE(w.settled());
    const QList<const Object*> byDate = before[QStringLiteral("date")];
    EXPECT_EQ(w.topLevel(), (QList<const Object*>{byDate[0], byDate[2], food, byDate[5]}));
}

namespace {

// The rows as shown, top to bottom: each row's object, and a leg's running balance.
QList<std::pair<const Object*, QString>> shownRows(LedgerTransactionsPane* pane) {
    QList<std::pair<const Object*, QString>> rows;
    for (OutlineItem* row : pane->visibleRows()) {
        const QVariant balance = row->attributeValueForKey(Register::BalanceKey);
        rows.append({toObject(row->object()), row->expandable() || !balance.canConvert<Decimal>()
                                                  ? QString()
                                                  : balance.value<Decimal>().toString()});
    }
    return rows;
}

// The register shows its rows, with their balances, as a register of the same books opened afresh shows them.
void expectAsOpenedAfresh(GroupBooks& w) {
    ASSERT_TRUE(w.settled());
    QWidget window;
    auto* fresh = new LedgerTransactionsPane(w.books.document.get(), &window);
    fresh->controller().setAccounts({w.books.checking});
    fresh->controller().reloadWithTimeout(86400);
    window.resize(1500, 400);
    fresh->resize(1500, 400);
    window.show();
    ASSERT_TRUE(runEventLoopUntil([&] {
        const OutlineController& tree = *fresh->controller().outlineController();
        return !tree.isRunningBalanceWalking(Register::BalanceKey) && !fresh->visibleRows().isEmpty();
    }));
    ASSERT_TRUE(fresh->controller().dateRange());
    EXPECT_EQ(shownRows(w.pane), shownRows(fresh));
}

} // namespace

// A register focused on March: two of a group's rows leave it by their typed dates, and Undo and Redo bring them
// back and take them again. After each step the rows and groups stand, with their balances, where a register of
// the same books opened afresh puts them, under several sorts.
TEST(RegisterSorting, RowsAGroupGetsBackByUndoStandWhereAFreshRegisterPutsThem) {
    const std::pair<const char*, bool> sorts[] = {{"date", true}, {"date", false}, {"creditAmount", true}};
    for (const auto& [identifier, ascending] : sorts) {
        SCOPED_TRACE(std::string(identifier) + (ascending ? " ascending" : " descending"));
        GroupBooks w;
        w.sortBy(QString::fromLatin1(identifier), ascending);
        ASSERT_TRUE(w.groupFood());
        const CalendarDateInterval march(QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
                                         QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)));
        ASSERT_TRUE(w.send("focusOnDateRange:", QVariant::fromValue(march)));
        ASSERT_TRUE(w.settled());
        w.presenter.expectAlert("Are you sure you want to modify", Alert::FirstButton); // Cafe is cleared
        w.typeDate(w.rowOf("Cafe", 4), QStringLiteral("02/25/26"));
        w.typeDate(w.rowOf("Grocer", 2), QStringLiteral("04/20/26"));

        for (const char* step : {"undo:", "redo:", "undo:", "undo:"}) {
            SCOPED_TRACE(step);
            ASSERT_TRUE(w.send(QString::fromLatin1(step)));
            expectAsOpenedAfresh(w);
        }
    }
}

// A focus that leaves a group no rows hides it; a row that Undo brings back into the range shows it again, open, as
// a register opened afresh shows it.
TEST(RegisterSorting, AGroupTheRangeEmptiedShowsAgainWithTheRowUndoBringsBack) {
    GroupBooks w;
    ASSERT_TRUE(w.groupFood());
    w.typeDate(w.rowOf("Grocer", 8), QStringLiteral("04/20/26"));
    const CalendarDateInterval fromTheFifth(QDateTime(QDate(2026, 3, 5), QTime(0, 0)),
                                            QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)));
    ASSERT_TRUE(w.send("focusOnDateRange:", QVariant::fromValue(fromTheFifth)));
    ASSERT_TRUE(w.settled());
    ASSERT_EQ(w.pane->visibleRows().size(), 1) << "Bonus alone";
    ASSERT_TRUE(w.send("undo:"));
    expectAsOpenedAfresh(w);
    EXPECT_EQ(w.pane->visibleRows().size(), 3);
}

// A group row's Date cell shows the date the group sorts by, its first member's, whichever way the dates run.
TEST(RegisterSorting, AGroupRowShowsTheDateItSortsBy) {
    GroupBooks w;
    const OutlineItemPtr food = w.groupFood();
    ASSERT_TRUE(food);
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        w.sortBy(QStringLiteral("date"), ascending);
        EXPECT_EQ(w.pane->controller().valueForKeyByGroupItem("date", *food).toDateTime().date(), QDate(2026, 3, 2));
        EXPECT_TRUE(w.pane->cellText(food.get(), "date").contains(QStringLiteral("Mar 2,")))
            << w.pane->cellText(food.get(), "date").toStdString();
    }
}

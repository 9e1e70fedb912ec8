/*
 * Tests an outline tree of items: where inserted items land, how sorting reorders them, how leaf
 * and hidden counts move through containers, how walks run, what is logged and what appending in
 * bulk leaves behind. Two independent checks carry the heavier tests. expectCountsHold recounts
 * the whole tree from its leaves, and insertionSorted works out the expected order from the
 * children as they stand, so it has to run after the sort keys are set and before sort() reorders
 * the list. Random trees come from generators with fixed seeds, so a failing case can be built
 * again.
 */
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "support/InsertionPlace.h"
#include "support/TestRow.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineEnumerator.h"

#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace wf;
using wf::test::TestRow;

namespace {

// A plain string object is no TestRow, so objectAs gives null and the object's own text is used;
// trees of rows and trees of strings can thus be compared the same way.
QStringList names(const OutlineItemList& items) {
    QStringList result;
    for (const OutlineItemPtr& item : items) {
        if (auto* row = objectAs<TestRow>(item->object()))
            result << row->name;
        else
            result << item->object().toString();
    }
    return result;
}

// The enumerator is taken by value, so the walk uses up a copy. skipDescendents acts on the item
// returned last, which is why it is called right after the matching name is appended and before
// the next nextObject.
QStringList walk(OutlineEnumerator e, const QString& skipAfter = {}) {
    QStringList result;
    while (OutlineItemPtr item = e.nextObject()) {
        result << item->object().toString();
        if (result.last() == skipAfter)
            e.skipDescendents();
    }
    return result;
}

// Counts made from scratch: a leaf is hidden in an ancestor when it or a container between them is hidden.
std::pair<qint64, qint64> recount(const OutlineItem& item) {
    // Both numbers count leaves; an expandable child adds what it holds and not itself, so an
    // empty container adds 0.
    qint64 total = 0, hidden = 0;
    for (const OutlineItemPtr& child : item.items()) {
        if (child->expandable()) {
            const auto [t, h] = recount(*child);
            total += t;
            // A hidden container hides its whole total, whatever is hidden inside it. With 4
            // leaves, 1 of them hidden, it adds 1 to the hidden count while shown and 4 once
            // hidden.
            hidden += child->hidden() ? t : h;
        } else {
            total += 1;
            hidden += child->hidden() ? 1 : 0;
        }
    }
    return {total, hidden};
}

// Compares the counts the tree keeps with a recount for the root and each descendant. The ASSERT
// macros return from this function alone, so a caller that goes on to further steps has to ask
// HasFatalFailure itself.
void expectCountsHold(OutlineItem& root) {
    // The depth-first walk leaves out the item it starts from, so the root is put in by hand.
    std::vector<OutlineItemPtr> all{root.pointer()};
    OutlineEnumerator e = root.depthFirstEnumerator();
    while (OutlineItemPtr item = e.nextObject())
        all.push_back(item);
    for (const OutlineItemPtr& item : all) {
        const auto [t, h] = recount(*item);
        ASSERT_EQ(item->totalNumberOfItems(), t) << item->object().toString().toStdString();
        ASSERT_EQ(item->totalNumberOfHiddenItems(), h) << item->object().toString().toStdString();
        bool expandableChild = false;
        for (const OutlineItemPtr& child : item->items()) {
            ASSERT_EQ(child->container(), item.get());
            // The index in the visible list has to agree with the hidden flag both ways: a shown
            // child has a place of 0 or more, a hidden one has a negative index.
            ASSERT_EQ(item->indexOfVisibleItem(child.get()) >= 0, !child->hidden());
            expandableChild = expandableChild || child->expandable();
        }
        ASSERT_EQ(item->hasExpandableItems(), expandableChild) << item->object().toString().toStdString();
    }
}

// Rows together with a controller sorted by "value". The tree reads the rows themselves, so a test
// can change a row's value after inserting it and see when the tree notices.
struct SortedTree {
    // A deque keeps earlier rows at their addresses while emplace_back adds more, which the
    // pointers returned by row() depend on. Declared before the controller, the rows are also
    // destroyed after it.
    std::deque<TestRow> rows;
    std::shared_ptr<OutlineController> controller = OutlineController::create();
    SortedTree() { controller->setSortKeyPaths({QStringLiteral("value")}); }
    TestRow* row(const QString& name, const QVariant& value) { return &rows.emplace_back(name, value); }
    // The item is made expandable before it goes in, so its container receives it as a container
    // from the start. No index is given, so the tree chooses the place from its sort keys.
    OutlineItemPtr add(OutlineItem& into, TestRow* row, bool expandable = false) {
        OutlineItemPtr item = OutlineItem::create(row->variant());
        item->setExpandable(expandable);
        into.insertInItems(item);
        return item;
    }
};

} // namespace

TEST(OutlineItemOrder, EqualValuesKeepInsertionOrderAndSortReordersThem) {
    SortedTree t;
    for (const char* name : {"first", "second", "third"})
        t.add(*t.controller, t.row(QString::fromLatin1(name), 7));
    EXPECT_EQ(names(t.controller->items()), QStringList({"first", "second", "third"}));
    EXPECT_EQ(names(t.controller->visibleItems()), QStringList({"first", "second", "third"}));
    // Sorting places the items afresh by a halving search that stops before an equal item it
    // meets. "second" meets "first" and goes before it; "third" then meets index 1 of the two,
    // again "first", and lands between them.
    t.controller->sort();
    EXPECT_EQ(names(t.controller->items()), QStringList({"second", "third", "first"}));
    EXPECT_EQ(names(t.controller->visibleItems()), names(t.controller->items()));
}

TEST(OutlineItemOrder, ItemsWithoutValuesGoLastAndClearedOrdersByClearedDate) {
    SortedTree t;
    t.controller->setSortKeyPaths({QStringLiteral("cleared"), QStringLiteral("name")});
    // The row without a cleared date is inserted first and has the lowest name, so neither
    // insertion order nor the second key could put it last; the missing first key does.
    TestRow* open = t.row(QStringLiteral("a-open"), {});
    TestRow* late = t.row(QStringLiteral("b-late"), {});
    late->clearedDate = QDateTime(QDate(2024, 5, 2), QTime(12, 0), Qt::UTC);
    TestRow* early = t.row(QStringLiteral("c-early"), {});
    early->clearedDate = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    for (TestRow* r : {open, late, early})
        t.add(*t.controller, r);
    EXPECT_EQ(names(t.controller->items()), QStringList({"c-early", "b-late", "a-open"}));
}

TEST(OutlineItemOrder, StringAndNumberObjectsCompareThemselves) {
    OutlineController controller;
    // The key path names nothing a string has. The order still comes out alphabetical because such
    // objects are compared by themselves and not through the path.
    controller.setSortKeyPaths({QStringLiteral("nonsense.path")});
    for (const char* s : {"pear", "apple", "fig"})
        controller.addObject(QString::fromLatin1(s));
    EXPECT_EQ(names(controller.items()), QStringList({"apple", "fig", "pear"}));
}

TEST(OutlineItemOrder, AComparisonThatRaisesLeavesTheTreeWhole) {
    SortedTree t;
    t.add(*t.controller, t.row(QStringLiteral("a"), 1));
    t.add(*t.controller, t.row(QStringLiteral("b"), 2));
    // A text value cannot be compared with the integers 1 and 2, so finding a place for this item
    // raises an Exception.
    OutlineItemPtr odd = OutlineItem::create(t.row(QStringLiteral("odd"), QStringLiteral("text"))->variant());
    EXPECT_THROW(t.controller->insertInItems(odd), Exception);
    // The failed insertion must leave no trace on either side: the item has no container, and the
    // controller's list, count and map of objects are as before.
    EXPECT_EQ(odd->container(), nullptr);
    EXPECT_EQ(names(t.controller->items()), QStringList({"a", "b"}));
    EXPECT_EQ(t.controller->totalNumberOfItems(), 2);
    EXPECT_TRUE(t.controller->itemsForObject(odd->object()).isEmpty());
    // Inserted by index it needs no comparison of the full list, but its visible place does.
    EXPECT_THROW(t.controller->insertInItems(odd, 2), Exception);
    EXPECT_EQ(t.controller->numberOfItems(), 2);

    // Row "a" is already in the tree. sort() reads its value again, so the text meets the number 2
    // and raises; both lists must then keep the order they had before the call.
    t.rows[0].value = QStringLiteral("now text");
    const QStringList before = names(t.controller->items());
    EXPECT_THROW(t.controller->sort(), Exception);
    EXPECT_EQ(names(t.controller->items()), before);
    EXPECT_EQ(names(t.controller->visibleItems()), before);
}

TEST(OutlineItemTree, BadInsertionsRaiseAndChangeNothing) {
    OutlineController controller;
    OutlineItemPtr a = controller.addObject(QStringLiteral("a"), true);
    OutlineItemPtr a1 = a->addObject(QStringLiteral("a1"), true);
    struct Case {
        const char* what;
        OutlineItem* into;
        OutlineItemPtr item;
    } cases[] = {
        {"itself", a.get(), a}, {"its descendant", a1.get(), a}, {"while it has a container", &controller, a1}};
    // An item may not go into itself or below itself, which would close a loop, nor into a second
    // container while it still has one.
    for (const Case& c : cases) {
        EXPECT_THROW(c.into->insertInItems(c.item, 0), Exception) << c.what;
        // Both items are containers without leaves, so the total is 0 before and after; the next
        // two checks show that a1 is still in a.
        EXPECT_EQ(controller.totalNumberOfItems(), 0) << c.what;
        EXPECT_EQ(a->numberOfItems(), 1) << c.what;
        EXPECT_EQ(a1->container(), a.get()) << c.what;
    }
    try {
        a->insertInItems(a, 0);
    } catch (const Exception& e) {
        EXPECT_TRUE(e.reason().contains(QStringLiteral("Illegal attempt to insert an OutlineItem in itself.")));
        EXPECT_TRUE(e.reason().contains(QStringLiteral("OutlineItem")));
    }
}

TEST(OutlineItemTree, HidingAndShowingTwiceIsRefusedOrIgnored) {
    OutlineController controller;
    OutlineItemPtr a = controller.addObject(QStringLiteral("a"));
    a->setHidden(true);
    // Hiding an item that is already hidden must not count it a second time.
    a->setHidden(true);
    EXPECT_EQ(controller.totalNumberOfHiddenItems(), 1);
    // The one item is hidden, so the visible list is empty and index 0 is out of range.
    EXPECT_THROW(controller.removeFromVisibleItemsAtIndex(0), Exception);
    a->setHidden(false);
    try {
        // Here the item was shown again by setHidden, so it already has its place in the visible
        // list and a second insertion would list it twice.
        controller.insertInVisibleItems(a, 0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.reason().contains(QStringLiteral("Error: Illegal attempt to insert an already visible item.")));
    }
    EXPECT_EQ(controller.numberOfVisibleItems(), 1);
    EXPECT_EQ(controller.totalNumberOfHiddenItems(), 0);
}

TEST(OutlineItemTree, WithoutSortKeysVisiblePlacesFollowTheRules) {
    OutlineController controller;
    for (const char* s : {"a", "b", "c", "d", "e"})
        controller.addObject(QString::fromLatin1(s));
    // Hides b and d, which leaves a, c, e visible.
    controller.itemAtIndex(1)->setHidden(true);
    controller.itemAtIndex(3)->setHidden(true);
    OutlineItemPtr x = OutlineItem::create(QStringLiteral("x"));
    controller.insertInItems(x, 5);
    // x goes in at the end of the full list, index 5, and so after e in the visible one, at index
    // 3.
    EXPECT_EQ(controller.indexOfVisibleItem(x.get()), 3);
    // Without sort keys an item shown again goes to the end of the visible list, not back to its
    // place between a and c.
    controller.itemAtIndex(1)->setHidden(false);
    EXPECT_EQ(names(controller.visibleItems()), QStringList({"a", "c", "e", "x", "b"}));
}

TEST(OutlineItemTree, WalksInPreOrderAndLevelOrder) {
    OutlineController controller;
    OutlineItemPtr a = controller.addObject(QStringLiteral("A"), true);
    a->addObject(QStringLiteral("A1"));
    a->addObject(QStringLiteral("A2"));
    controller.addObject(QStringLiteral("B"));
    EXPECT_EQ(walk(controller.depthFirstEnumerator()), QStringList({"A", "A1", "A2", "B"}));
    // Skipping after A drops A1 and A2 but not A's sibling B.
    EXPECT_EQ(walk(controller.depthFirstEnumerator(), QStringLiteral("A")), QStringList({"A", "B"}));
    // The level order goes through each level from last to first: B before A, then A2 before A1.
    EXPECT_EQ(walk(controller.breadthFirstEnumerator()), QStringList({"B", "A", "A2", "A1"}));
    EXPECT_EQ(walk(a->depthFirstEnumerator()), QStringList({"A1", "A2"}));
}

TEST(OutlineItemCounts, HiddenContainersMoveTheirWholeTotal) {
    OutlineController controller;
    OutlineItemPtr top = controller.addObject(QStringLiteral("top"), true);
    OutlineItemPtr group = OutlineItem::create(QStringLiteral("group"));
    // The group is filled, and one leaf hidden, before it has a container, so inserting it has to
    // carry 4 leaves and 1 hidden leaf up through top to the controller at once.
    group->setExpandable(true);
    for (const char* s : {"1", "2", "3", "4"})
        group->addObject(QString::fromLatin1(s));
    group->itemAtIndex(0)->setHidden(true);
    top->insertInItems(group);
    EXPECT_EQ(controller.totalNumberOfItems(), 4);
    EXPECT_EQ(controller.totalNumberOfHiddenItems(), 1);
    // The hidden count above the group rises by the 3 leaves that were still shown, from 1 to 4.
    group->setHidden(true);
    EXPECT_EQ(top->totalNumberOfHiddenItems(), 4);
    EXPECT_EQ(controller.totalNumberOfHiddenItems(), 4);
    // Inside a hidden container a change counts only up to it.
    group->itemAtIndex(1)->setHidden(true);
    EXPECT_EQ(group->totalNumberOfHiddenItems(), 2);
    EXPECT_EQ(controller.totalNumberOfHiddenItems(), 4);
    // Shown again, the group gives back its shown leaves and no more: 4 less the 2 shown leaves 2
    // hidden, which includes the leaf hidden while the group was.
    group->setHidden(false);
    EXPECT_EQ(controller.totalNumberOfHiddenItems(), 2);
    group->setHidden(true);
    // A hidden container removed takes its whole total with it, so nothing outlives it.
    group->removeFromContainer();
    EXPECT_EQ(controller.totalNumberOfItems(), 0);
    EXPECT_EQ(controller.totalNumberOfHiddenItems(), 0);
    expectCountsHold(controller);
}

TEST(OutlineItemCounts, TheRootAnnouncesItsCounts) {
    OutlineController controller;
    QStringList told;
    auto t1 = controller.addObserver(OutlineItem::TotalNumberOfItemsKey, [&](const KeyValueChange& c) {
        told << QStringLiteral("total %1").arg(c.newValue.toLongLong());
    });
    auto t2 = controller.addObserver(OutlineItem::TotalNumberOfHiddenItemsKey, [&](const KeyValueChange& c) {
        told << QStringLiteral("hidden %1").arg(c.newValue.toLongLong());
    });
    // Adding a shown leaf changes the total alone, so no "hidden 0" is expected before the hiding
    // is announced.
    controller.addObject(QStringLiteral("a"))->setHidden(true);
    EXPECT_EQ(told, QStringList({"total 1", "hidden 1"}));
}

TEST(OutlineItemLog, AHiddenItemInsertedIsLoggedByClassNotDescription) {
    OutlineController controller;
    TestRow row(QStringLiteral("secret payee"), 1);
    OutlineItemPtr item = controller.addObject(row.variant());
    // The item keeps its hidden flag after leaving the container, so adding it again is an
    // insertion of a hidden item. The capture starts after the removal, so the one line it holds
    // comes from that insertion.
    item->setHidden(true);
    item->removeFromContainer();
    log::Capture capture;
    controller.insertInItems(item);
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().contains(QStringLiteral("TestRow")));
    EXPECT_FALSE(capture.lines().first().contains(QStringLiteral("secret")));
    // The logged insertion still succeeds and counts the item as hidden.
    EXPECT_EQ(controller.totalNumberOfHiddenItems(), 1);
}

// Random sequences of every change that moves counts (or makes a child expandable), checked against a recount
// after each step.
TEST(OutlineItemCounts, HoldAgainstARecountAfterRandomChanges) {
    log::Capture quiet; // moves re-insert hidden items, each logged
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SortedTree t;
        // Odd seeds sort by value, even seeds run without keys, so both ways of choosing a visible
        // place are put through the same changes.
        t.controller->setSortKeyPaths(seed % 2 ? QStringList{QStringLiteral("value")} : QStringList{});
        std::mt19937 random(seed);
        // Draws a random item from the tree. The controller itself is among the candidates, so the
        // list is not empty and the remainder is defined, but operations that make no sense on the
        // root have to exclude it.
        auto pick = [&](bool containersOnly) -> OutlineItemPtr {
            std::vector<OutlineItemPtr> all{t.controller->pointer()};
            OutlineEnumerator e = t.controller->depthFirstEnumerator();
            while (OutlineItemPtr item = e.nextObject()) {
                if (!containersOnly || item->expandable())
                    all.push_back(item);
            }
            return all[random() % all.size()];
        };
        for (int step = 0; step < 250; ++step) {
            const int op = int(random() % 12);
            // Operations 0 and 1 insert into the target and need a container; the others can take
            // a leaf as well.
            OutlineItemPtr target = pick(op <= 1);
            // Twelve numbers are drawn, and 8 and 11 have no case of their own, so they share the
            // default and make moves twice as likely as, say, removals.
            switch (op) {
            case 0:
            case 1: {
                OutlineItemPtr item =
                    OutlineItem::create(t.row(QStringLiteral("n%1").arg(step), int(random() % 5))->variant());
                // About one new item in three becomes a container with up to two leaves, some
                // hidden, so that a whole subtree with counts of its own is inserted in one step.
                if (random() % 3 == 0) {
                    item->setExpandable(true);
                    for (int k = int(random() % 3); k > 0; --k)
                        item->addObject(t.row(QStringLiteral("c%1").arg(k), k)->variant())->setHidden(random() % 2);
                }
                target->insertInItems(item);
                // Hidden after it is inserted, so the change of its subtree's counts has to travel
                // up from its new place.
                item->setHidden(random() % 4 == 0);
                break;
            }
            case 2:
                if (target.get() != t.controller.get())
                    target->removeFromContainer();
                break;
            case 3:
            case 4:
                if (target.get() != t.controller.get())
                    target->setHidden(!target->hidden());
                break;
            case 5:
                if (target.get() != t.controller.get())
                    target->setSelected(!target->selected());
                break;
            case 6:
                // Both work on whatever earlier selecting steps have left selected, which may be
                // nothing.
                if (random() % 2)
                    t.controller->focusOnSelection();
                else
                    t.controller->hideSelection();
                break;
            case 7:
                t.controller->unhideAll();
                break;
            case 9:
                // A leaf made a container, or a container a leaf, its children going with it.
                if (target.get() != t.controller.get())
                    target->setExpandable(!target->expandable());
                break;
            case 10: {
                // Several children at once, or every one now and then.
                OutlineItemPtr from = pick(true);
                if (random() % 5 == 0) {
                    from->removeAllItems();
                } else {
                    // The children to go are gathered first, because removing them changes the
                    // list being looped over. The set may stay empty, and then nothing should
                    // change.
                    QSet<const OutlineItem*> gone;
                    for (const OutlineItemPtr& child : from->items())
                        if (random() % 3 == 0)
                            gone.insert(child.get());
                    from->removeItems(gone);
                }
                break;
            }
            // A move needs a target other than the root and a destination that is neither the
            // target nor inside it; otherwise the step changes nothing.
            default:
                // A move: the item and its subtree go whole into another container.
                if (OutlineItemPtr into = pick(true);
                    target.get() != t.controller.get() && into != target && !target->containsItem(into.get()))
                    target->moveToContainer(into.get());
                break;
            }
            expectCountsHold(*t.controller);
            // A failed ASSERT in expectCountsHold ends that function but not this loop. Stopping
            // here names the first bad step, and the seed is enough to replay it.
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed << " step " << step << " op " << op;
                return;
            }
        }
    }
}

TEST(OutlineItemOrder, SortValuesAreReadAgainAfterTheTurnAndBySort) {
    SortedTree t;
    t.add(*t.controller, t.row(QStringLiteral("a"), 1));
    t.add(*t.controller, t.row(QStringLiteral("b"), 2));
    // Changes the row behind the tree's back: item a was placed with the value 1.
    t.rows[0].value = 3;
    // Within the turn the tree still orders by what it read; a sort reads again.
    t.add(*t.controller, t.row(QStringLiteral("c"), 2));
    EXPECT_EQ(names(t.controller->items()), QStringList({"a", "b", "c"}));
    // With a read as 3, b goes before it, then c meets a, moves left, meets the equal b and goes
    // before that.
    t.controller->sort();
    EXPECT_EQ(names(t.controller->items()), QStringList({"c", "b", "a"})); // c lands before the equal b
    t.rows[0].value = 0;                                                   // a, last in the tree, now reads lowest
    // The timer fires from the event loop, so the flag turns true once the current turn has ended,
    // which is when the values read so far are dropped.
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(runEventLoopUntil([&] { return turned; }));
    // Read afresh, the search passes a: with the old value d would have gone before it.
    t.add(*t.controller, t.row(QStringLiteral("d"), 2.5));
    // The search for 2.5 meets b with 2 and goes right, then meets a. Read as 0, a lets d pass to
    // the end; the old value 3 would have stopped d before it.
    EXPECT_EQ(names(t.controller->items()), QStringList({"c", "b", "a", "d"}));
}

namespace {

// The order the insertion sort gives: each child in list order goes where the halving search over the children
// placed so far stops, before an equal child it meets; subtrees first.
QStringList insertionSorted(OutlineItem& container) {
    // Builds a separate list and leaves the container as it is, so the real sort can start from
    // the same order afterwards. That starting order matters, as it decides how equal children end
    // up.
    OutlineItemList sorted;
    for (const OutlineItemPtr& child : container.items())
        sorted.insert(test::insertionPlace(sorted.size(), [&](qsizetype at) { return sorted[at]->compare(*child); }),
                      child);
    QStringList result;
    for (const OutlineItemPtr& child : sorted) {
        // The object is used without a null check, so each item below the container has to hold a
        // TestRow.
        result << objectAs<TestRow>(child->object())->name;
        if (child->expandable())
            result << QStringLiteral("(") << insertionSorted(*child) << QStringLiteral(")");
    }
    return result;
}

// Writes the tree as it stands in the same form as insertionSorted, with brackets around a
// container's children, so a child in the wrong container shows as a difference too.
QStringList treeOrder(const OutlineItem& container) {
    QStringList result;
    for (const OutlineItemPtr& child : container.items()) {
        result << objectAs<TestRow>(child->object())->name;
        if (child->expandable())
            result << QStringLiteral("(") << treeOrder(*child) << QStringLiteral(")");
    }
    return result;
}

} // namespace

TEST(OutlineItemOrder, SortGivesTheInsertionSortsOrderAmongManyEqualValues) {
    const QDate day(2024, 3, 30); // a weekend of daylight-saving changes in many zones
    // Each case pairs its sort keys with a generator for "value"; the invalid QVariant some of
    // them return stands for a row without a value.
    const struct Case {
        const char* name;
        QStringList keys;
        std::function<QVariant(std::mt19937&)> value;
    } cases[] = {
        {"numbers then names",
         {"value", "name"},
         [](std::mt19937& r) { return r() % 5 == 0 ? QVariant() : QVariant(int(r() % 4)); }},
        {"texts alone",
         {"value"},
         [](std::mt19937& r) { return r() % 6 == 0 ? QVariant() : QVariant(QStringLiteral("t%1").arg(r() % 90)); }},
        {"local dates then values", {"clearedDate", "value"}, [](std::mt19937& r) { return QVariant(int(r() % 3)); }},
        {"cleared by its date", {"cleared", "value"}, [](std::mt19937& r) { return QVariant(int(r() % 2)); }},
        // Numbers of two kinds order through the insertion sort itself.
        {"mixed numbers",
         {"value"},
         [](std::mt19937& r) { return r() % 2 ? QVariant(int(r() % 3)) : QVariant(double(r() % 3) + 0.5); }},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 25; ++seed) {
            SortedTree t;
            // Without keys no values are compared while the tree is built, so the rows keep the
            // places they are given and the sort has real work to do.
            t.controller->setSortKeyPaths({});
            std::mt19937 random(seed);
            QList<OutlineItemPtr> containers{t.controller->pointer()};
            const int count = int(random() % 400);
            for (int i = 0; i < count; ++i) {
                TestRow* row = t.row(QStringLiteral("r%1").arg(i), c.value(random));
                row->name += QLatin1Char('a' + char(random() % 3)); // names alike too
                // Two rows in three get a local date, at half past midnight, one, two or three
                // o'clock on one of three days; the rest have none and test where missing dates
                // go.
                if (random() % 3)
                    row->clearedDate = QDateTime(day.addDays(int(random() % 3)), QTime(int(random() % 4), 30));
                const bool container = random() % 25 == 0;
                OutlineItemPtr item = OutlineItem::create(row->variant());
                item->setExpandable(container);
                // Any container made so far may be chosen, so containers nest. Each item goes in
                // at index 0, so the children lie in reverse order of creation.
                containers[qsizetype(random() % containers.size())]->insertInItems(item, 0);
                if (random() % 7 == 0)
                    item->setHidden(true);
                if (container)
                    containers << item;
            }
            t.controller->setSortKeyPaths(c.keys);
            // Taken after the keys are set, since compare() follows them, and before sort(), since
            // the order of equal rows depends on the list it starts from.
            const QStringList expected = insertionSorted(*t.controller);
            t.controller->sort();
            ASSERT_EQ(treeOrder(*t.controller), expected) << c.name << ", seed " << seed;
            for (const OutlineItemPtr& container : containers) {
                // After a sort the visible list has to be the full list with the hidden children
                // left out, in the same order.
                OutlineItemList shown;
                for (const OutlineItemPtr& child : container->items())
                    if (!child->hidden())
                        shown << child;
                ASSERT_EQ(container->visibleItems(), shown) << c.name << ", seed " << seed;
            }
        }
    }
}

namespace {

// The test rows' values read without key-value coding, as a pane's typed readers read its rows.
OutlineController::TypedSortReader typedTestReader(const QString& path) {
    using Kind = OutlineController::TypedSortKind;
    if (path == QLatin1String("value"))
        return [](const QVariant& row, LocalInstants&, qint64& integer, Decimal& decimal) {
            const QVariant& v = objectAs<TestRow>(row)->value;
            // Nil tells the sort that the row has no value; neither output is written then, so
            // they may not be read.
            if (!v.isValid())
                return Kind::Nil;
            if (v.metaType() == QMetaType::fromType<Decimal>()) {
                decimal = v.value<Decimal>();
                return Kind::Decimal;
            }
            // What is neither missing nor a Decimal is read as an int. A double would lose its
            // fraction here, so the tests that use this reader give it integers and decimals only.
            integer = v.toInt();
            return Kind::Integer;
        };
    if (path == QLatin1String("clearedDate"))
        return [](const QVariant& row, LocalInstants& instants, qint64& integer, Decimal&) {
            const QDateTime date = objectAs<TestRow>(row)->clearedDate.toDateTime();
            if (!date.isValid())
                return Kind::Nil;
            // The date becomes a single integer, so dates can be ordered like any other integer
            // key.
            integer = instants.instantOf(date);
            return Kind::Integer;
        };
    // Other paths, such as "name", get an empty reader, so one sort mixes keys with typed readers
    // and keys without.
    return {};
}

} // namespace

// Values read typed (without key-value coding) sort as the insertion sort orders them read through their key
// paths: decimals of every exponent, alike whatever their trailing zeros, beside one too large for 64 bits in the
// smallest unit, a NaN, or integers; a decimal key read first or after a date, and the keys after the first read
// only for rows alike so far.
TEST(OutlineItemOrder, TypedValuesSortAsTheInsertionSortOrdersTheirKeyPaths) {
    // Exponents run from -3 to 3, and a third of the mantissas are multiplied by 100. So 5 with
    // exponent 0 and 500 with exponent -2 both occur, and must count as equal.
    const auto decimal = [](std::mt19937& r) {
        const uint64_t mantissa = (r() % 25) * (r() % 3 == 0 ? 100 : 1); // trailing zeros, and zeros
        return QVariant::fromValue(Decimal(mantissa, -int(r() % 4) + (r() % 9 == 0 ? 3 : 0), r() % 2 == 0));
    };
    const struct Case {
        const char* name;
        std::function<QVariant(std::mt19937&)> value;
    } cases[] = {
        {"decimals", decimal},
        {"decimals and one too large",
         [&](std::mt19937& r) {
             // About one value in 50 is 7 with exponent 25. Even in whole units that is far above
             // the roughly 9.2 times 10 to the 18th that a signed 64-bit integer holds.
             return r() % 50 == 0 ? QVariant::fromValue(Decimal(uint64_t(7), 25, false)) : decimal(r);
         }},
        {"decimals and a NaN",
         [&](std::mt19937& r) { return r() % 50 == 0 ? QVariant::fromValue(Decimal::notANumber()) : decimal(r); }},
        {"decimals and integers", [&](std::mt19937& r) { return r() % 2 ? QVariant(int(r() % 5) - 2) : decimal(r); }},
    };
    const QDate day(2024, 3, 30);
    for (const Case& c : cases) {
        // The first key list reads the decimals for all rows; the second reads dates first, with
        // four possible dates besides none, so many rows tie and go on to the decimals.
        for (const QStringList& keys :
             {QStringList{"value", "clearedDate", "name"}, QStringList{"clearedDate", "value", "name"}}) {
            for (unsigned seed = 1; seed <= 12; ++seed) {
                SortedTree t;
                t.controller->setTypedSortReaders(typedTestReader);
                // No keys while the rows are added, so they are appended in order without
                // comparing; the real keys are set once the tree is full.
                t.controller->setSortKeyPaths({});
                std::mt19937 random(seed);
                const int count = int(random() % 700);
                for (int i = 0; i < count; ++i) {
                    TestRow* row =
                        t.row(QStringLiteral("r%1").arg(i), random() % 7 == 0 ? QVariant() : c.value(random));
                    row->name += QLatin1Char('a' + char(random() % 3));
                    if (random() % 3)
                        row->clearedDate = QDateTime(day.addDays(int(random() % 2)), QTime(int(random() % 2), 30));
                    t.add(*t.controller, row);
                }
                t.controller->setSortKeyPaths(keys);
                const QStringList expected = insertionSorted(*t.controller);
                t.controller->sort();
                ASSERT_EQ(treeOrder(*t.controller), expected)
                    << c.name << ", " << keys.first().toStdString() << " first, seed " << seed;
            }
        }
    }
}

// A tree keeps the room its sorts work in from one sort to the next, and reads a next key with the first. Re-sorts
// of one tree by other keys, after values changed (decimals of other exponents, integers among them some times)
// and rows went, in containers of different sizes, and with a reader that does not know some rows, must each give
// the insertion sort's order, as a first sort does.
TEST(OutlineItemOrder, ResortsOfOneTreeGiveTheInsertionSortsOrderAsAFirstSortDoes) {
    std::mt19937 random(5);
    SortedTree t;
    bool unknownRows = false;
    t.controller->setTypedSortReaders([&](const QString& path) -> OutlineController::TypedSortReader {
        OutlineController::TypedSortReader reader = typedTestReader(path);
        // Only the date reader is wrapped. It refers to the flag itself and not to a copy, so the
        // loop below can switch unknown rows on without setting new readers.
        if (!reader || path != QLatin1String("clearedDate"))
            return reader;
        return [reader, &unknownRows](const QVariant& row, LocalInstants& instants, qint64& integer, Decimal& decimal) {
            const QString& name = objectAs<TestRow>(row)->name;
            // Names end in the row's number, so 3 and 7 as last digits make one row in five
            // unknown.
            if (unknownRows && (name.endsWith(QLatin1Char('3')) || name.endsWith(QLatin1Char('7'))))
                return OutlineController::TypedSortKind::Unknown;
            return reader(row, instants, integer, decimal);
        };
    });
    t.controller->setSortKeyPaths({});
    const OutlineItemPtr small = t.add(*t.controller, t.row(QStringLiteral("small"), QVariant()), true);
    const OutlineItemPtr large = t.add(*t.controller, t.row(QStringLiteral("large"), QVariant()), true);
    std::vector<std::pair<OutlineItemPtr, TestRow*>> rows;
    for (int i = 0; i < 900; ++i) {
        TestRow* row = t.row(QStringLiteral("r%1").arg(i), QVariant());
        // Of the 900 rows, 100 go to the small container, 200 straight to the controller and 600
        // to the large one, so one sort works on lists of quite different lengths.
        OutlineItem& into = i % 9 == 0 ? *small : (i % 3 == 0 ? static_cast<OutlineItem&>(*t.controller) : *large);
        rows.emplace_back(t.add(into, row), row);
    }
    const QDate day(2024, 3, 30);
    const QStringList keys[] = {
        {"value", "clearedDate", "name"}, {"clearedDate", "value", "name"}, {"value", "name"}, {"clearedDate", "name"}};
    for (int round = 0; round < 16; ++round) {
        for (auto& [item, row] : rows) {
            if (random() % 3 == 0)
                continue; // as it was
            // Integers come in on rounds 3, 7, 11 and 15, whose keys leave "value" out. About a
            // third of the rows are then left as they were, so the next round, which sorts by
            // "value" first, finds integers among its decimals.
            const unsigned kind = random() % 10;
            if (kind == 0)
                row->value = QVariant();
            else if (kind == 1 && round % 4 == 3)
                row->value = int(random() % 5) - 2;
            else
                row->value = QVariant::fromValue(Decimal(uint64_t(random() % 40) * (random() % 3 == 0 ? 100 : 1),
                                                         -int(random() % 4), random() % 2 == 0));
            row->clearedDate = random() % 4 == 0
                                   ? QVariant()
                                   : QVariant(QDateTime(day.addDays(int(random() % 3)), QTime(int(random() % 2), 30)));
        }
        // Fewer children than the room was last made for.
        for (int gone = 0; gone < 30; ++gone) {
            // Thirty rows go each round, so 420 of the 900 are left at the end. The item is taken
            // out of its container while the vector still holds it, and its entry is erased after
            // that.
            const std::size_t at = random() % rows.size();
            rows[at].first->container()->removeFromItems(rows[at].first.get());
            rows.erase(rows.begin() + qsizetype(at));
        }
        t.controller->setSortKeyPaths(keys[round % 4]);
        // Rounds 0 to 7 run with known rows and 8 to 15 with unknown ones, so each of the four key
        // lists is sorted twice in either state.
        unknownRows = round >= 8;
        // The values changed within one turn of the event loop, so the tree may still hold the old
        // ones. insertionSorted compares before sort() reads afresh, and would work out its order
        // from stale values without this.
        t.controller->discardCachedSortValues();
        const QStringList expected = insertionSorted(*t.controller);
        t.controller->sort();
        ASSERT_EQ(treeOrder(*t.controller), expected) << "round " << round;
    }
}

// A sort of many children has its room readied on threads of their own while it works: a first key alike in pairs
// (many classes wait for the next key), and a reader that does not know some rows (the typed sort gives up and
// starts again), must each order them and leave no list the readying still reads.
TEST(OutlineItemOrder, ASortOfManyChildrenWhoseRoomIsReadiedBesideItOrdersThem) {
    for (const bool unknownRows : {false, true}) {
        SCOPED_TRACE(unknownRows ? "rows the reader does not know" : "typed rows");
        SortedTree t;
        t.controller->setTypedSortReaders([unknownRows](const QString& path) -> OutlineController::TypedSortReader {
            OutlineController::TypedSortReader reader = typedTestReader(path);
            if (!reader || !unknownRows)
                return reader;
            return [reader](const QVariant& row, LocalInstants& instants, qint64& integer, Decimal& decimal) {
                // One row in a hundred, 200 of the 20000, has a name ending in 77, so the unknown
                // rows are spread through the whole list.
                if (objectAs<TestRow>(row)->name.endsWith(QLatin1String("77")))
                    return OutlineController::TypedSortKind::Unknown;
                return reader(row, instants, integer, decimal);
            };
        });
        t.controller->setSortKeyPaths({});
        std::mt19937 random(11);
        // Names tell every row apart: the order is the values', then the names'.
        std::vector<std::pair<int, QString>> rows;
        for (int i = 0; i < 20000; ++i) {
            // Padded to five digits, the names sort as text in the order of their numbers: r00009
            // comes before r00010. With 10000 possible values for 20000 rows, each value is shared
            // by two rows on average.
            rows.emplace_back(int(random() % 10000), QStringLiteral("r%1").arg(i, 5, 10, QLatin1Char('0')));
            t.add(*t.controller, t.row(rows.back().second, rows.back().first));
        }
        t.controller->setSortKeyPaths({QStringLiteral("value"), QStringLiteral("name")});
        // Pairs compare by value and then by name, the same as the two sort keys. As no two rows
        // are alike in both, there is just one right order and std::sort can stand in for the much
        // slower insertionSorted.
        std::sort(rows.begin(), rows.end());
        QStringList expected;
        for (const auto& row : rows)
            expected << row.second;
        t.controller->sort();
        ASSERT_EQ(treeOrder(*t.controller), expected);
    }
}

// Appending many objects at once must leave the tree as adding them one by one does: both lists and their
// places, the counts up through a hidden container, the map of objects and the running balances restarted.
TEST(OutlineItemTree, AppendingObjectsAtOnceEqualsAddingThemOneByOne) {
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        // The rows are shared by both trees built below, and a deque lets the late rows be added
        // without moving the ones the trees already use.
        std::deque<TestRow> rows;
        for (int i = 0; i < 6; ++i)
            rows.emplace_back(QStringLiteral("r%1").arg(i), (i * 7) % 5);
        struct Built {
            std::shared_ptr<OutlineController> controller = OutlineController::create();
            OutlineItemPtr group;
        };
        // Builds the same tree both ways; atOnce changes nothing but how the later rows are
        // appended, so any difference between the results comes from appendObjects.
        auto build = [&](bool atOnce) {
            Built b;
            if (sorted)
                b.controller->setSortKeyPaths({QStringLiteral("value")});
            b.controller->registerRunningBalance(QStringLiteral("balance"));
            OutlineItemPtr top = b.controller->addObject(QStringLiteral("top"), true);
            b.group = top->addObject(QStringLiteral("group"), true);
            b.group->addObject(rows[0].variant());
            // A hidden child first: the shown list no longer matches the full one.
            b.group->itemAtIndex(0)->setHidden(true);
            // The container above the group is hidden before the rows arrive, so the appended
            // leaves must raise the hidden count as well as the total above it.
            top->setHidden(true);
            // Two batches, rows 1 to 3 and then 4 and 5, so the second append meets a group that
            // was already filled by the first. In the sorted run their values 2, 4, 1, 3, 0 are
            // out of order and have to be placed among each other.
            for (qsizetype from : {1, 4}) {
                std::vector<QVariant> objects;
                for (qsizetype i = from; i < std::min<qsizetype>(from + 3, 6); ++i)
                    objects.push_back(rows[std::size_t(i)].variant());
                if (atOnce) {
                    b.group->appendObjects(objects);
                } else {
                    for (const QVariant& object : objects)
                        b.group->addObject(object);
                }
            }
            return b;
        };
        const Built one = build(false), all = build(true);
        EXPECT_EQ(names(all.group->items()), names(one.group->items()));
        EXPECT_EQ(names(all.group->visibleItems()), names(one.group->visibleItems()));
        EXPECT_EQ(all.controller->totalNumberOfItems(), one.controller->totalNumberOfItems());
        EXPECT_EQ(all.controller->totalNumberOfHiddenItems(), one.controller->totalNumberOfHiddenItems());
        expectCountsHold(*all.controller);
        for (const OutlineItemPtr& child : all.group->items()) {
            // Each tree has its own controller and holds a row once, so looking up an object must
            // give exactly this child.
            ASSERT_EQ(all.controller->itemsForObject(child->object()), OutlineItemList{child});
            EXPECT_EQ(all.group->items().indexOf(child), all.group->indexOfItem(child.get()));
            // For the hidden first row both sides have to be -1; for the others the stored place
            // must match a search through the list.
            EXPECT_EQ(all.group->visibleItems().indexOf(child), all.group->indexOfVisibleItem(child.get()));
        }
        EXPECT_TRUE(all.controller->isRunningBalanceWalking(QStringLiteral("balance")));
        // A later insertion finds its shown place among them as it would after single additions.
        for (const Built* b : {&one, &all}) {
            // The value 2 equals that of r1, so in the sorted run the late row also tests the
            // place chosen beside an equal one. Each tree gets a row of its own with the same
            // name, so the names can still be compared.
            rows.emplace_back(QStringLiteral("late"), 2);
            b->group->addObject(rows.back().variant());
        }
        EXPECT_EQ(names(all.group->visibleItems()), names(one.group->visibleItems()));
    }
}

/*
 * Checks how an OutlineController groups, looks up, selects, hides and sorts the items of its
 * tree. Objects go in through addObject, which also makes the containers that the group key paths
 * call for, and the tree is often compared as text through shown. Ledger keeps rows alive beside a
 * controller set up for grouping and name order; other tests configure a bare controller
 * themselves. The bulk test loads one list of rows twice, in bulk and one at a time, and expects
 * the same text, and the last test looks every child up again after each change to the list.
 */
#include "platform/core/Decimal.h"
#include "platform/core/UndoManager.h"
#include "support/TestRow.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineEnumerator.h"

#include <deque>
#include <gtest/gtest.h>
#include <random>

using namespace wf;
using wf::test::TestRow;

namespace {

QString label(const OutlineItemPtr& item) {
    if (auto* row = objectAs<TestRow>(item->object()))
        return row->name;
    return item->object().toString();
}

// The shown tree as text: "G(a b) c".
QString shown(const OutlineItem& item) {
    QStringList parts;
    // A container prints its parentheses even when empty, so E() can be told from a leaf named E.
    for (const OutlineItemPtr& child : item.visibleItems())
        parts << (child->expandable() ? label(child) + QLatin1Char('(') + shown(*child) + QLatin1Char(')')
                                      : label(child));
    return parts.join(QLatin1Char(' '));
}

// Groups a row under its group, then under that group's own group, and sorts by name. row only
// makes a TestRow; it enters the tree when a test adds it, or as a container once a row below it
// is added.
struct Ledger {
    std::deque<TestRow> rows;
    OutlineController controller;
    Ledger() {
        controller.setGroupKeyPaths({QStringLiteral("group")});
        controller.setRecursiveKeyPaths({QStringLiteral("group")});
        controller.setSortKeyPaths({QStringLiteral("name")});
    }
    TestRow* row(const QString& name, TestRow* group = nullptr, const QVariant& value = {}) {
        return &rows.emplace_back(name, value, group);
    }
};

} // namespace

TEST(OutlineControllerGroups, ObjectsGoUnderTheirGroupChainsOnce) {
    Ledger l;
    TestRow* f = l.row(QStringLiteral("F"));
    TestRow* g = l.row(QStringLiteral("G"), f);
    TestRow* leg1 = l.row(QStringLiteral("leg1"), g);
    TestRow* leg2 = l.row(QStringLiteral("leg2"), g);
    TestRow* loose = l.row(QStringLiteral("loose"));
    for (TestRow* r : {leg1, leg2, loose})
        l.controller.addObject(r->variant());
    // Adding leg1 again gives null and leaves the tree as it is. F and G were never added
    // themselves: the legs brought them in. The total of 3 counts the leaves only, and leg2 is at
    // level 3, below two containers.
    EXPECT_EQ(l.controller.addObject(leg1->variant()), nullptr);
    EXPECT_EQ(shown(l.controller), QStringLiteral("F(G(leg1 leg2)) loose"));
    EXPECT_EQ(l.controller.totalNumberOfItems(), 3);
    EXPECT_EQ(l.controller.itemForObject(leg2->variant())->nestingLevel(), 3);
}

TEST(OutlineControllerGroups, RemovalPrunesEmptyContainersOnlyWhenAsked) {
    for (const bool prunes : {false, true}) {
        Ledger l;
        l.controller.setPrunesEmptyContainers(prunes);
        TestRow* f = l.row(QStringLiteral("F"));
        TestRow* g = l.row(QStringLiteral("G"), f);
        TestRow* leg = l.row(QStringLiteral("leg"), g);
        l.controller.addObject(leg->variant());
        l.controller.removeObject(leg->variant());
        // Removing the only leg empties G, and pruning G empties F, so the whole chain goes.
        // Without pruning both containers stay, and G can still be found by its object.
        EXPECT_EQ(shown(l.controller), prunes ? QString() : QStringLiteral("F(G())")) << prunes;
        EXPECT_EQ(l.controller.itemsForObject(g->variant()).isEmpty(), prunes);
    }
}

TEST(OutlineControllerMap, EqualValuesShareAnEntryAndObjectsGoByIdentity) {
    OutlineController controller;
    OutlineItemPtr one = controller.addObject(1);
    OutlineItemPtr oneAgain = controller.addObject(1.0);
    controller.addObject(QStringLiteral("x"));
    controller.addObject(QStringLiteral("x"));
    EXPECT_EQ(controller.itemsForObject(1).size(), 2);
    // Plain values are matched by value, whatever their type: 1, 1.0 and Decimal(1) find the same
    // two items. Rows are matched by identity, so b finds nothing although its name equals that of
    // a.
    EXPECT_EQ(controller.itemsForObject(QVariant::fromValue(Decimal(1))).size(), 2);
    EXPECT_EQ(controller.itemsForObject(QStringLiteral("x")).size(), 2);
    TestRow a(QStringLiteral("same")), b(QStringLiteral("same"));
    controller.addObject(a.variant());
    EXPECT_EQ(controller.itemsForObject(a.variant()).size(), 1);
    EXPECT_TRUE(controller.itemsForObject(b.variant()).isEmpty());
    one->removeFromContainer();
    // Removal takes out just the one item; the equal one stays in the shared entry.
    EXPECT_EQ(controller.itemsForObject(1), OutlineItemList{oneAgain});
    // Below an item only that item's descendants count.
    OutlineItemPtr box = controller.addObject(QStringLiteral("box"), true);
    // Two x items already sit at the top level, and a lookup from box has to leave them out.
    OutlineItemPtr inside = box->addObject(QStringLiteral("x"));
    EXPECT_EQ(box->itemsForObject(QStringLiteral("x")), OutlineItemList{inside});
}

TEST(OutlineControllerSelection, TheProxyAnswersTheSharedValueOrAMarker) {
    std::deque<TestRow> rows;
    OutlineController controller;
    auto add = [&](const QVariant& memo) {
        TestRow* r = &rows.emplace_back(QStringLiteral("r"), memo);
        return controller.addObject(r->variant());
    };
    OutlineItemPtr five = add(5), fiveToo = add(5.0), seven = add(7), none = add({});
    // 5 and 5.0 count as one shared value, so that pair answers 5. A selected row without a value
    // answers an invalid QVariant, not a marker; as toInt gives 0 for it, validity is compared
    // separately.
    struct Case {
        OutlineItemList selected;
        QVariant expected;
    } cases[] = {
        {{}, OutlineControllerSelection::marker(SelectionMarker::NoSelection)},
        {{five, fiveToo}, 5},
        {{five, seven}, OutlineControllerSelection::marker(SelectionMarker::MultipleValues)},
        {{none}, QVariant()},
    };
    for (const Case& c : cases) {
        controller.setSelectedItems(c.selected);
        const QVariant value = controller.valueForKeyPath(QStringLiteral("selection.value"));
        ASSERT_EQ(OutlineControllerSelection::isMarker(value), OutlineControllerSelection::isMarker(c.expected));
        EXPECT_EQ(value.isValid(), c.expected.isValid());
        if (OutlineControllerSelection::isMarker(value))
            EXPECT_EQ(value.value<SelectionMarker>(), c.expected.value<SelectionMarker>());
        else
            EXPECT_EQ(value.toInt(), c.expected.toInt());
    }
    controller.setSelectedItems({five, seven});
    // Writing a marker back has to change nothing, or a placeholder would replace the values of
    // the selected rows. A real value goes to each selected row: rows[0] is five and rows[2] is
    // seven.
    controller.selection()->setValueForKey(OutlineControllerSelection::marker(SelectionMarker::MultipleValues),
                                           QStringLiteral("value"));
    EXPECT_EQ(rows[0].value.toInt(), 5);
    controller.selection()->setValueForKey(9, QStringLiteral("value"));
    EXPECT_EQ(rows[0].value.toInt(), 9);
    EXPECT_EQ(rows[2].value.toInt(), 9);
}

TEST(OutlineControllerSelection, EveryChangeAnnouncesBothKeysOnce) {
    OutlineController controller;
    TestRow rowA(QStringLiteral("a")), rowB(QStringLiteral("b"));
    OutlineItemPtr a = controller.addObject(rowA.variant());
    OutlineItemPtr b = controller.addObject(rowB.variant());
    int selectedItems = 0, selection = 0, nested = 0;
    auto t1 =
        controller.addObserver(OutlineController::SelectedItemsKey, [&](const KeyValueChange&) { ++selectedItems; });
    auto t2 = controller.addObserver(OutlineController::SelectionKey, [&](const KeyValueChange&) { ++selection; });
    auto t3 =
        controller.selection()->addObserver(QStringLiteral("group.name"), [&](const KeyValueChange&) { ++nested; });
    a->setSelected(true);
    a->setSelected(true);
    b->setSelected(true);
    // Three calls give three announcements of each key, although the second call finds a already
    // selected.
    EXPECT_EQ(selectedItems, 3);
    EXPECT_EQ(selection, 3);
    EXPECT_EQ(nested, 1); // recorded once, told at the next change, then forgotten
    controller.setSelectedItems({});
    // Clearing is announced once for each item deselected, a and b, which takes the count from 3
    // to 5.
    EXPECT_EQ(selectedItems, 5);
    EXPECT_TRUE(controller.selectedItems().isEmpty());
    // Removing a container deselects everything below it.
    OutlineItemPtr box = controller.addObject(QStringLiteral("box"), true);
    OutlineItemPtr inner = box->addObject(QStringLiteral("inner"));
    inner->setSelected(true);
    box->removeFromContainer();
    EXPECT_FALSE(inner->selected());
    EXPECT_TRUE(controller.selectedItems().isEmpty());
}

TEST(OutlineControllerHiding, HideFocusAndUnhideTheSelection) {
    Ledger l;
    TestRow* g = l.row(QStringLiteral("G"));
    TestRow* h = l.row(QStringLiteral("H"));
    TestRow* e = l.row(QStringLiteral("E"));
    // A braced list evaluates its calls from left to right, so the row indexes are fixed: 0 G, 1
    // H, 2 E, 3 g1, 4 g2, 5 h1, 6 top. The uses of l.rows[4] below depend on this.
    for (TestRow* r : {l.row(QStringLiteral("g1"), g), l.row(QStringLiteral("g2"), g), l.row(QStringLiteral("h1"), h),
                       l.row(QStringLiteral("top"))})
        l.controller.addObject(r->variant());
    l.controller.addObject(e->variant(), true); // an empty container
    EXPECT_EQ(shown(l.controller), QStringLiteral("E() G(g1 g2) H(h1) top"));

    l.controller.itemForObject(l.rows[4].variant())->setSelected(true); // g2
    l.controller.focusOnSelection();
    EXPECT_EQ(shown(l.controller), QStringLiteral("G(g2)"));
    // Counts the hidden leaves g1, h1 and top; the containers E and H, out of sight as well, are
    // not in the count.
    EXPECT_EQ(l.controller.totalNumberOfHiddenItems(), 3);

    l.controller.unhideAll();
    EXPECT_EQ(shown(l.controller), QStringLiteral("E() G(g1 g2) H(h1) top"));
    EXPECT_EQ(l.controller.totalNumberOfHiddenItems(), 0);

    OutlineItemPtr gItem = l.controller.itemForObject(g->variant());
    gItem->setSelected(true);
    l.controller.hideSelection();
    EXPECT_EQ(shown(l.controller), QStringLiteral("E() H(h1) top"));
    // Hiding G deselects G itself but not g2, selected earlier and now out of sight inside it. g2
    // is therefore the one item left in the selection.
    EXPECT_FALSE(gItem->selected());
    EXPECT_TRUE(l.controller.itemForObject(l.rows[4].variant())->selected());
    EXPECT_EQ(l.controller.totalNumberOfHiddenItems(), 2);
    EXPECT_EQ(l.controller.selectedItemsWithoutChildren().size(), 1);
}

namespace {

// Rows of a bulk load compared with the same rows inserted one by one, each case a list of (name, value) rows;
// the controller sorts by value, then name, so equal pairs show the insertion order.
struct BulkCase {
    const char* what;
    std::vector<std::pair<QString, QVariant>> rows;
    int settled = 0; // rows inserted one by one before the bulk begins
};

// Builds a fresh tree on each call, so that the bulk load and the single insertions start alike
// and can be compared by their text alone.
QString loaded(const BulkCase& c, bool bulk) {
    std::deque<TestRow> rows;
    OutlineController controller;
    controller.setGroupKeyPaths({QStringLiteral("group")});
    controller.setRecursiveKeyPaths({QStringLiteral("group")});
    controller.setSortKeyPaths({QStringLiteral("value"), QStringLiteral("name")});
    TestRow* group = &rows.emplace_back(QStringLiteral("G"), 5);
    controller.addObject(group->variant(), true);
    for (int i = 0; i < int(c.rows.size()); ++i) {
        // With settled at 100, rows 0 to 99 go in singly and row 100 is the first of the bulk.
        // With 0 the bulk takes every row of the case; the group itself is in place before it.
        if (i == c.settled && bulk)
            controller.beginInsertingInBulk();
        // Every third row goes into the group, so that two containers are sorted.
        TestRow* row = &rows.emplace_back(c.rows[i].first, c.rows[i].second, i % 3 == 0 ? group : nullptr);
        controller.addObject(row->variant());
    }
    // Also called when no bulk was begun, so ending one must then leave the order alone. Positions
    // and text are read only after this call.
    controller.endInsertingInBulk();
    // Every lookup finds the row where it is shown.
    for (const OutlineItem* container : {static_cast<OutlineItem*>(&controller), controller.itemAtIndex(0).get()})
        for (qsizetype i = 0; i < container->numberOfVisibleItems(); ++i)
            EXPECT_EQ(container->indexOfVisibleItem(container->visibleItemAtIndex(i).get()), i) << c.what;
    return shown(controller);
}

} // namespace

TEST(OutlineControllerBulk, ALoadInBulkShowsTheOrderOfInsertingOneByOne) {
    // The fixed seed makes the same rows on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::pair<QString, QVariant>> shuffled, ordered, mixed;
    for (int i = 0; i < 300; ++i) {
        // Few values and names: many rows alike in both keys; some without a value.
        const QVariant value = i % 17 == 0 ? QVariant() : QVariant(int(random() % 12));
        // Twelve values or none, with four names, make at most 52 pairs for 300 rows, so ties are
        // certain.
        shuffled.push_back({QStringLiteral("r%1").arg(random() % 4), value});
        // In order by value only. Rows 0 to 9 all have the value 0, so at the top level row 4 (o1)
        // still has to move ahead of row 2 (o2).
        ordered.push_back({QStringLiteral("o%1").arg(i % 3), i / 10});
        // Numbers of two kinds may not order consistently: the insertions are replayed.
        mixed.push_back({QStringLiteral("m%1").arg(i), i % 2 ? QVariant(double(i % 7) + 0.5) : QVariant(i % 5)});
    }
    const BulkCase cases[] = {
        {"shuffled, with ties and absent values", shuffled},
        {"in order", ordered},
        {"values of two kinds", mixed},
        {"after rows in place", shuffled, 100},
        {"in order after rows in place", ordered, 150},
    };
    for (const BulkCase& c : cases)
        EXPECT_EQ(loaded(c, true), loaded(c, false)) << c.what;
}

TEST(OutlineItemIndexes, LookupsFindEachChildAfterInsertionsRemovalsAndHiding) {
    OutlineController controller;
    std::deque<TestRow> rows;
    for (int i = 0; i < 40; ++i)
        controller.addObject(rows.emplace_back(QStringLiteral("r%1").arg(i)).variant());
    // Goes from position to item and back, in the full list and in the shown one. Because it runs
    // after each step, a position remembered from before a change and not updated shows as a
    // mismatch.
    auto expectFound = [&](const char* step) {
        for (qsizetype i = 0; i < controller.numberOfItems(); ++i)
            EXPECT_EQ(controller.indexOfItem(controller.itemAtIndex(i).get()), i) << step;
        for (qsizetype i = 0; i < controller.numberOfVisibleItems(); ++i)
            EXPECT_EQ(controller.indexOfVisibleItem(controller.visibleItemAtIndex(i).get()), i) << step;
    };
    expectFound("appended");
    controller.insertInItems(OutlineItem::create(rows.emplace_back(QStringLiteral("x")).variant()), 3);
    expectFound("inserted near the top");
    controller.removeFromItemsAtIndex(0);
    expectFound("first removed");
    // Hidden items keep their place in the full list, so hiding 10 does not shift 20. The shown
    // list drops from 40 to 38: item 15 moves to 14 and item 25 to 23.
    controller.itemAtIndex(10)->setHidden(true);
    controller.itemAtIndex(20)->setHidden(true);
    expectFound("two hidden");
    EXPECT_EQ(controller.indexOfVisibleItem(controller.itemAtIndex(10).get()), -1);
    controller.unhideAll();
    expectFound("shown again");
    controller.removeAllItems();
    // expectFound would check nothing in an empty list, so the counts are compared instead.
    EXPECT_EQ(controller.numberOfItems(), 0);
    EXPECT_EQ(controller.totalNumberOfItems(), 0);
    EXPECT_TRUE(controller.itemsForObject(rows.front().variant()).isEmpty());
}

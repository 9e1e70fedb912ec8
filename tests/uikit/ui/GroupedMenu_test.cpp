/*
 * Checks that a GroupedMenu keeps objects under headings in a fixed order of group values, sorted
 * by title within each group. The objects are maps whose "type" picks the group and whose optional
 * "name" gives the title. Menu sets those keys, the order and the heading transformer before an
 * object is added, and layout() turns the result into strings so that a test can compare a whole
 * menu at once.
 */
#include "foundation/ValueTransformer.h"
#include "uikit/ui/GroupedMenu.h"

#include <QVariantMap>
#include <gtest/gtest.h>

using namespace wf;

namespace {

struct Titles : ValueTransformer {
    QVariant transformedValue(const QVariant& value) const override {
        return QStringLiteral("Group %1").arg(value.toInt());
    }
};

// An invalid name leaves the key out of the map altogether, which gives the tests an object
// without a title.
QVariantMap account(const QVariant& name, int type) {
    QVariantMap m{{"type", type}};
    if (name.isValid())
        m.insert(QStringLiteral("name"), name);
    return m;
}

// The menu as text: headings in brackets, "-" for separators.
QStringList layout(const QMenu& menu) {
    QStringList rows;
    // A heading is told from an item only by being disabled, so a disabled item would read as a
    // heading here.
    for (const QAction* a : menu.actions())
        rows << (a->isSeparator() ? QStringLiteral("-")
                                  : (a->isEnabled() ? a->text() : QLatin1Char('[') + a->text() + QLatin1Char(']')));
    return rows;
}

struct Menu {
    GroupedMenu menu{QStringLiteral("Accounts")};
    Menu() {
        menu.setGroupKey(QStringLiteral("type"));
        menu.setTitleKey(QStringLiteral("name"));
        // The tests use 7, 9 and 42 as values outside this order.
        menu.setGroupValues({1, 2, 3});
        menu.setValueTransformer(std::make_shared<Titles>());
    }
};

} // namespace

TEST(GroupedMenu, HeadingsFollowTheFixedOrderWithSeparatorsBetweenGroups) {
    Menu m;
    m.menu.addObject(account("Cash", 1));
    EXPECT_EQ(layout(m.menu), QStringList({"[Group 1]", "Cash"}));
    m.menu.addObject(account("Card", 3));
    EXPECT_EQ(layout(m.menu), QStringList({"[Group 1]", "Cash", "-", "[Group 3]", "Card"}));
    // Added last but second in the order, so its group has to open between two existing ones with
    // a separator on each side.
    m.menu.addObject(account("Loan", 2));
    EXPECT_EQ(layout(m.menu), QStringList({"[Group 1]", "Cash", "-", "[Group 2]", "Loan", "-", "[Group 3]", "Card"}));
    // A value outside the fixed order starts a group at the end, never at the front.
    m.menu.addObject(account("Odd", 9));
    // Three groups of a heading and one item, with two separators between them, fill entries 0 to
    // 7; the new group's separator is entry 8.
    EXPECT_EQ(layout(m.menu).mid(8), QStringList({"-", "[Group 9]", "Odd"}));
    EXPECT_EQ(m.menu.proposedIndexForGroupValue(42), m.menu.actions().size());
}

TEST(GroupedMenu, ItemsSortByTitleWithinTheirGroup) {
    Menu m;
    int chosen = 0;
    for (const char* name : {"Savings", "Cash", "Bank"})
        m.menu.addObject(account(QString::fromLatin1(name), 1), [&](QAction*) { ++chosen; });
    QAction* untitled = m.menu.addObject(account(QVariant(), 1));
    EXPECT_EQ(layout(m.menu), QStringList({"[Group 1]", "", "Bank", "Cash", "Savings"}));
    EXPECT_EQ(untitled->data().toMap().value("type").toInt(), 1);
    // Entry 0 is the heading and 1 the untitled item, so this triggers "Bank", one of the three
    // items added with the callback.
    m.menu.actions().at(2)->trigger();
    EXPECT_EQ(chosen, 1);
}

TEST(GroupedMenu, RemovingEveryItemFirstToLastForgetsTheHeadings) {
    Menu m;
    m.menu.addObject(account("Cash", 1));
    m.menu.addObject(account("Card", 3));
    // The first action is a heading at the start, so removeItem has to cope with headings and
    // separators as well as items.
    while (!m.menu.actions().isEmpty())
        m.menu.removeItem(m.menu.actions().first());
    EXPECT_EQ(m.menu.groupItemForValue(1), nullptr);
    EXPECT_EQ(m.menu.groupItemForValue(3), nullptr);
    m.menu.addObject(account("Card", 3));
    EXPECT_EQ(layout(m.menu), QStringList({"[Group 3]", "Card"}));
}

TEST(GroupedMenu, FillingInOnePassGivesTheMenuOfAddingOneByOne) {
    // Values outside the fixed order come after the others (one by one, a group arriving later would go after
    // them too: the fixed order knows nothing past its last value).
    const QVariantList objects{account("Savings", 2),  account("Card", 3), account("Cash", 1),
                               account(QVariant(), 2), account("Bank", 2), account("Odd", 9),
                               account("Other", 7),    account("Aaa", 9),  account("Loan", 2)};
    Menu oneByOne, onePass;
    for (const QVariant& object : objects)
        oneByOne.menu.addObject(object);
    int chosen = 0;
    // This object must be gone after setObjects, or the layouts below would differ by "Stale".
    onePass.menu.addObject(account("Stale", 1));
    const QList<QAction*> items = onePass.menu.setObjects(objects, [&](QAction*) { ++chosen; });
    EXPECT_EQ(layout(onePass.menu), layout(oneByOne.menu));
    ASSERT_EQ(items.size(), objects.size());
    EXPECT_EQ(items[5]->text(), "Odd") << "items answer in the objects' order";
    EXPECT_EQ(items[5]->data().toMap().value("type").toInt(), 9);
    items[0]->trigger();
    EXPECT_EQ(chosen, 1);
    // The headings are known as if added one by one, and a later object joins its group.
    EXPECT_NE(onePass.menu.groupItemForValue(7), nullptr);
    onePass.menu.addObject(account("Wallet", 1));
    oneByOne.menu.addObject(account("Wallet", 1));
    EXPECT_EQ(layout(onePass.menu), layout(oneByOne.menu));

    onePass.menu.removeAllItems();
    EXPECT_TRUE(onePass.menu.actions().isEmpty());
    EXPECT_EQ(onePass.menu.groupItemForValue(1), nullptr);
}

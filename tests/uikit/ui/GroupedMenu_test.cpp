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

QVariantMap account(const QVariant& name, int type) {
    QVariantMap m{{"type", type}};
    if (name.isValid())
        m.insert(QStringLiteral("name"), name);
    return m;
}

// The menu as text: headings in brackets, "-" for separators.
QStringList layout(const QMenu& menu) {
    QStringList rows;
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
    m.menu.addObject(account("Loan", 2));
    EXPECT_EQ(layout(m.menu), QStringList({"[Group 1]", "Cash", "-", "[Group 2]", "Loan", "-", "[Group 3]", "Card"}));
    // A value outside the fixed order starts a group at the end, never at the front.
    m.menu.addObject(account("Odd", 9));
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
    m.menu.actions().at(2)->trigger();
    EXPECT_EQ(chosen, 1);
}

TEST(GroupedMenu, RemovingEveryItemFirstToLastForgetsTheHeadings) {
    Menu m;
    m.menu.addObject(account("Cash", 1));
    m.menu.addObject(account("Card", 3));
    while (!m.menu.actions().isEmpty())
        m.menu.removeItem(m.menu.actions().first());
    EXPECT_EQ(m.menu.groupItemForValue(1), nullptr);
    EXPECT_EQ(m.menu.groupItemForValue(3), nullptr);
    m.menu.addObject(account("Card", 3));
    EXPECT_EQ(layout(m.menu), QStringList({"[Group 3]", "Card"}));
}

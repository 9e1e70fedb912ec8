#include "platform/core/Exception.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/OutlineItemDataSource.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

using namespace wf;

namespace {

// Cells show the item's object with the column's identifier: "a/name".
struct Cells : OutlineItemDataSource {
    QVariant objectValue(const QString& column, OutlineItem& item, int role) override {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return item.object().toString() + QLatin1Char('/') + column;
    }
};

struct Outline {
    std::shared_ptr<OutlineController> controller = OutlineController::create();
    Cells cells;
    OutlineItemModel model{controller};
    QTreeView view;
    OutlineItemPtr g1, g2;
    Outline() {
        controller->setSortKeyPaths({QStringLiteral("any")});
        g1 = controller->addObject(QStringLiteral("g1"), true);
        g2 = controller->addObject(QStringLiteral("g2"), true);
        for (const char* s : {"c", "a"})
            g1->addObject(QString::fromLatin1(s));
        g2->addObject(QStringLiteral("x"));
        model.setDataSource(&cells);
        model.setColumns({{QStringLiteral("name"), QStringLiteral("Name"), false},
                          {QStringLiteral("amount"), QStringLiteral("Amount"), true},
                          {QStringLiteral("memo"), QStringLiteral("Memo"), false}});
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.resize(400, 300);
    }
    QString text(const QModelIndex& index) const { return model.data(index).toString(); }
    QStringList shownRows() {
        QStringList rows;
        for (QModelIndex i = model.index(0, 0); i.isValid(); i = view.indexBelow(i))
            rows << text(i).section(QLatin1Char('/'), 0, 0);
        return rows;
    }
};

} // namespace

// Every index's parent is the index it came from, and indexForItem finds it again.
void expectConsistent(const OutlineItemModel& model, const QModelIndex& parent = {}) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            ASSERT_TRUE(index.isValid());
            EXPECT_EQ(model.parent(index), parent);
            EXPECT_EQ(model.indexForItem(model.itemForIndex(index), column), index);
        }
        expectConsistent(model, model.index(row, 0, parent));
    }
}

TEST(OutlineItemModel, IndexesAndParentsAgree) {
    for (const bool ascending : {true, false}) {
        Outline o;
        o.controller->setSortsInAscendingOrder(ascending);
        o.g1->addObject(QStringLiteral("b"));
        o.model.reloadData();
        expectConsistent(o.model);
        EXPECT_EQ(o.model.rowCount(o.model.indexForItem(o.g1.get())), 3);
        EXPECT_EQ(o.model.rowCount(o.model.index(0, 1)), 0);
        EXPECT_FALSE(o.model.index(5, 0).isValid());
    }
}

TEST(OutlineItemModel, AReloadKeepsExpansionAndSelectionWithRowsInsertedAbove) {
    Outline o;
    o.view.setExpanded(o.model.indexForItem(o.g2.get()), true);
    OutlineItemPtr x = o.g2->itemAtIndex(0);
    OutlineViewAdditions::setSelectedItems(&o.view, {x});
    ASSERT_EQ(OutlineViewAdditions::selectedItems(&o.view), OutlineItemList{x});
    const QPersistentModelIndex held = o.model.indexForItem(x.get(), 1);

    o.controller->addObject(QStringLiteral("g0"), true); // a row above both groups
    o.g2->addObject(QStringLiteral("w"));                // and one above x inside its group
    o.model.reloadData();

    EXPECT_TRUE(o.view.isExpanded(o.model.indexForItem(o.g2.get())));
    EXPECT_FALSE(o.view.isExpanded(o.model.indexForItem(o.g1.get())));
    EXPECT_EQ(OutlineViewAdditions::selectedItems(&o.view), OutlineItemList{x});
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(held.row(), 1);
    EXPECT_EQ(o.text(held), QStringLiteral("x/amount"));
    EXPECT_EQ(o.shownRows(), QStringList({"g0", "g1", "g2", "w", "x"}));
    if (qEnvironmentVariableIsSet("WF_GRAB_DIR"))
        o.view.grab().save(qEnvironmentVariable("WF_GRAB_DIR") + QStringLiteral("/outline.png"));
}

TEST(OutlineItemModel, RemovedRowsStayValidUntilTheRemapAndThenDrop) {
    Outline o;
    o.view.expandAll();
    OutlineItemPtr a = o.g1->itemAtIndex(0);
    QPersistentModelIndex held = o.model.indexForItem(a.get());
    std::weak_ptr<OutlineItem> watch = a;
    a->removeFromContainer();
    a.reset();
    EXPECT_FALSE(watch.expired()); // the model still answers for it
    EXPECT_EQ(o.model.parent(held), QModelIndex());
    o.model.reloadItem(o.g1.get(), true);
    EXPECT_FALSE(held.isValid());
    EXPECT_TRUE(watch.expired());
}

// The model holds its rows by the shown lists it handed them out of: a row handed out before its list changed stays
// alive while rows of the changed list are handed out, until the remap.
TEST(OutlineItemModel, ARowHandedOutBeforeItsListChangedStaysUntilTheRemap) {
    Outline o;
    o.view.expandAll();
    OutlineItemPtr a = o.g1->itemAtIndex(0);
    QPersistentModelIndex held = o.model.indexForItem(a.get());
    std::weak_ptr<OutlineItem> watch = a;
    a->removeFromContainer();
    a.reset();
    OutlineItemPtr b = o.g1->addObject(QStringLiteral("b"));
    const QModelIndex other = o.model.indexForItem(b.get());
    ASSERT_TRUE(other.isValid());
    EXPECT_EQ(o.text(other), QStringLiteral("b/name"));
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(o.text(held), QStringLiteral("a/name")) << "still answers for the removed row";
    o.model.reloadData();
    EXPECT_FALSE(held.isValid());
    EXPECT_TRUE(watch.expired());
}

// The tree changes before the model is told, so a view may take a row by its new number before the remap (Qt's
// selection does for the rows of a range) while it still holds the same item at its old number (a pressed row).
// After the remap the item is held once: one held twice would be lost from Qt's table of held indexes as soon as
// the other goes, and then neither follow its item nor let go of the model.
TEST(OutlineItemModel, AnItemHeldAtItsOldAndItsNewRowIsHeldOnceAfterTheRemap) {
    Outline o;
    o.view.expandAll();
    OutlineItemPtr c = o.g1->itemAtIndex(1);
    QPersistentModelIndex atOldRow = o.model.indexForItem(c.get());
    ASSERT_EQ(atOldRow.row(), 1);
    o.g1->itemAtIndex(0)->removeFromContainer();
    auto atNewRow = std::make_unique<QPersistentModelIndex>(o.model.index(0, 0, o.model.indexForItem(o.g1.get())));
    ASSERT_EQ(o.model.itemForIndex(*atNewRow), c.get());
    o.model.reloadData();
    EXPECT_EQ(o.model.itemForIndex(*atNewRow), c.get());
    atNewRow.reset();

    o.g1->addObject(QStringLiteral("b")); // now above c
    o.model.reloadData();
    EXPECT_TRUE(!atOldRow.isValid() || atOldRow == o.model.indexForItem(c.get()))
        << "held at row " << atOldRow.row() << " while c stands at row " << o.model.indexForItem(c.get()).row();
}

TEST(OutlineItemModel, DescendingShowsChildrenReversed) {
    Outline o;
    o.controller->setSortsInAscendingOrder(false);
    o.model.reloadData();
    o.view.expandAll();
    EXPECT_EQ(o.shownRows(), QStringList({"g2", "x", "g1", "c", "a"}));
    EXPECT_EQ(o.model.indexForItem(o.g1->itemAtIndex(0).get()).row(), 1);
}

TEST(OutlineViewAdditions, ColumnsBAOverABCKeepBAndAAndMakeBTheOutlineColumn) {
    Outline o;
    o.view.setExpanded(o.model.indexForItem(o.g1.get()), true);
    OutlineItemPtr a = o.g1->itemAtIndex(0);
    OutlineViewAdditions::setSelectedItems(&o.view, {a});
    const auto columns = o.model.columns();
    OutlineViewAdditions::setTableColumns(&o.view, &o.model, {columns[1], columns[0]});
    ASSERT_EQ(o.model.columnCount(), 2);
    EXPECT_EQ(o.model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Amount"));
    EXPECT_EQ(o.model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(o.view.treePosition(), 0);
    EXPECT_TRUE(o.view.isExpanded(o.model.indexForItem(o.g1.get())));
    EXPECT_EQ(OutlineViewAdditions::selectedItems(&o.view), OutlineItemList{a});
    EXPECT_EQ(OutlineViewAdditions::firstEditableColumn(&o.view), 0);
    EXPECT_THROW(OutlineViewAdditions::setTableColumns(&o.view, &o.model, {}), Exception);
}

TEST(OutlineViewAdditions, SelectingItemsReportsOneChangeAndTheFirstIsCurrent) {
    Outline o;
    o.view.expandAll();
    const OutlineItemList items{o.g2->itemAtIndex(0), o.g1->itemAtIndex(0), o.g1->itemAtIndex(1)};
    int changes = 0;
    QObject::connect(o.view.selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++changes; });
    OutlineViewAdditions::setSelectedItems(&o.view, items);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(o.model.itemForIndex(o.view.currentIndex()), items.first().get());
    EXPECT_EQ(OutlineViewAdditions::selectedItems(&o.view),
              OutlineItemList({o.g1->itemAtIndex(0), o.g1->itemAtIndex(1), o.g2->itemAtIndex(0)}));

    o.view.setSelectionMode(QAbstractItemView::SingleSelection);
    OutlineViewAdditions::setSelectedItems(&o.view, items);
    EXPECT_EQ(OutlineViewAdditions::selectedItems(&o.view), OutlineItemList{items.first()});
}

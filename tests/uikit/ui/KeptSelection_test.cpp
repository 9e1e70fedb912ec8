#include "uikit/KeptSelection.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/OutlineItemDataSource.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

using namespace wf;

namespace {

struct Names : OutlineItemDataSource {
    QVariant objectValue(const QString&, OutlineItem& item, int role) override {
        return role == Qt::DisplayRole ? item.object() : QVariant();
    }
};

// One level of rows sorted by their names.
struct Rows {
    std::shared_ptr<OutlineController> controller = OutlineController::create();
    Names cells;
    OutlineItemModel model{controller};
    QTreeView view;
    explicit Rows(const QStringList& names) {
        controller->setSortKeyPaths({QStringLiteral("any")});
        for (const QString& name : names)
            controller->addObject(name, false);
        model.setColumns(
            {{QStringLiteral("name"), QStringLiteral("Name")}, {QStringLiteral("memo"), QStringLiteral("Memo")}});
        model.setDataSource(&cells);
        view.setModel(&model);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.resize(300, 400);
    }
    OutlineItemPtr item(const QString& name) const { return controller->itemForObject(name); }
    QModelIndex indexOf(const char* name) const { return model.indexForItem(item(QString::fromLatin1(name)).get()); }
    // As a click and a Shift-click select: one range of rows.
    void selectRange(const char* from, const char* to, const char* current) {
        view.selectionModel()->select(QItemSelection(indexOf(from), indexOf(to)),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view.selectionModel()->setCurrentIndex(indexOf(current), QItemSelectionModel::NoUpdate);
    }
    void select(const QStringList& names) {
        OutlineItemList items;
        for (const QString& name : names)
            items << item(name);
        OutlineViewAdditions::setSelectedItems(&view, items);
    }
    static QString nameOf(const OutlineItem* item) { return item ? item->object().toString() : QString(); }
    // "d f h": the selected rows top to bottom.
    QString selectedNames() const {
        QStringList names;
        for (const OutlineItemPtr& item : OutlineViewAdditions::selectedItems(&view))
            names << nameOf(item.get());
        return names.join(QLatin1Char(' '));
    }
    QString currentName() const { return nameOf(model.itemForIndex(view.currentIndex())); }
};

} // namespace

// d, f and h are selected as one range of rows with f current; the tree changes first and the model is told after,
// as every pane does it. Without the kept selection, Qt finds the range's rows again by their old numbers.
TEST(KeptSelection, TheSelectionFollowsItsRowsWhereTheTreePutsThem) {
    struct Case {
        const char* change;
        std::function<void(Rows&)> apply;
        QString selected;
        QString current;
    };
    const QList<Case> cases{
        {"rows come between the selected rows",
         [](Rows& r) {
             r.controller->addObject(QStringLiteral("e"), false);
             r.controller->addObject(QStringLiteral("g"), false);
         },
         "d f h", "f"},
        {"a row above the selection goes", [](Rows& r) { r.controller->removeObject(QStringLiteral("b")); }, "d f h",
         "f"},
        {"the order turns", [](Rows& r) { r.controller->setSortsInAscendingOrder(false); }, "h f d", "f"},
        {"the current row goes", [](Rows& r) { r.controller->removeObject(QStringLiteral("f")); }, "d h", "d"},
        {"every selected row goes",
         [](Rows& r) {
             for (const char* name : {"d", "f", "h"})
                 r.controller->removeObject(QString::fromLatin1(name));
         },
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Rows rows({"b", "d", "f", "h", "j"});
        rows.selectRange("d", "h", "f");
        ASSERT_EQ(rows.selectedNames(), QStringLiteral("d f h"));
        const KeptSelection kept = OutlineViewAdditions::keptSelection(&rows.view);

        c.apply(rows);
        rows.model.reloadData();
        int changes = 0;
        QObject::connect(rows.view.selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++changes; });
        OutlineViewAdditions::restoreSelection(&rows.view, kept);

        EXPECT_EQ(rows.selectedNames(), c.selected);
        EXPECT_EQ(rows.currentName(), c.current);
        EXPECT_EQ(changes, c.selected.isEmpty() ? 0 : 1) << "listeners hear the restored selection once";
    }
}

// A current row that is not selected (taken off with Ctrl) stays current and stays unselected.
TEST(KeptSelection, ACurrentRowOutsideTheSelectionStaysOutside) {
    Rows rows({"b", "d", "f"});
    rows.select({"b", "f"});
    rows.view.selectionModel()->setCurrentIndex(rows.indexOf("d"), QItemSelectionModel::NoUpdate);
    const KeptSelection kept = OutlineViewAdditions::keptSelection(&rows.view);
    rows.controller->addObject(QStringLiteral("a"), false);
    rows.model.reloadData();
    OutlineViewAdditions::restoreSelection(&rows.view, kept);
    EXPECT_EQ(rows.selectedNames(), QStringLiteral("b f"));
    EXPECT_EQ(rows.currentName(), QStringLiteral("d"));
}

// A flat model whose rows are filled again in a new order, as a table widget refilled after a rename: each row's
// first cell keeps its object's address.
TEST(KeptSelection, RowsOfAFlatModelAreFoundByTheAddressTheyKeep) {
    QString one = QStringLiteral("one"), two = QStringLiteral("two"), three = QStringLiteral("three");
    QStandardItemModel model;
    auto fill = [&](const QList<QString*>& objects) {
        model.setRowCount(0);
        for (QString* object : objects) {
            auto* cell = new QStandardItem(*object);
            cell->setData(QVariant::fromValue(static_cast<void*>(object)), Qt::UserRole);
            model.appendRow(cell);
        }
    };
    fill({&one, &two, &three});
    QTableView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->setCurrentIndex(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const KeptSelection kept = OutlineViewAdditions::keptSelection(&view);

    fill({&three, &one}); // "two" went, the others changed places
    OutlineViewAdditions::restoreSelection(&view, kept);

    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data().toString(), QStringLiteral("one"));
    EXPECT_EQ(view.currentIndex().data().toString(), QStringLiteral("one"));
}

// Taken as items (a view that gives its selection so): the first is current, and items that left their outline
// are not given back.
TEST(KeptSelection, ItemsTakenComeBackCurrentFirstWithoutThoseRemoved) {
    Rows rows({"b", "d", "f"});
    const KeptSelection kept({rows.item("f"), rows.item("b"), rows.item("d")});
    rows.controller->removeObject(QStringLiteral("b"));
    OutlineItemList expected{rows.item("f"), rows.item("d")};
    EXPECT_EQ(kept.items(), expected);
    EXPECT_TRUE(KeptSelection().items().isEmpty());
}

#include "support/ElidedCells.h"
#include "support/EventLoop.h"
#include "support/HeaderDrag.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Draws a square at the cell's right edge and keeps the text clear of it, as the register's transfer cell does.
class ImageBesideTextDelegate : public QStyledItemDelegate {
public:
    static constexpr int Image = 14;
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(Image + 2, 0);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem text(option);
        text.rect.setRight(option.rect.right() - Image - 2);
        QStyledItemDelegate::paint(painter, text, index);
    }
};

QStandardItem* cell(const QString& text, bool bold = false) {
    auto* item = new QStandardItem(text);
    if (bold) {
        QFont font = QApplication::font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

} // namespace

// Each kind of cell at the width the fitter says it needs shows whole, and a little less is seen cut: the fitter and
// the check measure what the style and the delegate really draw.
TEST(ColumnFitting, ACellAtItsNeededWidthIsWholeAndAPixelLessIsCut) {
    QStandardItemModel model;
    QStandardItem* group = cell("Wed, 16 Dec 2026", true);
    model.appendRow({group, cell("1,233,239.50", true), cell("[2 accounts]")});
    QStandardItem* member = cell("Realized Gains and Losses");
    member->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    group->appendRow({member, cell("12,259,196.45"), cell("Rent and Service Charges")});
    QTreeView view;
    view.setModel(&model);
    view.setItemDelegateForColumn(2, new ImageBesideTextDelegate(&view));
    view.header()->setStretchLastSection(false);
    view.header()->setMinimumSectionSize(1);
    view.expandAll();
    view.resize(900, 300);
    view.show();

    const struct {
        const char* what;
        QModelIndex index;
    } cases[] = {
        {"a bold date of a group row", model.index(0, 0)},
        {"a bold figure of a group row", model.index(0, 1)},
        {"a text beside the image its delegate draws", model.index(0, 2)},
        {"an indented name with its icon", model.index(0, 0, model.index(0, 0))},
        {"a plain figure", model.index(0, 1, model.index(0, 0))},
    };
    for (const auto& c : cases) {
        const int column = c.index.column();
        const QString text = c.index.data().toString();
        // The column's other cell does not matter: only this one's text is looked for.
        const int needed = OutlineViewAdditions::neededCellWidth(&view, c.index);
        view.setColumnWidth(column, needed);
        EXPECT_FALSE(test::elidedCells(view).join("|").contains(text)) << c.what << " at " << needed;
        // The least width it shows whole in lies only a few pixels below: the fitter wastes no room, and the
        // check sees the cut once there is less.
        int least = needed;
        while (least > 1) {
            view.setColumnWidth(column, least - 1);
            if (test::elidedCells(view).join("|").contains(text))
                break;
            --least;
        }
        EXPECT_GE(least, needed - 8) << c.what;
        view.setColumnWidth(column, OutlineViewAdditions::widestCell(&view, column));
    }
    EXPECT_EQ(test::elidedCells(view).join(" | ").toStdString(), "");
}

// In a table the figures keep their whole width and the name column takes what is left; where even its least
// does not fit, the columns run past the view, which scrolls sideways, rather than cutting a figure.
TEST(ColumnFitting, TheNameGivesWayFirstThenTheTableScrollsSideways) {
    QStandardItemModel model;
    model.appendRow({cell("Acme Consolidated Shipping"), cell("9,876,543.21"), cell("Rent and Service Charges")});
    model.appendRow({cell("Bolt"), cell("12.00"), cell("Rent")});
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->setStretchLastSection(false);
    view.setColumnWidth(1, 40);
    view.resize(700, 200);
    view.show();
    const struct {
        int total;
        int leastName;
    } sizes[] = {{700, 60}, {300, 60}, {120, 60}};
    for (const auto& size : sizes) {
        OutlineViewAdditions::fitColumnsToContents(&view, 0, size.total, size.leastName);
        EXPECT_GE(view.columnWidth(1), OutlineViewAdditions::widestCell(&view, 1)) << size.total;
        EXPECT_GE(view.columnWidth(2), OutlineViewAdditions::widestCell(&view, 2)) << size.total;
        EXPECT_EQ(view.columnWidth(0), std::max(size.leastName, size.total - view.columnWidth(1) - view.columnWidth(2)))
            << size.total;
    }
    // Room enough: nothing is cut at all.
    view.setColumnWidth(0, 10);
    OutlineViewAdditions::fitColumnsToContents(&view, 0, 900, 60);
    EXPECT_EQ(test::elidedCells(view).join(" | ").toStdString(), "");
}

// A name column the user dragged wider keeps that width when the fitter runs again (a figure widens, the view
// narrows): the figures still show whole and the table scrolls sideways instead.
TEST(ColumnFitting, ANameColumnTheUserWidenedIsKeptWhenTheColumnsAreFittedAgain) {
    QStandardItemModel model;
    model.appendRow({cell("Acme"), cell("12.00")});
    model.appendRow({cell("Bolt"), cell("7.50")});
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->setStretchLastSection(false);
    view.resize(500, 200);
    view.show();
    OutlineViewAdditions::keepColumnsFitted(&view, 0, 60);
    test::runTurns(2);
    const int dragged = view.columnWidth(0) + 150;
    test::dragHeaderEdge(view.horizontalHeader(), 0, 150);
    ASSERT_EQ(view.columnWidth(0), dragged) << "the drag reached the header";
    const struct {
        const char* what;
        std::function<void()> change;
    } refits[] = {
        {"a wider figure", [&] { model.item(1, 1)->setText("9,876,543,210.00"); }},
        {"a narrower view", [&] { view.resize(400, 200); }},
    };
    for (const auto& c : refits) {
        SCOPED_TRACE(c.what);
        c.change();
        test::runTurns(3);
        EXPECT_EQ(view.columnWidth(0), dragged);
        EXPECT_GE(view.columnWidth(1), OutlineViewAdditions::widestCell(&view, 1));
    }
}

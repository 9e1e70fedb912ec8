#include "uikit/ui/RowTabbingView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Columns: a label that is not edited, two text cells with a check box between them, and a figure that is not
// edited. The tree holds two groups of two lines; group rows edit nothing.
enum { Label, First, Check, Second, Figure, Columns };

QList<QStandardItem*> makeRow(const QString& name, bool editable) {
    QList<QStandardItem*> row;
    for (int column = 0; column < Columns; ++column) {
        auto* item = new QStandardItem(name + QString::number(column));
        item->setEditable(editable && (column == First || column == Check || column == Second));
        if (editable && column == Check)
            item->setCheckable(true);
        row << item;
    }
    return row;
}

struct Cell {
    int row; // in the order the rows show, group rows included for the tree
    int column;
    bool operator==(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cell& cell) {
    return out << "(" << cell.row << ", " << cell.column << ")";
}

template <class View> struct Tabbing {
    QStandardItemModel model;
    RowTabbingView<View> view;
    QModelIndexList rows;

    explicit Tabbing(bool grouped) {
        if (grouped) {
            for (const QString& group : {QStringLiteral("income"), QStringLiteral("expenses")}) {
                QList<QStandardItem*> groupRow = makeRow(group, false);
                for (int line = 0; line < 2; ++line)
                    groupRow.first()->appendRow(makeRow(group + QString::number(line), true));
                model.appendRow(groupRow);
            }
        } else {
            for (int line = 0; line < 3; ++line)
                model.appendRow(makeRow(QStringLiteral("line") + QString::number(line), true));
        }
        view.setModel(&model);
        view.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        view.resize(700, 300);
        if constexpr (std::is_base_of_v<QTreeView, View>)
            view.expandAll();
        view.show();
        for (int r = 0; r < model.rowCount(); ++r) {
            rows << model.index(r, 0);
            for (int child = 0; child < model.rowCount(model.index(r, 0)); ++child)
                rows << model.index(child, 0, model.index(r, 0));
        }
    }

    QLineEdit* editor() {
        // A closed editor is hidden until it goes.
        for (QLineEdit* editor : view.viewport()->template findChildren<QLineEdit*>())
            if (!editor->isHidden())
                return editor;
        return nullptr;
    }

    // Opens the cell, types into it and presses Tab or Backtab there; answers the cell then being edited.
    std::optional<Cell> tabFrom(Cell from, bool forward, const QString& typed = {}) {
        const QModelIndex index = rows[from.row].siblingAtColumn(from.column);
        // The cell may be open already, reached by the Tab before.
        if (view.currentIndex() != index || !editor()) {
            view.setCurrentIndex(index);
            view.edit(index);
        }
        QLineEdit* open = editor();
        if (!open)
            return std::nullopt;
        if (!typed.isNull())
            open->setText(typed);
        QKeyEvent key(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
        QApplication::sendEvent(open, &key);
        if (!editor())
            return std::nullopt;
        const QModelIndex current = view.currentIndex();
        return Cell{int(rows.indexOf(current.siblingAtColumn(0))), current.column()};
    }
};

} // namespace

TEST(RowTabbingView, TabGoesAcrossTheRowThenToTheNextRowsFirstTypedCell) {
    struct Case {
        const char* what;
        Cell from;
        bool forward;
        Cell to;
    } cases[] = {
        {"past the check box to the same row's next text", {1, First}, true, {1, Second}},
        {"from a row's last to the next row's first", {1, Second}, true, {2, First}},
        {"over a group row that edits nothing", {2, Second}, true, {4, First}},
        {"from the last row round to the first", {5, Second}, true, {1, First}},
        {"backwards along the row", {4, Second}, false, {4, First}},
        {"backwards over a group row to the row above's last", {4, First}, false, {2, Second}},
    };
    for (const Case& c : cases) {
        Tabbing<QTreeView> tree(true);
        EXPECT_EQ(tree.tabFrom(c.from, c.forward), std::optional(c.to)) << c.what;
    }

    // What was typed is committed before the move.
    Tabbing<QTreeView> tree(true);
    ASSERT_EQ(tree.tabFrom({1, First}, true, QStringLiteral("typed")), std::optional(Cell{1, Second}));
    EXPECT_EQ(tree.rows[1].siblingAtColumn(First).data().toString(), QStringLiteral("typed"));
}

TEST(RowTabbingView, ReadingOrderIsTheOrderTheColumnsShow) {
    // A hidden column is passed over.
    Tabbing<QTreeView> hidden(true);
    hidden.view.setColumnHidden(Second, true);
    EXPECT_EQ(hidden.tabFrom({1, First}, true), std::optional(Cell{2, First}));

    // A column moved before another is reached first.
    Tabbing<QTreeView> moved(true);
    moved.view.header()->moveSection(Second, First);
    EXPECT_EQ(moved.tabFrom({1, Second}, true), std::optional(Cell{1, First}));
    EXPECT_EQ(moved.tabFrom({1, First}, true), std::optional(Cell{2, Second}));

    // A table moves the same way, past the cells it cannot edit, where Qt's own Tab would stop at them.
    Tabbing<QTableView> table(false);
    EXPECT_EQ(table.tabFrom({0, Second}, true), std::optional(Cell{1, First}));
    EXPECT_EQ(table.tabFrom({2, Second}, true), std::optional(Cell{0, First}));
    EXPECT_EQ(table.tabFrom({1, First}, false), std::optional(Cell{0, Second}));
}

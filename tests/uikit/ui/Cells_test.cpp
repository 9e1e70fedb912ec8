/*
 * Drives the table cells through a real tree view: mouse events go in, and the tests check what
 * reaches the rows. Table wires a controller, the Rows data source, the item model and a QTreeView
 * together, then lets TableColumnFactory install the delegates under test. Menus are replaced by a
 * presenter callback that returns the action to choose, so no pop-up blocks the run. A chosen or
 * typed title travels from the delegate through the model to Rows::setObjectValue, where the tests
 * read the code back. The last test covers MenuButton alone.
 */
#include "uikit/OutlineController.h"
#include "uikit/ui/EnumeratedTextFieldDelegate.h"
#include "uikit/ui/ImageAndTextDelegate.h"
#include "uikit/ui/MenuButton.h"
#include "uikit/ui/OutlineItemDataSource.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/TableColumnFactory.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// Rows of {status code, name}; edits land in the rows.
struct Rows : OutlineItemDataSource {
    // Keyed by item address, so a code stays with its item wherever the item is shown. An item not
    // listed here reads as 0.
    QHash<OutlineItem*, int> status;
    QPixmap image{16, 16};
    Rows() { image.fill(Qt::darkGreen); }
    QVariant objectValue(const QString& column, OutlineItem& item, int role) override {
        // Both roles return the bare code, not a title; turning 1 into "Open" is left to the
        // delegate.
        if (column == QStringLiteral("status") && (role == Qt::EditRole || role == Qt::DisplayRole))
            return status.value(&item);
        if (column == QStringLiteral("name") && role == Qt::DisplayRole)
            return item.object();
        if (column == QStringLiteral("name") && role == Qt::DecorationRole)
            return image;
        return {};
    }
    // Only the status column accepts edits. Returning false for the others reports that nothing
    // was written.
    bool setObjectValue(const QVariant& value, const QString& column, OutlineItem& item) override {
        if (column != QStringLiteral("status"))
            return false;
        status[&item] = value.toInt();
        return true;
    }
    // Every cell is editable as far as the model is concerned, so any limit on editing seen in
    // these tests comes from the column definition or the delegate.
    Qt::ItemFlags flags(const QString&, OutlineItem&) override {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    }
};

// Member order matters: members are destroyed in reverse, so the view goes before the model it
// shows, and the model before the rows and controller it reads from.
struct Table {
    std::shared_ptr<OutlineController> controller = OutlineController::create();
    Rows rows;
    OutlineItemModel model{controller};
    QTreeView view;
    QList<TableColumnFactory::Made> made;
    Table(bool statusEditable) {
        // All three rows start with code 1, "Open", so any other code found later was written by a
        // test.
        for (const char* s : {"first", "second", "third"})
            rows.status[controller->addObject(QString::fromLatin1(s)).get()] = 1;
        model.setDataSource(&rows);
        view.setModel(&model);
        view.setRootIsDecorated(false);
        const QVariantMap status{
            {"identifier", "status"},
            {"title", "Status"},
            {"editable", statusEditable},
            {"width", 120},
            {"dataCell", QVariantMap{{"className", "EnumeratedTextFieldCell"},
                                     {"properties", QVariantMap{{"titles", QVariantList{"Open", "-", "Closed"}},
                                                                {"values", QVariantList{1, 0, 2}}}}}}};
        // The width of 500 is deliberately above maxWidth, for the check that the section ends up
        // at 160.
        const QVariantMap name{{"identifier", "name"}, {"title", "Name"},
                               {"alignment", "left"},  {"width", 500},
                               {"maxWidth", 160},      {"dataCell", QVariantMap{{"className", "ImageAndTextCell"}}}};
        // The order given here fixes the column numbers: name is 0 and status is 1, in the model
        // as well as in made. The two accessors below cast by these positions without a check, so
        // they must change along with it.
        made = TableColumnFactory::apply(
            &view, &model,
            {TableColumnDefinition::fromDictionary(name), TableColumnDefinition::fromDictionary(status)});
        view.resize(320, 120);
        view.show();
    }
    EnumeratedTextFieldDelegate* statusCell() { return static_cast<EnumeratedTextFieldDelegate*>(made[1].delegate); }
    ImageAndTextDelegate* nameCell() { return static_cast<ImageAndTextDelegate*>(made[0].delegate); }
    // The offset is measured from the cell's top left corner. sendEvent delivers press and release
    // synchronously, so their effects can be checked as soon as this returns.
    void click(const QModelIndex& index, QPoint offset) {
        const QRect r = view.visualRect(index);
        const QPoint at = r.topLeft() + offset;
        QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &release);
    }
};

} // namespace

TEST(EnumeratedCell, TheListWritesTheChosenCodeThroughTheCellsOwnIndex) {
    Table t(false);
    QStringList offered;
    QString checked;
    // Stands in for showing the menu: it records what was offered and returns the action to pick.
    // Returning null means that nothing was chosen.
    t.statusCell()->setMenuPresenter([&](QMenu& menu, const QPoint&) -> QAction* {
        QAction* pick = nullptr;
        for (QAction* a : menu.actions()) {
            offered << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (a->isChecked())
                checked = a->text();
            if (a->text() == QStringLiteral("Closed"))
                pick = a;
        }
        return pick;
    });
    // Not editable: a click anywhere in the cell opens the list.
    const QModelIndex second = t.model.index(1, 1);
    t.click(second, QPoint(5, 5));
    EXPECT_EQ(offered, QStringList({"Open", "-", "Closed"}));
    // The tick marks the code held before the choice, which is 1.
    EXPECT_EQ(checked, QStringLiteral("Open"));
    EXPECT_EQ(t.rows.status.value(t.controller->itemAtIndex(1).get()), 2);
    EXPECT_EQ(t.rows.status.value(t.controller->itemAtIndex(0).get()), 1);
    // The same index now gives the new title, so the delegate reads the code afresh and does not
    // keep the old one.
    EXPECT_EQ(t.statusCell()->titleForIndex(second), QStringLiteral("Closed"));
    EXPECT_EQ(t.statusCell()->formatter().stringForObjectValue(2), QStringLiteral("Closed"));
}

TEST(EnumeratedCell, WhenEditableOnlyThePopUpAreaOpensTheListAndTypingTakesOnlyListedTitles) {
    Table t(true);
    int opened = 0;
    t.statusCell()->setMenuPresenter([&](QMenu&, const QPoint&) -> QAction* {
        ++opened;
        return nullptr;
    });
    const QModelIndex first = t.model.index(0, 1);
    const QRect r = t.view.visualRect(first);
    // Near the left edge, over the text: in an editable cell this must not open the list.
    t.click(first, QPoint(5, r.height() / 2));
    EXPECT_EQ(opened, 0);
    // Six pixels in from the right edge and close to the bottom, which is inside the pop-up area.
    // The presenter returns null, so the code stays 1 for the typing below.
    t.click(first, QPoint(r.width() - 6, r.height() - 4));
    EXPECT_EQ(opened, 1);

    QStyleOptionViewItem option;
    // The editor is made directly, not through the view, so no edit session owns its lifetime and
    // the test deletes it at the end.
    QWidget* editor = t.statusCell()->createEditor(t.view.viewport(), option, first);
    auto* box = static_cast<QComboBox*>(editor);
    box->setCurrentText(QStringLiteral("Closed"));
    t.statusCell()->setModelData(editor, &t.model, first);
    EXPECT_EQ(t.rows.status.value(t.controller->itemAtIndex(0).get()), 2);
    // An unlisted title has no code to write, so the 2 stored by the previous step must survive.
    box->setCurrentText(QStringLiteral("Nonsense"));
    t.statusCell()->setModelData(editor, &t.model, first);
    EXPECT_EQ(t.rows.status.value(t.controller->itemAtIndex(0).get()), 2);
    delete editor;
}

TEST(ImageAndTextCell, APressOnTheImageRunsTheActionAndStartsNoEdit) {
    Table t(true);
    // With every trigger on, a press that reached the view's normal handling would open an editor.
    // Finding no QLineEdit below therefore shows that the image press was consumed.
    t.view.setEditTriggers(QAbstractItemView::AllEditTriggers);
    QModelIndex pressed;
    t.nameCell()->setImageEdge(0);
    t.nameCell()->setImageAction([&](const QModelIndex& index) { pressed = index; });
    const QModelIndex third = t.model.index(2, 0);
    // A point 4 pixels across and 3 down falls on the image when it sits at edge 0.
    t.click(third, QPoint(4, 3));
    EXPECT_EQ(pressed, third);
    EXPECT_TRUE(t.view.viewport()->findChildren<QLineEdit*>().isEmpty());
    // Widths stay within the definition's limits.
    EXPECT_EQ(t.view.header()->sectionSize(0), 160);
    // Saves a picture of the table for viewing by eye, only when the variable names a directory;
    // the result does not depend on it.
    if (qEnvironmentVariableIsSet("WF_GRAB_DIR"))
        t.view.grab().save(qEnvironmentVariable("WF_GRAB_DIR") + QStringLiteral("/cells.png"));
}

TEST(MenuButton, ShowsItsImageOnlyAndOpensItsMenu) {
    MenuButton button;
    QPixmap image(20, 12);
    image.fill(Qt::blue);
    // The icon size must follow the picture, 20 x 12 here, instead of staying at the style's
    // default.
    button.setButtonImage(QIcon(image));
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    button.setMenu(&menu);
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonIconOnly);
    // InstantPopup opens the menu on the press itself, without the delay or separate arrow of the
    // other modes.
    EXPECT_EQ(button.popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(button.iconSize(), QSize(20, 12));
    EXPECT_TRUE(button.text().isEmpty());
}

/*
 * Drives the cheque canvas as a user would, with mouse events, menu actions and sheets, and then
 * reads the template, the undo stack and pixels grabbed from the view. Positions are written in
 * page points and mapped to the view by the fixture's helpers, so the numbers can be compared
 * directly with field frames. Sheets and file panels are answered by a scripted presenter: the
 * answer has to be queued before the call that opens the panel, and a pending count of zero at the
 * end shows that each one was asked for.
 */
#include "chequeeditor/ChequeEditorSource.h"
#include "chequeeditor/ChequeFields.h"
#include "chequeeditor/ui/ChequeEditorView.h"
#include "model/ChequeTemplate.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportTextFieldOutlet.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/LedgerBooks.h"
#include "support/ScriptedPresenter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// The canvas in a scroll area over a letter-size template with two text fields.
class ChequeCanvasTest : public ::testing::Test, public test::LedgerBooks {
protected:
    // The fields are inserted before the view reloads, so they are on the canvas from the start.
    // The grid is hidden so that pixel checks read bare paper, and the undo stack is emptied last,
    // after everything that could have added to it.
    ChequeCanvasTest() {
        chequeTemplate = ChequeTemplate::insertNew(library);
        source.setChequeTemplate(chequeTemplate);
        amount = field("amount", {100, 50, 120, 20});
        date = field("journalEntry.date", {300, 120, 120, 20});
        // The scroll area takes ownership of the view and deletes it. As a member declared after
        // the source, it goes first, so the view is gone before the source it reads from.
        scroll.setWidget(view);
        scroll.resize(700, 900);
        scroll.show();
        view->setUndoManager(context->undoManager());
        view->setSource(&source);
        view->editor().grid().setGridShown(false);
        view->reloadData();
        context->undoManager()->removeAllActions();
    }
    // This body runs before the members are destroyed. The menu is closed and objects waiting for
    // deferred deletion are deleted while the view, the source and the books still exist.
    ~ChequeCanvasTest() override {
        view->fieldMenu()->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Puts the outlet straight into the books without a command of the view, so it appears on the
    // canvas at the next reload.
    ReportTextFieldOutlet* field(const QString& identifier, const QRectF& frame) {
        auto* f = context->insert<ReportTextFieldOutlet>(ReportTextFieldOutlet::EntityName);
        f->setIdentifier(identifier);
        f->setFrame(frame);
        f->setChequeTemplate(chequeTemplate);
        return f;
    }
    // Sends one mouse event at a page point. The event is handled before the call returns, so its
    // effect can be checked on the next line. A move with no button held is a hover.
    void mouse(QEvent::Type type, QPointF page, Qt::MouseButtons held = Qt::LeftButton) {
        const QPointF at = view->position(page);
        // Qt's rules for mouse events: a move names no button of its own and reports the held
        // ones, and a release no longer counts the released button among those held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        if (type == QEvent::MouseButtonRelease)
            held = Qt::NoButton;
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    QColor pixel(const QImage& image, QPointF page) { return image.pixelColor(view->position(page).toPoint()); }

    ScriptedSheetPresenter presenter{test::failTest()};
    ChequeTemplate* chequeTemplate;
    ChequeEditorSource source;
    ReportTextFieldOutlet* amount;
    ReportTextFieldOutlet* date;
    QScrollArea scroll;
    ChequeEditorView* view = new ChequeEditorView;
};

} // namespace

TEST_F(ChequeCanvasTest, SeveralChequesASheetDrawEachFieldPerChequeAndDimAllButTheFirst) {
    QImage one = view->grab().toImage();
    EXPECT_EQ(pixel(one, {300, 400}), QColor(Qt::white));
    EXPECT_EQ(pixel(one, {300, 265}), QColor(Qt::white)); // no divider

    // The cheques now begin at 0, 264 and 528. The points read at x = 30 lie left of both fields,
    // so they show paper, dimming or divider but no field.
    view->selectChequesPerPage(3);
    EXPECT_FLOAT_EQ(chequeTemplate->chequeHeight(), 264);
    const QImage three = view->grab().toImage();
    EXPECT_EQ(pixel(three, {30, 200}), QColor(Qt::white));
    const QColor dimmed = pixel(three, {30, 400});
    // The limits are wide on purpose: the dimmed paper must be clearly darker than white and still
    // light, without tying the test to one shade.
    EXPECT_LT(dimmed.lightness(), 230);
    EXPECT_GT(dimmed.lightness(), 180);
    EXPECT_LT(pixel(three, {30, 265}).lightness(), dimmed.lightness());   // the divider strip
    EXPECT_LT(pixel(three, {30, 528.2}).lightness(), dimmed.lightness()); // the line at 2c
    // The field's copies on the second and third cheques have their frame lines.
    for (double y : {50.0 + 264, 50.0 + 528})
        EXPECT_NE(pixel(three, {160, y + 0.2}), dimmed) << y;
    // Selection, moves and hits are on the first copy only.
    mouse(QEvent::MouseButtonPress, {160, 60 + 264});
    mouse(QEvent::MouseButtonRelease, {160, 60 + 264});
    // The press at (160, 324) is inside the second copy of the amount field, which spans y 314 to
    // 334, yet it must select nothing.
    EXPECT_TRUE(view->editor().selectedElements().isEmpty());
}

TEST_F(ChequeCanvasTest, APressOnTheMarkSelectsTheFieldAloneAndOpensTheMenuElsewhereItMoves) {
    // Another field is selected beforehand, so the press on the mark has to replace the selection
    // and not add to it.
    view->editor().setSelectedElements({amount});
    mouse(QEvent::MouseButtonPress, ChequeFields::popUpButtonFrame(date->frame()).center());
    EXPECT_EQ(view->editor().selectedElements(), QList<Object*>{date});
    EXPECT_EQ(view->editor().clickedElement(), date);
    // The menu need not be open when the press returns, so the event loop runs until it shows. The
    // checks of its items depend on this.
    ASSERT_TRUE(runEventLoopUntil([&] { return view->fieldMenu()->isVisible(); }));
    // The menu shows what the clicked field prints and its alignment.
    QStringList checked;
    for (QAction* item : view->fieldMenu()->actions())
        if (item->isChecked())
            checked << item->text().trimmed();
    EXPECT_EQ(checked, (QStringList{"Date...", "Left"}));
    // Closed here so that the last check of the test tells whether the second press opened it
    // again.
    view->fieldMenu()->hide();

    // The point is in the amount field but far from its mark at x 211, so this is a drag: 20 right
    // and 10 down takes the frame from (100, 50) to (120, 60).
    mouse(QEvent::MouseButtonPress, {130, 60});
    mouse(QEvent::MouseMove, {150, 70});
    mouse(QEvent::MouseButtonRelease, {150, 70});
    EXPECT_EQ(amount->frame(), QRectF(120, 60, 120, 20));
    EXPECT_FALSE(view->fieldMenu()->isVisible());
}

TEST_F(ChequeCanvasTest, TheDividerIsDraggedAsOneStepWithinTheSheetAndShowsItsCursor) {
    // With one cheque a sheet there is no divider, so hovering at mid-page must not offer the open
    // hand.
    mouse(QEvent::MouseMove, {30, 793 / 2.0}, Qt::NoButton);
    EXPECT_NE(view->cursor().shape(), Qt::OpenHandCursor);
    // Two cheques are 396 points high each. The divider is 3 points thick from there, so y = 397
    // is on it.
    view->selectChequesPerPage(2);
    mouse(QEvent::MouseMove, {30, 397}, Qt::NoButton);
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);

    mouse(QEvent::MouseButtonPress, {30, 397});
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    // 300 is within the limits and 700 is beyond them, so the height follows the latest move and
    // stops at 396.
    mouse(QEvent::MouseMove, {30, 300});
    mouse(QEvent::MouseMove, {30, 700});
    EXPECT_FLOAT_EQ(chequeTemplate->chequeHeight(), 396); // no taller than half the sheet
    // Dragged almost to the top, the height stops at its minimum of 8 points.
    mouse(QEvent::MouseMove, {30, 2});
    mouse(QEvent::MouseButtonRelease, {30, 2});
    EXPECT_FLOAT_EQ(chequeTemplate->chequeHeight(), 8);
    UndoManager* undo = context->undoManager();
    EXPECT_EQ(undo->undoActionName(), "Cheque Height");
    // One undo passes over all three moves, back to the height before the press, and the step
    // below it is the change of count.
    undo->undo();
    EXPECT_FLOAT_EQ(chequeTemplate->chequeHeight(), 396);
    EXPECT_EQ(undo->undoActionName(), "Cheques per Page");
}

TEST_F(ChequeCanvasTest, MenuItemsShowTheCanvasState) {
    QAction item;
    ActionSender sender = ActionSender::fromAction(&item);
    Responder& responder = view->responder();
    // Validating also writes the title into the action behind the sender. The title names what the
    // command would do next: the grid is hidden at first, so it offers to show it.
    EXPECT_TRUE(responder.validateAction("toggleGridShown:", sender));
    EXPECT_EQ(item.text(), "   Show Grid");
    responder.performAction("toggleGridShown:", sender);
    // Performing the action does not have its title checked here; the item is validated again
    // first, as a menu would be before it opens.
    responder.validateAction("toggleGridShown:", sender);
    EXPECT_EQ(item.text(), "   Hide Grid");
    responder.validateAction("toggleRulersShown:", sender);
    EXPECT_EQ(item.text(), "   Hide Rulers");

    // A QAction has to be checkable before it can be ticked.
    item.setCheckable(true);
    view->selectChequesPerPage(3);
    // The tag carries the number of cheques an item stands for, and the item matching the
    // template's count of three is the one ticked.
    for (int tag : {1, 3}) {
        sender.tag = tag;
        responder.validateAction("selectChequesPerPage:", sender);
        EXPECT_EQ(item.isChecked(), tag == 3) << tag;
    }
}

TEST_F(ChequeCanvasTest, OptionsSheetsStartFromTheFieldAndOnlyOkChangesItsFormatter) {
    // Gives the date field a pattern the sheet can start from: year first is order 3 and the dash
    // is separator 2, the values read in the sheet below.
    ChequeFields::updateFormatterForOutlet(date, "yyyy-MM-dd", ReportCode::MoneyStyle);
    view->editor().setClickedElement(date);
    presenter.expectSheet(ChequeEditorView::DateOptionsSheetName, [](QDialog* sheet) {
        EXPECT_EQ(sheet->findChild<QComboBox*>("dateOrder")->currentData(), 3);
        EXPECT_EQ(sheet->findChild<QComboBox*>("dateSeparator")->currentData(), 2);
        // Picks another separator before cancelling with 0, so the unchanged pattern afterwards
        // proves that the choice was dropped.
        sheet->findChild<QComboBox*>("dateSeparator")->setCurrentIndex(0);
        return 0;
    });
    view->selectFieldAttribute("journalEntry.date", "   Date...");
    EXPECT_EQ(date->formatter()->format(), "yyyy-MM-dd");

    // The attribute is changed before the sheet, which only then is cancelled.
    view->editor().setClickedElement(amount);
    // Set to something else directly, so that choosing the amount below has an attribute to
    // change.
    amount->setIdentifier("memo");
    presenter.expectSheet(ChequeEditorView::AmountOptionsSheetName, [](QDialog* sheet) {
        auto* format = sheet->findChild<QComboBox*>("amountFormat");
        // The entry is found by its stored style and not by its position. Returning 1 accepts the
        // sheet, so this style must reach the formatter.
        format->setCurrentIndex(format->findData(qlonglong(ReportCode::SpelledOutStyle)));
        return 1;
    });
    view->selectFieldAttribute("amount", "   Amount...");
    EXPECT_EQ(amount->identifier(), "amount");
    EXPECT_EQ(amount->placeholderString(), "Amount");
    ASSERT_TRUE(amount->formatter());
    EXPECT_EQ(amount->formatter()->reportFormatterStyle(), ReportCode::SpelledOutStyle);
    EXPECT_EQ(presenter.pendingCount(), 0);
}

TEST_F(ChequeCanvasTest, AnUnreadableImageFileLeavesTheBackgroundAsItWas) {
    // The file has a picture's name but holds plain text, so it can be opened and fails only when
    // it is read as an image.
    QTemporaryDir dir;
    QFile text(dir.filePath("cheque.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no picture here");
    text.close();
    presenter.expectOpenPanel(text.fileName());
    view->chooseBackgroundImage();
    EXPECT_TRUE(chequeTemplate->backgroundImageData().isEmpty());
    // A failed load must not leave an empty step on the undo stack either.
    EXPECT_FALSE(context->undoManager()->canUndo());
    // An empty path stands for a cancelled panel.
    presenter.expectOpenPanel(QString());
    view->chooseBackgroundImage();
    EXPECT_EQ(presenter.pendingCount(), 0);
}

/*
 * Drives the cheque editor from outside, by routed action names and synthetic mouse events, and
 * checks the template model behind it. A book file without templates is written first, then opened
 * in the program; the new template is named, given fields, resized, formatted and backed with an
 * image, saved, and read back from the same path. Sheets and panels are answered by a scripted
 * presenter, so an answer has to be queued before the action that asks for it. Undo action names
 * are checked along the way, since each edit should register its own named step. Widths and
 * heights are in points, and the mouse helpers take page coordinates, not widget ones.
 */
#include "app/ApplicationWindows.h"
#include "app/support/ProgramWindows.h"
#include "chequeeditor/ChequeFields.h"
#include "chequeeditor/ui/ChequeEditorView.h"
#include "chequeeditor/ui/ChequeEditorWindowController.h"
#include "chequeeditor/ui/ChequeEditors.h"
#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/ChequeTemplate.h"
#include "model/ReportFormatter.h"
#include "model/ReportOutlet.h"
#include "model/ReportTextFieldOutlet.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPageLayout>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Only the path leaves this helper; the test opens the file afresh. A failed save is recorded
// without stopping, so the path is returned even then and the test goes on to fail at opening the
// book.
QString makeBooksWithoutTemplates(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    test::addAccount(*document, "Checking", AccountType::Bank);
    const QString path = dir.filePath("Editor.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

void mouseOnCanvas(ChequeEditorView* view, QEvent::Type type, QPointF pagePoint) {
    // The view itself maps page to widget coordinates, so callers can aim at model frames whatever
    // the view's scale or offset.
    const QPointF at = view->position(pagePoint);
    // Qt's convention for mouse events: a move names no button as its cause, and a release no
    // longer counts the released button among those held. A move with the left button held is what
    // makes it a drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// The halfway move gives the view a real intermediate position: dragging from y 265 to 240 passes
// through 252.5. The last move and the release share the end point, so the release adds no
// distance.
void dragOnCanvas(ChequeEditorView* view, QPointF from, QPointF to) {
    mouseOnCanvas(view, QEvent::MouseButtonPress, from);
    mouseOnCanvas(view, QEvent::MouseMove, (from + to) / 2);
    mouseOnCanvas(view, QEvent::MouseMove, to);
    mouseOnCanvas(view, QEvent::MouseButtonRelease, to);
}

ActionSender tagged(int tag) {
    ActionSender sender;
    sender.tag = tag;
    return sender;
}

} // namespace

class ChequeEditorRoad : public ::testing::Test {
protected:
    // Objects given to deleteLater are destroyed here, while the clock, presenter and folder of
    // the fixture still exist. No event loop runs after the test body to do it.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    ManualClock clock{QDateTime(QDate(2024, 3, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    QTemporaryDir dir;
    // The initializer writes into dir, so dir must stay declared above path; members are
    // initialized in order of declaration.
    const QString path = makeBooksWithoutTemplates(dir);
};

TEST_F(ChequeEditorRoad, TemplateLaidOutThroughTheEditorIsSavedAndReopened) {
    test::ProgramWindows program;
    Responder applicationResponder;
    ApplicationWindows services(applicationResponder, program.documents, nullptr);
    program.documents.setWindowServices(&services);
    AccountingLibraryWindowController* main = program.open(path);
    ASSERT_TRUE(main);
    AccountingDocument* document = program.document;
    UndoManager* undo = document->undoManager();
    ActionRouter& router = program.router;

    // Account > New Template... opens the templates sheet, where the new template is named.
    presenter.expectSheet(ChequeEditorWindowController::TemplatesSheetName, [](QDialog* sheet) {
        auto* table = sheet->findChild<QTableWidget*>("templatesTableView");
        // The book has no templates, so the single row is the one the action has just inserted,
        // still under its default name.
        EXPECT_EQ(table->rowCount(), 1);
        EXPECT_EQ(table->item(0, 0)->text(), "untitled");
        // Setting the item's text commits the name at once through the table's model. The sheet
        // then ends with 0, and the name is still expected to hold afterwards.
        table->item(0, 0)->setText("Business");
        return 0;
    });
    ASSERT_TRUE(router.sendAction("newChequeTemplate:", {}, main->window()));
    ChequeEditorWindowController* editor = services.chequeEditors().editorFor(document);
    ASSERT_TRUE(editor);
    // The window is shown through the event loop, so the test waits for it before looking at the
    // editor's state.
    ASSERT_TRUE(runEventLoopUntil([&] { return editor->window()->isVisible(); }));
    EXPECT_EQ(presenter.pendingCount(), 0);
    ChequeTemplate* cheque = editor->chequeTemplate();
    ASSERT_TRUE(cheque);
    EXPECT_EQ(cheque->name(), "Business");
    EXPECT_EQ(undo->undoActionName(), "Template Name");
    EXPECT_EQ(editor->window()->windowTitle(),
              QString("%1 %2 Cheque Editor: Business").arg(document->displayName(), QChar(0x2014)));
    ChequeEditorView* view = editor->chequeEditorView();

    // Three new text fields print the amount, the cheque number and the date.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(router.sendAction("addTextFieldOutlet:", {}, view));
        EXPECT_EQ(undo->undoActionName(), "New Text Field");
    }
    QStringList printed;
    for (ReportOutlet* outlet : cheque->outlets())
        printed << outlet->identifier();
    // Sorted so that the check covers which values the three fields print, not the order in which
    // the template returns them.
    printed.sort();
    EXPECT_EQ(printed, (QStringList{"amount", "chequeNumber", "journalEntry.date"}));

    // Three cheques a sheet share the letter paper; the divider is dragged up.
    ASSERT_TRUE(router.sendAction("selectChequesPerPage:", tagged(3), view));
    // The tag carries the number of cheques. Letter paper is 792 points high, and 792 / 3 = 264.
    EXPECT_EQ(cheque->chequesPerPage(), 3);
    EXPECT_FLOAT_EQ(cheque->chequeHeight(), 264);
    EXPECT_EQ(undo->undoActionName(), "Cheques per Page");
    // The press lands one point off the divider at 264, so it must be caught with some tolerance.
    // The height then follows the pointer's final position: 240, not 264 - 25 = 239.
    dragOnCanvas(view, {30, 265}, {30, 240});
    EXPECT_FLOAT_EQ(cheque->chequeHeight(), 240);
    EXPECT_EQ(undo->undoActionName(), "Cheque Height");

    // Page Setup to A4: each cheque a third of the new height.
    presenter.expectPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    ASSERT_TRUE(router.sendAction("runPageLayout:", {}, view));
    // The expected size comes from Qt's own A4 in points, about 595 by 842, which makes a third
    // about 280.67. The height of 240 dragged before does not survive the change of paper.
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    EXPECT_FLOAT_EQ(cheque->pageWidth(), a4.width());
    EXPECT_FLOAT_EQ(cheque->pageHeight(), a4.height());
    EXPECT_NEAR(cheque->chequeHeight(), cheque->pageHeight() / 3, 0.001);
    EXPECT_EQ(undo->undoActionName(), "Page Setup");

    // The date field, on top of the others, is moved by the mouse.
    ReportOutlet* date = nullptr;
    for (ReportOutlet* outlet : cheque->outlets())
        if (outlet->identifier() == ChequeFields::DateKeyPath)
            date = outlet;
    ASSERT_TRUE(date);
    const QRectF before = date->frame();
    // Grabbed 20 points left of the centre and dropped 20 right of it and 30 below, so the frame
    // shifts by 40 and 30 with its size unchanged.
    dragOnCanvas(view, before.center() - QPointF(20, 0), before.center() + QPointF(20, 30));
    EXPECT_EQ(date->frame(), before.translated(40, 30));
    EXPECT_EQ(undo->undoActionName(), "Move");

    // Its pop-up mark opens the field menu; Date... opens the options: year-month-day with "-".
    mouseOnCanvas(view, QEvent::MouseButtonPress, ChequeFields::popUpButtonFrame(date->frame()).center());
    ASSERT_TRUE(runEventLoopUntil([&] { return view->fieldMenu()->isVisible(); }));
    presenter.expectSheet(ChequeEditorView::DateOptionsSheetName, [](QDialog* sheet) {
        auto* order = sheet->findChild<QComboBox*>("dateOrder");
        auto* separator = sheet->findChild<QComboBox*>("dateSeparator");
        // Entries are found by their data, not their row, so reordering the combo boxes does not
        // disturb the test.
        order->setCurrentIndex(order->findData(3));
        separator->setCurrentIndex(separator->findData(2));
        // The sample shows the fixture clock's day, 10 March 2024, and must already follow both
        // choices while the sheet is open.
        EXPECT_EQ(sheet->findChild<QLabel*>("dateSample")->text(), "2024-03-10");
        return 1;
    });
    QAction* dateItem = nullptr;
    for (QAction* item : view->fieldMenu()->actions())
        if (item->text().contains("Date"))
            dateItem = item;
    ASSERT_TRUE(dateItem);
    // Triggering an action from code does not close its menu, so the menu is hidden first. The
    // formatter is checked without waiting, so the options sheet must have finished when trigger
    // returns.
    view->fieldMenu()->hide();
    dateItem->trigger();
    ASSERT_TRUE(date->formatter());
    EXPECT_EQ(date->formatter()->format(), "yyyy-MM-dd");
    EXPECT_EQ(undo->undoActionName(), "Field Format");

    // A scanned cheque behind the fields, from the open panel.
    QImage scan(120, 40, QImage::Format_RGB32);
    scan.fill(QColor(200, 220, 255));
    const QString png = dir.filePath("scan.png");
    ASSERT_TRUE(scan.save(png, "PNG"));
    presenter.expectOpenPanel(png);
    ASSERT_TRUE(router.sendAction("chooseBackgroundImage:", {}, view));
    EXPECT_EQ(cheque->backgroundImage().size(), QSize(120, 40));
    EXPECT_EQ(undo->undoActionName(), "Background");

    // Undo takes back only the last step.
    undo->undo();
    EXPECT_TRUE(cheque->backgroundImage().isNull());
    EXPECT_EQ(date->formatter()->format(), "yyyy-MM-dd");
    // Redone because the image has to be in the file for the check after reopening.
    undo->redo();
    EXPECT_FALSE(cheque->backgroundImage().isNull());
    // Copied out as plain values, because the outlet and template belong to the document about to
    // be closed.
    const QRectF moved = date->frame();
    const float height = cheque->chequeHeight();

    // Saved before closing, so that the close finds no unsaved edits to ask about.
    ASSERT_TRUE(program.documents.saveDocument(document));
    bool closed = false;
    program.documents.closeDocument(document, [&](bool done) { closed = done; });
    ASSERT_TRUE(runEventLoopUntil([&] { return closed; }));
    // The editor goes with its document.
    EXPECT_EQ(services.chequeEditors().editorFor(document), nullptr);
    // Lets the old windows finish their deferred deletion before the same path is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    AccountingLibraryWindowController* reopenedWindow = program.open(path);
    ASSERT_TRUE(reopenedWindow);
    const QList<ChequeTemplate*> templates =
        program.document->accountingLibrary()->membersForKey<ChequeTemplate>("chequeTemplates");
    ASSERT_EQ(templates.size(), 1);
    ChequeTemplate* reopened = templates.first();
    EXPECT_EQ(reopened->name(), "Business");
    EXPECT_EQ(reopened->chequesPerPage(), 3);
    EXPECT_FLOAT_EQ(reopened->chequeHeight(), height);
    EXPECT_FLOAT_EQ(reopened->pageHeight(), a4.height());
    EXPECT_EQ(reopened->backgroundImage().size(), QSize(120, 40));
    ASSERT_EQ(reopened->outlets().size(), 3);
    // Without this flag the loop would pass silently if no field had the date identifier.
    bool dateFound = false;
    for (ReportOutlet* outlet : reopened->outlets()) {
        if (outlet->identifier() != ChequeFields::DateKeyPath)
            continue;
        dateFound = true;
        EXPECT_EQ(outlet->frame(), moved);
        ASSERT_TRUE(outlet->formatter());
        EXPECT_EQ(outlet->formatter()->format(), "yyyy-MM-dd");
    }
    EXPECT_TRUE(dateFound);

    // Account > Edit Cheque Templates > Business opens the reopened document's editor on it.
    ActionSender item;
    // The menu item names its template by object id together with the address of the object's
    // context, which tells the open book it belongs to. The editor must end up on the very same
    // object, hence the pointer comparison.
    item.representedObject = QVariantList{QVariant::fromValue(reopened->objectId()),
                                          QVariant::fromValue(quintptr(reopened->managedObjectContext()))};
    ASSERT_TRUE(router.sendAction("editChequeTemplate:", item, reopenedWindow->window()));
    ChequeEditorWindowController* second = services.chequeEditors().editorFor(program.document);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->chequeTemplate(), reopened);
    EXPECT_EQ(second->chequeEditorView()->editor().elements().size(), 3);
    EXPECT_EQ(presenter.pendingCount(), 0);
}

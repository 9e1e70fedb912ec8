#include "chequeeditor/ui/ChequeEditorView.h"
#include "chequeeditor/ui/ChequeEditorWindowController.h"
#include "chequeeditor/ui/RulerView.h"
#include "document/AccountingDocument.h"
#include "formeditor/ui/ResourcePaletteView.h"
#include "model/AccountingLibrary.h"
#include "model/ChequeTemplate.h"
#include "model/ReportTextFieldOutlet.h"
#include "platform/core/CommandNames.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/desktop/WindowController.h"
#include "platform/store/ObjectContext.h"
#include "reports/ui/GridSettingsWindowController.h"
#include "support/EventLoop.h"
#include "support/FocusKeys.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPageLayout>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTableWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace wf;

namespace {

class ChequeEditorWindowTest : public ::testing::Test {
protected:
    ChequeEditorWindowTest() {
        for (const char* name : {"Payroll", "Business", "Rent"})
            ChequeTemplate::insertNew(document->accountingLibrary())->setName(name);
        document->undoManager()->removeAllActions();
    }
    ~ChequeEditorWindowTest() override {
        editor.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ChequeTemplate* named(const QString& name) {
        for (ChequeTemplate* t : editor->arrangedTemplates())
            if (t->name() == name)
                return t;
        return nullptr;
    }
    // Opens the sheet; the script works in it and answers.
    void inSheet(std::function<int(QDialog*, QTableWidget*)> script) {
        presenter.expectSheet(ChequeEditorWindowController::TemplatesSheetName,
                              [script](QDialog* sheet) { return script(sheet, sheet->findChild<QTableWidget*>()); });
        editor->openChequeTemplatesSheet();
        EXPECT_EQ(presenter.pendingCount(), 0);
    }
    static void click(QDialog* sheet, const char* button) { sheet->findChild<QPushButton*>(button)->click(); }

    ScriptedSheetPresenter presenter{test::failTest()};
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    std::unique_ptr<ChequeEditorWindowController> editor =
        std::make_unique<ChequeEditorWindowController>(document.get());
};

} // namespace

TEST_F(ChequeEditorWindowTest, TheSheetListsByNameEditsTheChosenAndDeletesAroundTheEditedTemplate) {
    editor->showWindow();
    inSheet([&](QDialog* sheet, QTableWidget* table) {
        QStringList names;
        for (int row = 0; row < table->rowCount(); ++row)
            names << table->item(row, 0)->text();
        EXPECT_EQ(names, (QStringList{"Business", "Payroll", "Rent"}));
        table->selectRow(2);
        click(sheet, "editButton");
        return sheet->result();
    });
    EXPECT_EQ(editor->chequeTemplate(), named("Rent"));
    EXPECT_TRUE(editor->window()->windowTitle().endsWith("Cheque Editor: Rent"));
    editor->zoomFactorSlider()->setValue(150);
    EXPECT_DOUBLE_EQ(editor->chequeEditorView()->editor().zoomFactor(), 1.5);
    EXPECT_EQ(editor->zoomFactorCaption()->text(), "150%");

    inSheet([&](QDialog* sheet, QTableWidget* table) {
        // Deleting another template leaves the canvas alone; deleting the edited one moves it to the first.
        table->selectRow(1);
        click(sheet, "deleteButton");
        EXPECT_EQ(editor->chequeTemplate(), named("Rent"));
        EXPECT_EQ(table->rowCount(), 2);
        table->selectRow(1);
        click(sheet, "deleteButton");
        EXPECT_EQ(editor->chequeTemplate(), named("Business"));
        EXPECT_EQ(editor->chequeEditorView()->editor().pages(), QList<Object*>{named("Business")});
        click(sheet, "duplicateButton"); // offered as nothing but a beep
        EXPECT_EQ(table->rowCount(), 1);
        return 0;
    });
    EXPECT_EQ(document->undoManager()->undoActionName(), "Delete Cheque Template");
    EXPECT_TRUE(editor->window()->isVisible());

    // Closing the sheet with no template left closes the window.
    inSheet([&](QDialog* sheet, QTableWidget* table) {
        table->selectRow(0);
        click(sheet, "deleteButton");
        EXPECT_EQ(editor->chequeTemplate(), nullptr);
        return 0;
    });
    EXPECT_FALSE(editor->window()->isVisible());
}

// The list sorts as the user's language does, a small letter beside its capital; a renamed template takes the
// selection along to the row it sorts to.
TEST_F(ChequeEditorWindowTest, ARenamedTemplateKeepsTheSelectionWhereTheListSortsIt) {
    struct DefaultLocale {
        QLocale saved;
        ~DefaultLocale() { QLocale::setDefault(saved); }
    } restored;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    editor->showWindow();
    struct Case {
        const char* from;
        const char* to;
        QStringList names;
        int row;
    };
    for (const Case& c :
         {Case{"Business", "Zebra", {"Payroll", "Rent", "Zebra"}, 2}, Case{"Rent", "apple", {"apple", "Payroll"}, 0}}) {
        SCOPED_TRACE(c.to);
        inSheet([&](QDialog* sheet, QTableWidget* table) -> int {
            ChequeTemplate* edited = named(c.from);
            const int row = int(editor->arrangedTemplates().indexOf(edited));
            EXPECT_NE(row, c.row);
            table->selectRow(row);
            table->editItem(table->item(row, 0));
            QLineEdit* name = nullptr;
            for (QLineEdit* open : table->viewport()->findChildren<QLineEdit*>())
                if (!open->isHidden())
                    name = open;
            EXPECT_TRUE(name);
            if (!name)
                return 0;
            name->setText(c.to);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(name, &enter);
            // Return commits in a turn of its own.
            EXPECT_TRUE(runEventLoopUntil([&] { return edited->name() == c.to; }));
            QStringList names;
            for (int r = 0; r < table->rowCount(); ++r)
                names << table->item(r, 0)->text();
            EXPECT_EQ(names, c.names);
            QList<int> selected;
            for (const QModelIndex& index : table->selectionModel()->selectedRows())
                selected << index.row();
            EXPECT_EQ(selected, QList<int>{c.row});
            EXPECT_EQ(table->currentRow(), c.row);
            // Delete takes the renamed template, not the one sorted into its old row.
            const int before = table->rowCount();
            click(sheet, "deleteButton");
            EXPECT_FALSE(named(c.to));
            EXPECT_EQ(table->rowCount(), before - 1);
            return 0;
        });
    }
    EXPECT_TRUE(named("Payroll"));
}

TEST_F(ChequeEditorWindowTest, ANewTemplateIsNamedInTheSheetAndUndoingItLeavesTheCanvasEmpty) {
    editor->showWindow();
    presenter.expectSheet(ChequeEditorWindowController::TemplatesSheetName, [&](QDialog* sheet) {
        auto* table = sheet->findChild<QTableWidget*>();
        EXPECT_EQ(table->rowCount(), 4);
        return 0;
    });
    editor->newChequeTemplate();
    ChequeTemplate* made = editor->chequeTemplate();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "untitled");
    EXPECT_EQ(made->size(), QSizeF(612, 792));
    EXPECT_EQ(made->chequesPerPage(), 1);
    EXPECT_FLOAT_EQ(made->chequeHeight(), 792);
    EXPECT_TRUE(made->printerName().isEmpty());
    EXPECT_EQ(document->undoManager()->undoActionName(), "New Cheque Template");

    document->undoManager()->undo();
    EXPECT_NE(editor->chequeTemplate(), made);
    EXPECT_EQ(editor->arrangedTemplates().size(), 3);
    EXPECT_EQ(editor->chequeTemplate(), editor->arrangedTemplates().first());
}

TEST_F(ChequeEditorWindowTest, TheCanvasFollowsFieldsThatComeAndGoOutsideIt) {
    editor->showWindow();
    ChequeTemplate* rent = named("Rent");
    editor->setChequeTemplate(rent);
    FormEditor& canvas = editor->chequeEditorView()->editor();
    ObjectContext* context = document->managedObjectContext();
    auto* field = context->insert<ReportTextFieldOutlet>(ReportTextFieldOutlet::EntityName);
    rent->addOutletsObject(field);
    EXPECT_EQ(canvas.elements(), QList<Object*>{field});
    context->deleteObject(field);
    EXPECT_TRUE(canvas.elements().isEmpty());
    // A template deleted elsewhere leaves the canvas for the first one listed.
    context->deleteObject(rent);
    EXPECT_EQ(editor->chequeTemplate(), named("Business"));
}

// Fields dropped from the palette can be laid out at once: each is 120 x 20 points where it was dropped and prints
// the first attribute no field prints yet, with that attribute's placeholder.
TEST_F(ChequeEditorWindowTest, DroppedFieldsHaveAUsableSizeAndTheNextUnusedAttribute) {
    editor->showWindow();
    editor->setChequeTemplate(named("Rent"));
    ChequeEditorView* canvas = editor->chequeEditorView();
    // The palette has no meta-object of its own: found by its class, not by findChild's cast.
    ResourcePaletteView* palette = nullptr;
    for (QWidget* child : editor->window()->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<ResourcePaletteView*>(child))
            palette = found;
    ASSERT_NE(palette, nullptr);
    const QList<QPoint> places{{150, 80}, {150, 140}, {400, 80}};
    for (const QPoint& place : places) {
        std::unique_ptr<QMimeData> mime(palette->mimeDataForCell(0, 0));
        ASSERT_NE(mime, nullptr);
        // No hotspot: the field's corner is where the pointer lets go.
        mime->removeFormat(FormEditorView::HotspotMimeType);
        // As the window system delivers it: the canvas is entered first.
        QDragEnterEvent enter(place, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &enter);
        QDropEvent drop(QPointF(place), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    QList<ReportTextFieldOutlet*> fields;
    for (ReportOutlet* outlet : named("Rent")->outlets())
        if (auto* field = dynamic_cast<ReportTextFieldOutlet*>(outlet))
            fields << field;
    ASSERT_EQ(fields.size(), 3);
    std::sort(fields.begin(), fields.end(), [](auto* a, auto* b) {
        return std::pair(a->frame().y(), a->frame().x()) < std::pair(b->frame().y(), b->frame().x());
    });
    QStringList printed;
    for (ReportTextFieldOutlet* field : fields) {
        printed << field->identifier() + " " + field->placeholderString();
        EXPECT_EQ(field->frame().size(), QSizeF(120, 20));
    }
    // In drop order: the first two at y 80, the third at y 140.
    EXPECT_EQ(printed, (QStringList{"amount Amount", "journalEntry.date Date", "chequeNumber Cheque Number"}));
    EXPECT_TRUE(fields[0]->formatter()) << "the amount has its format";
    EXPECT_EQ(canvas->editor().selectedElements().size(), 1);
    EXPECT_EQ(editor->window()->focusWidget(), canvas) << "the canvas takes the keyboard";
}

namespace {

// Calls back before each paint of the watched widgets.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(std::function<void(QWidget*)> paint) : m_paint(std::move(paint)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_paint(static_cast<QWidget*>(watched));
        return false;
    }

private:
    std::function<void(QWidget*)> m_paint;
};

void typeKeys(const QString& text, Qt::Key last) {
    test::typeAtFocus(text);
    test::pressAtFocus(last);
}

} // namespace

// The first New Template of a document shows the editor window and its sheet together, and the window manager may
// activate the new window after the sheet: the name is open for typing whenever the sheet is the active window,
// until the user leaves it.
TEST_F(ChequeEditorWindowTest, TheFirstNewTemplateIsNamedByTypingWhicheverWindowWasActivatedFirst) {
    editor->showWindow();
    QWidget* window = editor->window();
    presenter.expectSheet(ChequeEditorWindowController::TemplatesSheetName, [&](QDialog* sheet) {
        auto* table = sheet->findChild<QTableWidget*>();
        const auto nameOpen = [table] {
            for (const QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
                if (!e->isHidden())
                    return true;
            return false;
        };
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        sheet->activateWindow();
        EXPECT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == sheet; }));
        test::runTurns(3);
        // The editor window becomes active late, then the sheet again.
        window->activateWindow();
        EXPECT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == window; }));
        test::runTurns(3);
        sheet->activateWindow();
        EXPECT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == sheet; }));
        EXPECT_TRUE(runEventLoopUntil(nameOpen));
        typeKeys("Payroll 2", Qt::Key_Return);
        test::runTurns(3);
        // Left by the user: the sheet coming to the front again opens nothing.
        window->activateWindow();
        EXPECT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == window; }));
        sheet->activateWindow();
        EXPECT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == sheet; }));
        test::runTurns(3);
        EXPECT_FALSE(nameOpen());
        return 0;
    });
    editor->newChequeTemplate();
    EXPECT_EQ(presenter.pendingCount(), 0);
    ASSERT_TRUE(editor->chequeTemplate());
    EXPECT_EQ(editor->chequeTemplate()->name(), "Payroll 2");
    EXPECT_EQ(document->undoManager()->undoActionName(), "Template Name");
}

// The rulers measure from the page's corner wherever the page goes: Page Setup turns the page on its side, the
// scroll area moves the canvas to centre it, and the rulers follow at once, before any scroll.
TEST_F(ChequeEditorWindowTest, RulersFollowThePageWhenPageSetupMovesIt) {
    editor->showWindow();
    editor->setChequeTemplate(named("Rent"));
    ChequeEditorView* view = editor->chequeEditorView();
    // The rulers have no meta-object of their own: found by their class.
    QList<RulerView*> rulers;
    for (QWidget* child : editor->window()->findChildren<QWidget*>())
        if (auto* ruler = dynamic_cast<RulerView*>(child))
            rulers << ruler;
    ASSERT_EQ(rulers.size(), 2);
    const auto corner = [&](const QWidget* ruler) {
        const QPointF at = view->mapTo(ruler->parentWidget(), view->position({0, 0})) - QPointF(ruler->pos());
        return static_cast<const RulerView*>(ruler)->orientation() == Qt::Horizontal ? at.x() : at.y();
    };
    // Where each ruler put the page's corner when it last painted.
    std::map<const QWidget*, double> painted;
    PaintWatcher watcher([&](QWidget* ruler) { painted[ruler] = corner(ruler); });
    for (RulerView* ruler : rulers)
        ruler->installEventFilter(&watcher);
    const auto rulersShowThePage = [&] {
        for (RulerView* ruler : rulers)
            if (!painted.count(ruler) || std::abs(painted[ruler] - corner(ruler)) > 0.5)
                return false;
        return true;
    };
    ASSERT_TRUE(runEventLoopUntil(rulersShowThePage));

    const double before = corner(rulers[0]) + corner(rulers[1]);
    presenter.expectPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF()));
    editor->pageMenuItem(cmd::RunPageLayout)->trigger();
    EXPECT_EQ(presenter.pendingCount(), 0);
    EXPECT_EQ(named("Rent")->size(), QSizeF(792, 612));
    test::runTurns(2);
    EXPECT_NE(corner(rulers[0]) + corner(rulers[1]), before) << "the page did not move";
    EXPECT_TRUE(runEventLoopUntil(rulersShowThePage));
}

// Grid Settings opens from the editor's menu centred on the editor and whole on the screen, also after its frame
// was left where this screen does not reach (kept from a larger monitor).
TEST_F(ChequeEditorWindowTest, GridSettingsOpensCentredOnTheEditorAndWholeOnTheScreen) {
    UserDefaults::standard().removeObject(WindowController::frameDefaultsKey("GridSettingsWindowController"));
    editor->showWindow();
    QWidget* window = editor->window();
    const QRect screen = window->screen()->availableGeometry();
    window->setGeometry(QRect(screen.topLeft() + QPoint(40, 30), screen.size() - QSize(120, 90)));

    editor->pageMenuItem(cmd::ShowGridSettingsPanel)->trigger();
    QWidget* panel = GridSettingsWindowController::sharedGridSettingsController().window();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(screen.contains(panel->frameGeometry()));
    const QPoint offCentre = panel->frameGeometry().center() - window->frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();

    GridSettingsWindowController::sharedGridSettingsController().close();
    panel->move(screen.right() + 600, screen.bottom() + 400);
    editor->pageMenuItem(cmd::ShowGridSettingsPanel)->trigger();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(screen.contains(panel->frameGeometry()));
    GridSettingsWindowController::sharedGridSettingsController().close();
    UserDefaults::standard().removeObject(WindowController::frameDefaultsKey("GridSettingsWindowController"));
}

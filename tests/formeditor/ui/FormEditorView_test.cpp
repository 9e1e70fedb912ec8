/*
 * Drives the form editor's canvas through real Qt mouse, key and drop events and through named
 * actions, then checks element frames, the selection and the undo names. EditorWindow builds the
 * whole chain: a fake source with one page, a palette whose cell yields drag data, and a view that
 * shows the source after reloadData. The tests speak in page coordinates, which the view turns
 * into widget positions. The clipboard and the font panel are shared by the whole process, so
 * tests that use them clear or release them. The remaining tests check the palette, the spaced
 * text cell and the font panel more directly.
 */
#include "formeditor/ui/FormEditorView.h"
#include "formeditor/ui/MonospacedTextFieldCell.h"
#include "formeditor/ui/ResourcePaletteView.h"
#include "platform/core/Exception.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/FontPanel.h"
#include "platform/desktop/ModifierState.h"
#include "platform/desktop/Pasteboard.h"
#include "support/FormFakes.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace wf;
using namespace wf::test;

namespace {

QImage paletteIcon(const QString& text) {
    // The size matters to the drop test: half of 40 × 24 is the (20, 12) by which the dropped
    // element's corner lies off the pointer.
    QImage image(40, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A one-pixel outline reaches one pixel past the given width and height, so 39 × 23 frames the
    // full 40 × 24.
    painter.drawRect(0, 0, 39, 23);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// A window with the canvas in a scroll area beside a palette, over a fake form on one 600 × 400 page.
struct EditorWindow {
    // Declaration order is destruction order reversed. The source holds a pointer to the undo
    // manager and the view uses both, so the window, which owns the widgets, must come after them
    // and be destroyed first.
    UndoManager undo;
    FakeFormSource source{&undo};
    FakeFormPage* page;
    QWidget window;
    ResourcePaletteView* palette;
    QScrollArea* scroll;
    FormEditorView* view;

    EditorWindow() {
        page = source.addPage({600, 400});
        auto* layout = new QHBoxLayout(&window);
        palette = new ResourcePaletteView(2, 1, {44, 28});
        // The third value, 0, is the index of the context this cell drags. It must match the index
        // given to setContext below, or the cell has nothing to offer.
        palette->setCell(0, 0, {paletteIcon("Text"), {}, 0, "Text field"});
        palette->setContext(QVariantMap{{FormEditingCommands::ElementTypeKey, qlonglong(FormElementType::TextField)},
                                        {FormEditingCommands::ElementPropertiesKey,
                                         QVariantMap{{"stringValue", QString("Amount")}, {"borderType", 1}}}},
                            0);
        layout->addWidget(palette);
        scroll = new QScrollArea;
        view = new FormEditorView;
        scroll->setWidget(view);
        layout->addWidget(scroll, 1);
        window.resize(900, 600);
        window.show();
        view->setUndoManager(&undo);
        view->setDataSource(&source);
        view->reloadData();
    }

    // Takes a page point and lets the view convert it, so the same call still hits the same
    // element after a zoom. The button fields follow Qt's rule: a move has no causing button but
    // reports the left one as held, and a release reports it as the cause but no longer held.
    void mouse(QEvent::Type type, QPointF page, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at = view->position(page);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(view, &event);
    }
    // There is a single move event, straight to the end point, so a movement threshold is tested
    // against the full distance and not against a series of small steps.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, from, modifiers);
        mouse(QEvent::MouseMove, to, modifiers);
        mouse(QEvent::MouseButtonRelease, to, modifiers);
    }
    // The result says whether the action found a handler, not whether it changed anything; a paste
    // of unreadable data still returns true.
    bool perform(const QString& action) { return view->responder().tryToPerform(action, {}); }
    // Null when the index is out of range or the object is not a FormElement, so check the number
    // of elements before using the result.
    FormElement* element(int i) const { return dynamic_cast<FormElement*>(view->editor().elements().value(i)); }
};

// A drop as the window system delivers it: the target is entered first.
bool dropOn(QWidget* target, const QPointF& at, const QMimeData* mime) {
    // Qt delivers a drop to the widget that accepted the enter before it; without this event the
    // drop would not reach the target. The result below then tells whether the target took the
    // drop, since a new drop event starts out ignored.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Measures in grid steps of 28.3 points, so 84.9 counts as 3 steps. The tolerance absorbs the
// rounding of a spacing that binary floating point cannot hold exactly.
bool onGrid(double v) { return std::abs(v / 28.3 - std::round(v / 28.3)) < 1e-9; }

} // namespace

TEST(FormEditorWindow, DropDragResizeBandsClipboardUndoAndZoom) {
    EditorWindow w;
    FormEditor& editor = w.view->editor();
    // Snapping is on for the drop and the move, and is switched off before the resize, whose
    // expected width of 8 is not a grid step.
    editor.grid().setSnapsToGrid(true);

    // A drop of the palette's own drag data lands with its top-left on the grid.
    std::unique_ptr<QMimeData> mime(w.palette->mimeDataForCell(0, 0));
    ASSERT_TRUE(mime);
    const QPointF dropAt = w.view->position({100, 90});
    ASSERT_TRUE(dropOn(w.view, dropAt, mime.get()));
    ASSERT_EQ(editor.elements().size(), 1);
    FormElement* field = w.element(0);
    // The unsnapped corner is (80, 78), or 2.83 and 2.76 steps of 28.3; both go to step 3, which
    // is 84.9.
    EXPECT_EQ(field->frame().topLeft(), QPointF(84.9, 84.9)); // (100 - 20, 90 - 12) snapped
    EXPECT_EQ(dynamic_cast<FormOutlet*>(field)->stringValue(), "Amount");
    EXPECT_EQ(w.undo.undoActionName(), "Add Element");

    // 1.9 points moves nothing; 2 points moves it, its corner on the grid.
    const QPointF inside = field->frame().center();
    w.drag(inside, inside + QPointF(1.9, 1.9));
    EXPECT_EQ(field->frame().topLeft(), QPointF(84.9, 84.9));
    // The 30 points across exceed one grid step, so x must reach another line. The 2 points down
    // may leave y on its old line, which is why the corner is compared as a whole.
    w.drag(inside, inside + QPointF(30, 2));
    EXPECT_TRUE(onGrid(field->frame().x()) && onGrid(field->frame().y())) << field->frame().x();
    EXPECT_NE(field->frame().topLeft(), QPointF(84.9, 84.9));
    EXPECT_EQ(w.undo.undoActionName(), "Move");

    // The left knob dragged past the right edge stops at width 8 with the right edge kept.
    editor.grid().setSnapsToGrid(false);
    const QRectF before = field->frame();
    // Aims 50 points beyond the opposite edge, which would turn the frame inside out if the width
    // had no lower limit.
    w.drag(QPointF(before.left(), before.center().y()), QPointF(before.right() + 50, before.center().y()));
    EXPECT_EQ(field->frame().width(), 8);
    // The snapped frame has a fractional right edge, and the resize puts it on the next whole
    // point.
    EXPECT_EQ(field->frame().right(), std::ceil(before.right()));
    EXPECT_EQ(w.undo.undoActionName(), "Resize");

    // Shift adds with a band, Shift and Option take away.
    auto* other = w.source.add(w.page, FormElementType::TextField, {300, 340, 80, 20});
    w.view->reloadData();
    // A plain click on an empty spot clears the selection, so what the band selects next can come
    // only from the band.
    w.mouse(QEvent::MouseButtonPress, {550, 390});
    w.mouse(QEvent::MouseButtonRelease, {550, 390});
    EXPECT_TRUE(editor.selectedElements().isEmpty());
    // The band covers just the 10 × 10 corner of an element that starts at (300, 340), so touching
    // is enough to select. It has to start outside the element, or the drag would take hold of the
    // element itself.
    w.drag({290, 330}, {310, 350}, Qt::ShiftModifier);
    EXPECT_EQ(editor.selectedElements(), QList<Object*>{other});
    {
        // Option is supplied by the modifier state for this block, while the mouse events still
        // carry Shift alone. The block ends before the next gesture so that Option does not leak
        // into it.
        FixedModifierState option(Qt::AltModifier);
        ScopedModifierState scoped(option);
        w.drag({290, 330}, {310, 350}, Qt::ShiftModifier);
    }
    EXPECT_TRUE(editor.selectedElements().isEmpty());

    // Copy, then paste three times: 20, 40 and 60 points on, the last held at the page's bottom edge.
    editor.setSelectedElements({other});
    ASSERT_TRUE(w.perform("copy:"));
    QList<QPointF> pasted;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(w.perform("paste:"));
        ASSERT_EQ(editor.selectedElements().size(), 1);
        pasted << dynamic_cast<FormElement*>(editor.selectedElements()[0])->frame().topLeft();
    }
    // The third offset would put the corner at y 400, but a height of 20 on a page of 400 allows
    // at most 380. Only y is held; x goes on to 360.
    EXPECT_EQ(pasted, (QList<QPointF>{{320, 360}, {340, 380}, {360, 380}}));
    EXPECT_EQ(w.undo.undoActionName(), "Paste");

    // Cut, then paste in place.
    editor.setSelectedElements({other});
    ASSERT_TRUE(w.perform("cut:"));
    EXPECT_FALSE(editor.elements().contains(other));
    ASSERT_TRUE(w.perform("paste:"));
    // After a cut the first paste has no offset, as the original place is free. The pasted element
    // is found through the selection, because paste selects what it makes.
    EXPECT_EQ(dynamic_cast<FormElement*>(editor.selectedElements()[0])->frame().topLeft(), QPointF(300, 340));

    // Undo takes back each gesture by name, and the view follows.
    const QStringList expected = {"Paste", "Cut", "Paste", "Paste", "Paste", "Resize", "Move", "Add Element"};
    for (const QString& name : expected) {
        ASSERT_TRUE(w.undo.canUndo());
        EXPECT_EQ(w.undo.undoActionName(), name);
        w.undo.undo();
    }
    // Compares pointers: undoing the cut must bring back the very same object, not an equal copy,
    // and the steps below go on using it.
    EXPECT_EQ(editor.elements(), QList<Object*>{other});
    EXPECT_EQ(other->frame().topLeft(), QPointF(300, 340));

    // 150%: the canvas grows by half and clicks still find the element.
    const QSize size = w.view->size();
    editor.takeZoomFactorFromPercent(150);
    EXPECT_EQ(w.view->size(), QSize(size.width() * 3 / 2, size.height() * 3 / 2));
    // The page point is the same as before the zoom; mouse() asks the view for its position at
    // 150%, so this checks that drawing scale and hit testing agree.
    w.mouse(QEvent::MouseButtonPress, {310, 350});
    w.mouse(QEvent::MouseButtonRelease, {310, 350});
    EXPECT_EQ(editor.selectedElements(), QList<Object*>{other});
}

TEST(FormEditorWindow, CommandsValidateAndRefuseForeignData) {
    // The clipboard outlives a test and may still hold copied elements, which would enable
    // "paste:" and break the check after duplicating.
    QApplication::clipboard()->clear();
    EditorWindow w;
    FormEditor& editor = w.view->editor();
    auto* field = w.source.add(w.page, FormElementType::TextField, {10, 10, 80, 20});
    w.view->reloadData();
    EXPECT_FALSE(w.view->validate("cut:").enabled);
    EXPECT_FALSE(w.view->validate("italicize:").enabled);
    EXPECT_TRUE(w.view->validate("showMisspelledWords:").enabled); // the desktop's dictionary
    editor.setSpellChecker(nullptr);
    EXPECT_FALSE(w.view->validate("showMisspelledWords:").enabled); // none
    editor.selectAll();
    EXPECT_TRUE(w.view->validate("duplicate:").enabled);
    ASSERT_TRUE(w.perform("duplicate:"));
    EXPECT_EQ(editor.elements().size(), 2);
    EXPECT_FALSE(w.view->validate("paste:").enabled); // duplicating leaves the clipboard alone

    // Foreign bytes under our type make nothing, on paste and on drop.
    QMimeData foreign;
    // The type is the right one and only the content is unreadable, so the refusal has to come
    // from decoding, not from the type check.
    foreign.setData(Pasteboard::mimeTypeForType(FormEditingCommands::PboardType), "garbage");
    EXPECT_FALSE(dropOn(w.view, {50, 50}, &foreign));
    Pasteboard::writeToClipboard(FormEditingCommands::PboardType,
                                 {FormEditorView::PasteboardSource, QByteArray("\x04\x0bstreamtyped")});
    ASSERT_TRUE(w.perform("paste:"));
    EXPECT_EQ(editor.elements().size(), 2);

    // Delete through the key, and arrows nudge one step each.
    editor.setSelectedElements({field});
    // Sent straight to the view, so the test needs no keyboard focus. Without modifiers one press
    // moves the element from x 10 to 11.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(w.view, &right);
    EXPECT_EQ(field->frame().x(), 11);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(w.view, &del);
    // Only the original was selected, so its duplicate remains.
    EXPECT_EQ(editor.elements().size(), 1);
}

TEST(FormPalette, ContextsAndDragData) {
    ResourcePaletteView palette(1, 2, {40, 30});
    // The palette has two cells, yet index 5 is accepted: contexts are numbered apart from cell
    // positions. Unset indexes below and above it give an invalid value, while 1000 is out of
    // range and throws.
    palette.setContext(QVariantMap{{"FormElementType", 1}}, 5);
    EXPECT_FALSE(palette.contextForCellAtIndex(3).isValid());
    EXPECT_TRUE(palette.contextForCellAtIndex(5).isValid());
    EXPECT_FALSE(palette.contextForCellAtIndex(6).isValid());
    EXPECT_THROW(palette.setContext(QVariantMap{}, 1000), Exception);

    palette.setCell(0, 0, {paletteIcon("A"), paletteIcon("Alt").scaled(60, 30), 5, {}});
    palette.setCell(0, 1, {paletteIcon("B"), {}, 7, {}}); // no context: no drag
    // The second image, when there is one, is what gets dragged. Its 60 × 30 also decides the
    // hotspot, the centre at 30 15, where the 40-wide cell image would have given another point.
    EXPECT_EQ(palette.dragImageForCell(0, 0).width(), 60);
    // The caller owns the drag data, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(palette.mimeDataForCell(0, 0));
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->data(FormEditorView::HotspotMimeType), "30 15");
    EXPECT_EQ(palette.mimeDataForCell(0, 1), nullptr);
}

TEST(FormPalette, MonospacedCellBoxesAndFontPanelConversion) {
    MonospacedTextFieldCell cell;
    cell.setCharacterSpacing(12);
    QFont font = QApplication::font();
    font.setPixelSize(10);
    const QList<QRectF> rects = cell.characterRects({100, 0, 200, 20}, "123", font);
    ASSERT_EQ(rects.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The boxes start at 100, 112 and 124, so the centres are 106, 118 and 130. At 10 pixels
        // the digits are narrower than the 12-point box.
        const double box = 100 + 12 * i;
        EXPECT_NEAR(rects[i].center().x(), box + 6, 0.01); // centred in its box
    }
    font.setPixelSize(40);
    // Centring a glyph wider than 12 would start it left of 100, over the text before it.
    EXPECT_EQ(cell.characterRects({100, 0, 200, 20}, "W", font)[0].x(), 100); // wider: from the box's left

    // A size change keeps each font's own family; the title tells a mixed selection.
    FontPanel& panel = FontPanel::shared();
    QFont shown = QApplication::font();
    shown.setPixelSize(12);
    panel.setPanelFont(shown, true);
    EXPECT_EQ(panel.title(), "Fonts (multiple)");
    int changes = 0;
    QObject owner;
    panel.setTarget(&owner, [&] { ++changes; });
    QFont bigger = shown;
    bigger.setPointSizeF(20);
    // Changing the dialog's font stands for the user's choice and must notify the target exactly
    // once.
    panel.dialog()->setCurrentFont(bigger);
    EXPECT_EQ(changes, 1);
    QFont other("Serif");
    other.setPixelSize(9);
    const QFont converted = panel.convertFont(other);
    EXPECT_EQ(converted.family(), other.family());
    // The size chosen as 20 points arrives as 20 pixels: the panel's number is carried over as it
    // is, without a conversion by screen resolution.
    EXPECT_EQ(converted.pixelSize(), 20);
    // The panel is shared and outlives this test, while the callback refers to local variables;
    // left in place, a later font change would call into a dead stack frame.
    panel.clearTarget(&owner);
}

TEST(FormFontPanel, ShowsTheLastFontMarkedMultipleAndChangesOnlyTheSize) {
    EditorWindow w;
    auto* a = w.source.add(w.page, FormElementType::TextField, {10, 10, 80, 20});
    auto* b = w.source.add(w.page, FormElementType::TextField, {10, 40, 80, 20});
    a->setFontName("Serif");
    b->setFontSize(20);
    w.view->reloadData();
    w.window.activateWindow();
    w.view->setFocus();
    // Focus arrives through the event loop, not at once, so the test waits for it before relying
    // on the view as the focused editor.
    ASSERT_TRUE(runEventLoopUntil([&] { return w.view->hasFocus(); }));

    FormEditor& editor = w.view->editor();
    editor.setSelectedElements({a, b});
    FontPanel& panel = FontPanel::shared();
    EXPECT_TRUE(panel.isMultiple());
    EXPECT_EQ(panel.panelFont().pointSizeF(), 20); // the second one's

    ASSERT_TRUE(w.perform("orderFrontFontPanel:"));
    // Starts from the panel's font, which has b's family. Only the size differs, so the family
    // must not spread to a.
    QFont bigger = panel.panelFont();
    bigger.setPointSizeF(24);
    panel.dialog()->setCurrentFont(bigger);
    EXPECT_EQ(a->fontSize(), 24);
    EXPECT_EQ(b->fontSize(), 24);
    EXPECT_EQ(a->fontName(), "Serif"); // each keeps its family
    // No font name was ever set on b, and a change of size must not write one.
    EXPECT_EQ(b->fontName(), "");
    EXPECT_EQ(w.undo.undoActionName(), "Font");
    // The dialog belongs to the shared panel and would stay open for later tests.
    panel.dialog()->hide();
}

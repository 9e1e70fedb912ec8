/*
 * Tests the form editor's layout, selection, mouse tracking, clipboard and palette drops against a
 * fake source of pages and elements. The usual path is to add elements to the source, call
 * reloadData so the editor picks them up, act through the editor's public methods, and read
 * frames, selection and undo names back. Knob and resize arithmetic is checked directly through
 * formgeometry. Source and editor share one UndoManager, so a test can undo what a gesture or
 * command did.
 */
#include "formeditor/FormEditor.h"
#include "formeditor/FormEditorGeometry.h"
#include "platform/core/TypedStreamWriter.h"
#include "support/FormFakes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace wf;
using namespace wf::test;

namespace {

// The order of the members matters: the source takes the address of undo, and the editor is given
// both, so the editor must be destroyed first and undo last.
struct FormBench {
    UndoManager undo;
    FakeFormSource source{&undo};
    FormEditor editor;
    FakeFormPage* page;

    // Does not load the editor. Tests add their fields first and then call reloadData.
    explicit FormBench(QSizeF pageSize = {600, 800}, double width = 1000) {
        page = source.addPage(pageSize);
        editor.setAvailableWidth(width);
        editor.setDataSource(&source);
        editor.setUndoManager(&undo);
    }
    // Adds the element to the source only; the editor does not know it until it reloads.
    FakeFormElement* field(QRectF frame) { return source.add(page, FormElementType::TextField, frame); }
    // A whole gesture with a single drag event. Tests that look at the state midway send the three
    // events themselves.
    void drag(QPointF from, QPointF to, bool shift = false, bool option = false) {
        editor.mousePressed(from, shift, option, 1);
        editor.mouseDragged(to);
        editor.mouseReleased(to);
    }
};

// True if v is a whole multiple of s, with room for rounding errors: 56.6 / 28.3 is 2, while 10 /
// 28.3 is about 0.35 and fails.
bool onGrid(double v, double s) { return std::abs(v / s - std::round(v / s)) < 1e-9; }

} // namespace

TEST(FormLayout, PagesFlowInRowsAndZoomScalesOnlyTheFrame) {
    // The pages are all 300 high. With 1000 available, two pages of 400 reach 800 and a third
    // would reach 1200, so it starts the next row at y = 300.
    struct Case {
        QList<double> widths;
        double available;
        QList<QPointF> origins;
    };
    const QList<Case> cases = {
        {{400, 400, 400}, 1000, {{0, 0}, {400, 0}, {0, 300}}},
        {{1000, 200}, 1000, {{0, 0}, {0, 300}}}, // a page exactly as wide still starts row 0
        {{0, 400}, 1000, {{0, 0}, {0, 0}}},      // a zero-size page takes no room
    };
    for (const Case& c : cases) {
        FakeFormSource source;
        FormEditor editor;
        for (double w : c.widths)
            source.addPage({w, 300});
        editor.setAvailableWidth(c.available);
        editor.setDataSource(&source);
        editor.reloadData();
        ASSERT_EQ(editor.pageRects().size(), c.origins.size());
        for (int i = 0; i < c.origins.size(); ++i)
            EXPECT_EQ(editor.rectForPage(i + 1).topLeft(), c.origins[i]) << "page " << i;
        // Pages are numbered from 1, so 0 and one past the last both give an empty rectangle.
        EXPECT_EQ(editor.rectForPage(0), QRectF());
        EXPECT_EQ(editor.rectForPage(int(c.origins.size()) + 1), QRectF());
    }

    FormBench bench({400, 300});
    bench.editor.reloadData();
    const QSizeF frame = bench.editor.frameSize();
    // Both limits are themselves refused, so the zoom stays at 1.0; 20.5 percent, just inside, is
    // taken below.
    for (double percent : {20.0, 1600.0})
        bench.editor.takeZoomFactorFromPercent(percent);
    EXPECT_EQ(bench.editor.zoomFactor(), 1.0);
    bench.editor.takeZoomFactorFromPercent(20.5);
    EXPECT_DOUBLE_EQ(bench.editor.zoomFactor(), 0.205);
    bench.editor.takeZoomFactorFromPercent(150);
    // Zooming changes the size of the view on screen, while the bounds keep page units, so element
    // frames need no conversion.
    EXPECT_EQ(bench.editor.frameSize(), frame * 1.5);
    EXPECT_EQ(bench.editor.bounds(), QRectF(0, 0, 400, 300));
    // Unusable factors leave the last good one in place. NaN needs its own care, since every
    // ordering comparison with it is false.
    for (double bad : {0.0, -1.0, std::nan("")})
        bench.editor.setZoomFactor(bad);
    EXPECT_EQ(bench.editor.zoomFactor(), 1.5);
}

TEST(FormLayout, ReloadKeepsTheSelectionWhenNothingChangedAndFollowsThePage) {
    FormBench bench;
    FakeFormElement* a = bench.field({10, 10, 100, 20});
    bench.editor.reloadData();
    bench.editor.selectElement(a);
    bench.editor.reloadData();
    EXPECT_EQ(bench.editor.selectedElements(), QList<Object*>{a});

    bench.page->setSize({900, 800}); // observed: lays the pages out again
    // No reload was asked for: the editor followed the page's change of size by itself.
    EXPECT_EQ(bench.editor.rectForPage(1).width(), 900);

    // Null pages and elements, and elements of no form kind, are skipped.
    bench.source.listed[bench.page].append(nullptr);
    bench.field({200, 10, 100, 20});
    bench.editor.reloadData();
    // The two fields count and the null entry does not. Because the contents changed this time,
    // the reload drops the selection.
    EXPECT_EQ(bench.editor.elements().size(), 2);
    EXPECT_TRUE(bench.editor.selectedElements().isEmpty());
    EXPECT_EQ(bench.editor.editedPage(), bench.page);
}

TEST(FormSelection, KnobsAndHitTests) {
    // The eight knobs sit on the corners and edge middles, each with a bit of its own so that a
    // mask can combine them. Each is a 5 by 5 square about its point: knob 1, at (10, 20), covers
    // (7.5, 17.5) to (12.5, 22.5).
    const QRectF f(10, 20, 100, 40);
    struct Knob {
        int knob;
        QPointF centre;
    };
    for (const Knob& k : {Knob{1, {10, 20}}, Knob{2, {60, 20}}, Knob{4, {110, 20}}, Knob{8, {10, 40}},
                          Knob{16, {110, 40}}, Knob{32, {10, 60}}, Knob{64, {60, 60}}, Knob{128, {110, 60}}})
        EXPECT_EQ(formgeometry::rectForKnob(k.knob, f), QRectF(k.centre - QPointF(2.5, 2.5), QSizeF(5, 5)));

    FormBench bench;
    // The two frames overlap from (50, 20) to (110, 50), so the point (60, 30) lies in both.
    FakeFormElement* lower = bench.field({10, 10, 100, 40});
    FakeFormElement* upper = bench.field({50, 20, 100, 40});
    bench.editor.reloadData();
    EXPECT_EQ(bench.editor.elementAtPoint({60, 30}), upper); // topmost
    bench.editor.selectElement(lower);
    EXPECT_EQ(bench.editor.elementAtPoint({60, 30}), lower); // the selected one wins
    EXPECT_EQ(bench.editor.elementAtPoint({7, 7}), lower);   // knob margin
    // The margin around the selected element is limited: 3 points outside the corner still hits, 5
    // points does not.
    EXPECT_EQ(bench.editor.elementAtPoint({5, 5}), nullptr);
    EXPECT_EQ(bench.editor.knobForElement(lower, {110, 50}), FormKnob::BottomRight);
    // An element whose mask allows no knobs offers none, even exactly on its corner.
    lower->props.insert("knobMask", 0);
    EXPECT_EQ(bench.editor.knobForElement(lower, {110, 50}), 0);

    // A frame that is not a number is never hit.
    upper->frameValue = QRectF(std::nan(""), 0, 10, 10);
    // With lower still selected it would win anyway. Clearing the selection shows that upper,
    // though on top, is passed over because of its frame.
    bench.editor.clearSelection();
    EXPECT_EQ(bench.editor.elementAtPoint({60, 30}), lower);
}

TEST(FormSelection, KnobFramesStopAtTheMinimumSize) {
    struct Case {
        int knob;
        QPointF point;
        double minimum;
        QRectF expected;
    };
    // The right edge is at 60 and the bottom at 40. Dragging a knob moves only its own edges, and
    // the opposite ones stay where they are.
    const QRectF f(10, 10, 50, 30);
    // BottomRight at (80.2, 60.7) gives 70.2 by 50.7, rounded up to 71 by 51. TopMiddle ignores x
    // and only raises the top to 0. TopLeft takes x = 20, but y = 100 is past the bottom, so the
    // top stops at 40 - 8 = 32.
    const QList<Case> cases = {
        {FormKnob::MiddleLeft, {100, 25}, 8, {52, 10, 8, 30}}, // past the right edge: width 8, right edge kept
        {FormKnob::MiddleLeft, {100, 25}, 1, {59, 10, 1, 30}}, // a line stops at 1
        {FormKnob::BottomRight, {80.2, 60.7}, 8, {10, 10, 71, 51}}, {FormKnob::TopMiddle, {0, 0}, 8, {10, 0, 50, 40}},
        {FormKnob::TopLeft, {20, 100}, 8, {20, 32, 40, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formgeometry::frameForKnobMove(f, c.knob, c.point, c.minimum), c.expected) << c.knob;
}

TEST(FormTracking, MoveThresholdSnapAndOneUndoStepPerGesture) {
    FormBench bench;
    FakeFormElement* a = bench.field({10, 10, 100, 20});
    bench.editor.reloadData();
    bench.editor.grid().setSnapsToGrid(true);

    // The threshold is judged on each axis alone: 1.9 both ways, about 2.7 along the diagonal, is
    // still a click. It selects the element but moves nothing and leaves nothing to undo.
    bench.drag({20, 20}, {21.9, 21.9});
    EXPECT_EQ(a->frame().topLeft(), QPointF(10, 10));
    EXPECT_TRUE(bench.editor.shouldDrawSelectionHandlesForElement(a));
    EXPECT_FALSE(bench.undo.canUndo());

    bench.editor.mousePressed({20, 20}, false, false, 1);
    // Two points along one axis are enough to start the move.
    bench.editor.mouseDragged({22, 20});
    EXPECT_FALSE(bench.editor.shouldDrawSelectionHandlesForElement(a)); // knobs hidden while moving
    // The pointer has gone 50 across and 30 down, which without the grid would put the frame at
    // (60, 40). Neither is a multiple of 28.3, so the checks below fail unless it snaps.
    bench.editor.mouseDragged({70, 50});
    bench.editor.mouseReleased({70, 50});
    EXPECT_TRUE(onGrid(a->frame().x(), 28.3)) << a->frame().x();
    EXPECT_TRUE(onGrid(a->frame().y(), 28.3)) << a->frame().y();
    EXPECT_EQ(bench.undo.undoActionName(), "Move");

    // With the grid off, the right edge can land on exactly 500.
    bench.editor.grid().setSnapsToGrid(false);
    bench.drag({a->frame().right(), a->frame().center().y()}, {500, 0}); // the right knob
    EXPECT_EQ(a->frame().right(), 500);
    EXPECT_EQ(bench.undo.undoActionName(), "Resize");
    // Takes back the resize alone: the width returns to 100 while the position is still the one
    // the move gave.
    bench.undo.undo();
    EXPECT_TRUE(onGrid(a->frame().x(), 28.3));
    EXPECT_EQ(a->frame().width(), 100);
    // The move came in two drag events, yet a single undo brings the element all the way back to
    // (10, 10).
    bench.undo.undo();
    EXPECT_EQ(a->frame().topLeft(), QPointF(10, 10));

    bench.editor.selectAll();
    // With the grid off, a nudge moves by exactly one point.
    bench.editor.nudge(1, 0);
    EXPECT_EQ(a->frame().x(), 11);
    EXPECT_EQ(bench.undo.undoActionName(), "Move");
}

TEST(FormTracking, RubberBandsSelectAddAndRemove) {
    // The bands start at y = 0, ten points above the fields and clear of their margins, so each
    // press begins a band and not a move.
    FormBench bench;
    FakeFormElement* a = bench.field({10, 10, 50, 20});
    FakeFormElement* b = bench.field({100, 10, 50, 20});
    FakeFormElement* c = bench.field({200, 10, 50, 20});
    bench.editor.reloadData();

    bench.drag({0, 0}, {11, 11}); // one point into a's frame selects it
    EXPECT_EQ(bench.editor.selectedElements(), QList<Object*>{a});
    // The band ends at x = 99.5 and b's frame begins at 100. A click there may hit the knob
    // margin, but a band must reach the frame itself.
    bench.drag({97, 0}, {99.5, 40}); // only b's knob margin: nothing
    EXPECT_TRUE(bench.editor.selectedElements().isEmpty());

    bench.editor.selectElement(a);
    bench.drag({90, 0}, {160, 40}, true); // Shift adds
    EXPECT_EQ(bench.editor.selectedElements(), (QList<Object*>{a, b}));
    bench.drag({0, 0}, {160, 40}, true, true); // Shift and Option remove
    EXPECT_TRUE(bench.editor.selectedElements().isEmpty());
    bench.editor.selectElement(c);
    bench.drag({0, 0}, {300, 40}, false, true); // Option alone: cleared, nothing selected
    EXPECT_TRUE(bench.editor.selectedElements().isEmpty());
    // Nothing of the band may remain after the mouse is released.
    EXPECT_EQ(bench.editor.rubberbandRect(), QRectF());
}

TEST(FormClipboard, CascadeCutAndUndoByName) {
    // The page is kept low on purpose, so that the third paste runs off its bottom edge.
    FormBench bench({600, 360});
    FakeFormElement* a = bench.field({400, 300, 100, 20});
    bench.editor.reloadData();
    bench.editor.selectElement(a);
    const QByteArray data = bench.editor.copy();
    ASSERT_FALSE(data.isEmpty());
    QList<double> xs, ys;
    // Each paste of the same data lands 20 points further right and down than the last, and
    // selects what it made.
    for (int i = 0; i < 3; ++i) {
        const QList<Object*> made = bench.editor.paste(data);
        ASSERT_EQ(made.size(), 1);
        xs << dynamic_cast<FormElement*>(made[0])->frame().x();
        ys << dynamic_cast<FormElement*>(made[0])->frame().y();
        EXPECT_EQ(bench.editor.selectedElements(), made);
    }
    EXPECT_EQ(xs, (QList<double>{420, 440, 460}));
    // The second copy, at y = 340, has its centre at 350, still on the page of 360. The third
    // would be at 360 with its centre at 370, so it is held at 360 - 20 = 340, while x goes on to
    // 460.
    EXPECT_EQ(ys, (QList<double>{320, 340, 340})); // the third centre falls below the page: held at its edge
    EXPECT_EQ(bench.undo.undoActionName(), "Paste");
    bench.undo.undo(); // the editor reloads: the undone element is gone from it
    // The original and three copies make four; one paste undone leaves three.
    EXPECT_EQ(bench.editor.elements().size(), 3);

    bench.editor.setSelectedElements({a});
    const QByteArray cut = bench.editor.cut();
    EXPECT_EQ(bench.editor.elements().size(), 2);
    EXPECT_EQ(bench.undo.undoActionName(), "Cut");
    // After a cut the old place is free, so the first paste goes back there and only the second is
    // shifted by 20.
    const QList<Object*> back = bench.editor.paste(cut);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(dynamic_cast<FormElement*>(back[0])->frame().topLeft(), QPointF(400, 300)); // in place
    const QList<Object*> next = bench.editor.paste(cut);
    EXPECT_EQ(dynamic_cast<FormElement*>(next[0])->frame().topLeft(), QPointF(420, 320));

    bench.editor.setSelectedElements(next);
    const QList<Object*> twin = bench.editor.duplicate();
    ASSERT_EQ(twin.size(), 1);
    EXPECT_EQ(dynamic_cast<FormElement*>(twin[0])->frame().topLeft(), QPointF(440, 340));
    EXPECT_EQ(bench.undo.undoActionName(), "Duplicate");
    // Two elements were left after the cut, and two pastes and a duplicate make five. The delete
    // is undone below, so the count must be five again.
    bench.editor.deleteSelection();
    EXPECT_EQ(bench.undo.undoActionName(), "Delete");
    bench.undo.undo();
    EXPECT_EQ(bench.editor.elements().size(), 5);
}

TEST(FormClipboard, HostileAndUnusableInputMakesNothing) {
    FormBench bench;
    FakeFormElement* a = bench.field({10, 10, 100, 20});
    bench.editor.reloadData();
    bench.editor.selectElement(a);
    const QByteArray good = bench.editor.copy();
    // Each entry fails at a later stage than the one before: bytes that are no archive, an archive
    // cut in half, a whole archive of the wrong kind, and a list whose entries make no elements.
    const QList<QByteArray> hostile = {
        QByteArray("not an archive"), good.left(good.size() / 2), TypedStreamWriter::archive(QString("a string")),
        TypedStreamWriter::archive(QVariantList{QString("x"), 5}), // objects the source cannot make
    };
    for (const QByteArray& bytes : hostile) {
        // A refused paste returns an empty list, leaves the one field alone and, as checked after
        // the loop, adds no undo step.
        EXPECT_TRUE(bench.editor.paste(bytes).isEmpty());
        EXPECT_EQ(bench.editor.elements().size(), 1);
    }
    EXPECT_TRUE(bench.editor.paste(std::nullopt).isEmpty());
    EXPECT_FALSE(bench.undo.canUndo());

    // A zero-size page takes no paste and is asked nothing.
    bench.page->setSize({0, 0});
    const int asked = bench.source.pasteboardRequests;
    // These are the bytes of a proper copy, so only the page can be the reason for the refusal.
    // The request count shows the editor gives up before it turns to the source.
    EXPECT_TRUE(bench.editor.paste(good).isEmpty());
    EXPECT_EQ(bench.source.pasteboardRequests, asked);
    EXPECT_FALSE(
        bench.editor.performPaletteDrop(FormEditingCommands::paletteArchive(FormElementType::TextField, {}), {0, 0}));
    EXPECT_EQ(bench.editor.elements().size(), 1);
}

TEST(FormDrop, PaletteEntriesMakeElementsWithTheirOwnAttributesOnly) {
    FormBench bench;
    bench.editor.reloadData();
    bench.editor.grid().setSnapsToGrid(true);
    // The first two entries are usable. The others have a value of the wrong type or an unknown
    // key, and each must be skipped without spoiling the drop.
    const QVariantMap properties{{"stringValue", QString("Pay to")},
                                 {"borderType", 2},
                                 {"formPage", QString("not a page")},
                                 {"hidden", QString("yes")},
                                 {"noSuchKey", 4}};
    ASSERT_TRUE(bench.editor.performPaletteDrop(
        FormEditingCommands::paletteArchive(FormElementType::TextField, properties), {30, 40}));
    ASSERT_EQ(bench.editor.elements().size(), 1);
    auto* made = dynamic_cast<FakeFormElement*>(bench.editor.elements()[0]);
    EXPECT_EQ(made->stringValue(), "Pay to");
    EXPECT_EQ(made->borderType(), 2u);
    EXPECT_FALSE(made->hidden());
    // The page comes from where the element was dropped, never from the archive's "formPage".
    EXPECT_EQ(made->formPage(), bench.page);
    // The drop at (30, 40) snaps to the grid: 30 / 28.3 is about 1.06 and 40 / 28.3 about 1.41, so
    // both come down to one step of 28.3.
    EXPECT_EQ(made->frame().topLeft(), QPointF(28.3, 28.3));
    EXPECT_EQ(bench.editor.selectedElements(), QList<Object*>{made});
    EXPECT_EQ(bench.undo.undoActionName(), "Add Element");

    // Radio groups title their buttons; without a given title, the localized "Radio".
    ASSERT_TRUE(bench.editor.performPaletteDrop(FormEditingCommands::paletteArchive(FormElementType::RadioGroup, {}),
                                                {100, 100}));
    auto* group = dynamic_cast<FakeRadioGroup*>(bench.editor.elements().last());
    ASSERT_EQ(group->buttonCount(), 4);
    // The last of the four buttons is checked, so the default title must reach beyond the first.
    EXPECT_EQ(group->button(3)->title(), "Radio");

    // Refused: an unknown type, a source that makes nothing, missing or foreign data.
    const qsizetype count = bench.editor.elements().size();
    EXPECT_FALSE(bench.editor.performPaletteDrop(FormEditingCommands::paletteArchive(fourCC("Zzzz"), {}), {0, 0}));
    EXPECT_FALSE(bench.editor.performPaletteDrop(std::nullopt, {0, 0}));
    EXPECT_FALSE(bench.editor.performPaletteDrop(QByteArray("\x04\x0bstreamtyped garbage"), {0, 0}));
    // A sound archive of a dictionary that lacks the palette's own entry is refused just like
    // rubbish.
    EXPECT_FALSE(bench.editor.performPaletteDrop(TypedStreamWriter::archive(QVariantMap{{"Other", 1}}), {0, 0}));
    // Turned off last, because from here on the source makes nothing; the refusals above happen
    // while it still could, so they are due to the data.
    bench.source.createsElements = false;
    EXPECT_FALSE(
        bench.editor.performPaletteDrop(FormEditingCommands::paletteArchive(FormElementType::TextField, {}), {0, 0}));
    EXPECT_EQ(bench.editor.elements().size(), count);
}

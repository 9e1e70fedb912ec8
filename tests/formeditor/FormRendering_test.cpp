/*
 * Checks what the form editor decides without a view: the drawing plan of each element, radio
 * group geometry, style actions with their menu states, spelling marks and logged warnings. The
 * tests add fake elements to a page, call reloadData, then ask the editor for plans or send it
 * mouse points in page coordinates. Plans are computed afresh from the elements, so a changed text
 * shows in the next plan without another reload. Edits go through the undo manager that the source
 * and the editor share, which lets the tests check action names and take a step back.
 */
#include "formeditor/FormEditor.h"
#include "platform/core/Log.h"
#include "support/FormFakes.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// The member order matters. The source takes the address of the undo manager, so that comes first,
// and the editor, which is given pointers to both, is destroyed before either of them.
struct RenderForm {
    UndoManager undo;
    FakeFormSource source{&undo};
    FormEditor editor;
    FakeFormPage* page;

    RenderForm() {
        page = source.addPage({600, 800});
        editor.setAvailableWidth(1000);
        editor.setDataSource(&source);
        editor.setUndoManager(&undo);
    }
};

// Counts its questions; the listed words are misspelled.
class CountingSpeller : public SpellChecking {
public:
    QStringList wrong;
    int asked = 0;
    bool isAvailable() const override { return true; }
    // Returns the start and length of the earliest listed word at or after the given position,
    // whatever the order of the list. Each call counts as one question, also when nothing is
    // found.
    std::optional<std::pair<int, int>> nextMisspelledWord(const QString& text, int from) override {
        ++asked;
        std::optional<std::pair<int, int>> best;
        for (const QString& word : wrong) {
            const int at = int(text.indexOf(word, from));
            if (at >= 0 && (!best || at < best->first))
                best = std::make_pair(at, int(word.size()));
        }
        return best;
    }
};

} // namespace

TEST(FormRender, EachKindGetsItsCellAndNothingLeaksBetweenButtons) {
    RenderForm form;
    using namespace FormElementType;
    struct Case {
        FourCharCode type;
        FormDrawPlan::Kind kind;
        QString cell;
    };
    const QList<Case> cases = {
        {Button, FormDrawPlan::Kind::Cell, "FormButton"},
        {Switch, FormDrawPlan::Kind::Cell, "FormSwitchButton"},
        {RadioButton, FormDrawPlan::Kind::Cell, "FormRadioButton"},
        {PopUpButton, FormDrawPlan::Kind::Cell, "FormPopUpButton"},
        {ComboBox, FormDrawPlan::Kind::Cell, "FormComboBox"},
        {DatePicker, FormDrawPlan::Kind::Cell, "FormDatePicker"},
        {Image, FormDrawPlan::Kind::Cell, "FormImage"},
        {TextField, FormDrawPlan::Kind::Cell, "FormTextField"},
        {TextView, FormDrawPlan::Kind::TextView, ""},
        {ColourWell, FormDrawPlan::Kind::None, ""},
        {fourCC("Zzzz"), FormDrawPlan::Kind::None, ""},
        {Rectangle, FormDrawPlan::Kind::Path, ""},
        {RadioGroup, FormDrawPlan::Kind::Matrix, ""},
    };
    // Elements pile up on the page at the same frame, and the reload after each addition lets the
    // editor take in the new one before its plan is asked for.
    for (const Case& c : cases) {
        Object* element = form.source.add<Object>(form.page, c.type, {10, 10, 60, 20});
        form.editor.reloadData();
        const FormDrawPlan plan = form.editor.drawPlan(element);
        EXPECT_EQ(plan.kind, c.kind) << c.type;
        EXPECT_EQ(plan.cellName, c.cell) << c.type;
    }
    // The element type is still TextField here; the alignment alone selects the other cell.
    auto* mono = form.source.add(form.page, TextField, {10, 40, 60, 20});
    mono->setTextAlignment(FormMonospacedAlignment);
    form.editor.reloadData();
    EXPECT_EQ(form.editor.drawPlan(mono).cellName, "FormTextFieldMonospaced");

    // The first button sets everything that could stick to a shared cell. The second sets only its
    // image position, so a title, key, image or tint in its plan could only have come from the
    // first.
    auto* first = form.source.add(form.page, Button, {10, 70, 60, 20});
    first->setTitle("OK");
    first->setKeyEquivalent("\r");
    first->setImageName("NSCaution");
    first->setHidden(true);
    first->setTransparent(true);
    auto* second = form.source.add(form.page, Button, {10, 100, 60, 20});
    second->setImagePosition(1); // image only: no title
    form.editor.reloadData();
    // The order matters: the plan of the plain button has to be made after that of the loaded one,
    // or nothing could be carried over.
    const FormDrawPlan a = form.editor.drawPlan(first);
    const FormDrawPlan b = form.editor.drawPlan(second);
    EXPECT_EQ(a.button.title, "OK");
    EXPECT_TRUE(a.hiddenTint);
    EXPECT_TRUE(a.transparentWash);
    EXPECT_EQ(a.button.buttonType, 7);
    EXPECT_TRUE(b.button.title.isEmpty());
    EXPECT_TRUE(b.button.keyEquivalent.isEmpty());
    EXPECT_TRUE(b.button.imageName.isEmpty());
    EXPECT_FALSE(b.hiddenTint || b.transparentWash);
}

TEST(FormRender, TextAttributesCaptionsAndClipRects) {
    RenderForm form;
    auto* field = form.source.add(form.page, FormElementType::TextField, {10, 10, 100, 20});
    field->setStringValue("1234");
    field->setStrokeWidth(2.7f);
    field->setUnderlineStyle(1);
    field->setFontTraits(FormFontTrait::Italic);
    field->setBorderType(1);
    auto* rect = form.source.add<FakeFormGraphic>(form.page, FormElementType::Rectangle, {200, 10, 50, 50});
    rect->setStrokeWidth(10);
    form.source.captions.insert(field, "Amount");
    form.editor.setDrawsElementCaptions(true);
    form.editor.reloadData();

    const FormDrawPlan plan = form.editor.drawPlan(field);
    EXPECT_EQ(plan.text.text, "1234");
    // The width is cut to a whole number, not rounded: 2.7 gives 2, where rounding would give 3.
    EXPECT_EQ(plan.text.strokeWidth, 2);
    EXPECT_EQ(plan.text.underlineStyle, 1);
    EXPECT_TRUE(plan.font.italic);
    EXPECT_TRUE(plan.captionShown);
    EXPECT_TRUE(plan.captionBordered);
    EXPECT_EQ(plan.caption, "Amount");
    // The clip reaches 3.5 points past the frame on every side: 10 - 3.5 = 6.5, and 100 + 7 = 107.
    EXPECT_EQ(plan.clipRect, QRectF(6.5, 6.5, 107, 27));
    // For a stroke of 10 the margin is 5 + 1 + 1 = 7, so x is 200 - 7 = 193 and the width is 50 +
    // 14 = 64.
    EXPECT_EQ(form.editor.clipRectForElement(rect), QRectF(193, 3, 64, 64)); // half the stroke plus 1, plus 1
    // Captions are switched on for the whole editor, but the source has one only for the field.
    EXPECT_FALSE(form.editor.drawPlan(rect).captionShown);
}

TEST(FormRadio, HitsCountsAndSwaps) {
    const QSizeF size(20, 18), spacing(5, 4);
    // One button and its gap take 25 by 22 points. At (50, 25) that is column 50 / 25 = 2 and row
    // 25 / 22 = 1, and the pair gives the row first.
    EXPECT_EQ(FormRadioGroupEditing::radioCellAtOffset({50, 25}, size, spacing, 2, 3), std::make_pair(1, 2));
    // Three columns end at 3 * 20 + 2 * 5 = 70, so 76 lies beyond the last button.
    EXPECT_EQ(FormRadioGroupEditing::radioCellAtOffset({76, 5}, size, spacing, 2, 3), std::nullopt); // the knob margin
    // With neither size nor gap there is no pitch to divide by, so no cell is hit.
    EXPECT_EQ(FormRadioGroupEditing::radioCellAtOffset({5, 5}, {0, 0}, {0, 0}, 2, 3), std::nullopt);

    // One frame to lay out and the result expected of it. With changesCount the buttons keep their
    // size and their number follows the frame; without it the number stays and the size follows.
    struct Count {
        QRectF frame;
        bool changesCount;
        unsigned rows, columns;
        QSizeF buttonSize;
    };
    // The last gap needs no room, so one spacing is added before dividing: a width of 95 gives (95
    // + 5) / 25 = 4 columns, and a height of 27 gives (27 + 4) / 22, cut to 1 row. A plain drag to
    // 160 by 40 gives buttons of (160 - 10) / 3 = 50 by (40 - 4) / 2 = 18.
    const FormRadioGroupEditing::RadioLayout current{2, 3, size};
    const QList<Count> counts = {
        {{0, 0, 70, 27}, true, 1, 3, size},             // a button and a half high: one row
        {{0, 0, 95, 40}, true, 2, 4, size},             // wider: a fourth column
        {{0, 0, 100000, 100000}, true, 1000, 1, size},  // never past 1,000 buttons
        {{0, 0, 160, 40}, false, 2, 3, QSizeF(50, 18)}, // a plain drag widens every button
        {{0, 0, 1, 1}, false, 2, 3, QSizeF(1, 1)},      // at least 1 point
    };
    for (const Count& c : counts) {
        const auto layout = FormRadioGroupEditing::radioLayoutForFrame(c.frame, current, spacing, c.changesCount);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->rows, c.rows) << c.frame.width();
        if (c.rows * c.columns <= 1000)
            EXPECT_EQ(layout->columns, c.columns) << c.frame.width();
        EXPECT_LE(layout->rows * layout->columns, 1000u);
        EXPECT_EQ(layout->buttonSize, c.buttonSize);
    }
    // The gap alone would give a pitch of 5, yet a button without width is still refused a layout.
    EXPECT_FALSE(FormRadioGroupEditing::radioLayoutForFrame({0, 0, 50, 50}, {2, 3, QSizeF(0, 10)}, spacing, true));

    RenderForm form;
    auto* group = form.source.add<FakeRadioGroup>(form.page, FormElementType::RadioGroup, {100, 100, 70, 40});
    group->props.insert("numberOfRows", 2u);
    group->props.insert("numberOfColumns", 3u);
    for (int i = 0; i < 5; ++i)
        group->addButton();
    form.editor.reloadData();
    // The point is (50, 25) inside the group, which is row 1, column 2, so button 1 * 3 + 2 = 5
    // counted from 0. The cell exists before its button does, and the hit then gives null.
    EXPECT_EQ(form.editor.radioButtonAtPoint({150, 125}), nullptr); // the sixth is missing
    group->addButton();
    EXPECT_EQ(form.editor.radioButtonAtPoint({150, 125}), group->button(5));

    // A double click edits a button; a drag onto another trades places, one undo step.
    form.editor.mousePressed({105, 105}, false, false, 2);
    EXPECT_EQ(form.editor.editedRadioButton(), group->button(0));
    // A new single press on button 0 is what the drag starts from.
    form.editor.mousePressed({105, 105}, false, false, 1);
    form.editor.mouseDragged({130, 105});
    EXPECT_TRUE(form.editor.radioButtonDragging());
    form.editor.mouseDragged({500, 105}); // held inside the group
    // The pointer is at 500, but the dragged rectangle stops at the group's right edge, 100 + 70 =
    // 170.
    EXPECT_EQ(form.editor.radioButtonDragRect().right(), 170);
    form.editor.mouseReleased({500, 105});
    // Held at the edge, button 0 lands on the last one of the top row, and the two swap their
    // sorted indexes. Its frame moves along to x = 2 * 25 = 50, counted from the group's corner.
    EXPECT_EQ(group->button(0)->sortedIndex(), 2);
    EXPECT_EQ(group->button(2)->sortedIndex(), 0);
    EXPECT_EQ(group->button(0)->frame().x(), 50);
    EXPECT_EQ(form.undo.undoActionName(), "Move Radio Button");

    // A group with a zero-width button is not resized.
    group->setButtonSize({0, 10});
    form.editor.setSelectedElements({group});
    // Read after the button size has changed, so that only the drag could account for a
    // difference.
    const QRectF before = group->frame();
    form.editor.mousePressed(before.bottomRight(), false, false, 1);
    form.editor.mouseDragged({300, 300});
    form.editor.mouseReleased({300, 300});
    EXPECT_EQ(group->frame(), before);
}

TEST(FormStyle, ItalicOutlineUnderlineAndTheirMenuStates) {
    RenderForm form;
    auto* a = form.source.add(form.page, FormElementType::TextField, {10, 10, 100, 20});
    auto* b = form.source.add(form.page, FormElementType::TextField, {10, 40, 100, 20});
    auto* shape = form.source.add<FakeFormGraphic>(form.page, FormElementType::Rectangle, {10, 80, 40, 40});
    form.editor.reloadData();

    // Nothing is selected yet, so the style items are disabled and unchecked.
    for (const QString& item : {"italicize:", "outline:", "underline:"}) {
        const FormEditor::MenuState state = form.editor.validateAction(item, false);
        EXPECT_FALSE(state.enabled);
        EXPECT_EQ(state.state, 0);
    }
    EXPECT_FALSE(form.editor.validateAction("showMisspelledWords:", false).enabled); // no dictionary
    EXPECT_TRUE(form.editor.validateAction("paste:", true).enabled);

    a->setFontTraits(FormFontTrait::Italic);
    form.editor.setSelectedElements({a, b, shape});
    // One italic field and one upright field give the mixed state, -1.
    EXPECT_EQ(form.editor.validateAction("italicize:", false).state, -1);
    form.editor.italicize(-1); // mixed: every outlet becomes italic
    EXPECT_EQ(a->fontTraits() & FormFontTrait::Italic, FormFontTrait::Italic);
    EXPECT_EQ(b->fontTraits() & FormFontTrait::Italic, FormFontTrait::Italic);
    // The argument is the state the item shows at the time of the call: 1 switches the style off,
    // while 0 and -1 switch it on for all selected outlets.
    form.editor.italicize(1);
    // Switching off leaves the explicit Unitalic trait, not an empty set of traits.
    EXPECT_EQ(a->fontTraits(), FormFontTrait::Unitalic);
    EXPECT_EQ(b->fontTraits(), FormFontTrait::Unitalic);
    EXPECT_EQ(form.undo.undoActionName(), "Italic");

    form.editor.outline(0);
    EXPECT_EQ(a->strokeWidth(), 3.0f);
    EXPECT_EQ(shape->strokeWidth(), 1.0f); // only the outlets
    form.editor.underline(0);
    EXPECT_EQ(form.editor.validateAction("underline:", false).state, 1);
    EXPECT_EQ(form.editor.validateAction("outline:", false).state, 1);
    // One undo takes the underline off both fields. Had only one gone back, the state would be -1,
    // not 0.
    form.undo.undo();
    EXPECT_EQ(form.editor.validateAction("underline:", false).state, 0);
}

TEST(FormSpelling, MarksAskOnceForCleanTextAndToggleBack) {
    RenderForm form;
    CountingSpeller speller;
    speller.wrong = {"Wrenn", "payy"};
    form.editor.setSpellChecker(&speller);
    auto* field = form.source.add(form.page, FormElementType::TextField, {10, 10, 200, 20});
    field->setStringValue("Pay the rent");
    form.editor.reloadData();

    form.editor.showMisspelledWords();
    EXPECT_TRUE(form.editor.validateAction("showMisspelledWords:", false).enabled);
    EXPECT_TRUE(form.editor.drawPlan(field).text.misspelled.isEmpty());
    // Clean text costs a single question, since the first answer already says that no wrong word
    // follows.
    EXPECT_EQ(speller.asked, 1);

    field->setStringValue("Wrenn will payy");
    // Marks are pairs of start and length: "payy" follows "Wrenn will " and so starts at 11. The
    // text was changed without a reload.
    EXPECT_EQ(form.editor.drawPlan(field).text.misspelled, (QList<std::pair<int, int>>{{0, 5}, {11, 4}}));
    form.editor.showMisspelledWords();
    EXPECT_TRUE(form.editor.drawPlan(field).text.misspelled.isEmpty());
}

TEST(FormRender, WarningsComeOncePerElementAndReload) {
    RenderForm form;
    Object* view = form.source.add<Object>(form.page, FormElementType::TextView, {10, 10, 60, 40});
    auto* group = form.source.add<FakeRadioGroup>(form.page, FormElementType::RadioGroup, {100, 10, 70, 40});
    group->props.insert("numberOfRows", 2u);
    group->props.insert("numberOfColumns", 3u);
    group->addButton(); // five cells without a button
    form.editor.reloadData();
    // Capturing starts after the reload, so only lines logged while planning are counted.
    log::Capture capture;
    for (int paint = 0; paint < 3; ++paint) {
        form.editor.drawPlan(view);
        const FormDrawPlan plan = form.editor.drawPlan(group);
        EXPECT_EQ(std::count_if(plan.cells.begin(), plan.cells.end(), [](const auto& c) { return c.missing; }), 5);
    }
    // Three paints and five missing buttons still log one line for the text view and one for the
    // group.
    EXPECT_EQ(capture.lines().size(), 2);

    // A huge group is not drawn button by button.
    group->setNumberOfRows(100000);
    group->setNumberOfColumns(100000);
    // This would be 10,000,000,000 cells, more than a 32-bit count can hold, so the plan leaves
    // the list empty.
    EXPECT_TRUE(form.editor.drawPlan(group).cells.isEmpty());
}

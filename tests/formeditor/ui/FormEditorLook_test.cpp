/*
 * Paints one page holding all the element kinds through the real view and checks the picture by
 * its size and two sampled pixels. The elements are set up first, then the view gets its source,
 * speller, captions and badges, is reloaded, zoomed and given a selection. A press and a move
 * leave a selection band open while the picture is taken, and the release follows only afterwards.
 * Positions are written in page points and turned into view points by the view itself, so they
 * hold at the zoom in use.
 */
#include "formeditor/ui/FormEditorView.h"
#include "support/FormFakes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// Finds one fixed word, searching from the given position, so a caller that moves past a hit comes
// to an end.
class ShowcaseSpeller : public SpellChecking {
public:
    bool isAvailable() const override { return true; }
    std::optional<std::pair<int, int>> nextMisspelledWord(const QString& text, int from) override {
        const int at = int(text.indexOf("Wrenn", from));
        // The optional is spelled out because the two branches of the conditional need a common
        // type, which nullopt and a bare pair do not have.
        return at < 0 ? std::nullopt : std::optional(std::make_pair(at, 5));
    }
};

// Gives a badge to the elements that have a caption and nullopt to the others, so inserting a
// caption is enough to show both. Here that is the payee field alone.
class BadgedSource : public FakeFormSource {
public:
    using FakeFormSource::FakeFormSource;
    QImage badge;
    std::optional<QList<QImage>> iconBadgesForElement(FormEditor&, Object* element) override {
        if (!captions.contains(element))
            return std::nullopt;
        return QList<QImage>{badge};
    }
};

} // namespace

// Every kind on one page at 150%, with a band being dragged: painted without a fault, and saved for a look
// when WF_FORM_EDITOR_SHOT names a file.
TEST(FormEditorLook, EveryKindPaints) {
    using namespace FormElementType;
    UndoManager undo;
    BadgedSource source(&undo);
    source.badge = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size holds undefined pixels until it is filled.
    source.badge.fill(QColor(40, 120, 220));
    FakeFormPage* page = source.addPage({560, 330});
    ShowcaseSpeller speller;

    auto* pay = source.add(page, TextField, {20, 20, 200, 22});
    pay->setStringValue("Pay to Wrenn Hollis");
    pay->setBorderType(1);
    source.captions.insert(pay, "Payee");
    auto* italic = source.add(page, TextField, {240, 20, 140, 22});
    italic->setStringValue("Italic by shear");
    italic->setFontName("Monospace");
    italic->setFontTraits(FormFontTrait::Italic);
    auto* outlined = source.add(page, TextField, {400, 20, 140, 22});
    outlined->setStringValue("Outlined");
    outlined->setStrokeWidth(3);
    outlined->setFontSize(18);
    auto* underlined = source.add(page, TextField, {20, 60, 140, 22});
    underlined->setStringValue("Underlined");
    underlined->setUnderlineStyle(1);
    underlined->setBorderType(2);
    // Hidden elements are still drawn in the editor, with a tint that is sampled below.
    auto* hidden = source.add(page, TextField, {180, 60, 120, 22});
    hidden->setStringValue("Hidden field");
    hidden->setBorderType(2);
    hidden->setHidden(true);
    auto* button = source.add(page, Button, {320, 60, 90, 24});
    button->setTitle("Push");
    button->setBordered(true);
    auto* clear = source.add(page, Button, {430, 60, 90, 24});
    clear->setTitle("Transparent");
    clear->setTransparent(true);
    auto* check = source.add(page, Switch, {20, 100, 120, 20});
    check->setTitle("Check box");
    check->setState(1);
    auto* radio = source.add(page, RadioButton, {150, 100, 120, 20});
    radio->setTitle("Radio button");
    auto* popup = source.add(page, PopUpButton, {280, 100, 120, 24});
    popup->setTitle("Pop-up");
    auto* combo = source.add(page, ComboBox, {410, 100, 130, 24});
    combo->setStringValue("Combo box");
    auto* date = source.add(page, DatePicker, {20, 140, 120, 24});
    date->setStringValue("2026-12-15");
    auto* image = source.add(page, Image, {150, 135, 36, 36});
    image->setImageName("NSCaution");
    // The colour well gets a plan of kind None in the rendering tests; it stands here so that
    // painting also has to pass over such an element.
    source.add(page, ColourWell, {200, 140, 40, 24});
    source.add(page, TextView, {250, 140, 60, 30});
    auto* group = source.add<FakeRadioGroup>(page, RadioGroup, {320, 140, 215, 48});
    group->props.insert("numberOfRows", 2u);
    group->props.insert("numberOfColumns", 2u);
    // Sizes and gaps fill the frame exactly: 2 * 105 + 5 = 215 across and 2 * 20 + 8 = 48 down.
    group->props.insert("buttonSize", QSizeF(105, 20));
    group->props.insert("buttonSpacing", QSizeF(5, 8));
    // The buttons have to exist before the first one can be switched on in the next line.
    group->generateButtonsIfNeeded();
    group->button(0)->setState(1);
    source.add<FakeFormGraphic>(page, Rectangle, {20, 200, 80, 50});
    source.add<FakeFormGraphic>(page, Circle, {120, 200, 60, 60});
    auto* line = source.add<FakeFormGraphic>(page, Line, {200, 200, 100, 60});
    line->setStrokeWidth(3);
    auto* mono = source.add(page, TextField, {320, 210, 120, 22});
    mono->setStringValue("0042");
    mono->setTextAlignment(FormMonospacedAlignment);
    mono->setBorderType(1);

    // The scroll area takes ownership of the view in setWidget. Being declared after the undo
    // manager, source and speller, it is destroyed first, and the view goes before the objects it
    // points to.
    QScrollArea scroll;
    auto* view = new FormEditorView;
    scroll.setWidget(view);
    scroll.resize(900, 560);
    scroll.show();
    view->setUndoManager(&undo);
    view->setDataSource(&source);
    view->editor().setSpellChecker(&speller);
    view->editor().setChecksSpelling(true);
    view->editor().setDrawsElementCaptions(true);
    view->editor().setDrawsElementIconBadges(true);
    view->reloadData();
    view->editor().takeZoomFactorFromPercent(150);
    view->editor().setSelectedElements({pay, group});

    // A band mid-drag from an empty spot, Shift held to keep the selection's knobs.
    const QPointF from = view->position({470, 250}), to = view->position({545, 320});
    QMouseEvent press(QEvent::MouseButtonPress, from, view->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
    QApplication::sendEvent(view, &press);
    // Qt reports a move with no button of its own; the left button appears only among those held
    // down.
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view, &move);
    // sendEvent returns after the view has handled the event, so the band is already there.
    EXPECT_FALSE(view->editor().rubberbandRect().isNull());

    const QImage shot = view->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The page of 560 by 330 at 150% gives 840 by 495.
    EXPECT_EQ(shot.size(), QSize(840, 495));
    // The hidden field is tinted red; the transparent button is washed grey.
    const QColor tinted = shot.pixelColor(view->position({290, 62}).toPoint());
    EXPECT_GT(tinted.red(), tinted.blue());
    // The sample lies 4 points above the button's lower edge, below the title. The comparison uses
    // rgb(), which leaves the alpha out.
    const QColor washed = shot.pixelColor(view->position({475, 80}).toPoint());
    EXPECT_EQ(washed.rgb(), FormElementPainter::transparentWashColour().rgb());
    if (const QByteArray path = qgetenv("WF_FORM_EDITOR_SHOT"); !path.isEmpty())
        shot.save(QString::fromLocal8Bit(path));
    // Ends the drag before the view is destroyed. On a release the left button is the cause and no
    // button is held any more.
    QMouseEvent release(QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

/*
 * Drives the form editor view with real Qt events inside a scroll area and checks what happens
 * around a drag: echoes to the rulers, tool tips and scrolling past the visible edge. One helper
 * turns page points into view events and sends them at once, so plain moves can be checked on the
 * next line. Tool tips going away and scrolling by timer need the event loop, so those tests run
 * it until a condition holds.
 */
#include "formeditor/ui/FormEditorView.h"
#include "platform/core/RunLoop.h"
#include "support/EventLoop.h"
#include "support/FormFakes.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

// A canvas that shows rulers and records what the form editor echoes to them.
class EchoingFormView : public FormEditorView {
public:
    bool rulers = false;
    QStringList echoes;

protected:
    bool rulersVisible() const override { return rulers; }
    void beginEchoingMoveToRulers(const QRectF& rect) override { echoes << QStringLiteral("begin %1").arg(rect.x()); }
    void continueEchoingMoveToRulers(const QRectF& rect) override {
        echoes << QStringLiteral("continue %1").arg(rect.x());
    }
    void stopEchoingMoveToRulers() override { echoes << QStringLiteral("stop"); }
};

// A small scrolled canvas over a tall page with two fields.
struct ScrolledCanvas {
    UndoManager undo;
    FakeFormSource source{&undo};
    FakeFormPage* page = source.addPage({400, 2000});
    FakeFormElement* top = source.add(page, FormElementType::TextField, {20, 20, 100, 20});
    FakeFormElement* other = source.add(page, FormElementType::TextField, {200, 20, 100, 20});
    QScrollArea scroll;
    EchoingFormView* view = new EchoingFormView;

    ScrolledCanvas() {
        scroll.setWidget(view);
        scroll.resize(440, 300);
        scroll.show();
        view->setUndoManager(&undo);
        view->setDataSource(&source);
        view->reloadData();
    }
    // Sends one left-button event at a page point. As Qt expects, a move names no button but has
    // the left one held, and a release names it with none held.
    void mouse(QEvent::Type type, QPointF page) {
        const QPointF at = view->position(page);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
};

} // namespace

TEST(FormEditorViewTracking, MovesAndResizesEchoToShownRulersOnly) {
    ScrolledCanvas c;
    c.mouse(QEvent::MouseButtonPress, {30, 30});
    c.mouse(QEvent::MouseMove, {40, 30});
    c.mouse(QEvent::MouseButtonRelease, {40, 30});
    // The field moves from 20 to 30 all the same; only the echo is left out.
    EXPECT_TRUE(c.view->echoes.isEmpty());
    EXPECT_EQ(c.top->frame().x(), 30);

    c.view->rulers = true;
    c.mouse(QEvent::MouseButtonPress, {40, 30});
    c.mouse(QEvent::MouseMove, {50, 30});
    c.mouse(QEvent::MouseButtonRelease, {60, 30});
    // The first echo gives the frame before the move. The release is 10 points past the last move
    // and counts as one more step, hence the second "continue".
    EXPECT_EQ(c.view->echoes, (QStringList{"begin 30", "continue 40", "continue 50", "stop"}));

    // The selected field's right-middle knob: the echo follows the frame being resized.
    c.view->echoes.clear();
    // The field now spans 50 to 150, so this point is on its right edge at half height. Pulling it
    // by 20 widens the field to 120 while its x, the value echoed, stays at 50. The release at the
    // same point adds no further step.
    c.mouse(QEvent::MouseButtonPress, {150, 30});
    c.mouse(QEvent::MouseMove, {170, 30});
    c.mouse(QEvent::MouseButtonRelease, {170, 30});
    EXPECT_EQ(c.view->echoes, (QStringList{"begin 50", "continue 50", "stop"}));
    EXPECT_EQ(c.top->frame().width(), 120);
}

TEST(FormEditorViewTracking, ToolTipsShowTheOutletsTextAsPlainText) {
    ScrolledCanvas c;
    c.top->setToolTip("<b>Amount</b> & more");
    QHelpEvent onField(QEvent::ToolTip, c.view->position({50, 30}).toPoint(),
                       c.view->mapToGlobal(c.view->position({50, 30}).toPoint()));
    QApplication::sendEvent(c.view, &onField);
    EXPECT_TRUE(onField.isAccepted());
    // QToolTip would take text with such tags for rich text. Converted from plain text, the tags
    // and the ampersand appear as typed.
    EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText("<b>Amount</b> & more", Qt::WhiteSpaceNormal));

    // A field without a tip, and the empty page, show none.
    QHelpEvent onOther(QEvent::ToolTip, c.view->position({250, 30}).toPoint(),
                       c.view->mapToGlobal(c.view->position({250, 30}).toPoint()));
    QApplication::sendEvent(c.view, &onOther);
    // A Qt event starts out accepted, so false means that it was turned down on the way.
    EXPECT_FALSE(onOther.isAccepted());
    // The earlier tip does not vanish at once, so the loop runs until it has gone.
    EXPECT_TRUE(runEventLoopUntil([] { return !QToolTip::isVisible(); }));
}

TEST(FormEditorViewTracking, AHeldDragPastTheVisibleAreaScrollsAndKeepsMoving) {
    ScrolledCanvas c;
    QScrollBar* bar = c.scroll.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    // Dividing by the zoom turns view pixels into page points. This is the page's visible bottom
    // only while the bar stands at 0, which is asserted above.
    const double visibleBottom = c.scroll.viewport()->height() / c.view->editor().zoomFactor();
    c.mouse(QEvent::MouseButtonPress, {30, 30});
    c.mouse(QEvent::MouseMove, {30, visibleBottom + 40});
    const double first = c.top->frame().y();
    // The pointer stays put below the view; the timer scrolls and drags on by itself.
    ASSERT_TRUE(runEventLoopUntil([&] { return bar->value() > 0; }));
    EXPECT_GE(c.top->frame().y(), first);
    c.mouse(QEvent::MouseButtonRelease, {30, visibleBottom + 40});
    // Read after the release: the value has to stay the same over further turns, which shows that
    // the timer stopped with the drag.
    const int scrolled = bar->value();
    runTurns(3);
    EXPECT_EQ(bar->value(), scrolled);
    // The steps made by the timer end under the same action name as an ordinary move.
    EXPECT_EQ(c.undo.undoActionName(), "Move");
}

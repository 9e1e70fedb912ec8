/*
 * Drives a stack of collapsible segments through its disclosure buttons and checks the layout, the
 * delegate calls and who owns the segment views. Panels serves as both data source and delegate,
 * and Stack puts the view in a shown scroll area and loads it. The stack only borrows the views it
 * shows: Panels keeps them, may destroy one while it is on show, and must get them back intact
 * after a reload.
 */
#include "platform/core/Log.h"
#include "uikit/ui/StackedView.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>

using namespace wf;

namespace {

// Segments with titles and views of given heights; counts what it is asked and what the delegate hears.
struct Panels : StackedViewDataSource, StackedViewDelegate {
    QStringList titles;
    QList<int> heights;
    // Owned here even while the stack shows them. In the tests Panels is declared before Stack and
    // so outlives it; a stack that deleted these views as its own children would have them freed
    // twice.
    std::map<int, std::unique_ptr<QWidget>> views;
    QSet<int> initiallyVisible;
    QStringList heard;
    int viewRequests = 0;

    int numberOfSegmentsForStackedView(StackedView&) override { return int(titles.size()); }
    QString titleForSegment(StackedView&, int i) override { return titles[i]; }
    QWidget* viewForSegment(StackedView&, int i) override {
        ++viewRequests;
        // A negative height stands for a segment without a view. The request has been counted by
        // then.
        if (heights[i] < 0)
            return nullptr;
        // The lookup adds an empty entry for a new segment, so a view is built on first request
        // and again after a reset(), and otherwise handed out unchanged.
        auto& view = views[i];
        if (!view) {
            view = std::make_unique<QLabel>(QStringLiteral("Panel %1").arg(i));
            view->resize(100, heights[i]);
        }
        return view.get();
    }
    bool segmentIsInitiallyVisible(StackedView&, int i) override { return initiallyVisible.contains(i); }
    void willExpandSegment(StackedView&, int i) override { heard << QStringLiteral("will expand %1").arg(i); }
    void didExpandSegment(StackedView&, int i) override { heard << QStringLiteral("did expand %1").arg(i); }
    void willCollapseSegment(StackedView&, int i) override { heard << QStringLiteral("will collapse %1").arg(i); }
    void didCollapseSegment(StackedView&, int i) override { heard << QStringLiteral("did collapse %1").arg(i); }
};

struct Stack {
    QScrollArea scroll;
    // Owned by the scroll area from setWidget() on, so it is not deleted here.
    StackedView* view = new StackedView;
    explicit Stack(Panels& panels) {
        scroll.resize(300, 400);
        scroll.setWidget(view);
        view->setDataSource(&panels);
        view->setDelegate(&panels);
        scroll.show();
        // Comes last because loading needs the data source, and the segments take their width from
        // the viewport.
        view->reloadSubviews();
    }
};

} // namespace

TEST(StackedView, DisclosureClicksExpandAndCollapseSegmentsAndTheStackFollows) {
    Panels panels;
    panels.titles = {"Balances", "", "Notes"};
    panels.heights = {50, 80, 30};
    Stack stack(panels);
    StackedView& view = *stack.view;
    const int width = stack.scroll.viewport()->width();
    EXPECT_EQ(view.height(), 3 * 24) << "collapsed segments take 24 points each";
    EXPECT_EQ(view.width(), width);
    EXPECT_EQ(view.titleView(1)->text(), "untitled");
    EXPECT_EQ(view.titleView(0)->font().pointSizeF(), 11);
    EXPECT_EQ(view.separators().size(), 2);
    EXPECT_EQ(view.disclosureButton(1)->geometry(), QRect(4, 24 + 6, 13, 13));
    EXPECT_EQ(view.separators()[0]->geometry(), QRect(0, 24, width, 2));

    view.disclosureButton(1)->click();
    EXPECT_TRUE(view.disclosureButton(1)->isChecked());
    EXPECT_EQ(panels.heard, QStringList({"will expand 1", "did expand 1"}));
    // An expanded segment takes 18 points plus its view's height, here 98, in place of the
    // collapsed 24: 146 in all.
    EXPECT_EQ(view.height(), 24 + (18 + 80) + 24);
    // The view keeps its height of 80, but its width of 100 gives way to the stack's, less 4
    // points at each side.
    EXPECT_EQ(view.segmentView(1)->geometry(), QRect(4, 24 + 18, width - 8, 80));
    EXPECT_EQ(view.titleView(2)->y(), 24 + 98 + 6) << "the segments below move down";

    view.disclosureButton(1)->click();
    EXPECT_EQ(view.height(), 3 * 24);
    EXPECT_EQ(panels.heard.mid(2), QStringList({"will collapse 1", "did collapse 1"}));
    EXPECT_FALSE(view.segmentView(1)->isVisible());
    view.disclosureButton(1)->click();
    // Two expansions, two requests: neither the collapse between them nor the first load asked for
    // a view.
    EXPECT_EQ(panels.viewRequests, 2) << "each expansion asks for the view again";

    // No view for a segment: logged, and the segment stays collapsed with its button off.
    panels.heights[2] = -1;
    log::Capture log;
    // The click itself switches the button on, so the stack has to switch it off again when no
    // view comes.
    view.disclosureButton(2)->click();
    EXPECT_FALSE(view.disclosureButton(2)->isChecked());
    EXPECT_TRUE(log.contains("Data source returned nil view for segment 2"));
    // Segment 1 is still expanded from the last click on it, hence the 98.
    EXPECT_EQ(view.height(), 24 + 98 + 24);

    // A view its owner destroys leaves its segment collapsed.
    panels.views[1].reset();
    // No event loop runs in between, so the stack must react while the view is being destroyed.
    EXPECT_FALSE(view.disclosureButton(1)->isChecked());
    EXPECT_EQ(view.height(), 3 * 24);

    // Reloading never deletes the data source's views.
    view.disclosureButton(0)->click();
    QPointer<QWidget> kept = panels.views[0].get();
    view.reloadSubviews();
    EXPECT_FALSE(kept.isNull());
    // No segment is initially visible here, so the reload does not take the view in again and it
    // is left without a parent.
    EXPECT_EQ(kept->parentWidget(), nullptr);
}

TEST(StackedView, InitialSegmentsEdgesAndRefusedTags) {
    Panels panels;
    panels.titles = {"Only"};
    panels.heights = {40};
    panels.initiallyVisible = {0};
    Stack stack(panels);
    EXPECT_TRUE(stack.view->disclosureButton(0)->isChecked());
    // No 24-point row is added: 18 + 40 = 58 is the whole stack.
    EXPECT_EQ(stack.view->height(), 18 + 40);
    EXPECT_TRUE(stack.view->separators().isEmpty()) << "a single segment has no separator";

    log::Capture log;
    QToolButton stray;
    stray.setProperty("segment", 5);
    stray.setChecked(true);
    // The tag comes from the button's "segment" property; with one segment only 0 is valid, so 5
    // is refused above the range and -1 below it.
    stack.view->toggleViewShown(&stray);
    EXPECT_TRUE(log.contains("toggleViewShown: invoked with a tag of 5"));
    EXPECT_FALSE(stack.view->loadViewForSegment(-1));
    EXPECT_EQ(stack.view->height(), 18 + 40) << "left as it was";

    Panels none;
    // No titles means no segments, and loading must cope with that.
    Stack empty(none);
    EXPECT_EQ(empty.view->height(), 0);
}

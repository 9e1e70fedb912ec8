#include "platform/core/Log.h"
#include "uikit/ui/PagedWindowController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

using namespace wf;

namespace {

// An assistant of pages "One"... whose delegate skips, refuses and keeps pages out of the history on request.
struct Assistant : PagedWindowControllerDelegate {
    PagedWindowController controller;
    std::vector<std::unique_ptr<QLabel>> pages;
    std::map<int, int> next; // page -> the page after it
    QSet<int> refused;       // pages that may not be entered
    QSet<int> keptOut;       // pages kept out of the history
    QList<int> loaded;
    int finished = 0;

    explicit Assistant(int count) {
        const QStringList titles{"One", "Two", "Three", "Four", "Five"};
        for (int i = 0; i < count; ++i) {
            pages.push_back(std::make_unique<QLabel>(titles[i]));
            controller.addPage(titles[i], pages.back().get());
        }
        controller.setDelegate(this);
    }
    std::optional<int> nextPageAfterPage(PagedWindowController&, int page) override {
        auto it = next.find(page);
        return it == next.end() ? std::nullopt : std::optional<int>(it->second);
    }
    std::optional<bool> shouldLoadPage(PagedWindowController&, int page) override { return !refused.contains(page); }
    std::optional<bool> shouldAddPageToHistory(PagedWindowController&, int page) override {
        return !keptOut.contains(page);
    }
    void didLoadPage(PagedWindowController&, int page) override { loaded.append(page); }
    void didFinishLastPage(PagedWindowController&) override { ++finished; }

    QString title() { return controller.pageTitle()->text(); }
    void pressNext() { controller.nextPageButton()->click(); }
    void pressPrevious() { controller.previousPageButton()->click(); }
    bool previousShown() {
        return controller.previousPageButton()->isEnabled() &&
               controller.previousPageButton()->isVisibleTo(controller.window());
    }
};

} // namespace

TEST(PagedWindowController, NextAndPreviousFollowTheDelegatesPathAndHistory) {
    Assistant a(5);
    a.next[0] = 2; // page 0 skips to page 2
    a.keptOut = {2};
    a.controller.showWindow();
    EXPECT_EQ(a.title(), "One");
    EXPECT_EQ(a.controller.currentPage(), 0);
    EXPECT_EQ(a.controller.lastPage(), 4);
    EXPECT_FALSE(a.previousShown());
    EXPECT_EQ(a.controller.pageHistoryCount(), 0);

    a.pressNext();
    EXPECT_EQ(a.title(), "Three");
    EXPECT_EQ(a.controller.pageBox()->currentWidget(), a.pages[2].get());
    EXPECT_TRUE(a.previousShown());
    a.pressNext();
    EXPECT_EQ(a.title(), "Four");
    EXPECT_EQ(a.controller.pageHistory(), QList<int>({0})) << "page 2 is kept out of the history";

    // Refused: page, title, Next and history stay; Previous shows.
    a.refused = {4};
    a.pressNext();
    EXPECT_EQ(a.title(), "Four");
    EXPECT_EQ(a.controller.currentPage(), 3);
    EXPECT_EQ(a.controller.pageHistory(), QList<int>({0}));

    // Previous skips the page kept out and, back on page 0, hides itself.
    a.pressPrevious();
    EXPECT_EQ(a.title(), "One");
    EXPECT_FALSE(a.previousShown());
    EXPECT_EQ(a.controller.pageBox()->count(), 1) << "one page in the box at a time";

    // A page refused on the way back goes back on the history.
    a.pressNext();
    a.pressNext();
    a.refused = {0};
    a.pressPrevious();
    EXPECT_EQ(a.title(), "Four");
    EXPECT_EQ(a.controller.pageHistory(), QList<int>({0}));
    EXPECT_FALSE(a.previousShown()) << "follows the page popped, 0";
    a.refused.clear();

    // Next to a page that does not exist is logged and refused.
    log::Capture log;
    a.next[3] = 99;
    a.pressNext();
    EXPECT_EQ(a.controller.currentPage(), 3);
    EXPECT_TRUE(log.contains("No page 99"));
    a.next.erase(3);

    a.pressNext();
    EXPECT_EQ(a.title(), "Five");
    a.pressNext();
    EXPECT_EQ(a.finished, 1);
    EXPECT_FALSE(a.controller.window()->isVisible()) << "the last page's Next closes the assistant";
    EXPECT_EQ(a.controller.currentPage(), a.controller.lastPage());
}

TEST(PagedWindowController, EdgesOfThePath) {
    // Previous with an empty history, reachable once Next was refused on the first page, only hides Previous.
    Assistant a(3);
    a.refused = {1};
    a.controller.showWindow();
    a.pressNext();
    EXPECT_TRUE(a.previousShown());
    a.pressPrevious();
    EXPECT_FALSE(a.previousShown());
    EXPECT_EQ(a.title(), "One");

    // A forced load asks nothing, pushes nothing, yet the delegate hears of it.
    a.loaded.clear();
    EXPECT_TRUE(a.controller.loadPage(1, true));
    EXPECT_EQ(a.loaded, QList<int>({1}));
    EXPECT_EQ(a.controller.pageHistoryCount(), 0);

    // The pages stay their owner's.
    QPointer<QLabel> page = a.pages[1].get();
    a.controller.window();
    {
        Assistant single(1);
        single.controller.showWindow();
        EXPECT_EQ(single.title(), "One");
        single.pressNext();
        EXPECT_EQ(single.finished, 1);
    }
    Assistant none(0);
    none.controller.showWindow();
    EXPECT_EQ(none.finished, 1) << "no pages: finished as soon as the window loads";
    EXPECT_FALSE(page.isNull());
}

// Return that the page's field does not take presses Next, the window's default button; a disabled Next is not
// pressed.
TEST(PagedWindowController, ReturnInAPageFieldPressesNext) {
    PagedWindowController controller;
    QWidget first, second;
    auto* field = new QLineEdit(&first);
    (new QVBoxLayout(&first))->addWidget(field);
    controller.addPage("One", &first);
    controller.addPage("Two", &second);
    controller.showWindow();
    auto pressReturn = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &key);
    };
    controller.setNextPageButtonEnabled(false);
    pressReturn();
    EXPECT_EQ(controller.currentPage(), 0);
    controller.setNextPageButtonEnabled(true);
    pressReturn();
    EXPECT_EQ(controller.currentPage(), 1);
    EXPECT_EQ(controller.pageTitle()->text(), "Two");
}

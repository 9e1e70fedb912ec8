/*
 * Checks the order of pages behind the window's Back and Forward. PageHistory keeps the sequence
 * but not the current page: callers hold that themselves and pass it in with each question or
 * addition. Adding a page cuts off what follows the reference page, and a page shown again is
 * removed first so that it appears once.
 */
#include "library/PageHistory.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

struct Page {
    char name;
};

QString names(const PageHistory<Page>& history) {
    QString result;
    for (Page* page : history.pages())
        result += QLatin1Char(page->name);
    return result;
}

// Shows a page as the window does: a reused page leaves the history first, then the page goes in after the
// reference (the page current before the load).
void show(PageHistory<Page>& history, Page* page, Page*& current) {
    history.remove(page);
    history.add(page, current);
    current = page;
}

TEST(PageHistory, ShowingPagesCutsAfterThePageCurrentBeforeTheLoad) {
    Page a{'A'}, b{'B'}, c{'C'}, d{'D'};
    struct Case {
        const char* title;
        int backs;
        Page* shown;
        const char* expected;
    };
    // The third case starts as ABC with A current. Removing A leaves BC, so the reference is no
    // longer found, nothing is cut and A goes to the end: BCA. In the second, C is removed and
    // added after A, which cuts B.
    const Case cases[] = {
        {"a new page after two Backs drops B and C", 2, &d, "AD"},
        {"C again after two Backs is reused, B dropped", 2, &c, "AC"},
        {"A again after two Backs moves to the end", 2, &a, "BCA"},
        {"the current page again moves to the end", 0, &c, "ABC"},
        {"one Back then a new page", 1, &d, "ABD"},
    };
    for (const Case& test : cases) {
        PageHistory<Page> history;
        Page* current = nullptr;
        for (Page* page : {&a, &b, &c})
            show(history, page, current);
        // Asking for the destination moves nothing by itself; the step back happens when current
        // is assigned.
        for (int i = 0; i < test.backs; ++i)
            current = history.backwardDestination(current);
        // A slow load installs no pane while it runs; the reference stays the page current before it.
        Page* reference = current;
        current = nullptr;
        history.remove(test.shown);
        history.add(test.shown, reference);
        EXPECT_EQ(names(history), test.expected) << test.title;
    }
}

TEST(PageHistory, ForwardBackAndTheirValidation) {
    Page a{'A'}, b{'B'}, stray{'S'};
    PageHistory<Page> history;
    EXPECT_FALSE(history.canGoBackward(nullptr));
    EXPECT_FALSE(history.canGoForward(nullptr));
    history.add(&a, nullptr);
    history.add(&b, &a);
    EXPECT_EQ(history.backwardDestination(&b), &a);
    EXPECT_EQ(history.backwardDestination(&a), nullptr);
    EXPECT_EQ(history.forwardDestination(&a), &b);
    EXPECT_EQ(history.forwardDestination(&b), nullptr);
    // A page outside the history has no neighbours, so both directions give null.
    EXPECT_EQ(history.forwardDestination(&stray), nullptr);
    EXPECT_EQ(history.backwardDestination(&stray), nullptr);
    EXPECT_TRUE(history.canGoBackward(&b));
    EXPECT_FALSE(history.canGoForward(&b));
    EXPECT_TRUE(history.canGoForward(&a));
    EXPECT_FALSE(history.canGoBackward(&a));
    EXPECT_EQ(history.newest([](Page*) { return true; }), &b);
    EXPECT_ANY_THROW(history.add(nullptr, &b));
}

} // namespace

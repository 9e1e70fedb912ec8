/*
 * Moves an assistant between its pages. Next and Previous both go through loadPage, which asks the
 * hook and shows the page; m_history keeps the pages left. initialisePages must run first: until
 * then there are no pages, and Next finishes at once, as it does for a count of 0.
 */
#include "uikit/PagedNavigation.h"

#include "platform/core/Log.h"

namespace wf {

void PagedNavigation::initialisePages(int pageCount) {
    m_pageCount = std::max(0, pageCount);
    m_currentPage = -1;
    m_lastPage = m_pageCount - 1;
    m_historyReady = false;
    m_history.clear();
    nextPage();
    setPreviousPageButtonShown(false);
    // The history starts only now: the page -1 never enters it.
    m_history.clear();
    m_historyReady = true;
}

bool PagedNavigation::loadPage(int page, bool force) {
    if (page < 0 || page >= m_pageCount) {
        log::error(QStringLiteral("No page %1 in an assistant of %2 pages").arg(page).arg(m_pageCount));
        return false;
    }
    if (!force && !shouldLoadPage(page))
        return false;
    showPage(page);
    setNextPageButtonEnabled(true);
    m_currentPage = page;
    didLoadPage(page);
    return true;
}

void PagedNavigation::nextPage() {
    // Copied first, because loadPage overwrites m_currentPage and the history needs the page being
    // left.
    const int left = m_currentPage;
    if (left >= m_lastPage) {
        didFinishLastPage();
        finish();
        return;
    }
    // Shown before the next page is tried: it stays shown when the page is refused.
    setPreviousPageButtonShown(true);
    if (loadPage(nextPageAfterPage(left)))
        pushPageHistory(left);
}

void PagedNavigation::previousPage() {
    if (m_history.isEmpty()) {
        setPreviousPageButtonShown(false);
        return;
    }
    const int page = popPageHistory();
    // A refused page goes back on the history, if the hook still admits it, so that another
    // Previous can try it again.
    if (!loadPage(page))
        pushPageHistory(page);
    setPreviousPageButtonShown(page > 0);
}

void PagedNavigation::pushPageHistory(int page) {
    if (shouldAddPageToHistory(page) && m_historyReady)
        m_history.append(page);
}

int PagedNavigation::popPageHistory() { return m_history.isEmpty() ? -1 : m_history.takeLast(); }

void PagedNavigation::clearPageHistory() {
    m_history.clear();
    setPreviousPageButtonShown(m_currentPage > 0 && !m_history.isEmpty());
}

} // namespace wf

#pragma once

#include <QList>

namespace wf {

// The path through an assistant's pages: Next asks which page follows and whether it may be entered, and keeps
// the page left in a history that Previous retraces; pages may be kept out of the history so Previous skips
// them. The hooks answer for a delegate; the window shows what the navigation decides.
class PagedNavigation {
public:
    virtual ~PagedNavigation() = default;

    // Starts on the first page: current page -1, last page the count less one, Next, then Previous hidden
    // and the history empty.
    void initialisePages(int pageCount);
    int currentPage() const { return m_currentPage; }
    int lastPage() const { return m_lastPage; }
    void setLastPage(int page) { m_lastPage = page; }
    int pageCount() const { return m_pageCount; }

    // Shows the page unless the hook refuses it (a forced load does not ask); false when not shown. A page
    // outside 0...the page count less one is logged and refused.
    bool loadPage(int page, bool force = false);
    void nextPage();
    // With an empty history, does nothing but hide Previous.
    void previousPage();

    int pageHistoryCount() const { return int(m_history.size()); }
    const QList<int>& pageHistory() const { return m_history; }
    void pushPageHistory(int page);
    // The last entry, removed; -1 for an empty history.
    int popPageHistory();
    void clearPageHistory();

protected:
    // The hooks, answering for the delegate.
    virtual int nextPageAfterPage(int page) { return page + 1; }
    virtual bool shouldLoadPage(int page) { return true; }
    virtual bool shouldAddPageToHistory(int page) { return true; }
    virtual void didLoadPage(int page) {}
    virtual void didFinishLastPage() {}

    // What the window does.
    virtual void showPage(int page) = 0;
    virtual void setPreviousPageButtonShown(bool shown) = 0;
    virtual void setNextPageButtonEnabled(bool enabled) = 0;
    virtual void finish() = 0;

private:
    QList<int> m_history;
    int m_currentPage = -1;
    int m_lastPage = -1;
    int m_pageCount = 0;
    bool m_historyReady = false;
};

} // namespace wf

#include "register/RegisterSearch.h"

#include "foundation/CountText.h"
#include "foundation/TimerQueue.h"
#include "platform/core/Clock.h"
#include "register/LedgerTransactionsViewController.h"
#include "uikit/OutlineEnumerator.h"

#include <QCoreApplication>

namespace wf {

namespace {
QString localized(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
} // namespace

RegisterSearch::RegisterSearch(LedgerTransactionsViewController& pane) : m_pane(pane) {}

RegisterSearch::~RegisterSearch() { cancel(); }

void RegisterSearch::setSearchString(const QString& text) {
    const bool clearing = text.isEmpty() && !m_searchString.isEmpty();
    m_searchString = text;
    if (clearing && m_clearSearchFields)
        m_clearSearchFields();
}

QString RegisterSearch::progressCaption(unsigned done, unsigned total) {
    if (total == 0)
        return {};
    return localized("Searching %1 of %2 items... (%3%)")
        .arg(groupedCount(done), groupedCount(total))
        .arg(quint64(done) * 100 / total);
}

bool RegisterSearch::rowMatches(OutlineItem& item, const QStringList& columns, const QMap<QString, double>& widths,
                                const QString& text) const {
    std::vector<double> inOrder;
    for (const QString& identifier : columns)
        inOrder.push_back(widths.value(identifier, 1e9));
    return rowMatches(item, columns, inOrder, text);
}

bool RegisterSearch::rowMatches(OutlineItem& item, const QStringList& columns, const std::vector<double>& widths,
                                const QString& text) const {
    if (columns.constData() != m_foundFor.constData() || columns.size() != m_foundFor.size() ||
        m_foundVersion != m_pane.tableColumnsVersion()) {
        m_foundColumns.clear();
        for (const QString& identifier : columns)
            m_foundColumns.push_back(&m_pane.columnFor(identifier));
        m_foundFor = columns;
        m_foundVersion = m_pane.tableColumnsVersion();
    }
    const RegisterColumn::Row row = RegisterColumn::rowOf(item);
    for (std::size_t i = 0; i < m_foundColumns.size(); ++i) {
        // The text as the cell shows it at its width: dates in the style that fits, amounts formatted.
        if (m_foundColumns[i]->showsText(item, row, widths[i], text))
            return true;
    }
    return false;
}

void RegisterSearch::performSearch(const QString& text) {
    if (text.isEmpty()) {
        endSearch();
        return;
    }
    // A new search takes the place of one still running: only the last typed text is applied.
    cancel();
    if (m_searchString.isEmpty())
        rememberHiddenRows();
    m_pane.outlineController()->unhideAll();
    hideRememberedRows();
    setSearchString(text);
    // The shown columns with a definition, and their widths, read once for every row.
    m_columns.clear();
    for (const QString& identifier : m_pane.view() ? m_pane.view()->tableColumnIdentifiers() : QStringList())
        if (!identifier.isEmpty() && m_pane.tableColumnWithIdentifier(identifier))
            m_columns << identifier;
    const QMap<QString, double> widths = m_pane.columnWidths();
    m_widths.clear();
    for (const QString& identifier : std::as_const(m_columns))
        m_widths.push_back(widths.value(identifier, 1e9));
    m_rows.clear();
    m_found.clear();
    m_rows.reserve(std::size_t(std::max<qint64>(0, m_pane.outlineController()->totalNumberOfItems())));
    // Rows the user hid are not searched.
    for (OutlineEnumerator e = m_pane.outlineController()->depthFirstEnumerator();
         OutlineItemPtr item = e.nextObject();) {
        if (item->hidden()) {
            e.skipDescendents();
            continue;
        }
        m_rows.push_back(item);
    }
    // The queue carries blocks of rows, a few hundred of a long list each: an object per row would cost the queue
    // more than most rows cost to search. A short list goes row by row.
    const std::size_t rows = m_rows.size();
    const std::size_t block = std::max<std::size_t>(1, rows / BlocksOfALongList);
    QVariantList indexes;
    indexes.reserve(qsizetype((rows + block - 1) / block));
    for (std::size_t first = 0; first < rows; first += block)
        indexes << qulonglong(first);
    m_longestSlice = 0;
    m_queue = TimerQueue::create(this);
    m_queue->setProcessingInterval(m_sliceInterval);
    m_queue->setModalScope(ModalScope::shownBooks(m_pane.document()));
    const QString needle = text;
    m_queue->setDidProcessObjectSelector([this, needle, block](TimerQueue&, const QVariant& object) {
        const std::size_t first = std::size_t(object.toULongLong());
        for (std::size_t index = first; index < std::min(first + block, m_rows.size()); ++index) {
            // A row that left the tree meanwhile is skipped.
            if (OutlineItemPtr row = m_rows[index].lock(); row && rowMatches(*row, m_columns, m_widths, needle))
                m_found.push_back(row);
        }
    });
    m_queue->setDidSuspendSelector([this, rows, block](TimerQueue& queue) {
        const double now = Clock::current().now();
        m_longestSlice = std::max(m_longestSlice, now - m_sliceStart);
        m_sliceStart = now;
        if (LedgerView* view = m_pane.view())
            view->setStatusCaption(
                progressCaption(unsigned(std::min(std::size_t(queue.currentIndex()) * block, rows)), unsigned(rows)));
    });
    m_queue->setDidFinishSelector([this](TimerQueue&) { finish(); });
    if (indexes.isEmpty()) {
        finish();
        return;
    }
    m_queue->addObjects(indexes);
    m_sliceStart = Clock::current().now();
    m_queue->beginProcessingInBackground(true);
}

void RegisterSearch::finish() {
    m_longestSlice = std::max(m_longestSlice, Clock::current().now() - m_sliceStart);
    std::shared_ptr<TimerQueue> queue = std::move(m_queue);
    if (queue)
        queue->setIsTimerInstalled(false);
    OutlineItemList found;
    found.reserve(qsizetype(m_found.size()));
    for (const OutlineItemPtr& row : m_found)
        if (row->rootContainer() == m_pane.outlineController().get())
            found << row;
    // Their room goes too: a search of a long list holds a row each only while it runs.
    m_found = {};
    m_rows = {};
    // The tree's selection alone decides what stays shown; the view's is cleared at the end, so it is not
    // selected row by row on the way (thousands of found rows).
    OutlineController& tree = *m_pane.outlineController();
    tree.replaceSelection(found);
    tree.focusOnSelection();
    // A found group shows whole, but not a row of it the user hid.
    hideRememberedRows();
    afterHiding();
}

void RegisterSearch::rememberHiddenRows() {
    m_hiddenByUser.clear();
    for (OutlineEnumerator e = m_pane.outlineController()->depthFirstEnumerator();
         OutlineItemPtr item = e.nextObject();)
        if (item->hidden()) {
            m_hiddenByUser.push_back(item);
            e.skipDescendents();
        }
}

void RegisterSearch::hideRememberedRows() {
    const OutlineController* tree = m_pane.outlineController().get();
    for (const std::weak_ptr<OutlineItem>& weak : m_hiddenByUser)
        if (OutlineItemPtr row = weak.lock(); row && row->rootContainer() == tree && !row->hidden())
            row->setHidden(true);
}

void RegisterSearch::endSearch() {
    // No search to end: a field emptied before Return leaves the rows the user hid as they are.
    if (m_searchString.isEmpty() && !m_queue)
        return;
    cancel();
    showRowsNotHidden();
    m_hiddenByUser.clear();
}

void RegisterSearch::cancel() {
    if (!m_queue)
        return;
    std::shared_ptr<TimerQueue> queue = std::move(m_queue);
    queue->setDidFinishSelector({});
    queue->setDidSuspendSelector({});
    queue->setDidProcessObjectSelector({});
    queue->invalidate();
    m_rows = {};
    m_found = {};
}

void RegisterSearch::rowsWillReload() {
    if (!m_queue)
        return;
    cancel();
    if (LedgerView* view = m_pane.view())
        view->setStatusCaption({});
}

void RegisterSearch::afterHiding() {
    OutlineController& tree = *m_pane.outlineController();
    LedgerView* view = m_pane.view();
    if (view)
        view->reloadData();
    if (view)
        view->setSelectedItems({});
    tree.replaceSelection({});
    m_pane.captions().refreshStatusBarCaption();
}

void RegisterSearch::hideSelection() {
    cancel();
    m_pane.commitEditing();
    OutlineController& tree = *m_pane.outlineController();
    if (LedgerView* view = m_pane.view())
        tree.replaceSelection(view->selectedItems());
    // Rows hidden while a search's result shows stay hidden when the search is cleared.
    if (!m_searchString.isEmpty())
        for (const OutlineItemPtr& row : tree.selectedItems())
            m_hiddenByUser.push_back(row);
    tree.hideSelection();
    afterHiding();
}

void RegisterSearch::focusOnSelection() {
    cancel();
    m_pane.commitEditing();
    OutlineController& tree = *m_pane.outlineController();
    if (LedgerView* view = m_pane.view())
        tree.replaceSelection(view->selectedItems());
    tree.focusOnSelection();
    afterHiding();
}

void RegisterSearch::showAll() {
    cancel();
    m_hiddenByUser.clear();
    showRowsNotHidden();
}

void RegisterSearch::showRowsNotHidden() {
    setSearchString({});
    OutlineController& tree = *m_pane.outlineController();
    if (LedgerView* view = m_pane.view())
        view->setSelectedItems({});
    tree.replaceSelection({});
    tree.unhideAll();
    hideRememberedRows();
    if (LedgerView* view = m_pane.view())
        view->reloadData();
    m_pane.captions().refreshStatusBarCaption();
    m_pane.expandGroupItemsIfNeeded();
}

} // namespace wf

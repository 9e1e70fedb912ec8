/*
 * Lays an overlay that ignores the mouse over a list's viewport and keeps it matched to the list's
 * size and scrolling. show comes first; until then, and after remove, follow does nothing. The
 * pages are worked out only when follow is told to recalculate, so a caller shows the overlay and
 * then follows once with that set.
 */
#include "library/ui/ListPageBreaks.h"

#include "platform/core/PrintInfo.h"
#include "uikit/ui/ListPrinting.h"
#include "uikit/ui/PageBreakView.h"

#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

namespace wf {

void ListPageBreaks::show(QAbstractItemView* list) {
    remove();
    list->clearFocus();
    auto* overlay = new PageBreakView(list->viewport());
    overlay->setObjectName(QStringLiteral("PageBreakView"));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view = overlay;
    overlay->show();
    overlay->raise();
}

void ListPageBreaks::follow(QAbstractItemView* list, const PrintInfo& info, PageHeadingSource* heading,
                            bool recalculate) {
    if (!m_view || !list)
        return;
    QWidget* viewport = list->viewport();
    if (m_view->geometry() != viewport->rect())
        m_view->setGeometry(viewport->rect());
    const QPointF origin(list->horizontalScrollBar()->value(), list->verticalScrollBar()->value());
    if (m_view->boundsOrigin() != origin)
        m_view->setBoundsOrigin(origin);
    if (recalculate) {
        std::optional<ListPrinting> printing;
        if (auto* tree = qobject_cast<QTreeView*>(list))
            printing.emplace(tree);
        else if (auto* table = qobject_cast<QTableView*>(list))
            printing.emplace(table);
        if (printing) {
            printing->setHeadingSource(heading);
            m_view->recalculatePageRects(info, printing->pageBreakDelegate());
        }
    }
    m_view->raise();
}

void ListPageBreaks::remove() {
    // The overlay is the viewport's child and may have gone with it; the QPointer is then null and
    // the delete does nothing.
    delete m_view.data();
    m_view = nullptr;
}

} // namespace wf

/*
 * Paints page rectangles as numbered frames, either over a scrolling list or in a widget placed by
 * its caller. The rectangles stay in list coordinates; scrolling changes the origin, which
 * painting subtracts. Scroll bar signals and viewport resizes lead to followList, which works out
 * the origin, and setBoundsOrigin asks for a repaint if it differs.
 */
#include "uikit/ui/PageBreakView.h"

#include "uikit/PageGeometry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

namespace wf {

PageBreakView::PageBreakView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

PageBreakView::PageBreakView(QAbstractItemView* list) : PageBreakView(list->viewport()) {
    m_list = list;
    list->viewport()->installEventFilter(this);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followList(); });
    connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { followList(); });
    setGeometry(list->viewport()->rect());
    followList();
    show();
    raise();
}

void PageBreakView::setPageRects(const QList<QRectF>& rects) {
    if (rects == m_pageRects)
        return;
    m_pageRects = rects;
    update();
}

void PageBreakView::recalculatePageRects(const PrintInfo& info, const PageBreaks::Delegate& delegate) {
    setPageRects(PageBreaks::pageRects(PageGeometry::fromPrintInfo(info).printable, delegate));
}

void PageBreakView::setBoundsOrigin(const QPointF& origin) {
    if (origin == m_origin)
        return;
    m_origin = origin;
    update();
}

void PageBreakView::followList() {
    if (!m_list)
        return;
    // The list's first row and column give how far it has scrolled.
    QPointF origin;
    if (auto* tree = qobject_cast<QTreeView*>(m_list.data()))
        origin.setX(tree->header()->offset());
    else if (auto* table = qobject_cast<QTableView*>(m_list.data()))
        origin.setX(table->horizontalHeader()->offset());
    // visualRect answers in viewport coordinates, so a first row scrolled 50 pixels up has its top
    // at -50 and gives an origin of 50. A list without rows leaves y at 0.
    if (QAbstractItemModel* model = m_list->model(); model && model->rowCount(m_list->rootIndex()) > 0)
        origin.setY(-m_list->visualRect(model->index(0, 0, m_list->rootIndex())).top());
    setBoundsOrigin(origin);
}

bool PageBreakView::eventFilter(QObject* watched, QEvent* event) {
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::Resize) {
        setGeometry(m_list->viewport()->rect());
        followList();
    }
    return QWidget::eventFilter(watched, event);
}

QFont PageBreakView::labelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(36);
    font.setBold(true);
    return font;
}

QString PageBreakView::label(int page, double width, const QFont& font) {
    const QString full = QApplication::translate("PageBreakView", "Page %1").arg(page);
    // Just the full text is measured: if "Page 12" is wider than the page, the result is "12",
    // even where that is too wide as well.
    if (QFontMetricsF(font).horizontalAdvance(full) > width)
        return QString::number(page);
    return full;
}

void PageBreakView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = labelFont();
    painter.setFont(font);
    if (m_pageRects.isEmpty()) {
        painter.setPen(Qt::darkGray);
        const QRectF lower(0, height() / 2.0, width(), height() / 2.0);
        painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop,
                         QApplication::translate("PageBreakView", "No Pages to Print"));
        return;
    }
    // With an origin of (0, 750), a page starting at y 800 is drawn at y 50. The exposed rectangle
    // arrives in widget coordinates, so it moves the other way to be compared with the page
    // rectangles.
    painter.translate(-m_origin);
    const QRectF exposed = QRectF(event->rect()).translated(m_origin);
    for (int k = 1; k <= m_pageRects.size(); ++k) {
        const QRectF& r = m_pageRects[k - 1];
        // The pen is 2 wide and centred on the edge, so a page just outside the exposed area can
        // still have part of its frame in it.
        if (!r.intersects(exposed.adjusted(-2, -2, 2, 2)))
            continue;
        painter.setPen(Qt::darkGray);
        // For a page 800 high the text box starts 382 below its top, (800 - 36) / 2, which centres
        // the font's 36 pixels. The box is twice that height, leaving room for descenders.
        painter.drawText(QRectF(r.x(), r.y() + (r.height() - 36) / 2, r.width(), 72), Qt::AlignHCenter | Qt::AlignTop,
                         label(k, r.width(), font));
        painter.setPen(QPen(frameColour(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    }
}

} // namespace wf

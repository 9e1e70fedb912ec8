#include "uikit/ui/PagesView.h"

#include "platform/core/CommandNames.h"
#include "platform/core/Log.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/SheetPresenter.h"
#include "platform/desktop/WindowController.h"
#include "uikit/PageTiling.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <cmath>
#include <optional>
#include <utility>

namespace wf {

FlippedView::FlippedView(const QRectF& frame, QGraphicsItem* parent) : QGraphicsItem(parent) {
    setFlag(ItemHasNoContents);
    setFrame(frame);
}

void FlippedView::setFrame(const QRectF& frame) {
    prepareGeometryChange();
    setPos(frame.topLeft());
    m_size = frame.size();
}

PageView::PageView(const QRectF& frame, const QRectF& bounds)
    : m_size(frame.size()), m_bounds(bounds.isEmpty() ? QRectF(QPointF(0, 0), frame.size()) : bounds) {
    setPos(frame.topLeft());
    m_content = new FlippedView(m_bounds, this);
    m_content->setPos(0, 0);
    // The content is drawn in the bounds' coordinates, scaled to the frame.
    QTransform transform;
    transform.scale(m_size.width() / m_bounds.width(), m_size.height() / m_bounds.height());
    transform.translate(-m_bounds.x(), -m_bounds.y());
    m_content->setTransform(transform);
}

void PageView::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    if (PagesView::isPrintingItem(this))
        return;
    const QRectF sheet(0, 0, std::round(m_size.width()), std::round(m_size.height()));
    if (!sheet.intersects(option->exposedRect))
        return;
    painter->fillRect(sheet, Qt::white);
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
}

QString PageCellsView::fittedText(const QString& text, qreal width, const QFontMetricsF& metrics) {
    // Text wider than its cell would run out of it, right-aligned text out at its left into the next cell or off
    // the page: it is cut at its end instead, as the lists on screen do.
    // Most cells are far wider than their text: no glyph is wider than the widest, so those need no measuring.
    if (qreal(text.size()) * metrics.maxWidth() <= width || metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(0, width));
}

PageCellsView::PageCellsView(const QSizeF& size, std::shared_ptr<const PageCellStyles> styles, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_size(size), m_styles(std::move(styles)) {}

void PageCellsView::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // Cells are clipped to the area they were laid out for, as a column cut at the page's edge must be.
    painter->save();
    painter->setClipRect(boundingRect(), Qt::IntersectClip);
    for (const QRectF& bar : m_bars)
        painter->fillRect(bar, Qt::black);
    for (const PageImage& image : m_images) {
        if (image.pixmap.isNull())
            continue;
        const QSizeF size = image.pixmap.deviceIndependentSize().scaled(image.rect.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size.boundedTo(image.pixmap.deviceIndependentSize()));
        target.moveCenter(image.rect.center());
        if (image.alignment & Qt::AlignLeft)
            target.moveLeft(image.rect.left());
        else if (image.alignment & Qt::AlignRight)
            target.moveRight(image.rect.right());
        painter->drawPixmap(target, image.pixmap, image.pixmap.rect());
    }
    int current = -1;
    std::optional<QFontMetricsF> metrics;
    const QRectF exposed = option ? option->exposedRect : boundingRect();
    for (const PageCell& cell : m_cells) {
        const QRectF rect = cell.rect();
        if (cell.text.isEmpty() || !rect.intersects(exposed))
            continue;
        const PageCellStyle& style = (*m_styles)[cell.style];
        if (style.background.isValid())
            painter->fillRect(rect, style.background);
        if (cell.style != current) {
            current = cell.style;
            painter->setFont(style.font);
            painter->setPen(style.colour);
            // Measured on the device drawn on: a printer's text may run wider than the screen's.
            metrics.emplace(style.font, painter->device());
        }
        painter->drawText(rect, int(cell.alignment) | Qt::TextSingleLine,
                          fittedText(cell.text, rect.width(), *metrics));
    }
    painter->restore();
}

namespace {
const char* const PrintingProperty = "wfPrintingPages";
} // namespace

PagesView::PagesView(QWidget* parent) : QGraphicsView(parent), m_scene(new QGraphicsScene(this)) {
    // Pages are found by walking the top-level pages, each clipping its own items: a tree index of every item
    // is rebuilt whole each time the growing pages widen the scene, which during a long layout held the window
    // for tens of milliseconds at a time.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(m_scene);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::ClickFocus);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    ActionRouter::setResponderForWidget(this, this);
    registerAction(cmd::Print, [this](const ActionSender&) { print(); });
}

PagesView::~PagesView() { ActionRouter::setResponderForWidget(this, nullptr); }

void PagesView::setZoomFactor(double factor) {
    if (!PageTiling::isValidZoom(factor))
        return;
    m_zoomFactor = factor;
    setTransform(QTransform::fromScale(factor, factor));
    updateBounds();
}

void PagesView::setInterpageSpacing(const QSizeF& spacing) {
    m_spacing = spacing;
    tile();
}

void PagesView::addPage(PageView* page) {
    // Placed where tiling puts it before it joins the scene: pages that come one by one during a long layout
    // are read in place, and the tiling at the end moves none of them.
    const QRectF previous = m_pages.isEmpty() ? QRectF() : m_pages.last()->frame();
    page->setFrameOrigin(
        PageTiling::nextFrame(previous, page->frame().size(), m_spacing, maximumViewportSize().width()).topLeft());
    m_scene->addItem(page);
    m_pages.append(page);
}

void PagesView::removeAllPages() {
    const QList<PageView*> pages = std::exchange(m_pages, {});
    for (PageView* page : pages) {
        m_scene->removeItem(page);
        delete page;
    }
    // A new layout is read from its first page.
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void PagesView::tile() {
    QList<QSizeF> sizes;
    sizes.reserve(m_pages.size());
    for (PageView* page : m_pages)
        sizes.append(page->frame().size());
    // The width the viewport has without scroll bars, laid out or not yet.
    const QList<QRectF> frames = PageTiling::tile(sizes, m_spacing, maximumViewportSize().width());
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setFrameOrigin(frames[i].topLeft());
    updateBounds();
}

void PagesView::updateBounds() {
    QList<QRectF> frames;
    frames.reserve(m_pages.size());
    for (PageView* page : m_pages)
        frames.append(page->frame());
    // A view showing the top left of the desk keeps showing it: the bounds begin above the first page or level
    // with it, as the width wraps the first row, and a scroll position kept by number would hide the margin above
    // the first page in one window and show it in another.
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const bool atTop = vertical->value() <= vertical->minimum();
    const bool atLeft = horizontal->value() <= horizontal->minimum();
    // The view repaints what a new rectangle moves or shows; pages added out of sight repaint nothing.
    setSceneRect(PageTiling::bounds(frames, m_spacing));
    if (atTop)
        vertical->setValue(vertical->minimum());
    if (atLeft)
        horizontal->setValue(horizontal->minimum());
}

QSizeF PagesView::frameSize() const { return PageTiling::frameSize(sceneRect(), m_zoomFactor); }

QRectF PagesView::rectForPage(int page) const {
    if (page < 1 || page > m_pages.size()) {
        log::warning(QStringLiteral("rectForPage ignoring invalid page number (%1)").arg(page));
        return {};
    }
    return m_pages[page - 1]->frame();
}

PrintInfo PagesView::printInfo() const {
    PrintInfo info;
    WindowController* controller = WindowController::forWindow(window());
    if (!controller)
        controller = WindowController::forWindow(MainWindowTracker::shared().mainWindow());
    if (controller && controller->document()) {
        const QVariant stored = controller->document()->property("printInfo");
        if (stored.canConvert<PrintInfo>())
            info = stored.value<PrintInfo>();
    }
    info.setMargins(QMarginsF(0, 0, 0, 0));
    info.setHorizontallyCentered(false);
    info.setVerticallyCentered(false);
    info.setHorizontalPagination(PrintInfo::AutoPagination);
    info.setVerticalPagination(PrintInfo::AutoPagination);
    return info;
}

bool PagesView::isPrintingItem(const QGraphicsItem* item) {
    return item->scene() && item->scene()->property(PrintingProperty).toBool();
}

namespace {
// Paints an item and its children in stacking order, each in its own coordinates. Walking the page's own
// items, rather than asking the scene what lies under the page, keeps a page's cost to its own items.
void paintItemTree(QPainter& painter, QGraphicsItem* item, bool atOrigin) {
    if (!item->isVisible())
        return;
    painter.save();
    const QTransform local =
        atOrigin ? item->transform() : item->transform() * QTransform::fromTranslate(item->x(), item->y());
    painter.setWorldTransform(local, true);
    if (!(item->flags() & QGraphicsItem::ItemHasNoContents)) {
        QStyleOptionGraphicsItem option;
        option.exposedRect = item->boundingRect();
        option.rect = option.exposedRect.toAlignedRect();
        item->paint(&painter, &option, nullptr);
    }
    QList<QGraphicsItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](QGraphicsItem* a, QGraphicsItem* b) { return a->zValue() < b->zValue(); });
    for (QGraphicsItem* child : children)
        paintItemTree(painter, child, false);
    painter.restore();
}
} // namespace

void PagesView::drawPage(QPainter& painter, int page) {
    if (page < 1 || page > m_pages.size())
        return;
    m_printing = true;
    m_scene->setProperty(PrintingProperty, true);
    paintItemTree(painter, m_pages[page - 1], true);
    m_scene->setProperty(PrintingProperty, false);
    m_printing = false;
}

void PagesView::print(std::function<void(const PrintResult&)> completion) {
    QWidget* sheetWindow = window();
    if (m_pages.isEmpty()) {
        Alert alert;
        alert.title = m_noPagesMessage.isEmpty() ? tr("There are no pages to print.") : m_noPagesMessage;
        SheetPresenter::current().beginAlert(alert, sheetWindow, {});
        if (completion)
            completion(PrintResult{PrintResult::Failed, alert.title, {}, 0});
        return;
    }
    QPointer<PagesView> self(this);
    auto operation = std::make_shared<PrintOperation>(
        pageCount(),
        [self](QPainter& painter, int page) {
            if (self)
                self->drawPage(painter, page);
        },
        printInfo());
    operation->setSource(this);
    m_operation = operation;
    operation->runTellingFailure(sheetWindow, std::move(completion));
}

void PagesView::abandonPrint(const QString& reason) {
    if (std::shared_ptr<PrintOperation> operation = m_operation.lock())
        operation->abandon(reason);
}

void PagesView::drawBackground(QPainter* painter, const QRectF& rect) {
    // The desk behind the pages.
    painter->fillRect(rect, QColor(Qt::lightGray));
}

void PagesView::keyPressEvent(QKeyEvent* event) {
    // Home and End, alone or with Ctrl, go to the first or the last page; the scroll area has no binding for them.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(event->key() == Qt::Key_Home ? bar->minimum() : bar->maximum());
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void PagesView::mousePressEvent(QMouseEvent* event) {
    // Menu commands such as Print reach the view once it has focus.
    setFocus(Qt::MouseFocusReason);
    QGraphicsView::mousePressEvent(event);
}

} // namespace wf

#pragma once

#include "platform/core/PrintInfo.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/Responder.h"

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QList>
#include <QPixmap>
#include <functional>
#include <memory>
#include <vector>

class QFontMetricsF;

namespace wf {

// A container item with its origin at the top left that draws nothing itself.
class FlippedView : public QGraphicsItem {
public:
    explicit FlippedView(const QRectF& frame = {}, QGraphicsItem* parent = nullptr);

    QRectF frame() const { return QRectF(pos(), m_size); }
    void setFrame(const QRectF& frame);
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QSizeF m_size;
};

// One sheet of paper of a pages view. Its content lies in the coordinates of its bounds, scaled to its frame
// (a print scaling factor). On screen the sheet is white with a black frame; printed, only its content shows.
class PageView : public QGraphicsItem {
public:
    explicit PageView(const QRectF& frame, const QRectF& bounds = {});

    quint32 pageNumber() const { return m_pageNumber; }
    void setPageNumber(quint32 number) { m_pageNumber = number; }
    QRectF frame() const { return QRectF(pos(), m_size); }
    void setFrameOrigin(const QPointF& origin) { setPos(origin); }
    QRectF bounds() const { return m_bounds; }
    // Where content goes: an item in the coordinates of the bounds.
    FlippedView* contentView() const { return m_content; }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QSizeF m_size;
    QRectF m_bounds;
    FlippedView* m_content;
    quint32 m_pageNumber = 0;
};

// Printed text and pictures held as values and painted by one item, so a page of a long list costs a few
// bytes per cell rather than a widget each.
struct PageCellStyle {
    QFont font;
    QColor colour = Qt::black;
    QColor background; // invalid: none
    bool operator==(const PageCellStyle&) const = default;
};
struct PageCell {
    float x = 0, y = 0, width = 0, height = 0;
    QString text;
    quint16 style = 0;
    quint16 alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QRectF rect() const { return QRectF(x, y, width, height); }
};
struct PageImage {
    QRectF rect;
    QPixmap pixmap;
    Qt::Alignment alignment = Qt::AlignCenter;
};
using PageCellStyles = std::vector<PageCellStyle>;

class PageCellsView : public QGraphicsItem {
public:
    PageCellsView(const QSizeF& size, std::shared_ptr<const PageCellStyles> styles, QGraphicsItem* parent = nullptr);

    void setCells(std::vector<PageCell> cells) { m_cells = std::move(cells); }
    const std::vector<PageCell>& cells() const { return m_cells; }
    // Solid black bars (rules).
    void setBars(std::vector<QRectF> bars) { m_bars = std::move(bars); }
    const std::vector<QRectF>& bars() const { return m_bars; }
    void setImages(std::vector<PageImage> images) { m_images = std::move(images); }
    const std::vector<PageImage>& images() const { return m_images; }
    const PageCellStyle& style(int index) const { return (*m_styles)[index]; }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // What a cell of the width shows of its text: all of it, or its start followed by "…" ("1,0…").
    static QString fittedText(const QString& text, qreal width, const QFontMetricsF& metrics);

private:
    QSizeF m_size;
    std::shared_ptr<const PageCellStyles> m_styles;
    std::vector<PageCell> m_cells;
    std::vector<QRectF> m_bars;
    std::vector<PageImage> m_images;
};

// Pages laid out as real sheets of paper, shown zoomed on a grey desk or handed page by page to a printer.
// Page n (from 1) is the n-th page added. Zoom is the view's transform; the scene holds the pages unzoomed.
class PagesView : public QGraphicsView, public Responder {
public:
    explicit PagesView(QWidget* parent = nullptr);
    ~PagesView() override;

    double zoomFactor() const { return m_zoomFactor; }
    // 0, negative and non-finite factors are ignored.
    void setZoomFactor(double factor);
    QSizeF interpageSpacing() const { return m_spacing; }
    void setInterpageSpacing(const QSizeF& spacing);

    // Takes the page.
    void addPage(PageView* page);
    // Deletes every page.
    void removeAllPages();
    const QList<PageView*>& pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    // Lays the pages out in rows that wrap at the viewport's width, then updates the bounds.
    void tile();
    // The scene fits the pages and the spacing around them; a view scrolled to its top or left edge stays there.
    void updateBounds();
    QRectF bounds() const { return sceneRect(); }
    // The size the pages take on screen at the zoom.
    QSizeF frameSize() const;

    // The first page and the number of pages.
    std::pair<int, int> pageRange() const { return {1, pageCount()}; }
    // The frame of page n from 1; any other number is logged and gives the zero rectangle.
    QRectF rectForPage(int page) const;

    // The document's print info with no margins, not centred, paginated automatically.
    PrintInfo printInfo() const;
    // What print says when there are no pages (the printed list may say why).
    QString noPagesMessage() const { return m_noPagesMessage; }
    void setNoPagesMessage(const QString& message) { m_noPagesMessage = message; }
    // The print: action: print panel and progress as sheets on the window; a failure is told in an alert. A print
    // whose view goes away before its last page fails, saying so.
    void print(std::function<void(const PrintResult&)> completion = {});
    // Ends the print under way, its panel open or its pages going out: it prints nothing more and fails, telling
    // the reason. For pages whose books went away.
    void abandonPrint(const QString& reason);
    // Paints page n, in points from its top left, as printed.
    void drawPage(QPainter& painter, int page);
    bool isPrinting() const { return m_printing; }

    static bool isPrintingItem(const QGraphicsItem* item);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QGraphicsScene* m_scene;
    QList<PageView*> m_pages;
    double m_zoomFactor = 1.0;
    QSizeF m_spacing{20, 20};
    QString m_noPagesMessage;
    bool m_printing = false;
    std::weak_ptr<PrintOperation> m_operation;
};

} // namespace wf

#pragma once

#include "platform/core/PrintInfo.h"
#include "uikit/PageBreaks.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QAbstractItemView;

namespace wf {

// Shows where a list's pages break: a transparent overlay on the list's viewport that lets the mouse through
// and draws each page rectangle, in the list's coordinates, framed and numbered; "No Pages to Print" without
// any. The overlay follows the viewport's size and the list's scrolling.
class PageBreakView : public QWidget {
public:
    // An overlay on the list's viewport; the list owns it.
    explicit PageBreakView(QAbstractItemView* list);
    // A free-standing view (the caller places it).
    explicit PageBreakView(QWidget* parent = nullptr);

    const QList<QRectF>& pageRects() const { return m_pageRects; }
    // An equal list changes nothing; another is kept and drawn.
    void setPageRects(const QList<QRectF>& rects);
    void recalculatePageRects(const PrintInfo& info, const PageBreaks::Delegate& delegate);

    // The list coordinate shown at the view's top left.
    QPointF boundsOrigin() const { return m_origin; }
    void setBoundsOrigin(const QPointF& origin);

    static QString label(int page, double width, const QFont& font);
    static QFont labelFont();
    static QColor frameColour() { return QColor::fromRgbF(0.3f, 0.45f, 0.6f, 0.8f); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followList();

    QPointer<QAbstractItemView> m_list;
    QList<QRectF> m_pageRects;
    QPointF m_origin;
};

} // namespace wf

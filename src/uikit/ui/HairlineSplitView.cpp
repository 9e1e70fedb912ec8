#include "uikit/ui/HairlineSplitView.h"

#include <QPainter>

namespace wf {

namespace {

class HairlineHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Qt widens a thin handle's grab area with margins: the line is the contents alone.
        painter.fillRect(contentsRect(), HairlineSplitView::dividerColour());
    }
};

} // namespace

HairlineSplitView::HairlineSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setHandleWidth(1);
}

QColor HairlineSplitView::dividerColour() { return QColor(191, 191, 191); }

QSplitterHandle* HairlineSplitView::createHandle() { return new HairlineHandle(orientation(), this); }

} // namespace wf

/*
 * Keeps a column of titled segments whose views are borrowed from a data source and fetched on
 * expansion. reloadSubviews builds the buttons, titles and separators, then expands the segments
 * the delegate asks for. A click runs toggleViewShown, which loads or hides the view, tells the
 * delegate before and after, and calls tile to place everything and set the stack's own height.
 * The per-segment lists share one index, which each button also carries as its "segment" property.
 */
#include "uikit/ui/StackedView.h"

#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "uikit/StackedLayout.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

namespace wf {

StackedView::StackedView(QWidget* parent) : QWidget(parent) {}

// Runs before the QWidget destructor, which would delete any view that is still a child.
StackedView::~StackedView() { releaseViews(); }

QFont StackedView::titleFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    return font;
}

void StackedView::releaseViews() {
    // The views are the data source's: they leave the stack but are not deleted with it.
    for (const QPointer<QWidget>& view : m_views)
        if (view && view->parentWidget() == this) {
            // Drops the destroyed handler, which holds a segment index; after a reload it could
            // collapse a different segment at that index.
            view->disconnect(this);
            view->hide();
            view->setParent(nullptr);
        }
}

void StackedView::reloadSubviews() {
    // The borrowed views have to leave while m_views still lists them, before the lists are
    // cleared.
    releaseViews();
    qDeleteAll(m_disclosureButtons);
    qDeleteAll(m_titleViews);
    qDeleteAll(m_separators);
    m_disclosureButtons.clear();
    m_titleViews.clear();
    m_separators.clear();
    m_views.clear();
    // A negative count is treated as no segments.
    m_numberOfSegments = m_dataSource ? std::max(0, m_dataSource->numberOfSegmentsForStackedView(*this)) : 0;

    for (int i = 0; i < m_numberOfSegments; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("disclosure%1").arg(i));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setArrowType(Qt::RightArrow);
        button->setProperty("segment", i);
        connect(button, &QToolButton::clicked, this,
                [this, button] { guarded([&] { toggleViewShown(button); }, "StackedView::toggleViewShown"); });
        button->show();
        m_disclosureButtons.append(button);

        QString title = m_dataSource->titleForSegment(*this, i);
        if (title.isEmpty())
            title = QApplication::translate("StackedView", "untitled");
        auto* label = new QLabel(title, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(titleFont());
        label->show();
        m_titleViews.append(label);

        // Separators go between segments only: three segments get two.
        if (i + 1 < m_numberOfSegments) {
            auto* separator = new QFrame(this);
            separator->setFrameShape(QFrame::HLine);
            separator->setFrameShadow(QFrame::Sunken);
            separator->show();
            m_separators.append(separator);
        }
        // An empty slot keeps m_views in step with the other lists until the segment is first
        // expanded.
        m_views.append(nullptr);
    }
    // A separate pass, because toggleViewShown tiles all segments and so needs every list filled.
    for (int i = 0; i < m_numberOfSegments; ++i)
        if (m_delegate && m_delegate->segmentIsInitiallyVisible(*this, i)) {
            // setChecked does not emit clicked, so the toggle is called by hand.
            m_disclosureButtons[i]->setChecked(true);
            toggleViewShown(m_disclosureButtons[i]);
        }
    tile();
}

void StackedView::setExpanded(QToolButton* button, bool expanded) {
    button->setChecked(expanded);
    button->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
}

void StackedView::toggleViewShown(QToolButton* button) {
    const int index = button ? button->property("segment").toInt() : -1;
    if (!button || index < 0 || index >= m_numberOfSegments) {
        log::error(QStringLiteral("toggleViewShown: invoked with a tag of %1. The tag should be a view index "
                                  "between 0 and %2")
                       .arg(index)
                       .arg(m_numberOfSegments));
        if (button)
            button->setChecked(false);
        return;
    }
    // A checkable button flips its state before it emits clicked, so this already reads the wanted
    // state.
    if (button->isChecked()) {
        if (m_delegate)
            m_delegate->willExpandSegment(*this, index);
        // Without a view the button goes back to collapsed. The delegate has heard
        // willExpandSegment by then but gets no didExpandSegment.
        if (!loadViewForSegment(index)) {
            setExpanded(button, false);
            tile();
            return;
        }
        m_views[index]->show();
        setExpanded(button, true);
        if (m_delegate)
            m_delegate->didExpandSegment(*this, index);
    } else {
        if (m_delegate)
            m_delegate->willCollapseSegment(*this, index);
        if (QWidget* view = m_views[index])
            view->hide();
        setExpanded(button, false);
        if (m_delegate)
            m_delegate->didCollapseSegment(*this, index);
    }
    tile();
    update();
}

bool StackedView::loadViewForSegment(int index) {
    if (index < 0 || index >= m_numberOfSegments) {
        log::error(
            QStringLiteral("Invalid parameter not satisfying: 0 <= anIndex && anIndex < self->_numberOfSegments"));
        return false;
    }
    QWidget* view = m_dataSource ? m_dataSource->viewForSegment(*this, index) : nullptr;
    if (!view) {
        log::error(QStringLiteral("Data source returned nil view for segment %1").arg(index));
        return false;
    }
    // The data source may hand out a different view than last time; the earlier one is released
    // first, undeleted.
    if (m_views[index] && m_views[index] != view && m_views[index]->parentWidget() == this) {
        m_views[index]->disconnect(this);
        m_views[index]->hide();
        m_views[index]->setParent(nullptr);
    }
    if (view->parentWidget() != this)
        view->setParent(this);
    m_views[index] = view;
    // Destroyed by its owner: the segment goes back to collapsed.
    view->disconnect(this);
    // The disconnect above keeps this to one connection per view, however often the segment is
    // expanded.
    connect(view, &QObject::destroyed, this, [this, index] {
        if (index < m_disclosureButtons.size()) {
            setExpanded(m_disclosureButtons[index], false);
            m_views[index] = nullptr;
            tile();
        }
    });
    return true;
}

void StackedView::tile() {
    // The resize at the end can call resizeEvent, which calls tile again; the flag cuts that short
    // and is cleared only after the resize.
    if (m_tilingInProgress)
        return;
    m_tilingInProgress = true;
    QRectF area = rect();
    // A widget in a QScrollArea is a child of its viewport, so the scroll area is the grandparent.
    // Its viewport then sets the width instead of the stack's own rect.
    if (auto* scroll = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        area = QRectF(QPointF(0, 0), scroll->viewport()->size());
    QList<StackedLayout::Segment> segments;
    for (int i = 0; i < m_numberOfSegments; ++i) {
        QWidget* view = m_views[i];
        // isHidden tells whether the view itself was hidden; isVisible would also be false while a
        // parent is not yet shown.
        const bool shown = view && !view->isHidden() && m_disclosureButtons[i]->isChecked();
        segments.append({shown, shown ? double(view->height()) : 0.0});
    }
    const StackedLayout::Result layout = StackedLayout::tile(area, segments);
    for (int i = 0; i < m_numberOfSegments; ++i) {
        const StackedLayout::Frames& f = layout.segments[i];
        m_disclosureButtons[i]->setGeometry(f.button.toRect());
        m_titleViews[i]->setGeometry(f.title.toRect());
        if (segments[i].shown)
            m_views[i]->setGeometry(f.view.toRect());
        if (i < m_separators.size())
            m_separators[i]->setGeometry(f.separator.toRect());
    }
    // The height is rounded up, so 120.2 becomes 121 and the last segment is not cut off.
    resize(int(area.width()), int(std::ceil(layout.height)));
    m_tilingInProgress = false;
}

void StackedView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tile();
}

} // namespace wf

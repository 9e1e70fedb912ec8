/*
 * Slides a live panel's content into place as a picture, and supplies the small controls used
 * beside it. The content is first wrapped into the arrow view by initializePopUpContentView;
 * orderInWithFrame then grabs that view, hides it and animates the picture inside a clipping
 * widget. A set m_savedContentView marks a slide in progress, and endSlide undoes the swap whether
 * the animation finished, was stopped or the panel went away. The other classes stand apart: a
 * text field, a view that outlines the focus widget, and a button that fits its title.
 */
#include "uikit/ui/PopUpInspectorPanel.h"

#include "platform/core/EventGuard.h"
#include "platform/core/UserDefaults.h"
#include "uikit/InspectorGeometry.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace wf {

PopUpInspectorContentView::PopUpInspectorContentView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PopUpInspectorContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel shift centres the 1-wide outline on pixels, so straight edges stay crisp
    // under antialiasing.
    const QRectF box = InspectorGeometry::popUpBoxRect(size()).translated(0.5, 0.5);
    const QPainterPath path = InspectorGeometry::popUpBackgroundPath(box, m_indicatorEdge);
    // The shadow falls 4 points below, softened by a few widening strokes.
    painter.save();
    painter.translate(0, 4);
    // Pens 8, 6, 4 and 2 wide overlap at alpha 10, so all four build up near the path and only the
    // widest reaches the outer rim.
    for (int i = 8; i >= 2; i -= 2) {
        painter.setPen(QPen(QColor(0, 0, 0, 10), i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.restore();
    painter.fillPath(path, palette().window());
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}

PopUpInspectorPanel::PopUpInspectorPanel(QWidget* content, QWidget* window)
    : QWidget(window), m_content(content), m_arrowView(new PopUpInspectorContentView(this)) {
    setObjectName(QStringLiteral("PopUpInspectorPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    if (content)
        content->setParent(this);
    m_arrowView->hide();
    hide();
}

PopUpInspectorPanel::~PopUpInspectorPanel() {
    m_savedResponder = nullptr; // nothing to give the focus back to while going away
    endSlide();
}

void PopUpInspectorPanel::initializePopUpContentView() {
    const QSize contentSize = m_content ? m_content->size() : QSize();
    const QPoint origin = m_content ? m_content->pos() : QPoint();
    const double margin = InspectorGeometry::PopUpMargin;
    // With a margin of 16, content of 200 by 100 gives a panel of 232 by 132, at the position the
    // content had in its old parent.
    setGeometry(QRect(origin, contentSize + QSize(int(2 * margin), int(2 * margin))));
    m_arrowView->setGeometry(rect());
    if (m_content) {
        // QWidget::setParent hides the widget it moves, so the content needs its own show() below.
        m_content->setParent(m_arrowView);
        m_content->move(int(margin), int(margin));
        m_content->show();
    }
    m_arrowView->show();
    raise();
}

int PopUpInspectorPanel::indicatorEdge() const { return m_arrowView->indicatorEdge(); }

void PopUpInspectorPanel::setIndicatorEdge(int edge) { m_arrowView->setIndicatorEdge(edge); }

QWidget* PopUpInspectorPanel::contentView() const {
    return m_savedContentView ? m_snapshotView : static_cast<QWidget*>(m_arrowView);
}

double PopUpInspectorPanel::animationResizeTime(const QRectF& frame) {
    return InspectorGeometry::animationResizeTime(frame);
}

void PopUpInspectorPanel::resizeEvent(QResizeEvent*) {
    m_arrowView->setGeometry(rect());
    if (m_snapshotView)
        m_snapshotView->setGeometry(rect());
}

void PopUpInspectorPanel::orderInWithFrame(const QRect& frame) {
    if (!UserDefaults::standard().boolForKey(QStringLiteral("UsesAnimationEffects"))) {
        setGeometry(frame);
        return;
    }
    // A slide that is still running ends first, putting the content back, so the picture is of the content.
    if (m_savedContentView)
        endSlide();
    m_savedContentView = m_arrowView;
    QWidget* focus = window()->focusWidget();
    // Noted before the arrow view is hidden, because hiding it moves the focus away from its
    // children. Focus outside the content is left alone.
    m_savedResponder = focus && m_arrowView->isAncestorOf(focus) ? focus : nullptr;

    // Taken before setGeometry below, so the picture has the content's old size.
    const QPixmap picture = m_arrowView->grab();
    // The slide takes its time from the content's frame before the move.
    const double seconds = animationResizeTime(QRectF(m_arrowView->geometry()));
    m_snapshotView = new QWidget(this);
    // Sized from the frame directly, since a hidden panel gets its resize event only when it is
    // next shown.
    m_snapshotView->setGeometry(QRect(QPoint(0, 0), frame.size()));
    auto* image = new QLabel(m_snapshotView);
    image->setPixmap(picture);
    // On a display with pixel ratio 2, a picture of 400 by 200 pixels makes a label of 200 by 100
    // points.
    image->resize(picture.deviceIndependentSize().toSize());
    m_snapshot = image;
    m_arrowView->hide();
    setGeometry(frame);
    m_snapshotView->show();
    m_snapshotView->raise();

    // The picture moves in from the arrow's side: 0 the left, 1 the bottom, 2 the right, 3 the top.
    const int edge = m_arrowView->indicatorEdge();
    // Each start lies one full frame outside the clipping view: for a frame 200 wide and edge 0,
    // the picture begins at x = -200 and travels to 0.
    const QPoint start = edge == 0   ? QPoint(-frame.width(), 0)
                         : edge == 1 ? QPoint(0, frame.height())
                         : edge == 2 ? QPoint(frame.width(), 0)
                                     : QPoint(0, -frame.height());
    image->move(start);
    auto* animation = new QVariantAnimation(this);
    m_animation = animation;
    animation->setStartValue(QPointF(start));
    animation->setEndValue(QPointF(0, 0));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Seconds become milliseconds, held between 1 and 60000: a view 300 points high takes 0.4
    // seconds, so 400.
    animation->setDuration(std::max(1, int(std::lround(std::min(seconds, 60.0) * 1000))));
    // endSlide deletes the label while the animation object may live a little longer, so the
    // pointer must be able to turn null.
    QPointer<QWidget> moving(image);
    connect(animation, &QVariantAnimation::valueChanged, this, [moving](const QVariant& value) {
        if (moving)
            moving->move(value.toPointF().toPoint());
    });
    // Finished or stopped, the slide is over.
    connect(animation, &QAbstractAnimation::stateChanged, this, [this, animation](QAbstractAnimation::State state) {
        // endSlide clears m_animation before it stops the animation, so only a slide that ends by
        // itself, or is stopped from elsewhere, passes this test; otherwise endSlide would be
        // entered twice.
        if (state == QAbstractAnimation::Stopped && m_animation == animation)
            guarded([this] { endSlide(); }, "PopUpInspectorPanel::slideEnded");
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PopUpInspectorPanel::endSlide() {
    QVariantAnimation* animation = m_animation;
    m_animation = nullptr;
    if (animation && animation->state() != QAbstractAnimation::Stopped)
        animation->stop();
    // Without a slide there is nothing to restore, which lets hideEvent and the destructor call
    // this at any time.
    if (!m_savedContentView)
        return;
    // The label is a child of this view and goes with it, so both pointers are cleared.
    delete m_snapshotView;
    m_snapshotView = nullptr;
    m_snapshot = nullptr;
    m_arrowView->setGeometry(rect());
    m_arrowView->show();
    // The focus is returned only after show(), as a hidden widget cannot hold it. The guarded
    // pointer is null if the widget was destroyed during the slide.
    if (m_savedResponder)
        m_savedResponder->setFocus(Qt::OtherFocusReason);
    m_savedContentView = nullptr;
    m_savedResponder = nullptr;
}

void PopUpInspectorPanel::hideEvent(QHideEvent* event) {
    endSlide();
    QWidget::hideEvent(event);
}

void InspectorTextField::focusInEvent(QFocusEvent* event) {
    // The click that gives the field focus arrives after the focus; it selects all once it is handled.
    m_selectOnPress = event->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(event);
}

void InspectorTextField::mousePressEvent(QMouseEvent* event) {
    const bool selectAllText = m_selectOnPress;
    m_selectOnPress = false;
    // The base class places the cursor and drops the selection on a press, so selectAll has to
    // follow it. The flag is already cleared, and the next click places the cursor normally.
    QLineEdit::mousePressEvent(event);
    if (selectAllText)
        selectAll();
}

InspectorView::InspectorView(QWidget* parent) : QWidget(parent) {
    // The frame follows the focus.
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
}

namespace {
QAbstractScrollArea* enclosingScrollArea(const QWidget* widget) {
    // The search starts at the parent, so a scroll area does not count as its own enclosing one.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
    return nullptr;
}
} // namespace

QRect InspectorView::focusFrame() const {
    QWidget* focus = window() ? window()->focusWidget() : nullptr;
    // A control in a nested scroll area belongs to that area and gets no frame here. Two null
    // results compare equal, so views outside any scroll area still match.
    if (!focus || focus == this || enclosingScrollArea(focus) != enclosingScrollArea(this))
        return {};
    // A control of 100 by 20 at (10, 10) in the window gives a frame of 104 by 26 at (8, 7), which
    // is then mapped into this view.
    const QRect frame = QRect(focus->mapTo(window(), QPoint(0, 0)), focus->size()).adjusted(-2, -3, 2, 3);
    return QRect(mapFrom(window(), frame.topLeft()), frame.size());
}

void InspectorView::paintEvent(QPaintEvent*) {
    const QRect frame = focusFrame();
    if (frame.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(QPen(QColor(Qt::lightGray), 1));
    painter.drawRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));
}

void InspectorPopUpButton::sizeToFitTitle(const QString& title) {
    const QRect old = geometry();
    // A title 80 points wide makes the button 110 wide; the height is kept.
    const int width = int(std::trunc(fontMetrics().horizontalAdvance(title))) + 30;
    resize(width, height());
    ++m_fittings;
    // A narrower button uncovers part of its old area, which the parent has to repaint.
    if (parentWidget())
        parentWidget()->update(old);
}

void InspectorPopUpButton::paintEvent(QPaintEvent* event) {
    // Fitting resizes the button and so asks for another paint; comparing titles first stops that
    // from repeating.
    if (currentText() != m_cachedSizeToFitTitle) {
        m_cachedSizeToFitTitle = currentText();
        sizeToFitTitle(m_cachedSizeToFitTitle);
    }
    QComboBox::paintEvent(event);
}

} // namespace wf

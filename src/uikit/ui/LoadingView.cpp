/*
 * Draws a framed panel with a caption and a turning spinner. Each tick of the timer moves m_step
 * on, and the spinner, which holds a pointer to it, paints its spokes from that value. A new
 * caption or size runs adjustSubviews again, so the layout follows the text and the panel.
 */
#include "uikit/ui/LoadingView.h"

#include "platform/core/EventGuard.h"
#include "uikit/ViewGeometry.h"

#include <QLabel>
#include <QPainter>
#include <cmath>

namespace wf {

class LoadingView::Spinner : public QWidget {
public:
    Spinner(QWidget* parent, const int* step) : QWidget(parent), m_step(step) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        constexpr int Spokes = 12;
        for (int i = 0; i < Spokes; ++i) {
            // The spoke at the current step is darkest; the ones behind it fade.
            const int age = (*m_step - i + Spokes) % Spokes;
            QColor colour = palette().color(QPalette::WindowText);
            // At step 2, spoke 2 has age 0 and full strength, spoke 1 has 11/12, and spoke 3, just
            // ahead, has age 11 and 1/12.
            colour.setAlphaF(float(1.0 - age / double(Spokes)));
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
            // Spoke 0 points up, as y grows downwards, and the rest follow clockwise: spoke 3
            // points right.
            const double angle = 2 * M_PI * i / Spokes;
            const QPointF direction(std::sin(angle), -std::cos(angle));
            painter.drawLine(centre + direction * 4.0, centre + direction * 8.0);
        }
    }

private:
    const int* m_step;
};

LoadingView::LoadingView(QWidget* parent) : QWidget(parent) {
    m_container = new QWidget(this);
    m_caption = new QLabel(m_container);
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_spinner = new Spinner(m_container, &m_step);
    m_timer.setInterval(80);
    connectGuarded(
        &m_timer, &QTimer::timeout, this,
        [this] {
            // The 12 must equal Spokes in the spinner. At 80 ms a step, a full turn takes 960 ms.
            m_step = (m_step + 1) % 12;
            m_spinner->update();
        },
        "loading spinner");
    adjustSubviews();
}

QString LoadingView::caption() const { return m_caption->text(); }

void LoadingView::setCaption(const QString& caption) {
    m_caption->setText(caption);
    adjustSubviews();
}

void LoadingView::startAnimation() { m_timer.start(); }
void LoadingView::stopAnimation() { m_timer.stop(); }

QRect LoadingView::captionGeometry() const { return m_caption->geometry(); }
QRect LoadingView::spinnerGeometry() const { return m_spinner->geometry(); }

void LoadingView::adjustSubviews() {
    // The layout starts from the caption's size, so the label has to fit its text first.
    m_caption->adjustSize();
    const ViewGeometry::Loading l = ViewGeometry::loadingLayout(QSizeF(size()), QSizeF(m_caption->size()));
    m_container->setGeometry(l.container.toRect());
    m_caption->setGeometry(l.caption.toRect());
    m_spinner->setGeometry(l.spinner.toRect());
}

void LoadingView::resizeEvent(QResizeEvent*) { adjustSubviews(); }

void LoadingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF f = QRectF(rect());
    painter.fillRect(f.adjusted(1, 1, -1, -1), palette().color(QPalette::Base));
    painter.setPen(QPen(QColor(190, 190, 190), 1));
    // Insetting by half a pixel puts a one pixel pen on whole pixels.
    painter.drawRect(f.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(palette().color(QPalette::Dark), 1));
    painter.drawLine(QPointF(f.left(), 0.5), QPointF(f.right(), 0.5));
}

} // namespace wf

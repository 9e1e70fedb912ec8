#pragma once

#include <QWidget>

namespace wf {

// A bar with a light grey vertical gradient (darker at the bottom, white at the top) and an optional grey frame,
// behind status and header bars.
class GradientView : public QWidget {
public:
    explicit GradientView(QWidget* parent = nullptr) : QWidget(parent) {}
    bool bordered() const { return m_bordered; }
    void setBordered(bool bordered) {
        m_bordered = bordered;
        update();
    }
    // The two gradient styles on any painter (the second is not used by the bar itself).
    static void drawTextFieldBackground(QPainter& painter, const QRectF& bounds);
    static void drawSquareButtonBackground(QPainter& painter, const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bordered = false;
};

} // namespace wf

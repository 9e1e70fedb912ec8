#pragma once

#include <QWidget>
#include <functional>

namespace wf {

// A ruler beside the cheque canvas, in points: a tick every 10, a longer one every 50 and a figure every 100.
// It asks where a page coordinate lies along its own length, so it follows scrolling and zoom.
class RulerView : public QWidget {
public:
    static constexpr int Thickness = 18;

    RulerView(Qt::Orientation orientation, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    // Page points to the ruler's own pixels, and the zoom (pixels per point).
    void setMapping(std::function<double(double)> toRuler, std::function<double()> zoom);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    std::function<double(double)> m_toRuler;
    std::function<double()> m_zoom;
};

} // namespace wf

#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace wf {

// What the main window shows while a pane loads: a bold caption and a small spinner centred together. The
// spinner is painted here on a timer, so it turns whenever the event loop runs (a load that blocks the loop
// stops it, as it would any indicator).
class LoadingView : public QWidget {
public:
    explicit LoadingView(QWidget* parent = nullptr);

    QString caption() const;
    void setCaption(const QString& caption);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }
    int spinnerStep() const { return m_step; }
    QRect captionGeometry() const;
    QRect spinnerGeometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Spinner;
    void adjustSubviews();

    QWidget* m_container;
    QLabel* m_caption;
    QWidget* m_spinner;
    QTimer m_timer;
    int m_step = 0;
};

} // namespace wf

#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace wf {

// Draws the pop-up panel's rounded box with its arrow and holds the panel's real content.
class PopUpInspectorContentView : public QWidget {
public:
    explicit PopUpInspectorContentView(QWidget* parent = nullptr);
    // 0 left, 1 bottom, 2 right, 3 top (the default).
    int indicatorEdge() const { return m_indicatorEdge; }
    void setIndicatorEdge(int edge) { m_indicatorEdge = edge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_indicatorEdge = 3;
};

// A floating box with an arrow on one edge that points at what it inspects. It is a frameless overlay inside
// the document window rather than a window of its own, so it can be placed exactly on any display server.
// With "UsesAnimationEffects" on, each new frame slides a picture of the content in from the arrow's side;
// every end of a slide (finished, stopped, a new frame, hidden, destroyed) puts the real content and the focus
// back.
class PopUpInspectorPanel : public QWidget {
public:
    // An overlay on the window; the content is the panel's, placed 16 points in from each edge.
    PopUpInspectorPanel(QWidget* content, QWidget* window);
    ~PopUpInspectorPanel() override;

    // Wraps the content in the arrow view and sizes the panel to the content plus 32 points each way.
    void initializePopUpContentView();

    int indicatorEdge() const;
    // Does not redraw.
    void setIndicatorEdge(int edge);

    // Moves the panel to the frame (in the window's coordinates), sliding when animation effects are on. The
    // caller shows the panel.
    void orderInWithFrame(const QRect& frame);
    // 0.2 seconds per 150 points of the frame's height.
    static double animationResizeTime(const QRectF& frame);

    // The real content, wrapped.
    PopUpInspectorContentView* arrowView() const { return m_arrowView; }
    QWidget* content() const { return m_content; }
    // What the panel shows: the arrow view, or during a slide the picture standing in for it.
    QWidget* contentView() const;
    bool isSliding() const { return m_savedContentView != nullptr; }
    QWidget* savedContentView() const { return m_savedContentView; }
    QVariantAnimation* slideAnimation() const { return m_animation; }

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void endSlide();

    QPointer<QWidget> m_content;
    PopUpInspectorContentView* m_arrowView;
    QWidget* m_snapshotView = nullptr; // clips the sliding picture
    QWidget* m_snapshot = nullptr;
    QPointer<QWidget> m_savedContentView;
    QPointer<QWidget> m_savedResponder;
    QPointer<QVariantAnimation> m_animation;
};

// A text field that selects all its text on the click that gives it focus.
class InspectorTextField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_selectOnPress = false;
};

// A plain view that frames the control being edited inside it with a light grey line.
class InspectorView : public QWidget {
public:
    explicit InspectorView(QWidget* parent = nullptr);
    // The frame drawn around the focus widget, in this view's coordinates; empty when none.
    QRect focusFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A pop-up button as wide as its selected title plus 30 points, refitted only when the title changes.
class InspectorPopUpButton : public QComboBox {
public:
    using QComboBox::QComboBox;
    void sizeToFitTitle(const QString& title);
    int fittings() const { return m_fittings; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_cachedSizeToFitTitle;
    int m_fittings = 0;
};

} // namespace wf

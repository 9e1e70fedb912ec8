#pragma once

#include "formeditor/FormDrawPlan.h"
#include "formeditor/ui/MonospacedTextFieldCell.h"

#include <QFont>
#include <QImage>

class QPainter;
class QWidget;

namespace wf {

// Paints one element from its drawing plan: controls through the widget's style with a fresh style option each,
// graphics as paths, then the red silhouette of a hidden outlet, the grey wash of a transparent button, the
// caption, the badges and the knobs. Coordinates are page points; the painter carries the zoom.
class FormElementPainter {
public:
    static constexpr double HiddenTintAlpha = 0.13;
    static constexpr double FakeItalicShear = 0.3;

    explicit FormElementPainter(const QWidget* styleSource);

    // The element's font in page points: the system font for an empty name or an unknown family, the control
    // size's system size for 0; italic when asked (the painter shears a family without a true italic).
    QFont fontFor(const FormFontPlan& plan) const;
    static bool hasTrueItalic(const QFont& font);
    static QRectF captionRect(const FormDrawPlan& plan, const QFont& labelFont);
    QFont labelFont() const;
    static QColor transparentWashColour() { return QColor::fromRgbF(0.75, 0.75, 0.75); }
    static QColor captionColour() { return QColor::fromRgbF(1, 1, 0.87); }

    void draw(QPainter& painter, const FormDrawPlan& plan, const QList<QImage>& badges) const;
    // The control alone, without tints, caption or knobs.
    void drawControl(QPainter& painter, const FormDrawPlan& plan) const;
    void drawKnobs(QPainter& painter, const FormDrawPlan& plan) const;
    void drawButton(QPainter& painter, const FormButtonPlan& button, const QRectF& rect, const QFont& font) const;

    MonospacedTextFieldCell& monospacedCell() { return m_monospaced; }

private:
    void drawTextField(QPainter& painter, const FormDrawPlan& plan) const;
    void drawText(QPainter& painter, const FormDrawPlan& plan, const QRectF& rect) const;
    void drawSilhouette(QPainter& painter, const FormDrawPlan& plan, const QColor& colour, double alpha) const;
    void drawCaption(QPainter& painter, const FormDrawPlan& plan) const;

    const QWidget* m_widget;
    MonospacedTextFieldCell m_monospaced;
    // One knob drawn once per scale: a selection of a thousand elements shows eight thousand knobs.
    mutable QImage m_knob;
    mutable double m_knobScale = 0;
};

} // namespace wf

#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace wf {

// Draws text one character per box of a fixed width, each centred in its box (a character wider than the box
// starts at its left edge), as on forms that print one digit per box. Nothing is clipped.
class MonospacedTextFieldCell {
public:
    double characterSpacing() const { return m_characterSpacing; }
    // 0 or less draws the text as an ordinary field does.
    void setCharacterSpacing(double spacing) { m_characterSpacing = spacing; }

    // Where each character goes, for a spacing above 0.
    QList<QRectF> characterRects(const QRectF& frame, const QString& text, const QFont& font) const;
    void draw(QPainter& painter, const QRectF& frame, const QString& text, const QFont& font,
              const QColor& colour) const;

private:
    double m_characterSpacing = 0;
};

} // namespace wf

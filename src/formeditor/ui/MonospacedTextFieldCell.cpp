/*
 * Places and draws text with one character per fixed-width box, or as an ordinary line when no
 * spacing is set; draw takes its positions from characterRects.
 */
#include "formeditor/ui/MonospacedTextFieldCell.h"

#include <QFontMetricsF>
#include <QPainter>

namespace wf {

QList<QRectF> MonospacedTextFieldCell::characterRects(const QRectF& frame, const QString& text,
                                                      const QFont& font) const {
    QList<QRectF> rects;
    const double s = m_characterSpacing;
    // Written as a negated test so that a NaN spacing also counts as none.
    if (!(s > 0))
        return rects;
    const QFontMetricsF metrics(font);
    for (int i = 0; i < text.size(); ++i) {
        const double width = metrics.horizontalAdvance(text.at(i));
        const double height = metrics.height();
        const double box = frame.x() + i * s;
        // With spacing 20 and a frame at 100, the third character's box starts at 140; a width of
        // 8 puts the character at 146.
        rects.append(width < s ? QRectF(box + (s - width) / 2, frame.y(), width, height)
                               : QRectF(box, frame.y(), width, height));
    }
    return rects;
}

void MonospacedTextFieldCell::draw(QPainter& painter, const QRectF& frame, const QString& text, const QFont& font,
                                   const QColor& colour) const {
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    if (!(m_characterSpacing > 0)) {
        painter.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        const QList<QRectF> rects = characterRects(frame, text, font);
        // Spaced characters sit at the frame's top, whereas ordinary text is centred vertically.
        for (int i = 0; i < rects.size(); ++i)
            painter.drawText(rects[i], Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text.at(i));
    }
    painter.restore();
}

} // namespace wf

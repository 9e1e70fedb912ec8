/*
 * Draws prepared fields with a painter, and renders a whole sheet to an image by scaling a painter
 * and using that same drawing.
 */
#include "reports/ChequeSheetPainter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace wf::ChequeSheetPainter {

void paintFields(QPainter& painter, const QList<ChequePrintJob::Field>& fields) {
    // The saved state gives the caller back its own pen and font.
    painter.save();
    painter.setPen(Qt::black);
    for (const ChequePrintJob::Field& f : fields) {
        if (f.text.isEmpty())
            continue;
        painter.setFont(f.font);
        painter.drawText(f.frame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, f.text);
    }
    painter.restore();
}

QImage renderSheet(const QList<ChequePrintJob::Field>& fields, const QSizeF& paper, double scale) {
    // Paper from a file may be 0 × 0 or absurd: at least a pixel, at most a poster.
    const auto side = [&](double points) {
        // NaN would pass through clamp and make the int cast undefined, so a non-finite side
        // becomes one pixel. A side of 595.3 points at scale 2 rounds up to 1191.
        const double pixels = std::isfinite(points) ? points * scale : 1;
        return int(std::clamp(std::ceil(pixels), 1.0, 8000.0));
    };
    QImage image(side(paper.width()), side(paper.height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    paintFields(painter, fields);
    return image;
}

} // namespace wf::ChequeSheetPainter

#pragma once

#include "platform/core/PrintInfo.h"

#include <QRectF>
#include <QSizeF>

namespace wf {

// The geometry of a printed page of a list, from a print info with paper (pw, ph), margins and scaling s:
// the printable size in list coordinates, the page's bounds and its content area, whose last 32 points hold
// the footer.
struct PageGeometry {
    static constexpr double FooterHeight = 32;

    QSizeF paperSize;  // the page's frame size, (pw, ph)
    double scale = 1;  // s
    QSizeF printable;  // W = (pw - left - right) / s, H = (ph - top - bottom) / s
    QRectF pageBounds; // B: the integral rectangle (0, 0, pw / s, ph / s)
    QRectF content;    // C: the integral rectangle inside B's margins

    static PageGeometry fromPrintInfo(const PrintInfo& info);
    // C less the footer: where the heading, the titles and the rows go.
    QRectF listArea() const;
    QRectF footerArea() const;
};

} // namespace wf

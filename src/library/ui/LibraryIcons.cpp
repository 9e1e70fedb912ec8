/*
 * Paints small icons in code, so no image files are needed. libraryIcon looks the name up in a
 * cache and on a miss calls draw, which picks a shape function with its size, colours and glyph.
 * The shape functions start from a transparent square canvas and scale most of their measures with
 * its size. The cache has no lock and QPixmap belongs to the GUI thread, so call libraryIcon from
 * there.
 */
#include "library/ui/LibraryIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace wf {

namespace {

QPixmap canvas(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents; without the fill, the parts a shape leaves uncovered
    // could show garbage.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A small page or badge of one colour with a glyph.
QPixmap badge(int size, const QColor& colour, const QString& glyph, bool page) {
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel outline inside the canvas: at size 16 a badge runs
    // from 0.5 to 15.5 and its outline from 0 to 16. A page is narrower, 10.24 wide starting at
    // 2.88.
    const QRectF box = page ? QRectF(size * 0.18, 0.5, size * 0.64, size - 1) : QRectF(0.5, 0.5, size - 1, size - 1);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(page ? QColor(Qt::white) : colour);
    p.drawRoundedRect(box, 2, 2);
    if (page) {
        p.setPen(QPen(colour, 1));
        for (int i = 1; i <= 3; ++i) {
            // Dividing by 4.5 keeps the lines in the upper two thirds of the page. At size 16 they
            // fall at about 3.8, 7.2 and 10.5, with the bottom edge at 15.5.
            const double y = box.top() + box.height() * i / 4.5;
            p.drawLine(QPointF(box.left() + 2, y), QPointF(box.right() - 2, y));
        }
    }
    if (!glyph.isEmpty()) {
        QFont font = p.font();
        font.setBold(true);
        // Rounded down to whole pixels: 11 at size 16, and 16 at size 24.
        font.setPixelSize(int(size * 0.7));
        p.setFont(font);
        // A page is white inside, so its glyph takes a darker shade of the colour; a badge is
        // filled with the colour and needs a white one.
        p.setPen(page ? colour.darker(130) : QColor(Qt::white));
        p.drawText(box, Qt::AlignCenter, glyph);
    }
    return pixmap;
}

QPixmap arrow(int size, bool forward) {
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The margin around the arrow, which also sets its tip and the corners of its head. At size 24
    // it is 4.8, so the forward tip lies at x 19.2 and the shaft runs from y 8.4 to 15.6. The
    // other branch is the same outline mirrored left to right.
    const double m = size * 0.2;
    if (forward) {
        path.moveTo(m, size * 0.35);
        path.lineTo(size * 0.5, size * 0.35);
        path.lineTo(size * 0.5, m);
        path.lineTo(size - m, size * 0.5);
        path.lineTo(size * 0.5, size - m);
        path.lineTo(size * 0.5, size * 0.65);
        path.lineTo(m, size * 0.65);
    } else {
        path.moveTo(size - m, size * 0.35);
        path.lineTo(size * 0.5, size * 0.35);
        path.lineTo(size * 0.5, m);
        path.lineTo(m, size * 0.5);
        path.lineTo(size * 0.5, size - m);
        path.lineTo(size * 0.5, size * 0.65);
        path.lineTo(size - m, size * 0.65);
    }
    // Closing the path draws the shaft's blunt end, the one edge the points above leave open.
    path.closeSubpath();
    p.setPen(QPen(QColor(60, 70, 90), 1));
    p.setBrush(QColor(110, 125, 150));
    p.drawPath(path);
    return pixmap;
}

QPixmap folder(int size, const QColor& colour) {
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour.lighter(120));
    // The lighter tab is drawn first and the body then covers its lower part: at size 16 the tab
    // spans y 2.4 to 7.2 and the body begins at 4.48.
    p.drawRoundedRect(QRectF(0.5, size * 0.15, size * 0.5, size * 0.3), 1.5, 1.5);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0.5, size * 0.28, size - 1, size * 0.62), 2, 2);
    return pixmap;
}

QPixmap sidebar(int size) {
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(60, 70, 90), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 3.5, size - 3, size - 7));
    // Starts 0.7 inside the frame's rectangle, about half the 1.5 pen, so that the strip does not
    // paint over the frame line.
    p.fillRect(QRectF(2.2, 4.2, size * 0.3, size - 8.4), QColor(170, 185, 210));
    return pixmap;
}

QPixmap printer(int size) {
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 70, 90), 1));
    p.setBrush(Qt::white);
    // The painting order gives the depth: the body hides the foot of this upper sheet, and the
    // lower sheet is then laid over the body. At size 24 the upper sheet ends at y 11.1, while the
    // body starts at 9.12.
    p.drawRect(QRectF(size * 0.28, 1.5, size * 0.44, size * 0.4));
    p.setBrush(QColor(120, 130, 145));
    p.drawRoundedRect(QRectF(1.5, size * 0.38, size - 3, size * 0.36), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(size * 0.28, size * 0.62, size * 0.44, size * 0.34));
    return pixmap;
}

// Names must match exactly, including case. The source list's images are 16 pixels square and the
// toolbar's 24. A new icon needs only a branch here.
QPixmap draw(const QString& name) {
    if (name == QLatin1String("IncomeIconSmall"))
        return badge(16, QColor(52, 140, 70), QStringLiteral("+"), false);
    if (name == QLatin1String("ExpenseIconSmall"))
        return badge(16, QColor(190, 70, 55), QStringLiteral("\u2212"), false);
    if (name == QLatin1String("LedgerPageSmall"))
        return badge(16, QColor(70, 110, 170), QString(), true);
    if (name == QLatin1String("SmallTextReportIcon"))
        return badge(16, QColor(120, 120, 120), QString(), true);
    if (name == QLatin1String("MiniLedgerIcon"))
        return badge(16, QColor(70, 110, 170), QStringLiteral("\u2261"), false);
    if (name == QLatin1String("SmallSecuritiesIcon"))
        return badge(16, QColor(150, 110, 40), QStringLiteral("%"), false);
    if (name == QLatin1String("SmallCurrenciesIcon"))
        return badge(16, QColor(60, 130, 130), QStringLiteral("\u00a4"), false);
    if (name == QLatin1String("BlueFolderSmall"))
        return folder(16, QColor(110, 150, 210));
    if (name == QLatin1String("BackArrow"))
        return arrow(24, false);
    if (name == QLatin1String("ForwardArrow"))
        return arrow(24, true);
    if (name == QLatin1String("ToggleBrowser"))
        return sidebar(24);
    if (name == QLatin1String("NewAccount"))
        return badge(24, QColor(70, 110, 170), QStringLiteral("+"), true);
    if (name == QLatin1String("NewWindow"))
        return badge(24, QColor(110, 125, 150), QStringLiteral("\u2197"), false);
    if (name == QLatin1String("Print"))
        return printer(24);
    // A null pixmap marks an unknown name; libraryIcon turns it into an empty icon.
    return {};
}

} // namespace

QIcon libraryIcon(const QString& name) {
    static QHash<QString, QIcon> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        const QPixmap pixmap = draw(name);
        // Unknown names are stored as well, so asking again does not run through the comparisons
        // in draw. Entries stay until the program ends.
        it = cache.insert(name, pixmap.isNull() ? QIcon() : QIcon(pixmap));
    }
    return *it;
}

} // namespace wf

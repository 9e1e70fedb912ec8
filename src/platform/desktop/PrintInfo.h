#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QSizeF>
#include <QString>

class QPrinter;

namespace wf {

// A document's print settings in points: paper, margins, orientation, printer, scaling, centring and
// pagination. It turns into a QPageLayout for page setup and is applied to a QPrinter before printing.
class PrintInfo {
public:
    enum Orientation { Portrait = 0, Landscape = 1 };
    enum Pagination { AutoPagination = 0, FitPagination = 1, ClipPagination = 2 };

    // US Letter, portrait, 72-point side and 90-point top and bottom margins, scaling 1, centred.
    PrintInfo();

    // The paper as it lies: width and height swap in landscape.
    QSizeF paperSize() const { return m_paperSize; }
    void setPaperSize(const QSizeF& size) { m_paperSize = size; }
    // Left, top, right, bottom, in points.
    QMarginsF margins() const { return m_margins; }
    void setMargins(const QMarginsF& margins) { m_margins = margins; }
    Orientation orientation() const { return m_orientation; }
    // Turning the paper swaps its width and height.
    void setOrientation(Orientation orientation);
    QString printerName() const { return m_printerName; }
    void setPrinterName(const QString& name) { m_printerName = name; }
    double scalingFactor() const { return m_scalingFactor; }
    // A factor that is not a positive finite number counts as 1.
    void setScalingFactor(double factor);
    bool isHorizontallyCentered() const { return m_horizontallyCentered; }
    void setHorizontallyCentered(bool centered) { m_horizontallyCentered = centered; }
    bool isVerticallyCentered() const { return m_verticallyCentered; }
    void setVerticallyCentered(bool centered) { m_verticallyCentered = centered; }
    Pagination horizontalPagination() const { return m_horizontalPagination; }
    void setHorizontalPagination(Pagination pagination) { m_horizontalPagination = pagination; }
    Pagination verticalPagination() const { return m_verticalPagination; }
    void setVerticalPagination(Pagination pagination) { m_verticalPagination = pagination; }

    // The paper less the margins, in points, from the paper's top left.
    QRectF imageableBounds() const;

    QPageLayout pageLayout() const;
    // Paper, orientation and margins from a page setup; the rest is kept.
    void setPageLayout(const QPageLayout& layout);
    void applyToPrinter(QPrinter& printer) const;
    static PrintInfo fromPrinter(const QPrinter& printer);

    bool operator==(const PrintInfo&) const = default;

private:
    QSizeF m_paperSize;
    QMarginsF m_margins;
    Orientation m_orientation = Portrait;
    QString m_printerName;
    double m_scalingFactor = 1.0;
    bool m_horizontallyCentered = true;
    bool m_verticallyCentered = true;
    Pagination m_horizontalPagination = AutoPagination;
    Pagination m_verticalPagination = AutoPagination;
};

} // namespace wf

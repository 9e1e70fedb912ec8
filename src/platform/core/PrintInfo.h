#pragma once

#include <QMarginsF>
#include <QMetaType>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace wf {

// A document's print settings in points: paper, margins, orientation, printer, scaling, centring and
// pagination. It turns into a QPageLayout for page setup; the desktop layer applies it to a printer.
// Settings come from stored preferences, so the setters take outside values: non-finite ones are ignored,
// scaling is held to 0.1...10 and margins are cut so that at least 72 points are left each way.
class PrintInfo {
public:
    enum Orientation { Portrait = 0, Landscape = 1 };
    enum Pagination { AutoPagination = 0, FitPagination = 1, ClipPagination = 2 };

    static constexpr double MinimumScalingFactor = 0.1;
    static constexpr double MaximumScalingFactor = 10.0;
    static constexpr double MinimumPrintableExtent = 72.0;

    // US Letter, portrait, 72-point side and 90-point top and bottom margins, scaling 1, centred.
    PrintInfo();

    // The paper as it lies: width and height swap in landscape. A size not positive and finite is ignored.
    QSizeF paperSize() const { return m_paperSize; }
    void setPaperSize(const QSizeF& size);
    // Left, top, right, bottom, in points; a non-finite side is ignored and a negative one counts as 0.
    QMarginsF margins() const { return m_margins; }
    void setMargins(const QMarginsF& margins);
    Orientation orientation() const { return m_orientation; }
    // Turning the paper swaps its width and height.
    void setOrientation(Orientation orientation);
    QString printerName() const { return m_printerName; }
    void setPrinterName(const QString& name) { m_printerName = name; }
    double scalingFactor() const { return m_scalingFactor; }
    // A factor that is not a positive finite number is ignored.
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

    bool operator==(const PrintInfo&) const = default;

private:
    void cutMargins();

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

Q_DECLARE_METATYPE(wf::PrintInfo)

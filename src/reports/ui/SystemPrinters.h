#pragma once

#include "reports/ChequeTemplatePrinting.h"

namespace wf {

// The printers of the system, as Qt knows them.
class SystemPrinters : public Printers {
public:
    QStringList printerNames() const override;
    std::optional<QRectF> imageableArea(const QString& printerName, const QSizeF& paper) const override;
    std::shared_ptr<QPrinter> printer(const QString& printerName) const override;
};

} // namespace wf

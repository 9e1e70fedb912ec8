#pragma once

#include "platform/core/PrintInfo.h"

#include <QRectF>
#include <QStringList>
#include <memory>
#include <optional>

class QPrinter;

namespace wf {

class ChequeTemplate;

// The printers the system knows: names, and the part of a paper size each can print on. The program asks the
// platform; tests give printers that write PDFs.
class Printers {
public:
    virtual ~Printers() = default;
    // In the system's order.
    virtual QStringList printerNames() const = 0;
    // In points from the paper's top left; none for a printer that is not known.
    virtual std::optional<QRectF> imageableArea(const QString& printerName, const QSizeF& paper) const = 0;
    // A printer to print on; null when the printer has gone away.
    virtual std::shared_ptr<QPrinter> printer(const QString& printerName) const = 0;
};

namespace ChequeTemplatePrinting {

// Print settings with the template's paper, turned to landscape when it is wider than high; with a printer the system
// knows, that printer and margins that are its imageable area, so that a sheet fills exactly one printed page. An
// unknown or empty name keeps the default printer and margins. Paper that is not a positive size keeps the default
// paper.
PrintInfo printInfo(const ChequeTemplate& chequeTemplate, const Printers& printers);

} // namespace ChequeTemplatePrinting

} // namespace wf

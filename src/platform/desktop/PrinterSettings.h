#pragma once

#include "platform/core/PrintInfo.h"

class QPrinter;

namespace wf {

// A print info on a printer and back: the printer's name, full-page mode and the page layout.
void applyPrintInfoToPrinter(const PrintInfo& info, QPrinter& printer);
PrintInfo printInfoFromPrinter(const QPrinter& printer);

} // namespace wf

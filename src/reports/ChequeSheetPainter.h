#pragma once

#include "reports/ChequePrintJob.h"

#include <QImage>

class QPainter;

namespace wf {

// Draws cheque sheets: each field's text in its frame, in the paper's coordinates (y down from the top edge),
// black on nothing. The preview and the printed page come from the same drawing.
namespace ChequeSheetPainter {

void paintFields(QPainter& painter, const QList<ChequePrintJob::Field>& fields);
// One sheet as the preview shows it: white paper of that size, at `scale` pixels a point.
QImage renderSheet(const QList<ChequePrintJob::Field>& fields, const QSizeF& paper, double scale = 1.0);

} // namespace ChequeSheetPainter

} // namespace wf

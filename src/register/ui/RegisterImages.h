#pragma once

#include <QPixmap>
#include <QString>

namespace wf {

// The register's cell images, drawn here by name: "MiniAlertIcon" (a transaction whose legs do not balance),
// "SplitTransactionIcon" and "SplitTransactionHilitedIcon" (the split of a selected row, plain and on the
// highlight of an active window). An unknown name gives a null pixmap.
QPixmap registerImage(const QString& name, int size, qreal devicePixelRatio = 1.0);

} // namespace wf

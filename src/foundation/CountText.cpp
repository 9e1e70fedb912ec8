/*
 * Turns a count into display text by grouping its digits without fraction digits, then filling
 * that text into the noun form the count selects.
 */
#include "foundation/CountText.h"

#include "foundation/NumberFormatter.h"

namespace wf {

QString groupedCount(qint64 count) {
    NumberFormatter formatter;
    formatter.setUsesGroupingSeparator(true);
    formatter.setMaximumFractionDigits(0);
    return formatter.stringForObjectValue(QVariant(qlonglong(count)));
}

QString countText(qint64 count, const QString& one, const QString& many) {
    return (count == 1 ? one : many).arg(groupedCount(count));
}

} // namespace wf

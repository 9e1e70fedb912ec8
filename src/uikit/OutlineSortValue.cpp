/*
 * Takes a valid date's instant once, when the value is built, so that comparing two dates later is
 * only an integer comparison; other pairs of valid values go to compareValues().
 */
#include "uikit/OutlineSortValue.h"

#include "foundation/Sorting.h"
#include "platform/core/LocalInstants.h"

#include <QDateTime>
#include <utility>

namespace wf {

OutlineSortValue::OutlineSortValue(QVariant v, LocalInstants* instants) : value(std::move(v)) {
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime date = value.toDateTime();
        // An invalid date keeps isDate false, yet the variant holding it is still valid, so it
        // compares through compareValues().
        if (date.isValid()) {
            instant = instants ? instants->instantOf(date) : date.toMSecsSinceEpoch();
            isDate = true;
        }
    }
}

int compareSortValues(const OutlineSortValue& a, const OutlineSortValue& b) {
    if (a.value.isValid() && b.value.isValid()) {
        if (a.isDate && b.isDate) {
            if (a.instant != b.instant)
                return a.instant < b.instant ? -1 : 1;
            return 0;
        }
        return compareValues(a.value, b.value);
    }
    if (a.value.isValid())
        return -1;
    if (b.value.isValid())
        return 1;
    return 0;
}

} // namespace wf

/*
 * Holds attributes as consecutive runs that carry a length but no start, so checking the cover or
 * finding a position means adding up lengths from the front.
 */
#include "platform/core/AttributedText.h"

namespace wf {

AttributedText::AttributedText(QString plain, QVariantMap attributes) : text(std::move(plain)) {
    if (!text.isEmpty())
        runs.append(Run{text.size(), std::move(attributes)});
}

bool AttributedText::isValid() const {
    qsizetype covered = 0;
    for (const Run& run : runs) {
        if (run.length <= 0)
            return false;
        covered += run.length;
    }
    return runs.isEmpty() || covered == text.size();
}

QVariantMap AttributedText::attributesAt(qsizetype position) const {
    if (position < 0)
        return {};
    qsizetype start = 0;
    for (const Run& run : runs) {
        if (position < start + run.length)
            return run.attributes;
        // With runs of 3 and 2, position 3 lies in the second.
        start += run.length;
    }
    return {};
}

} // namespace wf

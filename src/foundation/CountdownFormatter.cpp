#include "foundation/CountdownFormatter.h"

#include "platform/core/StringsTable.h"

#include <cmath>
#include <limits>

namespace wf {

QString CountdownFormatter::stringForObjectValue(const QVariant& value) const {
    const std::optional<double> seconds = doubleValue(value);
    if (!seconds || std::isnan(*seconds))
        return QString();
    if (*seconds < 45.0)
        return localizedString(QStringLiteral("Less than a minute"));
    if (*seconds < 75.0)
        return localizedString(QStringLiteral("About a minute"));
    // One more than the whole minutes, so the estimate errs long; capped where an int ends.
    const double minutes = std::min(std::floor(*seconds / 60.0) + 1.0, double(std::numeric_limits<int>::max()));
    return localizedString(QStringLiteral("About %i minutes"))
        .replace(QStringLiteral("%i"), QString::number(int(minutes)));
}

} // namespace wf

#include "foundation/ByteFormatter.h"

#include "platform/core/StringsTable.h"

#include <cmath>

namespace wf {

QString ByteFormatter::stringForObjectValue(const QVariant& value) const {
    const std::optional<double> number = doubleValue(value);
    if (!number)
        return QString();
    // Counts are unsigned: nothing below zero, and NaN counts as nothing.
    const double clamped = std::isnan(*number) ? 0.0 : std::max(*number, 0.0);
    const unsigned long long n = clamped >= 1.8e19 ? ~0ULL : static_cast<unsigned long long>(clamped);
    const auto show = [this](float shown, const QString& format) {
        return localizedString(format).replace(QStringLiteral("%@"), stringForDouble(shown));
    };
    // A megabyte here is 1,024,000 bytes, as the program has always shown it.
    if (n > 1024000ULL)
        return show(float(n) / 1024000.0f, QStringLiteral("%@ MB"));
    if (n > 1024ULL)
        return show(float(n) / 1024.0f, QStringLiteral("%@ KB"));
    return show(float(n), QStringLiteral("%@ bytes"));
}

} // namespace wf

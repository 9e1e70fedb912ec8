/*
 * Looks up values of the program's property list and their localised texts.
 */
#include "app/BundleInfo.h"

#include "platform/core/Error.h"
#include "platform/core/PropertyList.h"
#include "platform/core/StringsTable.h"

namespace wf {

QVariant BundleInfo::infoValue(const QString& key) {
    // Read on the first call and kept for the run; a missing key gives an invalid QVariant.
    static const QVariantMap info = [] {
        Error error;
        return PropertyList::readFile(QStringLiteral(":/Info.plist"), &error).toMap();
    }();
    return info.value(key);
}

QString BundleInfo::localizedInfoString(const QString& key) {
    return localizedString(key, QStringLiteral("InfoPlist"));
}

} // namespace wf

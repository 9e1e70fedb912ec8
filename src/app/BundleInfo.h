#pragma once

#include <QString>
#include <QVariant>

namespace wf {

// The program's Info.plist (":/Info.plist") and its localised strings (table "InfoPlist").
class BundleInfo {
public:
    static QVariant infoValue(const QString& key);
    // The localised text of the key; the key itself when the table has none.
    static QString localizedInfoString(const QString& key);

    static QString shortVersionString() { return localizedInfoString(QStringLiteral("CFBundleShortVersionString")); }
    static QString copyright() { return localizedInfoString(QStringLiteral("NSHumanReadableCopyright")); }
    static QString signature() { return infoValue(QStringLiteral("CFBundleSignature")).toString(); }
    static QString helpBookName() { return infoValue(QStringLiteral("CFBundleHelpBookName")).toString(); }
};

} // namespace wf

#pragma once

#include <QLatin1String>
#include <QStringView>
#include <QVariant>
#include <optional>

namespace wf {

// How the SQLite and XML stores type a metadata value: the kind of a value, and its name in the file.
class StoreMetadataType {
public:
    enum Kind { Null, Bool, Int, UInt, Double, String, Date, Data, List, Map };

    // The kind a value is stored as; none for a type that metadata cannot hold (see StoreMetadata.h).
    static std::optional<Kind> of(const QVariant& value);
    static QLatin1String name(Kind kind);
    static std::optional<Kind> fromName(QStringView name);
};

} // namespace wf

/*
 * Maps a variant's type to one of ten storage kinds, and a kind to its text name and back. Kinds
 * and names are tied by position alone: the enum value is the index into one name table, which
 * serves both directions.
 */
#include "platform/store/StoreMetadataType.h"

#include <array>

namespace wf {

namespace {
// Must keep the order of the Kind enum: name() indexes by the kind and fromName() casts the index
// back, so swapping two names would change what stored text reads back as.
constexpr std::array<const char*, 10> kNames = {"null",   "bool", "int",  "uint", "double",
                                                "string", "date", "data", "list", "map"};
}

std::optional<StoreMetadataType::Kind> StoreMetadataType::of(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return Null;
    case QMetaType::Bool:
        return Bool;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return Int;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return UInt;
    case QMetaType::Double:
        return Double;
    case QMetaType::QString:
        return String;
    case QMetaType::QDateTime:
        return Date;
    case QMetaType::QByteArray:
        return Data;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return List;
    case QMetaType::QVariantMap:
        return Map;
    default:
        return std::nullopt;
    }
}

QLatin1String StoreMetadataType::name(Kind kind) { return QLatin1String(kNames[size_t(kind)]); }

std::optional<StoreMetadataType::Kind> StoreMetadataType::fromName(QStringView name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == QLatin1String(kNames[i]))
            return Kind(i);
    return std::nullopt;
}

} // namespace wf

/*
 * Turns one dictionary of a property list into an immutable table of enumeration values keyed by
 * integer. Entries are parsed into a local hash and the type is built only once they have all
 * passed, so one bad entry rejects the whole type. Look-up by name goes through the shared
 * registry, which in turn calls the parser here for its file's entries.
 */
#include "foundation/EnumeratedType.h"

#include "foundation/EnumeratedTypeRegistry.h"
#include "platform/core/PropertyList.h"

#include <limits>

namespace wf {

namespace {

bool fail(Error* error, const QString& description) {
    setError(error, Error::withDescription(ErrorDomain::Cocoa, PropertyList::ReadCorruptError, description));
    return false;
}

// The stored type is checked before the range, since toLongLong() would also convert text,
// booleans and fractions. 2147483647 passes and 2147483648 does not.
bool isInt32(const QVariant& v) {
    if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Int)
        return false;
    const qlonglong n = v.toLongLong();
    return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
}

} // namespace

const EnumeratedType* EnumeratedType::typeNamed(const QString& name) {
    return EnumeratedTypeRegistry::shared().typeNamed(name);
}

std::optional<EnumeratedType> EnumeratedType::withTypeName(const QString& name, const QVariant& values, Error* error) {
    if (values.typeId() != QMetaType::QVariantMap) {
        fail(error, QStringLiteral("Enumerated type \"%1\" is not a dictionary.").arg(name));
        return std::nullopt;
    }
    const QVariantMap entries = values.toMap();
    QHash<int32_t, EnumeratedTypeValue> parsed;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const auto bad = [&](const QString& why) -> std::nullopt_t {
            fail(error, QStringLiteral("Enumerated type \"%1\", value \"%2\": %3").arg(name, it.key(), why));
            return std::nullopt;
        };
        bool ok = false;
        const int32_t intValue = it.key().toInt(&ok);
        // toMap() gives an empty map for other types, so these reads can come before the checks.
        // The checks run in order, and the first to fail supplies the message.
        const QVariantMap entry = it.value().toMap();
        const QVariant identifier = entry.value(QStringLiteral("identifier"));
        const QVariant sortedIndex = entry.value(QStringLiteral("sortedIndex"));
        // toInt() skips surrounding white space, so " 7" would parse; comparing with the trimmed
        // key rejects it.
        if (!ok || it.key().trimmed() != it.key())
            return bad(QStringLiteral("the key is not a 32-bit integer."));
        if (it.value().typeId() != QMetaType::QVariantMap)
            return bad(QStringLiteral("the entry is not a dictionary."));
        if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty())
            return bad(QStringLiteral("\"identifier\" is missing or not text."));
        if (!isInt32(sortedIndex))
            return bad(QStringLiteral("\"sortedIndex\" is missing or not a 32-bit integer."));
        // Map keys are unique as text but not as numbers: "7" and "07" both parse to 7.
        if (parsed.contains(intValue))
            return bad(QStringLiteral("the value is given twice."));
        parsed.insert(intValue,
                      EnumeratedTypeValue(name, identifier.toString(), intValue, int32_t(sortedIndex.toLongLong())));
    }
    return EnumeratedType(name, std::move(parsed));
}

std::optional<EnumeratedTypeValue> EnumeratedType::enumeratedTypeValueForIntValue(int32_t value) const {
    const auto it = m_values.constFind(value);
    return it == m_values.constEnd() ? std::nullopt : std::optional<EnumeratedTypeValue>(*it);
}

} // namespace wf

/*
 * Reads the property list of enumerated types in the constructor and answers look-ups by name from
 * the resulting map. Types gather in a local map that replaces the member only when the whole file
 * has parsed; otherwise the member stays empty and the error is kept. Pointers handed out refer to
 * map nodes, which nothing moves or erases after construction.
 */
#include "foundation/EnumeratedTypeRegistry.h"

#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

namespace wf {

EnumeratedTypeRegistry::EnumeratedTypeRegistry(const QString& path) {
    Error error;
    const QVariant root = PropertyList::readFile(path, &error);
    std::map<QString, EnumeratedType> types;
    if (!error && root.typeId() != QMetaType::QVariantMap)
        error = Error::withDescription(ErrorDomain::Cocoa, PropertyList::ReadCorruptError,
                                       QStringLiteral("The enumerated types are not a dictionary."));
    if (!error) {
        const QVariantMap entries = root.toMap();
        // withTypeName() sets the error when it gives nullopt, which ends the loop at the first
        // bad type.
        for (auto it = entries.constBegin(); it != entries.constEnd() && !error; ++it) {
            if (std::optional<EnumeratedType> type = EnumeratedType::withTypeName(it.key(), it.value(), &error))
                types.emplace(it.key(), std::move(*type));
        }
    }
    if (error) {
        // All or nothing: a half-read file would make some look-ups answer and others not.
        error.userInfo.insert(ErrorKey::FilePath, path);
        m_loadError = error;
        log::error(
            QStringLiteral("Unable to read the enumerated types in %1: %2").arg(path, error.localizedDescription()));
        return;
    }
    m_types = std::move(types);
}

const EnumeratedTypeRegistry& EnumeratedTypeRegistry::shared() {
    // A function-local static is initialised once, even when several threads make the first call.
    static const EnumeratedTypeRegistry registry(ResourcePath);
    return registry;
}

const EnumeratedType* EnumeratedTypeRegistry::typeNamed(const QString& name) const {
    const auto it = m_types.find(name);
    return it == m_types.end() ? nullptr : &it->second;
}

QStringList EnumeratedTypeRegistry::typeNames() const {
    QStringList names;
    for (const auto& [name, type] : m_types)
        names.append(name);
    return names;
}

} // namespace wf

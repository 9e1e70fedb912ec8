#pragma once

#include "foundation/EnumeratedType.h"
#include "platform/core/Error.h"

#include <QString>
#include <QStringList>
#include <map>

namespace wf {

// Every enumerated type of a property-list file, by name. Read once; unchanged afterwards, so the
// types it hands out stay valid as long as it lives.
class EnumeratedTypeRegistry {
public:
    static inline const QString ResourcePath = QStringLiteral(":/EnumeratedTypes.plist");

    // A file that is missing or malformed leaves the registry empty; the error is logged and kept.
    explicit EnumeratedTypeRegistry(const QString& path);
    EnumeratedTypeRegistry(const EnumeratedTypeRegistry&) = delete;
    EnumeratedTypeRegistry& operator=(const EnumeratedTypeRegistry&) = delete;

    // The program's registry, read from the resources on first use.
    static const EnumeratedTypeRegistry& shared();

    const EnumeratedType* typeNamed(const QString& name) const;
    QStringList typeNames() const;
    const Error& loadError() const { return m_loadError; }

private:
    std::map<QString, EnumeratedType> m_types;
    Error m_loadError;
};

} // namespace wf

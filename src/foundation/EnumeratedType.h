#pragma once

#include "foundation/EnumeratedTypeValue.h"
#include "platform/core/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace wf {

// A named enumeration with integer values, read from the resource "EnumeratedTypes". Immutable.
class EnumeratedType {
public:
    // The type registered under the name, or null. Types live as long as the program.
    static const EnumeratedType* typeNamed(const QString& name);

    // A type from its entry in the resource: a dictionary from integer values written as decimal
    // text to dictionaries with "identifier" (text) and "sortedIndex" (integer). A malformed entry
    // gives nullopt and *error naming the type and the key.
    static std::optional<EnumeratedType> withTypeName(const QString& name, const QVariant& values, Error* error);

    const QString& name() const { return m_name; }
    // In no particular order.
    QList<EnumeratedTypeValue> values() const { return m_values.values(); }
    std::optional<EnumeratedTypeValue> enumeratedTypeValueForIntValue(int32_t value) const;

private:
    EnumeratedType(QString name, QHash<int32_t, EnumeratedTypeValue> values)
        : m_name(std::move(name)), m_values(std::move(values)) {}

    QString m_name;
    QHash<int32_t, EnumeratedTypeValue> m_values;
};

} // namespace wf

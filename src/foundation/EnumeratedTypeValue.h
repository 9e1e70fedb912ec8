#pragma once

#include <QString>
#include <cstdint>

namespace wf {

class EnumeratedType;

// One value of an enumerated type. It names its type rather than pointing to it, and finds the
// type through the registry, so a value never outlives what it refers to.
class EnumeratedTypeValue {
public:
    EnumeratedTypeValue(QString typeName, QString identifier, int32_t intValue, int32_t sortedIndex)
        : m_typeName(std::move(typeName)), m_identifier(std::move(identifier)), m_intValue(intValue),
          m_sortedIndex(sortedIndex) {}

    // The registered type of this value's type name, or null.
    const EnumeratedType* type() const;
    const QString& typeName() const { return m_typeName; }
    const QString& identifier() const { return m_identifier; }
    int32_t intValue() const { return m_intValue; }
    int32_t sortedIndex() const { return m_sortedIndex; }

    // The text for "<type>/<identifier>" in the strings table "EnumeratedTypes", else the identifier.
    QString localisedName() const;

    // Same type, identifier, value and sorted index.
    bool operator==(const EnumeratedTypeValue& other) const = default;

private:
    QString m_typeName;
    QString m_identifier;
    int32_t m_intValue;
    int32_t m_sortedIndex;
};

} // namespace wf

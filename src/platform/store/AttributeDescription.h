#pragma once

#include "platform/store/PropertyDescription.h"

#include <QVariant>
#include <optional>

namespace wf {

// Value held in a record for each type: String QString, Integer16/32/64 qint64, Boolean bool, Double double,
// Decimal wf::Decimal, Date QDateTime (millisecond precision), Binary and Transformable QByteArray (a stored
// transformable holds its archived form). An invalid QVariant is nil.
enum class AttributeType {
    String,
    Integer16,
    Integer32,
    Integer64,
    Boolean,
    Double,
    Decimal,
    Date,
    Binary,
    Transformable
};

class AttributeDescription : public PropertyDescription {
public:
    AttributeType type() const { return m_type; }
    // Transient attributes have a slot but are never stored (recordIndex() is -1).
    bool isTransient() const { return m_transient; }
    const QVariant& defaultValue() const { return m_default; }
    bool isAttribute() const override { return true; }

    // "string", "integer32", ... as the model file writes them.
    static QString typeName(AttributeType type);
    static std::optional<AttributeType> typeFromName(const QString& name);
    static bool isInteger(AttributeType type) {
        return type == AttributeType::Integer16 || type == AttributeType::Integer32 || type == AttributeType::Integer64;
    }

private:
    friend class ObjectModel;
    AttributeType m_type = AttributeType::String;
    bool m_transient = false;
    QVariant m_default;
};

} // namespace wf

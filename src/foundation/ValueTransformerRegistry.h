#pragma once

#include "foundation/ValueTransformer.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace wf {

// Value transformers by name, as bindings ask for them. Filled at start-up on the main thread.
class ValueTransformerRegistry {
public:
    static ValueTransformerRegistry& shared();

    // Replaces any transformer of the same name; a null transformer removes the name.
    void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString& name);
    std::shared_ptr<const ValueTransformer> valueTransformerForName(const QString& name) const;
    QStringList valueTransformerNames() const;

private:
    QHash<QString, std::shared_ptr<const ValueTransformer>> m_transformers;
};

// Registers the transformers the application names at start-up: "NegateIntegerTransformer",
// "NegateDoubleTransformer", "PointsToInches", "PointsToCentimetres", and "ArrayCountTransformer"
// under its class name. Safe to call again.
void registerStandardValueTransformers();

} // namespace wf

/*
 * Maps names to shared transformers in one process-wide registry and fills it with the standard
 * set. The start-up function goes through the public setter, so a later registration under a
 * standard name takes that entry over. Lookups hand out shared ownership, which keeps a
 * transformer in use alive after its name is replaced or removed.
 */
#include "foundation/ValueTransformerRegistry.h"

#include "foundation/ArrayCountTransformer.h"
#include "foundation/LengthValueTransformer.h"
#include "foundation/NegateNumberTransformer.h"

namespace wf {

ValueTransformerRegistry& ValueTransformerRegistry::shared() {
    static ValueTransformerRegistry registry;
    return registry;
}

void ValueTransformerRegistry::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer,
                                                   const QString& name) {
    if (transformer)
        m_transformers.insert(name, std::move(transformer));
    else
        m_transformers.remove(name);
}

std::shared_ptr<const ValueTransformer> ValueTransformerRegistry::valueTransformerForName(const QString& name) const {
    // An unknown name gives a null pointer, so callers must test the result.
    return m_transformers.value(name);
}

QStringList ValueTransformerRegistry::valueTransformerNames() const {
    QStringList names = m_transformers.keys();
    // The hash yields its keys in no fixed order; sorting makes the list depend on the names
    // alone.
    names.sort();
    return names;
}

void registerStandardValueTransformers() {
    ValueTransformerRegistry& registry = ValueTransformerRegistry::shared();
    registry.setValueTransformer(std::make_shared<LengthValueTransformer>(72.0), QStringLiteral("PointsToInches"));
    // 28.3, not 28.35: the unit the application has always used.
    registry.setValueTransformer(std::make_shared<LengthValueTransformer>(28.3), QStringLiteral("PointsToCentimetres"));
    registry.setValueTransformer(std::make_shared<NegateNumberTransformer>(NegateNumberTransformer::IntegerType),
                                 QStringLiteral("NegateIntegerTransformer"));
    registry.setValueTransformer(std::make_shared<NegateNumberTransformer>(NegateNumberTransformer::DoubleType),
                                 QStringLiteral("NegateDoubleTransformer"));
    // Bindings name this one by its class, as the platform finds transformers without settings.
    registry.setValueTransformer(std::make_shared<ArrayCountTransformer>(), QStringLiteral("ArrayCountTransformer"));
}

} // namespace wf

/*
 * Keeps the makers of objects by class name; the pointers it returns lead into its hashes, so a
 * later registration may invalidate them.
 */
#include "platform/store/EntityClassRegistry.h"

namespace wf {

EntityClassRegistry& EntityClassRegistry::shared() {
    static EntityClassRegistry registry;
    return registry;
}

void EntityClassRegistry::registerClass(const QString& className, Factory factory) {
    m_factories.insert(className, std::move(factory));
    // Drops the placement of an earlier registration; the template overload therefore inserts its
    // own only after this call.
    m_placements.remove(className);
}

const EntityClassRegistry::Factory* EntityClassRegistry::factory(const QString& className) const {
    auto it = m_factories.constFind(className);
    return it == m_factories.constEnd() ? nullptr : &*it;
}

const EntityClassRegistry::Placement* EntityClassRegistry::placement(const QString& className) const {
    auto it = m_placements.constFind(className);
    return it == m_placements.constEnd() ? nullptr : &*it;
}

} // namespace wf

#include "platform/store/EntityClassRegistry.h"

namespace wf {

EntityClassRegistry& EntityClassRegistry::shared() {
    static EntityClassRegistry registry;
    return registry;
}

void EntityClassRegistry::registerClass(const QString& className, Factory factory) {
    m_factories.insert(className, std::move(factory));
}

const EntityClassRegistry::Factory* EntityClassRegistry::factory(const QString& className) const {
    auto it = m_factories.constFind(className);
    return it == m_factories.constEnd() ? nullptr : &*it;
}

} // namespace wf

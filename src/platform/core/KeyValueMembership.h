#pragma once

#include "platform/core/Object.h"

#include <QVariantList>
#include <unordered_set>

namespace wf {

// Membership test over a list of values: objects by identity through a hash, other values by
// equality. Object lists (relationships) are the large ones.
class KeyValueMembership {
public:
    explicit KeyValueMembership(const QVariantList& values = {}) {
        for (const QVariant& v : values)
            insert(v);
    }
    bool contains(const QVariant& v) const {
        if (Object* o = toObject(v))
            return m_objects.count(o) != 0;
        return m_others.contains(v);
    }
    // Answers whether the value was new.
    bool insert(const QVariant& v) {
        if (Object* o = toObject(v))
            return m_objects.insert(o).second;
        if (m_others.contains(v))
            return false;
        m_others.append(v);
        return true;
    }

private:
    std::unordered_set<const Object*> m_objects;
    QVariantList m_others;
};

} // namespace wf

#pragma once

#include "platform/core/Object.h"

namespace wf {

// An object value that orders itself among others of its kind, so sorting and sorted searches
// can use it. Entities that sort (currencies by name, for example) implement it.
class ComparableObject {
public:
    virtual ~ComparableObject() = default;
    // -1, 0 or 1; may raise when `other` is not of a kind this object compares with.
    virtual int compare(const Object* other) const = 0;
};

} // namespace wf

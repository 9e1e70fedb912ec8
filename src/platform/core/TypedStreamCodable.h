#pragma once

#include "platform/core/TypedStream.h"

#include <QList>

namespace wf {

class TypedStreamWriter;

// Implemented by a wf::Object that can be written into a typed stream. The writer keeps its identity:
// the same object written twice is stored once and referred to afterwards, so cycles are safe.
class TypedStreamCodable {
public:
    virtual ~TypedStreamCodable() = default;
    // The class chain to record, most derived first (the root class, "NSObject" 0, included).
    virtual QList<TypedStreamClass> archiveClassChain() const = 0;
    // Writes the object's content with the writer's encode functions.
    virtual void encodeContent(TypedStreamWriter& writer) const = 0;
};

} // namespace wf

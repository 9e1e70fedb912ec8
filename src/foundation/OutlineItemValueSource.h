#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace wf {

// A row's model object that answers its own sort values in an outline tree, computed from the objects of the
// rows below it (a group sorts by its members' values). The tree lives above the model, so it hands over a walk
// instead of its items; an object without this interface is asked through key-value coding.
class OutlineItemValueSource {
public:
    // Calls visit with the object of each row below the item, depth first (each row before its children, children
    // in their order; rows without an object skipped), until visit answers false.
    using Visitor = std::function<bool(const QVariant& object)>;
    using ObjectWalk = std::function<void(const Visitor& visit)>;

    virtual ~OutlineItemValueSource() = default;
    virtual QVariant outlineItemValueForKeyPath(const ObjectWalk& objectsBelow, const QString& keyPath) const = 0;
};

} // namespace wf

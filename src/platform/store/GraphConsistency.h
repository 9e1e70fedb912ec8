#pragma once

#include <QList>
#include <QString>

namespace wf {

class ManagedObject;

// A reference that the inverse of its relationship does not answer: the object names target through key, but
// target does not name the object back (or, for a to-many, the object lists target and target names another).
struct RelationshipFault {
    ManagedObject* object = nullptr;
    QString key;
    ManagedObject* target = nullptr;
    bool operator==(const RelationshipFault&) const = default;
};

// The stores' linking rule, every relationship agreeing with its inverse, over a live graph; and its mending,
// from the to-one side, as a store that keeps only that side rebuilds the other.
class GraphConsistency {
public:
    // The object's references whose inverse disagrees; deleted objects and relationships without an inverse
    // have none.
    static QList<RelationshipFault> faults(const ManagedObject& object);
    // Makes the inverse agree, one side at a time, with undo: a to-one's target lists (or names) the object; a
    // to-many member that names another owner leaves the list; many-to-many members list the owner back.
    static void mend(const RelationshipFault& fault);
    // One side of a relationship set alone, its inverse untouched: the damage a faulty copy leaves behind.
    static void setOneSide(ManagedObject& object, const QString& key, ManagedObject* target);
};

} // namespace wf

#pragma once

#include <QString>
#include <QStringList>

namespace wf {

class LedgerTransaction;
class ManagedObject;
class TemplateTransaction;

// Rules over legs of any kind (entered, memorized, scheduled) that the windows share.

// Whether the object answers every key of the path, asked of its class's accessors and its entity, never by
// trying. A nil on the way answers: the rest of the path reads as nil.
bool answersKeyPath(const ManagedObject* object, const QString& keyPath);

// Names the leg and the legs that go with it: the other legs of an entered leg's entry, a memorized leg's
// parent and subordinates, the scheduled legs of a scheduled leg's event.
void renameWithRelatedLegs(ManagedObject* leg, const QString& name);

// The keys a leg's copy carries.
const QStringList& legCopyKeys();
// Copies the leg's values of those keys to another leg of any kind; nil values, empty lists and keys either
// side lacks are left out.
void copyLeg(const ManagedObject* from, ManagedObject* to);
// The same copy over the given keys, in their order (an account set after its amount keeps that order).
void copyLeg(const ManagedObject* from, ManagedObject* to, const QStringList& keys);

// Memorizes the leg's entry into the memorized transaction: the entry's explanation, the leg, and each other
// leg of the entry but a realized gain as a new subordinate, in place of the old subordinates.
void memorizeLeg(LedgerTransaction* leg, TemplateTransaction* memorized);

} // namespace wf

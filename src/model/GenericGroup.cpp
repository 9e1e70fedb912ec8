/*
 * Implements a plain group of listed objects: its stored attributes, the value its row shows in an
 * outline, and a guard for pushes that run down through nested groups. The row's value comes from
 * the group itself or from a member below it. The guards share one set of visited groups, which
 * the first guard creates and deletes.
 */
#include "model/GenericGroup.h"

#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/SetterOrder.h"

#include <QSet>

namespace wf {

namespace {
// The groups of the push under way (main thread only, as every entity).
QSet<const GenericGroup*>* pushing = nullptr;
} // namespace

// With groups in a cycle A, B, A, the first guard makes the set and adds A, the second adds B, and
// the third finds A and reports a repeat. Guards must nest as local objects, since the set goes
// when the outermost one does.
GenericGroup::PushGuard::PushGuard(const GenericGroup* group) {
    if (!pushing) {
        pushing = new QSet<const GenericGroup*>;
        m_outermost = true;
    }
    m_repeat = pushing->contains(group);
    if (!m_repeat)
        pushing->insert(group);
}

// An inner guard leaves its group in the set, so a group reached again by another route in the
// same push is also a repeat.
GenericGroup::PushGuard::~PushGuard() {
    if (m_outermost) {
        delete pushing;
        pushing = nullptr;
    }
}

void GenericGroup::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::Update); }
void GenericGroup::setUserDescription(const QString& description) {
    SetterOrder::set(this, Key::userDescription, description, Posting::None);
}
void GenericGroup::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, Key::highlightColour, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}
void GenericGroup::setExpanded(bool expanded) { SetterOrder::set(this, Key::expanded, expanded, Posting::None); }
void GenericGroup::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void GenericGroup::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }

// An own key settles the matter even when its value is empty; the members are then not asked. A
// path with a dot is never an own key.
QVariant GenericGroup::outlineItemValueForKeyPath(const ObjectWalk& objectsBelow, const QString& keyPath) const {
    const bool ownKey =
        !keyPath.contains(QLatin1Char('.')) && (keyTable().find(keyPath) || entity()->property(keyPath) != nullptr);
    if (ownKey)
        return valueForKey(keyPath);
    QVariant found;
    if (!objectsBelow)
        return found;
    // The callback returns true to go on and false to stop, which it does at the first valid
    // value.
    objectsBelow([&](const QVariant& value) {
        const Object* object = objectAs<Object>(value);
        if (!object)
            return true;
        // Sharing this group's entity is what marks a sub-group.
        const auto* managed = dynamic_cast<const ManagedObject*>(object);
        if (managed && managed->entity() == entity())
            return true; // a sub-group: its members are met on their own
        // Caught per member, so that one object lacking the key does not end the search.
        try {
            found = object->valueForKeyPath(keyPath);
        } catch (const Exception&) {
            found = QVariant(); // a member without the key gives nothing
        }
        return !found.isValid();
    });
    return found;
}

const KeyValueTable& GenericGroup::staticKeyTable() {
    using G = GenericGroup;
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<G> table = KeyTable<G>(&ManagedObject::staticKeyTable())
                                         .property(Key::name, &G::name, &G::setName, M)
                                         .property(Key::userDescription, &G::userDescription, &G::setUserDescription, M)
                                         .property(Key::highlightColour, &G::highlightColour, &G::setHighlightColour, M)
                                         .property(Key::expanded, &G::expanded, &G::setExpanded, M)
                                         .property(Key::marked, &G::marked, &G::setMarked, M)
                                         .property(Key::sortedIndex, &G::sortedIndex, &G::setSortedIndex, M);
    return table;
}

const EntityConventions& GenericGroup::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::expanded, Key::marked, Key::sortedIndex})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::expanded, false)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0);
    return c;
}

} // namespace wf

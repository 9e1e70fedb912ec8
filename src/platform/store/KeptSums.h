#pragma once

#include "platform/core/Decimal.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace wf {

class ManagedObject;
class ObjectModel;

// The sums a context keeps of its objects' keys per the object a to-one names (EntityConventions::keepsSums),
// with each group's members counted, those whose counted keys hold a value, and the decimal places its summed
// values show. An object's first change takes its part out and notes it; the next read adds the noted parts back
// as they then stand.
class KeptSums {
public:
    static constexpr int MaxPlaces = 10;
    static constexpr int MorePlaces = MaxPlaces + 1;

    explicit KeptSums(const ObjectModel& model) : m_model(model) {}

    // The plan of an object's entity, made with its first object.
    bool isPlanned(const ManagedObject* object) const;
    void plan(const ManagedObject* object);
    // Whether a change of the slot moves the object's part.
    bool moves(const ManagedObject* object, int slot) const {
        const Plan* plan = planOf(object);
        return plan && plan->touches[size_t(slot)];
    }
    // Before a change that may move an object's part: its part is taken away, once, and added back as the object
    // then stands when the sums are next read (settle), so an object changed many times between two reads (a leg
    // being imported) is summed once. pend: a new object, which has no part yet.
    void touch(const ManagedObject* object);
    void pend(const ManagedObject* object);
    void reservePending(size_t count) { m_pending.reserve(m_pending.size() + count); }
    void settle() const;
    // The pending objects forgotten, their parts not added (the sums are made afresh, or the objects go).
    void dropPending();
    // The inverses of counted to-ones that name an object of the entity: its deletion, and the undo of that,
    // count again the objects that name it.
    const QStringList* countedBy(int entityIndex) const;

    // The objects to sum, by position.
    using ObjectAt = std::function<const ManagedObject*(size_t)>;
    // Every sum made afresh from the objects, as a book opens.
    void recompute(size_t count, const ObjectAt& at);
    void clear();

    Decimal sum(const ManagedObject* group, const QString& key) const;
    qint64 count(const ManagedObject* group) const;
    qint64 countHolding(const ManagedObject* group, const QString& countedKey) const;
    std::vector<const ManagedObject*> groups() const;
    int places(const ManagedObject* group, const QString& key) const;
    // Every sum computed afresh from the objects and compared with the one kept: the first that differs,
    // described, or empty when all agree.
    QString check(size_t count, const ObjectAt& at) const;

private:
    // Which keys of an entity's objects are summed, by slot, and the to-one that groups them.
    struct Plan {
        int groupSlot = -1;
        std::vector<int> summedSlots;  // summed attributes
        std::vector<int> keyIndex;     // of each, in m_sumKeys
        std::vector<int> countedSlots; // keys whose holders are counted
        std::vector<int> countIndex;   // of each, in m_countKeys
        std::vector<bool> touches;     // by slot: a change of it moves a sum
    };
    // What is kept per group: by summed key its sum and how many of its values have each number of places
    // (the last, more or none); the members, and by counted key those holding a value.
    struct Group {
        qint64 count = 0;
        std::vector<Decimal> sums;
        std::vector<std::array<qint64, MorePlaces + 1>> places;
        std::vector<qint64> holding;
        bool operator==(const Group& other) const;
    };
    using Groups = std::unordered_map<const ManagedObject*, Group>;

    const Plan* planOf(const ManagedObject* object) const;
    void apply(const ManagedObject* object, int sign);
    void addToGroup(Group& into, const ManagedObject* object, const Plan& plan, int sign) const;
    Groups compute(size_t count, const ObjectAt& at) const;
    // The figures of the objects at positions from up to to.
    Groups sumRange(size_t from, size_t to, const ObjectAt& at) const;
    static void mergeGroup(Group& into, const Group& part);

    const ObjectModel& m_model;
    std::vector<std::optional<Plan>> m_plans; // by entity index, made with its first object
    std::vector<bool> m_planned;
    QStringList m_sumKeys;                         // every key summed, by its index in the sums
    QStringList m_countKeys;                       // every counted key, by its index in the counts
    std::vector<QStringList> m_countedBy;          // by entity index: the inverses of counted to-ones that name it
    mutable Groups m_kept;                         // by the group object; brought up to date by settle
    mutable std::vector<ManagedObject*> m_pending; // touched since the sums were last settled
};

} // namespace wf

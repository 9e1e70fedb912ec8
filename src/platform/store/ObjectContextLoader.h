#pragma once

#include "platform/store/LoadTarget.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SlotLayout.h"

#include <vector>

namespace wf {

// Makes each object as the store reads it, its values straight into its slots, and links them once the store has
// checked the references.
class ObjectContext::Loader : public LoadTarget {
public:
    explicit Loader(ObjectContext& context) : m_context(context) {}

    void expect(const EntityDescription* entity, size_t count) override {
        if (count > 0 && m_context.reserveCells(entity, count))
            m_context.warmCells(entity);
        // Grown in steps, not to each entity's exact count, which would move the whole list once per entity.
        std::vector<OwnedObject>& objects = m_context.m_objects;
        if (objects.capacity() < objects.size() + count)
            objects.reserve(std::max(objects.size() + count, objects.capacity() * 2));
    }
    void restart() override {
        LoadTarget::restart();
        m_current = nullptr;
        m_context.clearObjects();
    }
    void setAttribute(int recordIndex, const QVariant& value) override {
        m_layout->setValue(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setNil(int recordIndex) override {
        // A fresh object's values are nil already: most of the nils a file holds need nothing done.
        const int slot = m_attributeSlots[size_t(recordIndex)];
        if (!m_layout->isNil(m_current->m_storage, slot))
            m_layout->setValue(m_current->m_storage, slot, QVariant());
    }
    void setString(int recordIndex, QStringView text) override {
        m_layout->setString(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], text);
    }
    void setInteger(int recordIndex, qint64 value) override {
        m_layout->setInteger(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setBool(int recordIndex, bool value) override {
        m_layout->setBool(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setDouble(int recordIndex, double value) override {
        m_layout->setDouble(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setDecimal(int recordIndex, const Decimal& value) override {
        m_layout->setDecimal(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }
    void setDate(int recordIndex, const QDateTime& value) override {
        m_layout->setDate(m_current->m_storage, m_attributeSlots[size_t(recordIndex)], value);
    }

private:
    // The slots of an entity's to-one or to-many relationships by record index, for the entity last asked about.
    class RelationshipSlots {
    public:
        explicit RelationshipSlots(bool toMany) : m_toMany(toMany) {}
        int of(const ManagedObject* owner, quint32 recordIndex) {
            if (owner->m_layout != m_layout) {
                m_layout = owner->m_layout;
                const EntityDescription* entity = m_layout->entity();
                m_slots.clear();
                for (const RelationshipDescription* r :
                     m_toMany ? entity->toManyRelationships() : entity->toOneRelationships())
                    m_slots.push_back(r->slot());
            }
            return m_slots[recordIndex];
        }

    private:
        bool m_toMany;
        const SlotLayout* m_layout = nullptr;
        std::vector<int> m_slots;
    };

    // Moves a boundary of parts of a list grouped by owner to where an owner's references begin.
    static auto ownersWhole(const References& list) {
        return [&list](size_t at) {
            while (at > 0 && at < list.size() && list[at].owner == list[at - 1].owner)
                ++at;
            return at;
        };
    }

public:
    // Once linked: references become pointers, members in serial order. A large book's objects are worked in
    // parts on several threads, each owner's references all in one part.
    void adopt();

protected:
    void beginObject(const EntityDescription* entity) override;

private:
    ObjectContext& m_context;
    ManagedObject* m_current = nullptr;
    const SlotLayout* m_layout = nullptr;
    std::vector<int> m_attributeSlots; // of the current entity, by record index
};

} // namespace wf

/*
 * Makes records whose vectors already have the lengths their entity calls for, and estimates how
 * much memory such a record takes, counting the heap blocks behind its values too.
 */
#include "platform/store/ObjectRecord.h"

#include "platform/core/Decimal.h"
#include "platform/store/EntityDescription.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace wf {

ObjectRecord ObjectRecord::forEntity(const EntityDescription* entity, quint64 serial) {
    ObjectRecord r;
    r.id = {entity, serial};
    // Resizing alone gives the nil record: new QVariants are invalid and new ids come out
    // default-made. A property's recordIndex() can then index its vector at once.
    r.attributes.resize(entity->storedAttributes().size());
    r.toOne.resize(entity->toOneRelationships().size());
    r.toMany.resize(entity->toManyRelationships().size());
    return r;
}

size_t ObjectRecord::memoryFootprint() const {
    // Capacity is counted, not size, since reserved but unused slots take memory too.
    size_t bytes = sizeof(ObjectRecord) + attributes.capacity() * sizeof(QVariant) +
                   toOne.capacity() * sizeof(ObjectId) + toMany.capacity() * sizeof(std::vector<ObjectId>);
    for (const auto& list : toMany)
        bytes += list.capacity() * sizeof(ObjectId);
    for (const QVariant& v : attributes) {
        switch (v.typeId()) {
        case QMetaType::QString:
            // UTF-16 takes two bytes a character, so a capacity of 10 counts 24 + 20 = 44 bytes.
            bytes += 24 + size_t(v.toString().capacity()) * 2; // header of the shared block
            break;
        case QMetaType::QByteArray:
            bytes += 24 + size_t(v.toByteArray().capacity());
            break;
        case QMetaType::QDateTime:
            bytes += 0; // held in the QVariant itself
            break;
        default:
            if (v.metaType() == QMetaType::fromType<Decimal>())
                bytes += sizeof(Decimal) + 16; // too large to sit in the QVariant
            break;
        }
    }
    return bytes;
}

} // namespace wf

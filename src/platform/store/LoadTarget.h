#pragma once

#include "platform/core/Decimal.h"
#include "platform/core/MappedAllocator.h"
#include "platform/core/MemoryWarming.h"
#include "platform/store/ObjectRecord.h"

#include <QDateTime>
#include <QStringView>

#include <QString>
#include <QVariant>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace wf {

class RecordDefaults;

// Where a store puts what it reads: objects one at a time, each value as it comes, references by the serials the
// file gives. The target decides what the objects become (records, or a context's managed objects); the references
// wait in flat tables, so no object needs a record of its own on the way, and are linked once the file is read.
//
// Linking checks that the file is consistent: serials are unique and positive, each reference names a loaded
// object of a fitting entity, no to-many lists a member twice, and every relationship agrees with its inverse. A
// file that fails is refused as a whole, naming the first object at fault. Linear in the size of the file,
// whatever it holds, but for sorting the members.
class LoadTarget {
public:
    static constexpr quint32 None = std::numeric_limits<quint32>::max();

    // A reference of the object at position owner through the relationship of record index recordIndex: by the
    // file's serial, and once linked by the position of the object it names.
    struct Reference {
        quint32 owner;
        quint32 recordIndex;
        union {
            quint64 serial;
            quint32 target;
        };
    };
    using References = std::vector<Reference, MappedAllocator<Reference>>;

    virtual ~LoadTarget();

    // How many objects the file holds, when the store knows (an upper bound will do).
    void reserve(size_t objects);
    // At most how many references the file can hold (a store that knows the bound gives it before the first): the
    // lists then take their room once and never move while they fill. Ignored when the room cannot be had.
    void reserveReferences(size_t bound);
    // How many objects of the entity come next, when the store knows.
    virtual void expect(const EntityDescription* entity, size_t count) {
        (void)entity;
        (void)count;
    }
    // Drops all that was read, to read the file again.
    virtual void restart();
    // Begins the next object; the stored attributes that the file lacks take defaults' values.
    void begin(const EntityDescription* entity, quint64 serial, const RecordDefaults& defaults);
    // The current object's serial, when the file gives it among its values.
    void setSerial(quint64 serial) { m_serials.back() = serial; }
    quint64 currentSerial() const { return m_serials.back(); }
    // A stored attribute of the current object (by record index); invalid for nil.
    virtual void setAttribute(int recordIndex, const QVariant& value) = 0;
    // The same for a value of the attribute's own type, without a variant on the way (a target may take these
    // straight into its storage); each takes the value exactly as setAttribute would.
    virtual void setString(int recordIndex, QStringView text) { setAttribute(recordIndex, text.toString()); }
    virtual void setInteger(int recordIndex, qint64 value) {
        setAttribute(recordIndex, QVariant::fromValue<qint64>(value));
    }
    virtual void setBool(int recordIndex, bool value) { setAttribute(recordIndex, value); }
    virtual void setDouble(int recordIndex, double value) { setAttribute(recordIndex, value); }
    virtual void setDecimal(int recordIndex, const Decimal& value) {
        setAttribute(recordIndex, QVariant::fromValue(value));
    }
    virtual void setDate(int recordIndex, const QDateTime& value) { setAttribute(recordIndex, value); }
    // Nil, as setAttribute takes an invalid variant.
    virtual void setNil(int recordIndex) { setAttribute(recordIndex, QVariant()); }
    // References of the current object; serial 0 is nil.
    void setToOne(int recordIndex, quint64 serial) {
        if (serial != 0)
            m_toOne.push_back(reference(quint32(m_serials.size() - 1), recordIndex, serial));
    }
    void addMember(int recordIndex, quint64 serial) { addMember(quint32(m_serials.size() - 1), recordIndex, serial); }
    // A member of an object read earlier (stores that keep to-manys apart from their owners).
    void addMember(quint32 owner, int recordIndex, quint64 serial) {
        m_members.push_back(reference(owner, recordIndex, serial));
        // Members of objects read earlier come in a run of their own: their warming is told as they come.
        if ((m_members.size() & 4095) == 0 && m_referenceWarming)
            m_membersWritten.store(m_members.size(), std::memory_order_relaxed);
    }

    size_t count() const { return m_serials.size(); }
    const EntityDescription* entityAt(quint32 position) const { return m_entities[position]; }
    quint64 serialAt(quint32 position) const { return m_serials[position]; }
    const std::vector<quint64>& serials() const { return m_serials; }

    // Checks the graph and resolves every reference. With rebuildDerived, the to-many relationships kept by their
    // to-one inverse are made from those inverses (the file does not hold them). False and the reason when the
    // file is inconsistent.
    bool link(bool rebuildDerived, QString* reason);
    // Once linked: to-ones in the order read, members sorted by owner, relationship and serial.
    const References& toOnes() const { return m_toOne; }
    const References& members() const { return m_members; }

protected:
    virtual void beginObject(const EntityDescription* entity) = 0;
    // The tables go once the target has made its links.
    void releaseReferences();

private:
    static Reference reference(quint32 owner, int recordIndex, quint64 serial) {
        Reference r;
        r.owner = owner;
        r.recordIndex = quint32(recordIndex);
        r.serial = serial;
        return r;
    }

    // The tables' room is mapped as it is first written, and a first touch is dear: while a large file is read,
    // their pages are readied a stretch ahead of where they are written, on threads of their own, never the whole
    // room (sized for the most a file could hold). Ends before the tables are linked, moved or let go.
    void warmReferences();
    void stopWarmingReferences();

    std::vector<const EntityDescription*> m_entities;
    std::vector<quint64> m_serials;
    References m_toOne;
    References m_members;
    std::atomic<size_t> m_toOneWritten{0};
    std::atomic<size_t> m_membersWritten{0};
    std::unique_ptr<MemoryWarming> m_referenceWarming; // last, so that it ends before the tables go
};

// The target of PersistentStore::load: a record per object.
class RecordsTarget : public LoadTarget {
public:
    void setAttribute(int recordIndex, const QVariant& value) override {
        m_records.back().attributes[size_t(recordIndex)] = value;
    }
    // Once linked: the records, their serials and references filled in.
    std::vector<ObjectRecord> takeRecords();
    void restart() override;

protected:
    void beginObject(const EntityDescription* entity) override;

private:
    std::vector<ObjectRecord> m_records;
};

} // namespace wf

#pragma once

#include "model/KeyPathReader.h"
#include "platform/core/Decimal.h"
#include "platform/core/Object.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <span>
#include <vector>

namespace wf {

class QueryProjection;
class QueryRecord;

// A node of a report run's group tree: the records of its subtree (shared with every group on their path),
// its subgroups, and its totals, kept up to date as records arrive. Groups and records are plain data once
// the run has finished, shared by whoever lays them out or charts them.
//
// Totals add exactly: a number enters as a Decimal (integers as they are, doubles through their shortest
// digits), money values add pair by pair. A total that cannot be made (money without a shared currency, money
// meeting plain numbers, an average of money, values without a number) is empty for the rest of the run, and
// the run logs one warning for it. Sums, counts and averages of no values are 0.
class QueryRecordGroup : public Object, public OpenKeyedObject, public std::enable_shared_from_this<QueryRecordGroup> {
public:
    // What the groups of one run share: the report's title for messages and whether the run has warned.
    struct RunNotes {
        QString title;
        bool warned = false;
    };

    QueryRecordGroup() = default;
    QueryRecordGroup(const QList<QueryProjection*>& aggregateProjections, std::shared_ptr<RunNotes> notes);

    QueryProjection* groupKey() const { return m_groupKey; }
    void setGroupKey(QueryProjection* key) { m_groupKey = key; }
    const QList<std::shared_ptr<QueryRecord>>& records() const { return m_records; }
    const QList<std::shared_ptr<QueryRecordGroup>>& subgroups() const { return m_subgroups; }
    QueryRecordGroup* parentGroup() const { return m_parent; }
    const QList<QueryProjection*>& aggregateProjections() const { return m_aggregateProjections; }
    void setAggregateProjections(const QList<QueryProjection*>& projections);

    // The totals: under each aggregate identifier its value (nil when empty), under "id:sum" and "id:count"
    // the parts of an average.
    const QHash<QString, QVariant>& aggregateValues() const {
        publishTotals();
        return m_aggregateValues;
    }
    QVariant aggregateValueForKey(const QString& key) const { return aggregateValues().value(key); }
    void setAggregateValue(const QVariant& value, const QString& key);

    // Appends the record and totals it.
    void insertInRecords(const std::shared_ptr<QueryRecord>& record);
    // The same with the aggregate inputs already worked out: one value and one behaviour (or null) per
    // aggregate projection, in their order.
    void insertInRecords(const std::shared_ptr<QueryRecord>& record, const QVariantList& values,
                         const std::vector<const DecimalBehavior*>& behaviours);
    // The same taking the caller's reference, so the record itself is not touched.
    void insertInRecords(std::shared_ptr<QueryRecord>&& record, std::span<const QVariant> values,
                         const std::vector<const DecimalBehavior*>& behaviours);
    // Removes the record; totals are not reduced (nothing removes records during a run).
    void removeFromRecords(const QueryRecord* record);
    // Appends the group and becomes its parent; a group that already has one raises.
    void insertInSubgroups(const std::shared_ptr<QueryRecordGroup>& group);
    void removeFromSubgroups(const QueryRecordGroup* group);

    // The group key's value for the group's last record, else the total under the identifier, else the last
    // record's projected value.
    QVariant projectedValueForIdentifier(const QString& identifier) const;
    // Reads the group key's value now, for this group and every group beneath it, and answers that from then on:
    // the key reads through the record's object, which the books may rename or delete while pages still show it.
    void fixGroupKeyValues();
    // 0 for a root, the parent's level plus 1 below it.
    int nestingLevel() const;
    // Sorts the subgroups (first) and then the records and subgroups by the keys in order.
    void sortByKeys(const QList<QueryProjection*>& keys);
    // Puts the records (or subgroups) in the order of their positions given.
    void reorderRecords(const std::vector<uint32_t>& order);
    void reorderSubgroups(const std::vector<uint32_t>& order);
    // Gives back the room the lists grew into, once no record or group is added.
    void squeeze();
    // Makes room for this many records in all, so that filing a known number copies the list never.
    void reserveRecords(qsizetype count) { m_records.reserve(count); }

    // The sum of two totals by the rules above: a Decimal, a MoneyValue, or nil when they cannot be added.
    static QVariant valueByAddingValue(const QVariant& value, const QVariant& total, const DecimalBehavior* behaviour,
                                       bool* incompatible);

    QVariant valueForOpenKey(const QString& key) const override { return projectedValueForIdentifier(key); }
    QVariant valueForKey(const QString& key) const override { return projectedValueForIdentifier(key); }
    QString className() const override { return QStringLiteral("QueryRecordGroup"); }

    // Aggregate keys, then one line of values and the nesting level per group, depth first.
    QString debugDump() const;

private:
    struct Accumulator {
        QueryProjection* projection = nullptr;
        QString identifier;
        quint32 type = 0;
        bool spoilt = false;
        bool hasValue = false;
        QVariant total;
        Decimal sum;
        Decimal count;
        QSet<QString> distinct;
        const DecimalBehavior* averageBehaviour = nullptr; // the last record's, as the average is written
        mutable bool unpublished = false;                  // totalled since its values were last written to the table
    };

    void total(Accumulator& a, const QVariant& value, const DecimalBehavior* behaviour);
    void spoil(Accumulator& a, const QString& why);
    // The totals reach the table of values when it is read, not at every record: a run totals each record
    // into every group on its path.
    void publishTotals() const {
        if (m_unpublished)
            writeTotals();
    }
    void writeTotals() const;
    void markUnpublished(const Accumulator& a) {
        a.unpublished = true;
        m_unpublished = true;
    }
    void dumpInto(QString& out, const QStringList& keys) const;

    QueryProjection* m_groupKey = nullptr;
    QVariant m_fixedKeyValue;
    bool m_keyFixed = false;
    QList<std::shared_ptr<QueryRecord>> m_records;
    QList<std::shared_ptr<QueryRecordGroup>> m_subgroups;
    QueryRecordGroup* m_parent = nullptr;
    QList<QueryProjection*> m_aggregateProjections;
    QList<Accumulator> m_accumulators;
    mutable QHash<QString, QVariant> m_aggregateValues;
    mutable bool m_unpublished = false;
    std::shared_ptr<RunNotes> m_notes;
};

} // namespace wf

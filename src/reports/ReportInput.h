#pragma once

#include "model/KeyPathReader.h"
#include "platform/store/SortDescriptor.h"
#include "reports/SteppedSort.h"
#include "reports/TypedKey.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace wf {

class EntityDescription;
class Object;
class ObjectContext;
class QueryProjection;

// The work of one step of a report's run (objects read, elements merged), so a turn of the event loop stays
// short: a step of records made from 100,000 legs takes a few milliseconds.
inline constexpr size_t ReportStepWork = 1024;

// The objects of one entity, fetched once per run and shared by every input of that entity.
using FetchedObjects = QHash<QString, std::shared_ptr<const std::vector<QVariant>>>;

// The objects of one entity in group-key order, built in bounded steps: fetched, then read (into buckets by
// the related object, or every object's keys), then sorted.
struct ReportInput {
    // An input ordered by the given group keys; bucketed by the related object when every key is a key path
    // through one to-one relationship of the entity and ordersByRelationship is on.
    static std::shared_ptr<ReportInput> forKeys(const QString& entityName, const EntityDescription& entity,
                                                const QList<QueryProjection*>& keys, bool ordersByRelationship);
    // One bounded step of building the input; answers whether it is ready.
    bool step(ObjectContext& context, FetchedObjects& fetched);

    enum class Stage { Fetch, Read, Order, Sort, Emit, Ready };
    struct Bucket {
        QVariant related;
        std::vector<uint32_t> members; // positions among the fetched objects, ascending
        std::vector<QVariant> keys;
        std::vector<TypedKey> typed;
    };

    QString entity;
    QStringList paths;
    QList<SortDescriptor> descriptors;
    // The relationship every key reads through, and the rest of each key's path; empty: no buckets.
    QString relationship;
    CachedKeyPath relationshipPath;
    std::vector<QStringList> rest;

    Stage stage = Stage::Fetch;
    std::shared_ptr<const std::vector<QVariant>> fetched;
    size_t position = 0;
    std::vector<Bucket> buckets;
    QHash<const Object*, int> bucketOfObject;
    int nilBucket = -1;
    std::vector<QVariant> keys; // every object's keys when there are no buckets
    std::unique_ptr<SteppedSort> sorter;

    std::vector<QVariant> objects;
    // Off when only staged sections read the input: they reach the objects through source.
    bool objectsWanted = true;
    std::vector<int> bucketOf;        // each object's bucket, when there are buckets
    std::vector<int> bucketOfFetched; // the same by fetched position
    std::vector<uint32_t> source;     // each object's fetched position, when there are buckets

    // The objects in order, for a reader other than a staged section.
    void wantObjects() {
        objectsWanted = true;
        if (stage != Stage::Ready || relationship.isEmpty() || objects.size() == source.size())
            return;
        objects.reserve(source.size());
        for (uint32_t m : source)
            objects.push_back((*fetched)[m]);
    }
    int compareBuckets(uint32_t a, uint32_t b) const {
        const Bucket& x = buckets[a];
        const Bucket& y = buckets[b];
        for (qsizetype l = 0; l < descriptors.size(); ++l) {
            int r = compareTyped(x.typed[size_t(l)], y.typed[size_t(l)], x.keys[size_t(l)], y.keys[size_t(l)]);
            if (r != 0)
                return descriptors.at(l).ascending() ? r : -r;
        }
        return 0;
    }
    bool objectLess(uint32_t a, uint32_t b) const {
        const size_t levels = size_t(descriptors.size());
        for (size_t l = 0; l < levels; ++l)
            if (const int r = descriptors.at(qsizetype(l)).compareValues(keys[a * levels + l], keys[b * levels + l]))
                return r < 0;
        return false;
    }
};

} // namespace wf

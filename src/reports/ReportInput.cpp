#include "reports/ReportInput.h"

#include "model/QueryExpression.h"
#include "model/QueryProjection.h"
#include "model/ReportCodes.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>

namespace wf {

std::shared_ptr<ReportInput> ReportInput::forKeys(const QString& entityName, const EntityDescription& entity,
                                                  const QList<QueryProjection*>& keys, bool ordersByRelationship) {
    auto input = std::make_shared<ReportInput>();
    input->entity = entityName;
    for (const QueryProjection* p : keys) {
        input->descriptors.append(SortDescriptor(QString(), p->ascending()));
        input->paths.append(p->expression() ? p->expression()->stringValue() : QString());
    }
    // Buckets when every key is a key path through one to-one relationship of the entity.
    QString relationship;
    std::vector<QStringList> rest;
    bool through = ordersByRelationship && !keys.isEmpty();
    for (qsizetype i = 0; through && i < keys.size(); ++i) {
        const QueryExpression* e = keys.at(i)->expression();
        const QString& path = input->paths.at(i);
        if (!e || (e->expressionType() != ReportCode::KeyPath && e->expressionType() != ReportCode::Aggregate) ||
            !KeyPathReader::isAcceptable(path)) {
            through = false;
            break;
        }
        QStringList parts = path.split(QLatin1Char('.'));
        const QString first = parts.takeFirst();
        if (relationship.isEmpty())
            relationship = first;
        through = first == relationship;
        rest.push_back(parts);
    }
    if (through) {
        const RelationshipDescription* r = entity.relationship(relationship);
        through = r && !r->isToMany();
    }
    if (through) {
        input->relationship = relationship;
        input->relationshipPath = CachedKeyPath({relationship});
        input->rest = std::move(rest);
    }
    return input;
}

bool ReportInput::step(ObjectContext& context, FetchedObjects& fetchedObjects) {
    ReportInput& input = *this;
    switch (input.stage) {
    case ReportInput::Stage::Fetch: {
        auto fetched = fetchedObjects.constFind(input.entity);
        if (fetched == fetchedObjects.constEnd()) {
            auto objects = std::make_shared<std::vector<QVariant>>();
            const auto found = context.executeFetch(FetchRequest(input.entity));
            objects->reserve(size_t(found.size()));
            for (ManagedObject* o : found)
                objects->push_back(QVariant::fromValue<Object*>(o));
            fetched = fetchedObjects.insert(input.entity, std::move(objects));
        }
        input.fetched = *fetched;
        input.position = 0;
        if (input.paths.isEmpty()) {
            input.objects = *input.fetched;
            input.stage = ReportInput::Stage::Ready;
        } else {
            input.stage = ReportInput::Stage::Read;
        }
        break;
    }
    case ReportInput::Stage::Read: {
        const std::vector<QVariant>& all = *input.fetched;
        const size_t end = std::min(all.size(), input.position + ReportStepWork);
        if (!input.relationship.isEmpty()) {
            input.bucketOfFetched.reserve(all.size());
            for (size_t i = input.position; i < end; ++i) {
                QVariant related = input.relationshipPath.read(all[i]);
                int index;
                if (related.isValid()) {
                    const Object* key = toObject(related);
                    const auto found = input.bucketOfObject.constFind(key);
                    if (found != input.bucketOfObject.constEnd()) {
                        index = *found;
                    } else {
                        index = int(input.buckets.size());
                        input.bucketOfObject.insert(key, index);
                        input.buckets.push_back(ReportInput::Bucket{std::move(related), {}, {}, {}});
                    }
                } else {
                    if (input.nilBucket < 0) {
                        input.nilBucket = int(input.buckets.size());
                        input.buckets.push_back(ReportInput::Bucket{});
                    }
                    index = input.nilBucket;
                }
                input.buckets[size_t(index)].members.push_back(uint32_t(i));
                input.bucketOfFetched.push_back(index);
            }
        } else {
            const size_t levels = size_t(input.paths.size());
            input.keys.reserve(all.size() * levels);
            for (size_t i = input.position; i < end; ++i)
                for (const QString& path : input.paths)
                    input.keys.push_back(KeyPathReader::valueForKeyPath(all[i], path));
        }
        input.position = end;
        if (end == all.size())
            input.stage = ReportInput::Stage::Order;
        break;
    }
    case ReportInput::Stage::Order: {
        ReportInput* in = &input;
        if (!input.relationship.isEmpty()) {
            // Each bucket's keys are read once, from its related object, and made ready for typed comparison.
            for (ReportInput::Bucket& bucket : input.buckets) {
                for (const QStringList& rest : input.rest) {
                    bucket.keys.push_back(KeyPathReader::valueForKeys(bucket.related, rest));
                    bucket.typed.push_back(typedKeyOf(bucket.keys.back()));
                }
            }
            input.sorter = std::make_unique<SteppedSort>(
                input.buckets.size(), [in](uint32_t a, uint32_t b) { return in->compareBuckets(a, b) < 0; });
        } else {
            input.sorter = std::make_unique<SteppedSort>(input.fetched->size(),
                                                         [in](uint32_t a, uint32_t b) { return in->objectLess(a, b); });
        }
        input.stage = ReportInput::Stage::Sort;
        break;
    }
    case ReportInput::Stage::Sort:
        if (!input.sorter->step(ReportStepWork))
            input.stage = ReportInput::Stage::Emit;
        break;
    case ReportInput::Stage::Emit: {
        const std::vector<QVariant>& all = *input.fetched;
        const std::vector<uint32_t>& order = input.sorter->order();
        if (!input.relationship.isEmpty()) {
            if (input.objectsWanted)
                input.objects.reserve(all.size());
            input.bucketOf.reserve(all.size());
            input.source.reserve(all.size());
            // Buckets whose keys tie are one run: their objects keep the fetched order among them, as a stable
            // sort of every object would leave them.
            std::vector<uint32_t> merged;
            for (size_t i = 0; i < order.size();) {
                size_t j = i + 1;
                while (j < order.size() && input.compareBuckets(order[i], order[j]) == 0)
                    ++j;
                if (j == i + 1) {
                    for (uint32_t m : input.buckets[order[i]].members) {
                        if (input.objectsWanted)
                            input.objects.push_back(all[m]);
                        input.bucketOf.push_back(int(order[i]));
                        input.source.push_back(m);
                    }
                } else {
                    std::vector<std::pair<uint32_t, int>> run;
                    for (size_t k = i; k < j; ++k)
                        for (uint32_t m : input.buckets[order[k]].members)
                            run.emplace_back(m, int(order[k]));
                    std::sort(run.begin(), run.end());
                    for (const auto& [m, bucket] : run) {
                        if (input.objectsWanted)
                            input.objects.push_back(all[m]);
                        input.bucketOf.push_back(bucket);
                        input.source.push_back(m);
                    }
                }
                i = j;
            }
            for (ReportInput::Bucket& bucket : input.buckets)
                bucket.members = {};
        } else {
            input.objects.reserve(all.size());
            for (uint32_t i : order)
                input.objects.push_back(all[i]);
            input.keys = {};
        }
        input.sorter.reset();
        input.stage = ReportInput::Stage::Ready;
        break;
    }
    case ReportInput::Stage::Ready:
        break;
    }
    return input.stage == ReportInput::Stage::Ready;
}

} // namespace wf

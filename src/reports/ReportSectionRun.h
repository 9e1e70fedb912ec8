#pragma once

#include "model/ReportOrder.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"
#include "reports/QueryPlan.h"
#include "reports/QueryRecordGroup.h"
#include "reports/ReportInput.h"

#include <QList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace wf {

class AccountingLibrary;
class ObjectContext;
class QueryRecord;

// One section's reading: its plan, its input, and what is known per bucket of the input.
struct ReportSectionRun {
    std::shared_ptr<const QueryPlan> plan;
    std::shared_ptr<ReportInput> input;
    bool inputReady = false;
    size_t next = 0;
    // Read from kept totals: every aggregate of a record is its bucket's total.
    bool kept = false;
    std::vector<QVariant> keptTotals; // per bucket
    // Plain projections whose value lies through the input's relationship, and per bucket their values.
    std::vector<QStringList> throughRest; // per plain projection; unused where through is false
    std::vector<bool> through;
    std::vector<std::optional<QVariantList>> bucketValues;
    // Per bucket whether its objects pass the plan's conditions (-1 not known yet), when they all do alike.
    bool conditionsThrough = false;
    std::vector<qint8> bucketPasses;
    // Whether a record's groups can be those of the last record filed, when both come from one bucket.
    bool pathsThrough = false;
    std::vector<bool> bucketSelfEqual;
    int lastBucket = -1;
    std::vector<QueryRecordGroup*> lastPath;
    // Per aggregate projection, the plain projection that reads the same key path (-1: none): its value is
    // the total's input, read once.
    std::vector<int> aggregatePlain;

    // Filed group by group (see Report).
    size_t section = 0;
    bool staged = false;
    QList<SortDescriptor> descriptors;
    // Per sort key, the plain projection a record answers it with, and whether a group answers it with its
    // key read on its last record instead.
    std::vector<int> sortPlain;
    std::vector<bool> sortByGroupKey;
    // The record a group's stable sort puts last (the last of its greatest), by fetched position, and its sort
    // values.
    struct Last {
        bool any = false;
        uint32_t fetched = 0;
        std::vector<QVariant> values;
        std::vector<TypedKey> typed;
    };
    // One group to be: its members among the objects that pass, and its last record.
    struct Unit {
        uint32_t begin = 0, end = 0;
        Last last;
        QueryRecordGroup* group = nullptr;
    };
    enum class Stage { Check, Pass, Units, GroupValues, Order, Groups, Done };
    Stage stage = Stage::Check;
    std::vector<Last> bucketLast;
    std::vector<quint8> passes;   // by fetched position
    std::vector<uint32_t> passed; // positions in the input of the objects that pass, in input order
    int passedBucket = -1;        // the bucket of the last object that passed
    std::vector<Unit> units;
    std::vector<QVariant> values; // one passing object's sort values
    std::vector<TypedKey> typed;
    size_t cursor = 0;
    std::unique_ptr<SteppedSort> sorter;
    std::vector<uint32_t> order;                       // the units in reading order
    std::vector<std::shared_ptr<QueryRecord>> records; // per passing object, once filed
    // The same records' aggregate inputs, one run of the plan's aggregate count per record: held in one list,
    // since a list each, freed one by one, left a heap of small blocks that the next large allocation gathered
    // up in one step of tens of milliseconds.
    std::vector<QVariant> rootInputs;

    void prepareBuckets() {
        const size_t n = input->buckets.size();
        bucketValues.assign(n, std::nullopt);
        bucketPasses.assign(n, -1);
        bucketSelfEqual.assign(n, false);
    }
    // The values through the relationship for a bucket, read once.
    const QVariantList& valuesForBucket(int bucket) {
        std::optional<QVariantList>& values = bucketValues[size_t(bucket)];
        if (!values) {
            const QVariant& related = input->buckets[size_t(bucket)].related;
            QVariantList list;
            list.reserve(qsizetype(through.size()));
            for (size_t i = 0; i < through.size(); ++i)
                list.append(through[i] ? KeyPathReader::valueForKeys(related, throughRest[i]) : QVariant());
            bool selfEqual = pathsThrough;
            for (const QueryPlan::GroupKey& key : plan->groupKeys())
                selfEqual = selfEqual && key.plainIndex >= 0 &&
                            ReportOrder::equal(list.at(key.plainIndex), list.at(key.plainIndex));
            bucketSelfEqual[size_t(bucket)] = selfEqual;
            values = std::move(list);
        }
        return *values;
    }

    std::shared_ptr<QueryRecordGroup::RunNotes> notes;

    // The record of an object of the run and its aggregate inputs.
    std::shared_ptr<QueryRecord> makeRecord(const QVariant& object, int bucket, QVariantList& inputs,
                                            std::vector<const DecimalBehavior*>& behaviours);
    // Files the object's record under its groups of the root, totals kept up to date.
    void groupRecord(const QVariant& object, QueryRecordGroup& root, int bucket);
    // One bounded step of a staged section's pass, ordering and making of its groups; answers whether work
    // remains. runtime: the predicate set from outside for the section's query, if any.
    bool stepStaged(QueryRecordGroup& root, const Predicate* runtime);
    // The input made of one leg per account, with each account's kept total; false (the input left as it was)
    // when an account's total is not known exactly.
    bool readKeptTotals(ObjectContext& context, const AccountingLibrary* library);
};

} // namespace wf

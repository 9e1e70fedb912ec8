/*
 * Files a section's fetched objects into record groups in one of two ways. Unstaged, groupRecord
 * takes objects one at a time in input order, has makeRecord build the record and its aggregate
 * inputs, and inserts it in the root and the groups below. Staged, repeated stepStaged calls find
 * the passing objects, cut them into units and create empty, already ordered groups, leaving the
 * records to be filed later. Both ways share the per-bucket values, and the stages hand results on
 * through the run's own fields, with cursor marking where the next call resumes. readKeptTotals
 * can first swap the input for one object per account, whose stored totals makeRecord then uses.
 */
#include "reports/ReportSectionRun.h"

#include "foundation/MoneyValue.h"
#include "model/AccountingLibrary.h"
#include "model/KeyPathReader.h"
#include "model/LedgerAccount.h"
#include "model/QueryExpression.h"
#include "model/QueryProjection.h"
#include "model/ReportOrder.h"
#include "platform/store/ObjectContext.h"
#include "reports/QueryRecord.h"

#include <algorithm>

namespace wf {

// Appends to inputs and behaviours without clearing them, so the caller passes them empty;
// afterwards the two run parallel, one entry per aggregate projection. A negative bucket means
// that the object has no bucket and every plain value is read from the object itself.
std::shared_ptr<QueryRecord> ReportSectionRun::makeRecord(const QVariant& object, int bucket, QVariantList& inputs,
                                                          std::vector<const DecimalBehavior*>& behaviours) {
    const QueryPlan& plan = *this->plan;
    // Values that read through the relationship are the same for the whole bucket, so they are
    // taken from its cached list; the other values differ by object and are evaluated each time.
    const QVariantList* cached = bucket >= 0 ? &valuesForBucket(bucket) : nullptr;
    QVariantList recordValues;
    recordValues.reserve(qsizetype(plan.plainProjections().size()));
    for (size_t i = 0; i < plan.plainProjections().size(); ++i)
        recordValues.append(cached && through[i] ? cached->at(qsizetype(i))
                                                 : plan.value(plan.plainProjections()[i].expression, object));
    auto record = std::make_shared<QueryRecord>(plan.plainIdentifiers(), recordValues, object);
    // Each aggregate input is worked out once for the record, whatever the number of groups it joins.
    if (kept) {
        // Each aggregate gets the same stored total of the bucket's account, with no behaviour.
        // This needs a bucket number of zero or more, since it indexes keptTotals directly.
        for (size_t i = 0; i < plan.aggregateProjections().size(); ++i) {
            inputs.append(keptTotals[size_t(bucket)]);
            behaviours.push_back(nullptr);
        }
    } else if (!plan.aggregateProjections().empty()) {
        const QVariant recordValue = QVariant::fromValue<Object*>(record.get());
        for (const QueryPlan::Projection& p : plan.aggregateProjections()) {
            // The index is worked out from the element's address, which relies on the projections
            // lying together in one vector.
            const size_t a = size_t(&p - plan.aggregateProjections().data());
            // An aggregate over an expression that is also a plain projection reuses the value
            // already read for the record; -1 means that there is none and the expression is
            // evaluated.
            const int plain = a < aggregatePlain.size() ? aggregatePlain[a] : -1;
            inputs.append(plain >= 0 ? recordValues.at(plain) : plan.value(p.expression, object));
            behaviours.push_back(plan.behaviour(p, recordValue));
        }
    }
    return record;
}

// Finds or makes one group per group key, going down from the root, then inserts the record at
// each level of that path. Calls must follow input order, because a group is never looked for
// further back than the latest one.
void ReportSectionRun::groupRecord(const QVariant& object, QueryRecordGroup& root, int bucket) {
    const QueryPlan& plan = *this->plan;
    QVariantList inputs;
    std::vector<const DecimalBehavior*> behaviours;
    const std::shared_ptr<QueryRecord> record = makeRecord(object, bucket, inputs, behaviours);

    QueryRecordGroup* path[64];
    int depth = 0;
    path[depth++] = &root;
    // A key that does not equal itself starts a new group for each record, so such a bucket may
    // not reuse the last path.
    if (pathsThrough && bucket >= 0 && bucket == lastBucket && bucketSelfEqual[size_t(bucket)]) {
        // The last record filed came from the same bucket: the same keys, so the same groups.
        for (QueryRecordGroup* group : lastPath)
            path[depth++] = group;
    } else {
        QueryRecordGroup* current = &root;
        for (const QueryPlan::GroupKey& key : plan.groupKeys()) {
            const QVariant value =
                key.plainIndex >= 0 ? record->valueAt(key.plainIndex) : plan.value(key.expression, object);
            QueryRecordGroup* nextGroup = nullptr;
            if (!current->subgroups().isEmpty()) {
                // The comparison reads the key from the subgroup's last record, so the record must
                // be inserted before the next call. Keys arriving as A, A, B, A would give three
                // subgroups, not two.
                QueryRecordGroup* last = current->subgroups().last().get();
                // Only the last subgroup is compared: the input arrives sorted by the group keys.
                if (!last->records().isEmpty() &&
                    ReportOrder::equal(value, last->records().last()->projectedValueForIdentifier(key.identifier)))
                    nextGroup = last;
            }
            if (!nextGroup) {
                auto group = std::make_shared<QueryRecordGroup>(current->aggregateProjections(), notes);
                group->setGroupKey(key.projection);
                current->insertInSubgroups(group);
                nextGroup = group.get();
            }
            current = nextGroup;
            if (depth < 64)
                path[depth++] = current;
        }
        if (pathsThrough) {
            // The root is left out of the remembered path because each call puts it in first.
            lastBucket = bucket;
            lastPath.assign(path + 1, path + depth);
        }
    }
    // The inputs were worked out once in makeRecord, and every level adds up the same ones.
    for (int i = 0; i < depth; ++i)
        path[i]->insertInRecords(record, inputs, behaviours);
}

// Does one portion of the current stage and answers whether to call again. False has two meanings,
// told apart by staged: still true, the groups are ready; turned false, the section must be filed
// through groupRecord instead.
bool ReportSectionRun::stepStaged(QueryRecordGroup& root, const Predicate* runtime) {
    const QueryPlan& plan = *this->plan;
    const QueryPlan::GroupKey& key = plan.groupKeys().front();
    switch (stage) {
    case ReportSectionRun::Stage::Check: {
        // The pass reads the objects in fetched order, where they lie together in memory, and stands for the
        // input order only when each bucket's objects come together and file under one group: no two buckets
        // whose keys tie, and every bucket's key equal to itself. Otherwise the section is filed one by one.
        for (size_t b = 0; b < input->buckets.size(); ++b) {
            // The returned values are not needed here; the call comes before bucketSelfEqual is
            // read for the same bucket.
            valuesForBucket(int(b));
            if (!bucketSelfEqual[b])
                staged = false;
        }
        // Comparing neighbours is enough because the input is ordered by these keys, so buckets
        // that tie lie side by side. For bucketOf 0, 0, 1, 1, 2 only the pairs 0/1 and 1/2 are
        // compared.
        for (size_t p = 1; staged && p < input->bucketOf.size(); ++p)
            if (input->bucketOf[p] != input->bucketOf[p - 1] &&
                input->compareBuckets(uint32_t(input->bucketOf[p - 1]), uint32_t(input->bucketOf[p])) == 0)
                staged = false;
        // The next stage looks up the bucket by fetched position, so it needs one entry per
        // fetched object.
        if (!staged || input->bucketOfFetched.size() != input->fetched->size()) {
            input->wantObjects();
            return staged = false;
        }
        for (const QueryProjection* sortKey : plan.sortKeys()) {
            descriptors.append(SortDescriptor(sortKey->identifier(), sortKey->ascending()));
            // Gives the place of each sort key among the plain projections. Later stages index
            // with it unchecked, so every sort key must be a plain projection.
            sortPlain.push_back(int(plan.plainIdentifiers()->indexOf(sortKey->identifier())));
            sortByGroupKey.push_back(sortKey->identifier() == key.identifier);
        }
        values.resize(size_t(descriptors.size()));
        typed.resize(size_t(descriptors.size()));
        bucketLast.resize(input->buckets.size());
        passes.assign(input->fetched->size(), 0);
        cursor = 0;
        stage = ReportSectionRun::Stage::Pass;
        return true;
    }
    case ReportSectionRun::Stage::Pass: {
        // Which objects pass, and each bucket's last record: within a bucket fetched order is input order.
        const std::vector<QVariant>& all = *input->fetched;
        const bool restricted = runtime != nullptr;
        const size_t end = std::min(all.size(), cursor + ReportStepWork);
        const size_t levels = sortPlain.size();
        for (; cursor < end; ++cursor) {
            const QVariant& object = all[cursor];
            const int bucket = input->bucketOfFetched[cursor];
            // The conditions filing applies, in its order.
            if (restricted && !runtime->evaluateWithObject(object))
                continue;
            if (conditionsThrough) {
                // Negative means not yet known, 0 fails and 1 passes. When the conditions read
                // through the relationship, one object answers for its whole bucket; the runtime
                // predicate is still asked for each object.
                qint8& bucketPass = bucketPasses[size_t(bucket)];
                if (bucketPass < 0)
                    bucketPass = plan.passes(object) ? 1 : 0;
                if (!bucketPass)
                    continue;
            } else if (!plan.passes(object)) {
                continue;
            }
            passes[cursor] = 1;
            const QVariantList& cached = valuesForBucket(bucket);
            for (size_t l = 0; l < levels; ++l) {
                const size_t i = size_t(sortPlain[l]);
                values[l] =
                    through[i] ? cached.at(qsizetype(i)) : plan.value(plan.plainProjections()[i].expression, object);
                typed[l] = typedKeyOf(values[l]);
            }
            ReportSectionRun::Last& last = bucketLast[size_t(bucket)];
            // On a tie the later object wins, as it would come last in a sort that keeps input
            // order. Sort keys 3, 5, 5, 4 in ascending order leave the third object as the
            // bucket's last.
            if (!last.any ||
                compareKeys(descriptors, typed.data(), values.data(), last.typed.data(), last.values.data()) >= 0) {
                last.any = true;
                last.fetched = uint32_t(cursor);
                // Swapping reuses the buffers instead of copying. What comes back may be an empty
                // list from a bucket seen for the first time, hence the resizing.
                std::swap(last.values, values);
                std::swap(last.typed, typed);
                values.resize(levels);
                typed.resize(levels);
            }
        }
        if (cursor < all.size())
            return true;
        values = {};
        typed = {};
        cursor = 0;
        stage = ReportSectionRun::Stage::Units;
        return true;
    }
    case ReportSectionRun::Stage::Units: {
        // In input order: a new group where filing would start one, where the key differs from the last
        // passing object's.
        const size_t end = std::min(input->bucketOf.size(), cursor + ReportStepWork * 4);
        for (; cursor < end; ++cursor) {
            // The cursor counts input positions while passes is indexed by fetched position;
            // source translates one to the other.
            if (!passes[input->source[cursor]])
                continue;
            const int bucket = input->bucketOf[cursor];
            const auto position = uint32_t(passed.size());
            // Units are half-open ranges of places in passed, not of input positions. With buckets
            // 0, 0, 0, 1, 1, 1 and the third object failing, passed holds 0, 1, 3, 4, 5 and the
            // units are 0 to 2 and 2 to 5.
            passed.push_back(uint32_t(cursor));
            if (!units.empty() && bucket == passedBucket) {
                units.back().end = position + 1;
                continue;
            }
            ReportSectionRun::Last& last = bucketLast[size_t(bucket)];
            // Buckets can become neighbours here when those between them have no passing object.
            // The equality test is the one groupRecord uses, so both ways split groups at the same
            // places.
            const bool same = !units.empty() && ReportOrder::equal(valuesForBucket(bucket).at(key.plainIndex),
                                                                   valuesForBucket(passedBucket).at(key.plainIndex));
            passedBucket = bucket;
            if (!same) {
                // The bucket's last record can be moved out because its objects lie together, so
                // it is asked for once.
                units.push_back({position, position + 1, std::move(last), nullptr});
                continue;
            }
            // A later bucket's records come later: its last is the group's unless it sorts before.
            ReportSectionRun::Unit& unit = units.back();
            unit.end = position + 1;
            if (compareKeys(descriptors, last.typed.data(), last.values.data(), unit.last.typed.data(),
                            unit.last.values.data()) >= 0)
                unit.last = std::move(last);
        }
        if (cursor < input->bucketOf.size())
            return true;
        bucketLast = {};
        passes = {};
        cursor = 0;
        stage = ReportSectionRun::Stage::GroupValues;
        return true;
    }
    case ReportSectionRun::Stage::GroupValues: {
        // A group answers its own key with the key read on its last record.
        const size_t end = std::min(units.size(), cursor + ReportStepWork);
        for (; cursor < end; ++cursor) {
            ReportSectionRun::Unit& unit = units[cursor];
            for (size_t l = 0; l < sortByGroupKey.size(); ++l)
                if (sortByGroupKey[l]) {
                    // The value cached for the bucket is replaced by the projection's own reading,
                    // and the typed key is rebuilt with it because the comparison takes both.
                    unit.last.values[l] =
                        key.projection->expression()->expressionValueWithObject((*input->fetched)[unit.last.fetched]);
                    unit.last.typed[l] = typedKeyOf(unit.last.values[l]);
                }
        }
        if (cursor < units.size())
            return true;
        // The comparison keeps a pointer to this run, so the run must stay in place, with units
        // and descriptors unchanged, until the sorter is released.
        const ReportSectionRun* state = this;
        sorter = std::make_unique<SteppedSort>(units.size(), [state](uint32_t a, uint32_t b) {
            const ReportSectionRun::Last& x = state->units[a].last;
            const ReportSectionRun::Last& y = state->units[b].last;
            return compareKeys(state->descriptors, x.typed.data(), x.values.data(), y.typed.data(), y.values.data()) <
                   0;
        });
        stage = ReportSectionRun::Stage::Order;
        return true;
    }
    case ReportSectionRun::Stage::Order:
        if (sorter->step(ReportStepWork))
            return true;
        order = sorter->order();
        sorter.reset();
        cursor = 0;
        // One slot per passing object, and one input per aggregate for each of them: 5 objects and
        // 2 aggregates give 10 inputs.
        records.resize(passed.size());
        rootInputs.resize(passed.size() * plan.aggregateProjections().size());
        stage = ReportSectionRun::Stage::Groups;
        return true;
    case ReportSectionRun::Stage::Groups: {
        const size_t end = std::min(order.size(), cursor + ReportStepWork);
        for (; cursor < end; ++cursor) {
            auto group = std::make_shared<QueryRecordGroup>(root.aggregateProjections(), notes);
            group->setGroupKey(key.projection);
            root.insertInSubgroups(group);
            // Groups are created in sorted order while units stay in input order. If order is 2,
            // 0, 1, the first subgroup belongs to the third unit.
            units[order[cursor]].group = group.get();
        }
        if (cursor < order.size())
            return true;
        stage = ReportSectionRun::Stage::Done;
        return false;
    }
    case ReportSectionRun::Stage::Done:
        break;
    }
    return false;
}

// Replaces the walk over all legs by one leg per account together with the account's stored total.
// A single account that cannot answer makes the whole attempt fail, and the run then keeps its
// input untouched.
bool ReportSectionRun::readKeptTotals(ObjectContext& context, const AccountingLibrary* library) {
    const ReportInput& walked = *input;
    // A separate input is built because the current one is held by shared pointer and may have
    // other readers.
    auto totalsInput = std::make_shared<ReportInput>();
    totalsInput->entity = walked.entity;
    totalsInput->paths = walked.paths;
    totalsInput->descriptors = walked.descriptors;
    totalsInput->relationship = walked.relationship;
    totalsInput->relationshipPath = walked.relationshipPath;
    totalsInput->rest = walked.rest;
    auto representatives = std::make_shared<std::vector<QVariant>>();
    std::vector<QVariant> totals;
    // Every account that live legs name, and none other: legs of no account, or of an account no longer in the
    // books, would be read by a walk.
    for (const ManagedObject* group : context.keptGroups()) {
        const auto* account = dynamic_cast<const LedgerAccount*>(group);
        if (!account || account->isDeleted())
            return false;
        const std::optional<MoneyValue> total = account->keptCurrencyAmountTotal(library);
        if (!total)
            return false;
        // Any one leg stands for its account: every key and condition reads through the account.
        ManagedObject* leg = account->anyLiveObjectForKey(LedgerAccount::Key::transactions);
        if (!leg)
            return false;
        // The bucket, its one leg and its total are added at the same index, which lets makeRecord
        // find the total by bucket number: bucket 1 holds leg 1 and reads keptTotals[1].
        totalsInput->buckets.push_back(
            ReportInput::Bucket{QVariant::fromValue<Object*>(const_cast<LedgerAccount*>(account)),
                                {uint32_t(representatives->size())},
                                {},
                                {}});
        representatives->push_back(QVariant::fromValue<Object*>(leg));
        totals.push_back(QVariant::fromValue(*total));
    }
    totalsInput->fetched = std::move(representatives);
    // The buckets are already filled, so the position is set to the end and the input goes on
    // directly with ordering.
    totalsInput->position = totalsInput->fetched->size();
    totalsInput->stage = ReportInput::Stage::Order;
    // From here on walked must not be used, since this assignment may release the input it refers
    // to.
    input = std::move(totalsInput);
    keptTotals = std::move(totals);
    return true;
}

} // namespace wf

/*
 * Runs a report in small steps: it reads the objects of each section, files those that pass into a
 * tree of groups under the section's root, then prunes, sorts and works out running balances.
 * start() prepares a plan, a root and a run per section, and step() is called until it answers
 * false. A section is filed record by record, or, where canStage() allows it, has its groups'
 * records made one group at a time while finishing. m_sections, m_plans, m_recordGroups and
 * m_staged share one index, the section's position. isOrdered() and isGroupFinished() tell a
 * layout how much of the tree it may read meanwhile.
 */
#include "reports/ReportRun.h"

#include "foundation/MoneyValue.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/KeyPathReader.h"
#include "model/LedgerTransaction.h"
#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryPredicate.h"
#include "model/QueryProjection.h"
#include "model/ReportChartOutlet.h"
#include "model/ReportCodes.h"
#include "model/ReportPageSegment.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "model/ReportValues.h"
#include "platform/core/Exception.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SortDescriptor.h"
#include "reports/ChartView.h"
#include "reports/QueryPlan.h"
#include "reports/QueryRecord.h"
#include "reports/ReportSectionRun.h"
#include "reports/SteppedSort.h"

#include <algorithm>
#include <span>

namespace wf {

namespace {

// The function name by which running balances are recognised; canStage() and stepFinishing() must
// agree on it.
const QString RunningBalance = QStringLiteral("RunningBalance");

// Whether a total counts as zero for pruning: a number (text by its leading number) or the first present
// amount of a money value, within
// the double epsilon of 0.
bool isPrunedZero(const QVariant& value) {
    static const Decimal epsilon = *Decimal::fromString(QStringLiteral("2.220446049250313e-16"));
    std::optional<Decimal> number;
    if (ReportValues::isMoney(value)) {
        const MoneyValue m = value.value<MoneyValue>();
        for (const std::optional<Decimal>& amount :
             {m.amount(), m.baseCurrencyAmount(), m.originalCurrencyAmount(), m.homeCurrencyAmount()})
            if (amount) {
                // The first amount present decides alone: an amount of 0 with a base currency
                // amount of 5 counts as zero.
                number = amount;
                break;
            }
    } else if (numberKind(value) != NumberKind::None || value.metaType() == QMetaType::fromType<QString>()) {
        // Text counts by its leading number, as it does when reports order texts.
        number = ReportValues::decimalValue(value);
    }
    // A value without a number, or NaN, is not zero, so it never gets a group pruned.
    return number && !number->isNaN() && number->abs().compare(epsilon) < 0;
}

// The plain projection of the plan that reads the expression's key path, or -1.
int samePath(const QueryPlan& plan, const QueryPlan::Expression& expression) {
    if (!expression.valid || expression.keys.isEmpty())
        return -1;
    // The whole key list must match, and only key path projections qualify. The index returned is
    // a position in plainProjections().
    const std::vector<QueryPlan::Projection>& plain = plan.plainProjections();
    for (size_t i = 0; i < plain.size(); ++i)
        if (plain[i].expression.valid && plain[i].expression.type == ReportCode::KeyPath &&
            plain[i].expression.keys == expression.keys)
            return int(i);
    return -1;
}

// Text for the sort cache key of one list of group keys.
QString sortKeyOf(const QString& entity, const QList<QueryProjection*>& keys) {
    // Two sections whose entity, key expressions and directions agree get the same text and so
    // share one input. The control characters keep neighbouring parts from running together.
    QString key = entity;
    for (const QueryProjection* p : keys)
        key += QStringLiteral("\x1f%1\x1e%2")
                   .arg(p->expression() ? p->expression()->stringValue() : QString())
                   .arg(p->ascending());
    return key;
}

} // namespace

ReportRun::ReportRun(const RuntimePredicates& runtimePredicates) : m_runtimePredicates(runtimePredicates) {}

ReportRun::~ReportRun() = default;

// Drops the results and work of the former template. m_sections and m_plans are not touched here;
// start() replaces them.
void ReportRun::setReportTemplate(ReportTemplate* reportTemplate) {
    m_template = reportTemplate;
    m_recordGroups.clear();
    m_runs.clear();
    m_staged.clear();
    m_finishing.reset();
    m_fetched.clear();
    m_inputs.clear();
}

void ReportRun::forgetTemplate() {
    m_template = nullptr;
    // The sections and the queries behind the plans are held as plain pointers, so they must go
    // together with the template they come from.
    m_sections.clear();
    m_plans.clear();
    m_runs.clear();
    m_staged.clear();
    m_finishing.reset();
    m_fetched.clear();
    m_inputs.clear();
}

QString ReportRun::title() const { return m_template ? m_template->title() : QString(); }

// Holds the place of the finishing phase between calls of step(), so that a large report is
// finished in bounded slices. The stages run in the order of the enum, and isOrdered() compares
// them by that order, so a new stage must be inserted where its number fits.
struct ReportRun::Finishing {
    // The sorts a section's shape and order need come first; then leaf by leaf in reading order a staged
    // group is filed and sorted, and the running balances are worked out; the staged roots take their records,
    // and the sort of a root's own records, which only the root's segments read, comes last.
    enum class Stage { Prune, ListSorts, Sort, ListLeaves, Leaves, Roots, SortLast, Done };
    // One list to sort: the group's subgroups when the flag is set, otherwise its records. The
    // descriptors are borrowed from Finishing::descriptors, which must not be resized once jobs
    // exist.
    struct SortJob {
        QueryRecordGroup* group = nullptr;
        bool subgroups = false;
        const QList<SortDescriptor>* descriptors = nullptr;
    };
    // One running balance to work out on each leaf of a section; the identifier is where the
    // result is stored on the record.
    struct BalanceJob {
        const QueryExpression* argument = nullptr;
        QString identifier;
        // A plain projection that reads the argument's key path: its value on the record is the argument's.
        QString plainIdentifier;
    };
    Stage stage = Stage::Prune;
    std::vector<QList<SortDescriptor>> descriptors; // per section
    std::vector<SortJob> sorts;
    std::vector<SortJob> lastSorts;
    size_t sortIndex = 0;
    // The sort values of the current job in one flat list, element by element. With 2 sort keys,
    // element 2 has its values at places 4 and 5; typed runs parallel to it.
    std::vector<QVariant> values;
    std::vector<TypedKey> typed;
    size_t read = 0;
    std::unique_ptr<SteppedSort> sorter;
    // The sorted job's values are being let go, a part a step.
    bool releasing = false;
    // Holds at most one job, that of the leaf being worked on.
    std::vector<SortJob> leafSorts;
    std::vector<std::vector<BalanceJob>> balances; // per section
    struct Leaf {
        QueryRecordGroup* group = nullptr;
        size_t section = 0;
        ReportSectionRun* staged = nullptr; // the run whose unit the leaf is made from
        size_t unit = 0;
    };
    std::vector<Leaf> leaves; // in reading order
    // Also the measure of progress that isGroupFinished() reads: leaves before this index are
    // complete.
    size_t leafIndex = 0;
    enum class LeafStep { File, Sort, Balances };
    LeafStep leafStep = LeafStep::File;
    // A position in the staged run's passed list, not an offset within the unit.
    size_t filed = 0;
    QHash<const QueryRecordGroup*, size_t> leafOf;
    size_t rootSection = 0;
    size_t rootFiled = 0;
};

std::shared_ptr<ReportInput> ReportRun::inputForQuery(const Query* query) {
    const QString entityName = query->fetchedEntityName();
    ObjectContext* context = m_template ? m_template->managedObjectContext() : nullptr;
    const EntityDescription* entity = context && !entityName.isEmpty() ? context->model().entity(entityName) : nullptr;
    if (!entity)
        return nullptr;
    const QList<QueryProjection*> keys = query->groupKeys();
    // The extra mark keeps the two ways of ordering apart in the cache, so a change of
    // m_ordersByRelationship does not bring back an input sorted the other way.
    const QString sortKey = sortKeyOf(entityName, keys) + (m_ordersByRelationship ? QString() : QStringLiteral("\x1d"));
    if (const auto cached = m_inputs.constFind(sortKey); cached != m_inputs.constEnd())
        return *cached;
    auto input = ReportInput::forKeys(entityName, *entity, keys, m_ordersByRelationship);
    m_inputs.insert(sortKey, input);
    return input;
}

// Reads the whole input in one call instead of by steps. The reference points into the cached
// input, so it must not be kept past start() or a change of template, which empty the cache.
const std::vector<QVariant>& ReportRun::inputRecordsForQuery(const Query* query) {
    static const std::vector<QVariant> none;
    WF_ASSERT(query);
    const std::shared_ptr<ReportInput> input = inputForQuery(query);
    if (!input)
        return none;
    while (!input->step(*m_template->managedObjectContext(), m_fetched)) {
    }
    input->wantObjects();
    return input->objects;
}

void ReportRun::start() {
    // Must come before the objects are read, so that the run sees the results of pending capital
    // gains work.
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    m_runs.clear();
    m_staged.clear();
    m_finishing.reset();
    // A new run reads the objects afresh: the book may have changed since an abandoned one.
    m_inputs.clear();
    m_fetched.clear();
    m_recordGroups.clear();
    m_finished = false;
    m_usedKeptTotals = false;
    m_filedGroupByGroup = false;
    m_notes = std::make_shared<QueryRecordGroup::RunNotes>();
    m_notes->title = title();
    m_sections = m_template ? m_template->orderedSections() : QList<ReportSection*>();
    m_plans.clear();
    for (const ReportSection* section : m_sections) {
        const Query* query = section->query();
        // A section without a query still gets a root and a run, though both stay without records.
        // This keeps the lists aligned by section position.
        auto plan = query ? std::make_shared<const QueryPlan>(query, title()) : nullptr;
        m_recordGroups.append(std::make_shared<QueryRecordGroup>(
            plan ? plan->aggregateProjectionObjects() : QList<QueryProjection*>(), m_notes));
        auto run = std::make_unique<ReportSectionRun>();
        run->plan = plan;
        run->notes = m_notes;
        // For each total, notes which plain projection reads the same key path, or -1 when none
        // does.
        if (plan)
            for (const QueryPlan::Projection& a : plan->aggregateProjections())
                run->aggregatePlain.push_back(samePath(*plan, a.expression));
        run->input = query ? inputForQuery(query) : nullptr;
        if (run->input && !run->input->relationship.isEmpty()) {
            const QString& relationship = run->input->relationship;
            // Marks which plain projections read through the input's relationship, and keeps the
            // path that remains after it: the keys a, b leave b.
            for (const QueryPlan::Projection& p : plan->plainProjections()) {
                const bool through = QueryPlan::readsThrough(p.expression, relationship);
                run->through.push_back(through);
                run->throughRest.push_back(through ? p.expression.keys.mid(1) : QStringList());
            }
            run->conditionsThrough = plan->conditionsReadOnlyThrough(relationship);
            // True only when there are group keys and each one is also a plain projection that
            // reads through the relationship. A single key that fails makes it false for good.
            run->pathsThrough = !plan->groupKeys().empty();
            for (const QueryPlan::GroupKey& key : plan->groupKeys())
                run->pathsThrough = run->pathsThrough && key.plainIndex >= 0 && run->through[size_t(key.plainIndex)];
            // Reads through and pathsThrough, so it must follow the lines that fill them.
            run->kept = canUseKeptTotals(section, *run);
        }
        run->section = m_runs.size();
        m_runs.push_back(std::move(run));
        m_plans.push_back(std::move(plan));
        ReportSectionRun& added = *m_runs.back();
        // Asked only after the plan has been appended: canStage() and keepsInputOrder() look it up
        // in m_plans by section.
        added.staged = canStage(added.section, added);
    }
    m_staged.resize(m_runs.size());
    // Sections may share an input, so the flag is cleared on each input first and then set by
    // whichever section needs it. In a single loop, a staged section could switch off the objects
    // that an earlier, unstaged one had asked for.
    for (const auto& run : m_runs)
        if (run->input)
            run->input->objectsWanted = false;
    for (const auto& run : m_runs)
        if (run->input && !run->staged)
            run->input->objectsWanted = true;
}

// Does one slice of work and answers whether to call again. A call may prepare an input, test and
// file one object, or advance the finishing; an object that is filtered out uses up a call as
// well.
bool ReportRun::step() {
    if (m_finished || m_recordGroups.isEmpty())
        return false;
    // Sections are worked from the last to the first; each files into its own root.
    while (!m_runs.empty()) {
        ReportSectionRun& run = *m_runs.back();
        if (run.input && !run.inputReady) {
            // Kept totals can replace the records only before the fetch begins. When they cannot
            // be read, kept turns false and the section goes on with its input as usual.
            if (run.kept && run.input->stage == ReportInput::Stage::Fetch) {
                run.kept = run.readKeptTotals(*m_template->managedObjectContext(),
                                              dynamic_cast<const AccountingLibrary*>(m_template->library()));
                m_usedKeptTotals = m_usedKeptTotals || run.kept;
            }
            run.inputReady = run.input->step(*m_template->managedObjectContext(), m_fetched);
            // The buckets can only be set up once the input is complete, and the record path below
            // relies on them.
            if (run.inputReady && !run.input->relationship.isEmpty())
                run.prepareBuckets();
            return true;
        }
        // Runs leave only from the back, so the last run's index is still its section's position.
        const size_t position = m_runs.size() - 1;
        if (run.staged) {
            const auto runtime = m_runtimePredicates.constFind(run.plan->query());
            const Predicate* restriction = runtime == m_runtimePredicates.constEnd() ? nullptr : &*runtime;
            // The run may give up staging during the call by clearing its flag. Returning here
            // then lets the next call take the ordinary path below.
            if (run.stepStaged(*m_recordGroups.at(qsizetype(position)), restriction) || !run.staged)
                return true;
            m_filedGroupByGroup = true;
            // The run is kept, not dropped: finishing still makes records from its units and
            // passes them on to the root.
            m_staged[position] = std::move(m_runs.back());
            m_runs.pop_back();
            continue;
        }
        if (!run.input || run.next >= run.input->objects.size()) {
            m_runs.pop_back();
            continue;
        }
        // Advances before the filters, so that an object turned down below is not met again.
        const size_t index = run.next++;
        const QVariant& object = run.input->objects[index];
        const QueryPlan& plan = *run.plan;
        const int bucket = run.input->bucketOf.empty() ? -1 : run.input->bucketOf[index];
        if (!m_runtimePredicates.isEmpty()) {
            const auto runtime = m_runtimePredicates.constFind(plan.query());
            if (runtime != m_runtimePredicates.constEnd() && !runtime->evaluateWithObject(object))
                return true;
        }
        if (bucket >= 0 && run.conditionsThrough) {
            // The conditions read only through the relationship, so the objects of one bucket get
            // the same answer. It is worked out at the first object and kept as 0 or 1; a negative
            // value means not asked yet. A bucket of 500 objects thus evaluates the conditions
            // once.
            qint8& passes = run.bucketPasses[size_t(bucket)];
            if (passes < 0)
                passes = plan.passes(object) ? 1 : 0;
            if (!passes)
                return true;
        } else if (!plan.passes(object)) {
            return true;
        }
        run.groupRecord(object, *m_recordGroups.at(qsizetype(position)), bucket);
        return true;
    }
    // Reached only when no run is left. The finishing state is made here once and then carried
    // from call to call.
    if (!m_finishing)
        m_finishing = std::make_unique<Finishing>();
    if (stepFinishing())
        return true;
    m_finished = true;
    m_finishing.reset();
    // The input cache goes now.
    m_staged.clear();
    m_fetched.clear();
    m_inputs.clear();
    return false;
}

// Answers whether stored totals can stand in for reading each transaction. They carry no single
// records, so whatever could select, show or chart a transaction by itself rules them out: a
// runtime predicate, a predicate that looks beyond the relationship, or a section without totals.
bool ReportRun::canUseKeptTotals(const ReportSection* section, const ReportSectionRun& run) const {
    const QueryPlan& plan = *run.plan;
    if (!m_usesKeptTotals || !run.input || run.input->entity != LedgerTransaction::EntityName ||
        run.input->relationship != LedgerTransaction::Key::account || !run.pathsThrough ||
        m_runtimePredicates.contains(plan.query()) || !plan.predicateReadsOnlyThrough(run.input->relationship) ||
        plan.aggregateProjections().empty())
        return false;
    // One plain projection that reads the transaction itself is enough to need the records.
    if (std::find(run.through.begin(), run.through.end(), false) != run.through.end())
        return false;
    // Only money totals of the legs: a money value never counts as zero for a record, and sums the same in
    // any order while no amount is finer than its currency.
    const QStringList money{LedgerTransaction::Key::currencyAmount};
    // Zero suppression is accepted only on the money amount or on paths that start at the
    // relationship.
    for (const QStringList& keys : plan.zeroSuppressedKeys())
        if (keys != money && keys.first() != run.input->relationship)
            return false;
    // Each total must be a plain sum of the currency amount.
    for (const QueryPlan::Projection& p : plan.aggregateProjections())
        if (p.aggregateType != ReportCode::Sum || p.expression.keys != money ||
            (p.expression.type != ReportCode::Aggregate && p.expression.type != ReportCode::KeyPath))
            return false;
    // Nothing may show or chart a leg on its own: pies and bars chart groups, lines the records.
    for (const ReportPageSegment* segment : section->pageSegments()) {
        // A segment of the Record type is placed per record, so it needs the records themselves.
        if (segment->type() == ReportCode::Record)
            return false;
        for (const ReportOutlet* outlet : segment->outlets())
            if (const auto* chart = dynamic_cast<const ReportChartOutlet*>(outlet))
                if (chart->chartType() != ChartView::PieChart && chart->chartType() != ChartView::BarChart)
                    return false;
    }
    return true;
}

// Answers whether the section's groups can be put in order first and given their records later.
// Only one group key is accepted. A section whose input order is already final is left out, since
// its lists need no sorting anyway.
bool ReportRun::canStage(size_t section, const ReportSectionRun& run) const {
    // A group's sort values must be its last record's own values, known from one pass over the input; no
    // total may remove a group once the layout has seen it.
    if (!m_ordersByRelationship || !run.plan || !run.input || run.input->relationship.isEmpty() || run.kept ||
        !run.pathsThrough || run.plan->groupKeys().size() != 1 || section >= m_plans.size() ||
        run.plan->sortKeys().isEmpty() || keepsInputOrder(section))
        return false;
    const QueryPlan& plan = *run.plan;
    const Query* query = plan.query();
    QSet<QString> identifiers;
    QSet<QString> balances;
    for (const QueryProjection* p : query->projections()) {
        // Zero suppression prunes by totals, and those are known only after a staged group has its
        // records, long after the Prune stage.
        if (p->zeroSuppressed())
            return false;
        if (!p->expression())
            continue;
        // One value per identifier: a record's balances and its aggregate inputs never share a place.
        if (identifiers.contains(p->identifier()))
            return false;
        identifiers.insert(p->identifier());
        const QueryExpression* e = p->expression();
        if (e->expressionType() == ReportCode::Function && e->stringValue() == RunningBalance)
            balances.insert(p->identifier());
    }
    // stepRoots() files the staged records into the root without any behaviours, so a total that
    // depends on them must take the ordinary path.
    for (const QueryPlan::Projection& a : plan.aggregateProjections())
        if (!a.behaviourKeys.isEmpty())
            return false;
    const QueryPlan::GroupKey& key = plan.groupKeys().front();
    for (const QueryProjection* sortKey : plan.sortKeys()) {
        const QString& id = sortKey->identifier();
        // A balance exists only after its leaf has been sorted, so it cannot decide the order of
        // the groups beforehand.
        if (balances.contains(id))
            return false;
        // Turns down a sort by a total, either under its own identifier or under one made of that
        // identifier, a colon and more text.
        for (const QueryPlan::Projection& a : plan.aggregateProjections())
            if (id == a.identifier || id.startsWith(a.identifier + QLatin1Char(':')))
                return false;
        // What remains must be a plain projection, whose value a single record supplies.
        if (!plan.plainIdentifiers()->contains(id))
            return false;
        if (id == key.identifier && !(key.projection && key.projection->expression()))
            return false;
    }
    return true;
}

bool ReportRun::keepsInputOrder(size_t section) const {
    // Every list of the tree is then in the order of the input, which is sorted by the group keys: sorting by
    // a first part of those keys again changes nothing.
    if (!m_ordersByRelationship || section >= m_plans.size() || !m_plans[section])
        return false;
    const QueryPlan& plan = *m_plans[section];
    const QList<QueryProjection*>& sortKeys = plan.sortKeys();
    // More sort keys than group keys cannot be a first part of them. No sort keys at all passes,
    // as there is then nothing to reorder.
    if (sortKeys.size() > qsizetype(plan.groupKeys().size()))
        return false;
    for (qsizetype i = 0; i < sortKeys.size(); ++i) {
        const QueryPlan::GroupKey& key = plan.groupKeys()[size_t(i)];
        // The same projection object must stand at the same position, which settles path and
        // direction together. Grouped by A then B, a sort by A or by A, B passes, but a sort by B
        // alone does not.
        if (sortKeys.at(i) != key.projection || key.plainIndex < 0 || key.expression.type != ReportCode::KeyPath ||
            !key.expression.valid)
            return false;
        // A total under the same identifier would answer for the groups instead.
        for (const QueryPlan::Projection& a : plan.aggregateProjections())
            if (a.identifier == key.identifier)
                return false;
    }
    return true;
}

// Works through one list of jobs and answers whether any work is left. Each job passes through
// three phases that may span several calls: reading the values, sorting, and releasing the values.
// The lists share sortIndex and the buffers, so one list must be run to its end before another is
// begun.
bool ReportRun::stepSorts(SortList list) {
    Finishing& f = *m_finishing;
    std::vector<Finishing::SortJob>& jobs =
        list == SortList::Last ? f.lastSorts : (list == SortList::Leaf ? f.leafSorts : f.sorts);
    if (f.releasing) {
        // Lets go of up to 16 times ReportStepWork values per call, from the end of the list. The
        // job counts as done only when nothing is left, which is when sortIndex moves on.
        const size_t keep = f.values.size() > ReportStepWork * 16 ? f.values.size() - ReportStepWork * 16 : 0;
        f.values.resize(keep);
        f.typed.resize(std::min(f.typed.size(), keep));
        if (keep > 0)
            return true;
        f.typed.clear();
        f.releasing = false;
        f.read = 0;
        ++f.sortIndex;
    } else if (f.sortIndex < jobs.size()) {
        const Finishing::SortJob& job = jobs[f.sortIndex];
        const QList<SortDescriptor>& descriptors = *job.descriptors;
        const size_t levels = size_t(descriptors.size());
        const size_t count = size_t(job.subgroups ? job.group->subgroups().size() : job.group->records().size());
        if (!f.sorter) {
            // The values are read once per element, in slices.
            const size_t end = std::min(count, f.read + ReportStepWork);
            // Room for the whole job is taken at once, so that the lists do not copy themselves
            // while they grow.
            f.values.reserve(count * levels);
            f.typed.reserve(count * levels);
            for (size_t k = f.read; k < end; ++k) {
                const Object* element = job.subgroups
                                            ? static_cast<const Object*>(job.group->subgroups().at(qsizetype(k)).get())
                                            : job.group->records().at(qsizetype(k)).get();
                for (const SortDescriptor& d : descriptors) {
                    f.values.push_back(
                        job.subgroups
                            ? static_cast<const QueryRecordGroup*>(element)->projectedValueForIdentifier(d.key())
                            : static_cast<const QueryRecord*>(element)->projectedValueForIdentifier(d.key()));
                    f.typed.push_back(typedKeyOf(f.values.back()));
                }
            }
            f.read = end;
            if (f.read < count)
                return true;
            // Compared as sorting compares them, dates and codes as integers, texts folded once.
            const Finishing* state = &f;
            const bool typed = m_ordersByRelationship;
            // The comparison reads the buffers and descriptors in place, so neither may change
            // until the sorter is gone. Only positions are sorted; the group is reordered at the
            // end.
            f.sorter =
                std::make_unique<SteppedSort>(count, [state, &descriptors, levels, typed](uint32_t a, uint32_t b) {
                    for (size_t l = 0; l < levels; ++l) {
                        // Position 2 with 3 sort keys finds its second value at 2 * 3 + 1 = 7.
                        const size_t i = a * levels + l, j = b * levels + l;
                        const SortDescriptor& d = descriptors.at(qsizetype(l));
                        const int r =
                            typed ? compareTyped(state->typed[i], state->typed[j], state->values[i], state->values[j])
                                  : d.compareValues(state->values[i], state->values[j]);
                        // The first key that differs decides. A typed comparison ignores
                        // direction, so it is turned round here for a descending key; the result
                        // of the descriptor's own comparison is used as it comes.
                        if (r != 0)
                            return typed && !d.ascending() ? r > 0 : r < 0;
                    }
                    return false;
                });
        }
        if (f.sorter->step(ReportStepWork))
            return true;
        if (job.subgroups)
            job.group->reorderSubgroups(f.sorter->order());
        else
            job.group->reorderRecords(f.sorter->order());
        // The sorter goes before the values are released, because its comparison reads them.
        f.sorter.reset();
        // Letting go of the values of hundreds of thousands of records takes steps of its own.
        f.releasing = true;
        return true;
    }
    if (f.sortIndex < jobs.size())
        return true;
    // Back to the start for the next list. An empty list arrives here at once.
    f.sortIndex = 0;
    return false;
}

// Runs one slice of the current stage and moves to the next stage when it is done. It answers
// false only at the end, after which step() marks the run as finished.
bool ReportRun::stepFinishing() {
    Finishing& f = *m_finishing;
    switch (f.stage) {
    case Finishing::Stage::Prune:
        // Pruning comes before any job or leaf is listed, because those hold plain pointers to
        // groups that pruning may remove.
        pruneZeroSuppressedRecordGroups();
        f.stage = Finishing::Stage::ListSorts;
        return true;
    case Finishing::Stage::ListSorts: {
        // Children before their parents: a group answers for its last record, which its own sort decides.
        f.descriptors.resize(m_plans.size());
        for (qsizetype i = 0; i < m_recordGroups.size() && size_t(i) < m_plans.size(); ++i) {
            // Also true when there is nothing to sort by, without a plan or without sort keys.
            const bool sorted =
                !m_plans[size_t(i)] || m_plans[size_t(i)]->sortKeys().isEmpty() || keepsInputOrder(size_t(i));
            QList<SortDescriptor>& descriptors = f.descriptors[size_t(i)];
            if (!sorted)
                for (const QueryProjection* key : m_plans[size_t(i)]->sortKeys())
                    descriptors.append(SortDescriptor(key->identifier(), key->ascending()));
            QueryRecordGroup* root = m_recordGroups.at(i).get();
            // The root's own records may wait for the end when the running balances are worked out on its
            // subgroups and no sort key reads a balance.
            bool rootLast = !root->subgroups().isEmpty();
            if (rootLast && size_t(i) < size_t(m_sections.size()) && m_sections.at(i)->query())
                for (const QueryProjection* p : m_sections.at(i)->query()->projections()) {
                    const QueryExpression* e = p->expression();
                    // A sort key that reads a balance forces the root to be sorted early, so that
                    // the balances do not change the values while the order still depends on them.
                    if (e && e->expressionType() == ReportCode::Function && e->stringValue() == RunningBalance)
                        for (const SortDescriptor& d : descriptors)
                            rootLast = rootLast && d.key() != p->identifier();
                }
            if (size_t(i) < m_staged.size() && m_staged[size_t(i)]) {
                // Its groups are in order already and are sorted as they are filed; the root's records come last.
                if (!root->subgroups().isEmpty())
                    f.lastSorts.push_back({root, false, &descriptors});
                continue;
            }
            // Walks the tree with the subgroups first, which puts their jobs ahead of their
            // parent's. Lists with fewer than two elements get no job. The root's records go to
            // the last list when rootLast allows it.
            std::function<void(QueryRecordGroup*)> visit = [&](QueryRecordGroup* group) {
                for (const auto& sub : group->subgroups())
                    visit(sub.get());
                // Nothing is added any more: the lists give back the room they grew into.
                group->squeeze();
                if (sorted)
                    return;
                if (group->records().size() > 1)
                    (group == root && rootLast ? f.lastSorts : f.sorts).push_back({group, false, &descriptors});
                if (group->subgroups().size() > 1)
                    f.sorts.push_back({group, true, &descriptors});
            };
            visit(root);
        }
        f.stage = Finishing::Stage::Sort;
        return true;
    }
    case Finishing::Stage::Sort:
        if (!stepSorts(SortList::First))
            f.stage = Finishing::Stage::ListLeaves;
        return true;
    case Finishing::Stage::SortLast:
        if (stepSorts(SortList::Last))
            return true;
        f.stage = Finishing::Stage::Done;
        return false;
    case Finishing::Stage::ListLeaves:
        f.balances.resize(size_t(m_recordGroups.size()));
        for (qsizetype i = 0; i < m_recordGroups.size(); ++i) {
            ReportSectionRun* staged = size_t(i) < m_staged.size() ? m_staged[size_t(i)].get() : nullptr;
            if (staged) {
                // The run's order gives the units in reading order. Their groups exist but hold no
                // records until stepLeaves() files them.
                for (const uint32_t unit : staged->order)
                    f.leaves.push_back({staged->units[unit].group, size_t(i), staged, unit});
            } else {
                // A group without subgroups is a leaf, and so is a root that has none. Depth first
                // gives the leaves in reading order.
                std::function<void(QueryRecordGroup*)> visit = [&](QueryRecordGroup* group) {
                    if (group->subgroups().isEmpty()) {
                        f.leaves.push_back({group, size_t(i), nullptr, 0});
                        return;
                    }
                    for (const auto& sub : group->subgroups())
                        visit(sub.get());
                };
                visit(m_recordGroups.at(i).get());
            }
            if (i >= m_sections.size())
                continue;
            const Query* query = m_sections.at(i)->query();
            if (!query)
                continue;
            for (const QueryProjection* p : query->projections()) {
                const QueryExpression* e = p->expression();
                if (!e || e->expressionType() != ReportCode::Function || e->stringValue() != RunningBalance)
                    continue;
                // Only the first argument is used; without one, the balance adds up zeros.
                const QList<QueryExpression*> arguments = e->orderedSubexpressions();
                const QueryExpression* argument = arguments.isEmpty() ? nullptr : arguments.first();
                QString plainIdentifier;
                if (argument && argument->expressionType() == ReportCode::KeyPath && size_t(i) < m_plans.size() &&
                    m_plans[size_t(i)] && KeyPathReader::isAcceptable(argument->stringValue())) {
                    // Filled only as far as samePath() reads it: the valid flag and the keys. A
                    // match lets the balance use the value already on the record instead of
                    // evaluating the argument on its object again.
                    QueryPlan::Expression path;
                    path.valid = true;
                    path.keys = argument->stringValue().split(QLatin1Char('.'));
                    if (const int plain = samePath(*m_plans[size_t(i)], path); plain >= 0)
                        plainIdentifier = m_plans[size_t(i)]->plainProjections()[size_t(plain)].identifier;
                }
                f.balances[size_t(i)].push_back({argument, p->identifier(), plainIdentifier});
            }
        }
        // Built only now that the list of leaves is complete. isGroupFinished() needs it, which is
        // why it answers false during this stage.
        for (size_t l = 0; l < f.leaves.size(); ++l)
            f.leafOf.insert(f.leaves[l].group, l);
        f.stage = Finishing::Stage::Leaves;
        return true;
    case Finishing::Stage::Leaves:
        if (stepLeaves())
            return true;
        f.stage = Finishing::Stage::Roots;
        return true;
    case Finishing::Stage::Roots:
        if (stepRoots())
            return true;
        f.stage = Finishing::Stage::SortLast;
        return true;
    case Finishing::Stage::Done:
        break;
    }
    return false;
}

// Completes the leaves one by one in reading order. A staged leaf is filed, sorted and then given
// its balances; any other leaf was filled and sorted earlier and needs only the balances. The work
// count ends a call when the budget is used up, and the place reached is kept in m_finishing.
bool ReportRun::stepLeaves() {
    Finishing& f = *m_finishing;
    size_t work = 0;
    while (f.leafIndex < f.leaves.size() && work < ReportStepWork) {
        const Finishing::Leaf& leaf = f.leaves[f.leafIndex];
        if (leaf.staged && f.leafStep == Finishing::LeafStep::File) {
            ReportSectionRun& run = *leaf.staged;
            const ReportSectionRun::Unit& unit = run.units[leaf.unit];
            // The position was set back to 0 after the previous unit, so a value at or below the
            // unit's start means a fresh start. Once a record is filed it lies beyond that start,
            // and the room is not reserved again.
            if (f.filed <= unit.begin) { // nothing of the unit filed yet
                f.filed = unit.begin;
                leaf.group->reserveRecords(leaf.group->records().size() + qsizetype(unit.end - unit.begin));
            }
            // Making a record costs about what sorting four elements does.
            const size_t end = std::min<size_t>(unit.end, f.filed + (ReportStepWork - work + 3) / 4);
            for (; f.filed < end; ++f.filed) {
                // Two steps lead to the object: passed gives the position in the sorted input, and
                // source gives that position's place among the fetched objects.
                const uint32_t at = run.passed[f.filed];
                QVariantList inputs;
                std::vector<const DecimalBehavior*> behaviours;
                std::shared_ptr<QueryRecord> record = run.makeRecord((*run.input->fetched)[run.input->source[at]],
                                                                     run.input->bucketOf[at], inputs, behaviours);
                leaf.group->insertInRecords(record, inputs, behaviours);
                // The record and its inputs are also kept by position for stepRoots(). With 3
                // totals, position 5 has its inputs at places 15 to 17. The inputs are moved only
                // after the leaf has used them.
                run.records[f.filed] = std::move(record);
                const size_t width = run.plan->aggregateProjections().size();
                for (qsizetype i = 0; i < inputs.size() && size_t(i) < width; ++i)
                    run.rootInputs[f.filed * width + size_t(i)] = std::move(inputs[i]);
                work += 4;
            }
            if (f.filed < unit.end)
                return true;
            // Units are visited in reading order, so the next one may begin at a lower position; 0
            // makes it start afresh.
            f.filed = 0;
            f.leafStep = Finishing::LeafStep::Sort;
            // A leaf of one record needs no sort and goes straight on to its balances.
            if (leaf.group->records().size() > 1)
                f.leafSorts.push_back({leaf.group, false, &f.descriptors[leaf.section]});
        }
        if (f.leafStep == Finishing::LeafStep::Sort && !f.leafSorts.empty()) {
            if (stepSorts(SortList::Leaf))
                return true;
            f.leafSorts.clear();
            // A finished sort is charged half a step's budget, so that few leaves with sorts fit
            // into one call.
            work += ReportStepWork / 2;
        }
        // The running balances, in the leaf's final order.
        for (const Finishing::BalanceJob& job : f.balances[leaf.section]) {
            // Starts anew in each leaf, so balances do not carry over between groups. The amounts
            // 10, -4 and 5 give 10, 6 and 11, and a value without a number adds nothing. The leaf
            // must be in its final order first, or the sums would belong to other lines.
            Decimal balance;
            bool first = true;
            for (const auto& record : leaf.group->records()) {
                const QVariant value = !job.plainIdentifier.isNull()
                                           ? record->projectedValueForIdentifier(job.plainIdentifier)
                                       : job.argument ? job.argument->expressionValueWithObject(record->object())
                                                      : QVariant();
                const Decimal amount = ReportValues::decimalValue(value).value_or(Decimal::zero());
                balance = first ? amount : balance.adding(amount);
                first = false;
                record->setProjectedValue(QVariant::fromValue(balance), job.identifier);
            }
            // The extra 1 makes leaves without records count too, so a long row of them cannot run
            // on in one call.
            work += size_t(leaf.group->records().size()) + 1;
        }
        if (leaf.staged)
            leaf.group->squeeze();
        f.leafStep = Finishing::LeafStep::File;
        // Moves on only after the balances are set, because isGroupFinished() takes a leaf as
        // complete from here on.
        ++f.leafIndex;
    }
    return f.leafIndex < f.leaves.size();
}

// Files the records of the staged sections into their roots, which have been without them until
// now. Sections that were not staged have no entry and are skipped.
bool ReportRun::stepRoots() {
    Finishing& f = *m_finishing;
    size_t work = 0;
    for (; f.rootSection < m_staged.size(); ++f.rootSection, f.rootFiled = 0) {
        ReportSectionRun* run = m_staged[f.rootSection].get();
        if (!run)
            continue;
        // The root takes the records in input order, with the inputs their groups totalled, as filing one by
        // one gives them.
        const QueryPlan& plan = *run->plan;
        QueryRecordGroup& root = *m_recordGroups.at(qsizetype(f.rootSection));
        // No behaviours are passed, which holds because canStage() turns down totals that have
        // any.
        const std::vector<const DecimalBehavior*> behaviours(plan.aggregateProjections().size(), nullptr);
        // Room for every record at once: a list of hundreds of thousands grown and squeezed copies itself in
        // one step, tens of milliseconds.
        if (f.rootFiled == 0)
            root.reserveRecords(root.records().size() + qsizetype(run->records.size()));
        for (; f.rootFiled < run->records.size(); ++f.rootFiled) {
            // Returning here leaves rootFiled on the record not yet filed, so the next call
            // resumes with it.
            if (work++ >= ReportStepWork)
                return true;
            const size_t width = behaviours.size();
            root.insertInRecords(std::move(run->records[f.rootFiled]),
                                 std::span(run->rootInputs).subspan(f.rootFiled * width, width), behaviours);
        }
        run->records = {};
        run->rootInputs = {};
        root.squeeze();
    }
    return false;
}

// From ListLeaves on, the groups keep their order. Records may still be missing from staged
// groups, and the root's own records may still be unsorted.
bool ReportRun::isOrdered() const {
    return m_finished || (m_finishing && m_finishing->stage >= Finishing::Stage::ListLeaves);
}

bool ReportRun::isGroupFinished(const QueryRecordGroup* group) const {
    if (m_finished)
        return true;
    // A root has no parent and counts as finished only with the whole run, because its records are
    // filed and sorted last.
    if (!isOrdered() || !group || !group->parentGroup())
        return false;
    const Finishing& f = *m_finishing;
    if (f.stage == Finishing::Stage::ListLeaves)
        return false;
    // The later stages touch only the roots, so a group below one is complete by then.
    if (f.stage != Finishing::Stage::Leaves)
        return true;
    // The leaves are finished one by one in reading order: a group is done with its last leaf.
    while (!group->subgroups().isEmpty())
        group = group->subgroups().last().get();
    const auto leaf = f.leafOf.constFind(group);
    // A last leaf at index 7 is complete once leafIndex is 8. A group that is not among the leaves
    // is not waited for.
    return leaf == f.leafOf.constEnd() || f.leafIndex > *leaf;
}

void ReportRun::pruneZeroSuppressedRecordGroups() {
    for (qsizetype i = 0; i < m_recordGroups.size() && i < m_sections.size(); ++i) {
        const Query* query = m_sections.at(i)->query();
        if (!query)
            continue;
        QStringList suppressed;
        for (const QueryProjection* p : query->projections())
            if (p->zeroSuppressed())
                suppressed.append(p->identifier());
        if (suppressed.isEmpty())
            continue;
        // Every suppressed projection is examined in this one pass, so a second finishing removes nothing.
        // A group whose total is zero still shows when a group below it shows: accounts that net to nothing
        // together keep their own lines (a transfer between two of them), and a report is never left blank by it.
        std::vector<QueryRecordGroup*> marked;
        // Answers whether any subgroup stays visible. Subgroups are settled before their parent is
        // judged, and a group is marked when one of the suppressed totals is zero and nothing
        // below it shows. The root is never judged itself. A parent of +50 and -50 totals zero but
        // stays, because both of its subgroups show.
        std::function<bool(QueryRecordGroup*)> visit = [&](QueryRecordGroup* group) {
            bool anyShown = false;
            for (const auto& sub : group->subgroups()) {
                const bool shownBelow = visit(sub.get());
                const bool zero = std::any_of(suppressed.begin(), suppressed.end(), [&](const QString& id) {
                    return isPrunedZero(sub->projectedValueForIdentifier(id));
                });
                if (zero && !shownBelow)
                    marked.push_back(sub.get());
                else
                    anyShown = true;
            }
            return anyShown;
        };
        visit(m_recordGroups.at(i).get());
        // Deeper groups go first. Removing a marked parent earlier could destroy its marked
        // subgroups while the list still points at them.
        std::stable_sort(marked.begin(), marked.end(), [](const QueryRecordGroup* a, const QueryRecordGroup* b) {
            return a->nestingLevel() > b->nestingLevel();
        });
        for (QueryRecordGroup* group : marked)
            if (QueryRecordGroup* parent = group->parentGroup())
                parent->removeFromSubgroups(group);
    }
}

} // namespace wf

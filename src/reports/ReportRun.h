#pragma once

#include "platform/store/Predicate.h"
#include "reports/QueryRecordGroup.h"
#include "reports/ReportInput.h"

#include <QHash>
#include <QList>
#include <memory>
#include <vector>

namespace wf {

class Query;
class QueryPlan;
class QueryRecord;
class ReportSection;
class ReportTemplate;
struct ReportSectionRun;

// The run of one report template in steps: the sections' objects fetched, filtered by the runtime predicates
// (which stay with the report that sets them) and the queries' conditions, grouped, totalled, sorted and their
// working lists released, one bounded step per call of step(). Report says what a run gives.
//
// Each entity is fetched once per run and ordered once per list of group keys. When every group key reads
// through one to-one relationship ("account.name"), the objects are put into buckets by the related object
// in one pass and only the buckets are sorted, their keys read once; otherwise every object is sorted by its
// keys. Both give the same order. Objects pass the runtime predicate set from outside (the date range), the
// zero-suppression filter and the query's own predicate; kept objects are filed under their groups as they
// arrive, totals kept up to date. Finishing removes the groups whose zero-suppressed totals are zero (every
// such projection in one pass), sorts (not when the sort keys are the group keys the input already arrived
// by), and works out the running balances; it runs once, so asking again after false changes nothing.
//
// A section grouped by one key through the input's relationship and sorted by keys that read a record's own
// values (Transactions by Account) is filed group by group instead: one pass over its input keeps the objects
// that pass and reads only their sort keys, which gives each group's members and last record, so the groups
// are ordered before any record is made; each group is then filed, sorted and balanced in reading order, and
// the root takes the records in input order last. The first groups are finished long before the rest.
class ReportRun {
public:
    using RuntimePredicates = QHash<const Query*, Predicate>;

    // The predicates are read as the run goes, from where their owner keeps them.
    explicit ReportRun(const RuntimePredicates& runtimePredicates);
    ~ReportRun();

    // Another template: whatever was built goes, groups too.
    void setReportTemplate(ReportTemplate* reportTemplate);
    // The template's context goes away: the groups stay as plain data, nothing else of the context.
    void forgetTemplate();

    void setOrdersByRelationship(bool on) { m_ordersByRelationship = on; }
    void setUsesKeptTotals(bool on) { m_usesKeptTotals = on; }
    bool usedKeptTotals() const { return m_usedKeptTotals; }
    bool filedGroupByGroup() const { return m_filedGroupByGroup; }

    const std::vector<QVariant>& inputRecordsForQuery(const Query* query);

    void start();
    bool step();
    const QList<std::shared_ptr<QueryRecordGroup>>& recordGroups() const { return m_recordGroups; }
    bool isFinished() const { return m_finished; }
    bool isOrdered() const;
    bool isGroupFinished(const QueryRecordGroup* group) const;
    void pruneZeroSuppressedRecordGroups();

private:
    struct Finishing;

    QString title() const;
    std::shared_ptr<ReportInput> inputForQuery(const Query* query);
    bool canStage(size_t section, const ReportSectionRun& run) const;
    // One bounded step of filing, sorting and balancing the leaves in reading order; answers whether work remains.
    bool stepLeaves();
    // One bounded step of giving the staged sections' roots their records; answers whether work remains.
    bool stepRoots();
    bool canUseKeptTotals(const ReportSection* section, const ReportSectionRun& run) const;
    // One bounded step of finishing; answers whether work remains.
    bool stepFinishing();
    // One bounded step of the first sorts, of the last ones or of the leaf's; answers whether work remains.
    enum class SortList { First, Last, Leaf };
    bool stepSorts(SortList list);
    bool keepsInputOrder(size_t section) const;

    const RuntimePredicates& m_runtimePredicates;
    ReportTemplate* m_template = nullptr;
    QList<std::shared_ptr<QueryRecordGroup>> m_recordGroups;
    QList<ReportSection*> m_sections;
    // One plan per section (null for a section without a query).
    std::vector<std::shared_ptr<const QueryPlan>> m_plans;
    // The sections still to read, the last first.
    std::vector<std::unique_ptr<ReportSectionRun>> m_runs;
    // The staged sections' runs once their groups are made, by section (null for the others).
    std::vector<std::unique_ptr<ReportSectionRun>> m_staged;
    std::unique_ptr<Finishing> m_finishing;
    // Fetched objects by entity, and their orders by entity and group keys.
    FetchedObjects m_fetched;
    QHash<QString, std::shared_ptr<ReportInput>> m_inputs;
    std::shared_ptr<QueryRecordGroup::RunNotes> m_notes;
    bool m_finished = false;
    bool m_ordersByRelationship = true;
    bool m_usesKeptTotals = true;
    bool m_usedKeptTotals = false;
    bool m_filedGroupByGroup = false;
};

} // namespace wf

#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/core/Object.h"
#include "platform/store/Predicate.h"
#include "reports/QueryRecordGroup.h"

#include <QHash>
#include <QList>
#include <memory>
#include <optional>
#include <vector>

namespace wf {

class ManagedObject;
class Query;
class QueryPlan;
class QueryRecord;
class ReportParameter;
class ReportSection;
class ReportTemplate;

// One run of a report template. prepareToFetchRecords starts a run; fetchNextRecord then does one bounded
// step per call (one fetched object, or a slice of fetching, ordering or finishing), so the caller decides
// how much a turn of the event loop does, until it answers false, when the groups are final: one root group
// per section, in section order. A new prepareToFetchRecords abandons whatever the previous run had built,
// at any point.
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
//
// A report stands for its template: the template's keys are answered through it. Two reports are equal when
// they run the same template.
class Report : public Object {
public:
    explicit Report(ReportTemplate* reportTemplate = nullptr);
    ~Report() override;

    ReportTemplate* reportTemplate() const { return m_template; }
    void setReportTemplate(ReportTemplate* reportTemplate);
    // A new report of the same template, without runtime predicates, records or cache.
    std::shared_ptr<Report> clone() const;
    bool operator==(const Report& other) const { return m_template == other.m_template; }

    // The template's keys, made explicit for the pane and the layout.
    QString title() const;
    QString name() const { return title(); }
    QList<ReportSection*> orderedSections() const;
    ReportParameter* parameterForKey(const QString& key) const;
    float pageWidth() const;
    float pageHeight() const;
    float topMargin() const;
    float leftMargin() const;
    float bottomMargin() const;
    float rightMargin() const;
    float printScalingFactor() const;
    // Any other key is the template's.
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    QString className() const override { return QStringLiteral("Report"); }

    // Extra filters by query, built in code (the date range); none removes.
    std::optional<Predicate> runtimePredicateForQuery(const Query* query) const;
    void setRuntimePredicate(std::optional<Predicate> predicate, const Query* query);

    // Whether an object passes the query's zero suppression: at least one zero-suppressed key path (of a key
    // or string expression) whose value is not the number 0; a missing value passes. True when the query has
    // no such projection.
    bool passesZeroSuppression(const Query* query, const QVariant& object) const;
    // The query's entity, fetched once per run and sorted by its group keys, at once. Empty for an entity that
    // is not in the model.
    const std::vector<QVariant>& inputRecordsForQuery(const Query* query);
    // Off, every object is sorted by its keys, every section filed object by object and every finished list
    // sorted again (the tests compare both).
    void setOrdersByRelationship(bool on) { m_ordersByRelationship = on; }
    // A section that sums only legs' money values by account, with nothing shown per leg, reads each account's
    // total from the figures the context keeps instead of every leg, where they give it exactly. Off, every
    // leg is read (the tests compare both).
    void setUsesKeptTotals(bool on) { m_usesKeptTotals = on; }
    // Whether the last run read any section from kept totals.
    bool usedKeptTotals() const { return m_usedKeptTotals; }
    // Whether the last run filed any section group by group.
    bool filedGroupByGroup() const { return m_filedGroupByGroup; }

    void prepareToFetchRecords();
    bool fetchNextRecord();
    const QList<std::shared_ptr<QueryRecordGroup>>& recordGroups() const { return m_recordGroups; }
    bool isFinished() const { return m_finished; }
    // While the run finishes, the groups' tree and order are final once isOrdered answers true, and what a
    // group and its records show once isGroupFinished answers true for it: a layout can follow the run, a
    // first page shown before the rest is worked out. A root is finished with the run.
    bool isOrdered() const;
    bool isGroupFinished(const QueryRecordGroup* group) const;

    // Finishing steps, public for the tests and the pane.
    void pruneZeroSuppressedRecordGroups();

private:
    struct Input;
    struct SectionRun;
    struct Finishing;

    std::shared_ptr<Input> inputForQuery(const Query* query);
    // One bounded step of building the input; answers whether it is ready.
    bool stepInput(Input& input);
    void groupRecord(const QVariant& object, QueryRecordGroup& root, SectionRun& run, int bucket);
    // The record of an object of the run and its aggregate inputs.
    std::shared_ptr<QueryRecord> makeRecord(const QVariant& object, SectionRun& run, int bucket, QVariantList& inputs,
                                            std::vector<const DecimalBehavior*>& behaviours) const;
    bool canStage(size_t section, const SectionRun& run) const;
    // One bounded step of a staged section's pass, ordering and making of its groups; answers whether work remains.
    bool stepStaged(SectionRun& run, QueryRecordGroup& root);
    // One bounded step of filing, sorting and balancing the leaves in reading order; answers whether work remains.
    bool stepLeaves();
    // One bounded step of giving the staged sections' roots their records; answers whether work remains.
    bool stepRoots();
    bool canUseKeptTotals(const ReportSection* section, const SectionRun& run) const;
    // The run's input made of one leg per account, with each account's kept total; false (the input left as
    // it was) when an account's total is not known exactly.
    bool readKeptTotals(SectionRun& run);
    // One bounded step of finishing; answers whether work remains.
    bool stepFinishing();
    // One bounded step of the first sorts, of the last ones or of the leaf's; answers whether work remains.
    enum class SortList { First, Last, Leaf };
    bool stepSorts(SortList list);
    bool keepsInputOrder(size_t section) const;
    void observeContext();
    void dropTemplate();

    ReportTemplate* m_template = nullptr;
    QList<std::shared_ptr<QueryRecordGroup>> m_recordGroups;
    QList<ReportSection*> m_sections;
    // One plan per section (null for a section without a query).
    std::vector<std::shared_ptr<const QueryPlan>> m_plans;
    // The sections still to read, the last first.
    std::vector<std::unique_ptr<SectionRun>> m_runs;
    // The staged sections' runs once their groups are made, by section (null for the others).
    std::vector<std::unique_ptr<SectionRun>> m_staged;
    std::unique_ptr<Finishing> m_finishing;
    QHash<const Query*, Predicate> m_runtimePredicates;
    // Fetched objects by entity, and their orders by entity and group keys.
    QHash<QString, std::shared_ptr<const std::vector<QVariant>>> m_fetched;
    QHash<QString, std::shared_ptr<Input>> m_inputs;
    std::shared_ptr<QueryRecordGroup::RunNotes> m_notes;
    bool m_finished = false;
    bool m_ordersByRelationship = true;
    bool m_usesKeptTotals = true;
    bool m_usedKeptTotals = false;
    bool m_filedGroupByGroup = false;
    NotificationObservation m_contextObservation;
};

// One new report for each report template of the library, by the templates' order.
QList<std::shared_ptr<Report>> reports(const ManagedObject* library);

} // namespace wf

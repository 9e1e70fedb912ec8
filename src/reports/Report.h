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
class ReportRun;
class ReportSection;
class ReportTemplate;

// One run of a report template. prepareToFetchRecords starts a run; fetchNextRecord then does one bounded
// step per call (one fetched object, or a slice of fetching, ordering or finishing), so the caller decides
// how much a turn of the event loop does, until it answers false, when the groups are final: one root group
// per section, in section order. A new prepareToFetchRecords abandons whatever the previous run had built,
// at any point.
//
// ReportRun does the run.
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
    void setOrdersByRelationship(bool on);
    // A section that sums only legs' money values by account, with nothing shown per leg, reads each account's
    // total from the figures the context keeps instead of every leg, where they give it exactly. Off, every
    // leg is read (the tests compare both).
    void setUsesKeptTotals(bool on);
    // Whether the last run read any section from kept totals.
    bool usedKeptTotals() const;
    // Whether the last run filed any section group by group.
    bool filedGroupByGroup() const;

    void prepareToFetchRecords();
    bool fetchNextRecord();
    const QList<std::shared_ptr<QueryRecordGroup>>& recordGroups() const;
    bool isFinished() const;
    // While the run finishes, the groups' tree and order are final once isOrdered answers true, and what a
    // group and its records show once isGroupFinished answers true for it: a layout can follow the run, a
    // first page shown before the rest is worked out. A root is finished with the run.
    bool isOrdered() const;
    bool isGroupFinished(const QueryRecordGroup* group) const;

    // Finishing steps, public for the tests and the pane.
    void pruneZeroSuppressedRecordGroups();

private:
    void observeContext();
    void dropTemplate();

    ReportTemplate* m_template = nullptr;
    QHash<const Query*, Predicate> m_runtimePredicates;
    // Reads the runtime predicates above as it goes.
    std::unique_ptr<ReportRun> m_run;
    NotificationObservation m_contextObservation;
};

// One new report for each report template of the library, by the templates' order.
QList<std::shared_ptr<Report>> reports(const ManagedObject* library);

} // namespace wf

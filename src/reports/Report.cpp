#include "reports/Report.h"

#include "model/KeyPathReader.h"
#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryProjection.h"
#include "model/ReportCodes.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "platform/core/Log.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/ObjectContext.h"
#include "reports/ReportRun.h"

#include <algorithm>

namespace wf {

namespace {

bool isZeroNumber(const QVariant& value) {
    const NumberKind kind = numberKind(value);
    if (kind == NumberKind::None)
        return false;
    return compareNumbers(value, QVariant::fromValue<qint64>(0)) == 0;
}

} // namespace

Report::Report(ReportTemplate* reportTemplate) : m_run(std::make_unique<ReportRun>(m_runtimePredicates)) {
    setReportTemplate(reportTemplate);
}

Report::~Report() = default;

void Report::setReportTemplate(ReportTemplate* reportTemplate) {
    m_template = reportTemplate;
    m_run->setReportTemplate(reportTemplate);
    m_runtimePredicates.clear();
    observeContext();
}

void Report::observeContext() {
    m_contextObservation.reset();
    if (!m_template)
        return;
    m_contextObservation =
        NotificationObservation(ObjectContext::WillGoAwayNotification, m_template->managedObjectContext(),
                                [this](const Notification&) { dropTemplate(); });
}

void Report::dropTemplate() {
    // The groups stay as plain data, but nothing of the going context may be reached through the report.
    m_template = nullptr;
    m_run->forgetTemplate();
    m_runtimePredicates.clear();
    m_contextObservation.reset();
}

std::shared_ptr<Report> Report::clone() const { return std::make_shared<Report>(m_template); }

QString Report::title() const { return m_template ? m_template->title() : QString(); }
QList<ReportSection*> Report::orderedSections() const {
    return m_template ? m_template->orderedSections() : QList<ReportSection*>();
}
ReportParameter* Report::parameterForKey(const QString& key) const {
    return m_template ? m_template->parameterForKey(key) : nullptr;
}
float Report::pageWidth() const { return m_template ? m_template->pageWidth() : 0; }
float Report::pageHeight() const { return m_template ? m_template->pageHeight() : 0; }
float Report::topMargin() const { return m_template ? m_template->topMargin() : 0; }
float Report::leftMargin() const { return m_template ? m_template->leftMargin() : 0; }
float Report::bottomMargin() const { return m_template ? m_template->bottomMargin() : 0; }
float Report::rightMargin() const { return m_template ? m_template->rightMargin() : 0; }
float Report::printScalingFactor() const { return m_template ? m_template->printScalingFactor() : 1.0f; }

QVariant Report::valueForKey(const QString& key) const {
    return m_template ? m_template->valueForKey(key) : QVariant();
}

void Report::setValueForKey(const QVariant& value, const QString& key) {
    if (m_template)
        m_template->setValueForKey(value, key);
}

std::optional<Predicate> Report::runtimePredicateForQuery(const Query* query) const {
    const auto it = m_runtimePredicates.constFind(query);
    return it == m_runtimePredicates.constEnd() ? std::nullopt : std::optional<Predicate>(*it);
}

void Report::setRuntimePredicate(std::optional<Predicate> predicate, const Query* query) {
    if (predicate)
        m_runtimePredicates.insert(query, *predicate);
    else
        m_runtimePredicates.remove(query);
}

bool Report::passesZeroSuppression(const Query* query, const QVariant& object) const {
    bool any = false;
    for (const QueryProjection* p : query->projections()) {
        if (!p->zeroSuppressed() || !p->expression())
            continue;
        const QueryExpression* e = p->expression();
        const FourCharCode type = e->expressionType();
        if (type == ReportCode::Aggregate)
            continue;
        if ((type != ReportCode::KeyPath && type != ReportCode::String) || e->stringValue().isEmpty()) {
            log::note(QStringLiteral("report template \"%1\" defines zero-suppression for an unsupported "
                                     "expression type.")
                          .arg(title()));
            continue;
        }
        any = true;
        if (!isZeroNumber(KeyPathReader::valueForKeyPath(object, e->stringValue())))
            return true;
    }
    return !any;
}

// The objects of one entity in group-key order, built in bounded steps: fetched, then read (into buckets by

void Report::setOrdersByRelationship(bool on) { m_run->setOrdersByRelationship(on); }
void Report::setUsesKeptTotals(bool on) { m_run->setUsesKeptTotals(on); }
bool Report::usedKeptTotals() const { return m_run->usedKeptTotals(); }
bool Report::filedGroupByGroup() const { return m_run->filedGroupByGroup(); }
const std::vector<QVariant>& Report::inputRecordsForQuery(const Query* query) {
    return m_run->inputRecordsForQuery(query);
}
void Report::prepareToFetchRecords() { m_run->start(); }
bool Report::fetchNextRecord() { return m_run->step(); }
const QList<std::shared_ptr<QueryRecordGroup>>& Report::recordGroups() const { return m_run->recordGroups(); }
bool Report::isFinished() const { return m_run->isFinished(); }
bool Report::isOrdered() const { return m_run->isOrdered(); }
bool Report::isGroupFinished(const QueryRecordGroup* group) const { return m_run->isGroupFinished(group); }
void Report::pruneZeroSuppressedRecordGroups() { m_run->pruneZeroSuppressedRecordGroups(); }

QList<std::shared_ptr<Report>> reports(const ManagedObject* library) {
    QList<std::shared_ptr<Report>> out;
    if (!library)
        return out;
    QList<ReportTemplate*> templates;
    for (ManagedObject* o : library->objectsForKey(QStringLiteral("reportTemplates")))
        if (auto* t = dynamic_cast<ReportTemplate*>(o); t && !t->isDeleted())
            templates.append(t);
    std::sort(templates.begin(), templates.end(), [](const ReportTemplate* a, const ReportTemplate* b) {
        return a->sortedIndex() != b->sortedIndex() ? a->sortedIndex() < b->sortedIndex() : a->serial() < b->serial();
    });
    for (ReportTemplate* t : templates)
        out.append(std::make_shared<Report>(t));
    return out;
}

} // namespace wf

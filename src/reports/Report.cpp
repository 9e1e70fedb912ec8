#include "reports/Report.h"

#include "foundation/MoneyValue.h"
#include "model/CapitalGainsManager.h"
#include "model/KeyPathReader.h"
#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryPredicate.h"
#include "model/QueryProjection.h"
#include "model/ReportCodes.h"
#include "model/ReportOrder.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "model/ReportValues.h"
#include "platform/core/Log.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SortDescriptor.h"
#include "reports/QueryPlan.h"
#include "reports/QueryRecord.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace wf {

namespace {

const QString RunningBalance = QStringLiteral("RunningBalance");

bool isZeroNumber(const QVariant& value) {
    const NumberKind kind = numberKind(value);
    if (kind == NumberKind::None)
        return false;
    return compareNumbers(value, QVariant::fromValue<qint64>(0)) == 0;
}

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
                number = amount;
                break;
            }
    } else if (numberKind(value) != NumberKind::None || value.metaType() == QMetaType::fromType<QString>()) {
        // Text counts by its leading number, as it does when reports order texts.
        number = ReportValues::decimalValue(value);
    }
    return number && !number->isNaN() && number->abs().compare(epsilon) < 0;
}

// Text for the sort cache key of one list of group keys.
QString sortKeyOf(const QString& entity, const QList<QueryProjection*>& keys) {
    QString key = entity;
    for (const QueryProjection* p : keys)
        key += QStringLiteral("\x1f%1\x1e%2")
                   .arg(p->expression() ? p->expression()->stringValue() : QString())
                   .arg(p->ascending());
    return key;
}

} // namespace

Report::Report(ReportTemplate* reportTemplate) { setReportTemplate(reportTemplate); }

Report::~Report() = default;

void Report::setReportTemplate(ReportTemplate* reportTemplate) {
    m_template = reportTemplate;
    m_recordGroups.clear();
    m_cursors.clear();
    m_fetched.clear();
    m_sorted.clear();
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
    m_sections.clear();
    m_cursors.clear();
    m_fetched.clear();
    m_sorted.clear();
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
            log::write(log::Level::Debug,
                       QStringLiteral("Note: report template \"%1\" defines zero-suppression for an unsupported "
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

const std::vector<QVariant>& Report::inputRecordsForQuery(const Query* query) {
    static const std::vector<QVariant> none;
    WF_ASSERT(query);
    const QString entity = query->fetchedEntityName();
    ObjectContext* context = m_template ? m_template->managedObjectContext() : nullptr;
    if (!context || entity.isEmpty() || !context->model().entity(entity))
        return none;
    const QList<QueryProjection*> keys = query->groupKeys();
    const QString sortKey = sortKeyOf(entity, keys);
    const auto cached = m_sorted.constFind(sortKey);
    if (cached != m_sorted.constEnd())
        return *cached;

    auto fetched = m_fetched.find(entity);
    if (fetched == m_fetched.end()) {
        std::vector<QVariant> objects;
        for (ManagedObject* o : context->executeFetch(FetchRequest(entity)))
            objects.push_back(QVariant::fromValue<Object*>(o));
        fetched = m_fetched.insert(entity, std::move(objects));
    }
    std::vector<QVariant> sorted = *fetched;
    if (!keys.isEmpty()) {
        QList<SortDescriptor> descriptors;
        QStringList paths;
        for (const QueryProjection* p : keys) {
            descriptors.append(SortDescriptor(QString(), p->ascending()));
            paths.append(p->expression() ? p->expression()->stringValue() : QString());
        }
        std::vector<QVariant> values;
        values.reserve(sorted.size() * size_t(paths.size()));
        for (const QVariant& object : sorted)
            for (const QString& path : paths)
                values.push_back(KeyPathReader::valueForKeyPath(object, path));
        const std::vector<qsizetype> order = SortDescriptor::sortedOrder(values, descriptors);
        std::vector<QVariant> ordered;
        ordered.reserve(sorted.size());
        for (qsizetype i : order)
            ordered.push_back(std::move(sorted[size_t(i)]));
        sorted = std::move(ordered);
    }
    return *m_sorted.insert(sortKey, std::move(sorted));
}

void Report::prepareToFetchRecords() {
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    m_cursors.clear();
    m_recordGroups.clear();
    m_finished = false;
    m_notes = std::make_shared<QueryRecordGroup::RunNotes>();
    m_notes->title = title();
    m_sections = orderedSections();
    m_plans.clear();
    for (const ReportSection* section : m_sections) {
        const Query* query = section->query();
        auto plan = query ? std::make_shared<const QueryPlan>(query, title()) : nullptr;
        m_recordGroups.append(std::make_shared<QueryRecordGroup>(
            plan ? plan->aggregateProjectionObjects() : QList<QueryProjection*>(), m_notes));
        m_cursors.push_back(Cursor{query ? &inputRecordsForQuery(query) : nullptr, 0});
        m_plans.push_back(std::move(plan));
    }
}

bool Report::fetchNextRecord() {
    if (m_cursors.empty()) {
        if (!m_finished && !m_recordGroups.isEmpty())
            finish();
        return false;
    }
    // Sections are worked from the last to the first; each files into its own root.
    while (true) {
        Cursor& cursor = m_cursors.back();
        if (cursor.objects && cursor.next < cursor.objects->size())
            break;
        if (m_cursors.size() == 1) {
            if (!m_finished)
                finish();
            return false;
        }
        m_cursors.pop_back();
    }
    const size_t position = m_cursors.size() - 1;
    Cursor& cursor = m_cursors.back();
    const QVariant object = (*cursor.objects)[cursor.next++];
    const QueryPlan& plan = *m_plans[position];
    QueryRecordGroup& root = *m_recordGroups.at(qsizetype(position));

    if (!m_runtimePredicates.isEmpty()) {
        const auto runtime = m_runtimePredicates.constFind(plan.query());
        if (runtime != m_runtimePredicates.constEnd() && !runtime->evaluateWithObject(object))
            return true;
    }
    if (!plan.passes(object))
        return true;
    groupRecord(object, root, plan);
    return true;
}

void Report::groupRecord(const QVariant& object, QueryRecordGroup& root, const QueryPlan& plan) {
    QVariantList values;
    values.reserve(qsizetype(plan.plainProjections().size()));
    for (const QueryPlan::Projection& p : plan.plainProjections())
        values.append(plan.value(p.expression, object));
    auto record = std::make_shared<QueryRecord>(plan.plainIdentifiers(), values, object);

    QueryRecordGroup* path[64];
    int depth = 0;
    path[depth++] = &root;
    QueryRecordGroup* current = &root;
    for (const QueryPlan::GroupKey& key : plan.groupKeys()) {
        const QVariant value = key.plainIndex >= 0 ? values.at(key.plainIndex) : plan.value(key.expression, object);
        QueryRecordGroup* next = nullptr;
        if (!current->subgroups().isEmpty()) {
            QueryRecordGroup* last = current->subgroups().last().get();
            // Only the last subgroup is compared: the input arrives sorted by the group keys.
            if (!last->records().isEmpty() &&
                ReportOrder::equal(value, last->records().last()->projectedValueForIdentifier(key.identifier)))
                next = last;
        }
        if (!next) {
            auto group = std::make_shared<QueryRecordGroup>(current->aggregateProjections(), m_notes);
            group->setGroupKey(key.projection);
            current->insertInSubgroups(group);
            next = group.get();
        }
        current = next;
        if (depth < 64)
            path[depth++] = current;
    }
    // Each aggregate input is worked out once for the record, whatever the number of groups it joins.
    QVariantList inputs;
    std::vector<const DecimalBehavior*> behaviours;
    if (!plan.aggregateProjections().empty()) {
        const QVariant recordValue = QVariant::fromValue<Object*>(record.get());
        for (const QueryPlan::Projection& p : plan.aggregateProjections()) {
            inputs.append(plan.value(p.expression, object));
            behaviours.push_back(plan.behaviour(p, recordValue));
        }
    }
    for (int i = 0; i < depth; ++i)
        path[i]->insertInRecords(record, inputs, behaviours);
}

void Report::finish() {
    m_finished = true;
    pruneZeroSuppressedRecordGroups();
    for (qsizetype i = 0; i < m_recordGroups.size() && size_t(i) < m_plans.size(); ++i)
        if (m_plans[size_t(i)])
            m_recordGroups.at(i)->sortByKeys(m_plans[size_t(i)]->sortKeys());
    updateRunningBalances();
    // The cursors point into the input cache, which goes now.
    m_cursors.clear();
    m_fetched.clear();
    m_sorted.clear();
}

void Report::pruneZeroSuppressedRecordGroups() {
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
        std::vector<QueryRecordGroup*> marked;
        std::function<void(QueryRecordGroup*)> visit = [&](QueryRecordGroup* group) {
            for (const auto& sub : group->subgroups()) {
                for (const QString& id : suppressed)
                    if (isPrunedZero(sub->projectedValueForIdentifier(id))) {
                        marked.push_back(sub.get());
                        break;
                    }
                visit(sub.get());
            }
        };
        visit(m_recordGroups.at(i).get());
        std::stable_sort(marked.begin(), marked.end(), [](const QueryRecordGroup* a, const QueryRecordGroup* b) {
            return a->nestingLevel() > b->nestingLevel();
        });
        for (QueryRecordGroup* group : marked)
            if (QueryRecordGroup* parent = group->parentGroup())
                parent->removeFromSubgroups(group);
    }
}

void Report::updateRunningBalances() {
    for (qsizetype i = 0; i < m_recordGroups.size() && i < m_sections.size(); ++i) {
        const Query* query = m_sections.at(i)->query();
        if (!query)
            continue;
        for (const QueryProjection* p : query->projections()) {
            const QueryExpression* e = p->expression();
            if (!e || e->expressionType() != ReportCode::Function || e->stringValue() != RunningBalance)
                continue;
            const QList<QueryExpression*> arguments = e->orderedSubexpressions();
            const QueryExpression* argument = arguments.isEmpty() ? nullptr : arguments.first();
            const QString id = p->identifier();
            std::function<void(QueryRecordGroup*)> apply = [&](QueryRecordGroup* group) {
                if (!group->subgroups().isEmpty()) {
                    for (const auto& sub : group->subgroups())
                        apply(sub.get());
                    return;
                }
                Decimal balance;
                bool first = true;
                for (const auto& record : group->records()) {
                    const QVariant value =
                        argument ? argument->expressionValueWithObject(record->object()) : QVariant();
                    const Decimal amount = ReportValues::decimalValue(value).value_or(Decimal::zero());
                    balance = first ? amount : balance.adding(amount);
                    first = false;
                    record->setProjectedValue(QVariant::fromValue(balance), id);
                }
            };
            apply(m_recordGroups.at(i).get());
        }
    }
}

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

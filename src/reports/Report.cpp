#include "reports/Report.h"

#include "foundation/MoneyValue.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/KeyPathReader.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryPredicate.h"
#include "model/QueryProjection.h"
#include "model/ReportChartOutlet.h"
#include "model/ReportCodes.h"
#include "model/ReportOrder.h"
#include "model/ReportPageSegment.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "model/ReportValues.h"
#include "platform/core/Log.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SortDescriptor.h"
#include "platform/store/ValueComparison.h"
#include "reports/ChartView.h"
#include "reports/QueryPlan.h"
#include "reports/QueryRecord.h"
#include "reports/SteppedSort.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace wf {

namespace {

const QString RunningBalance = QStringLiteral("RunningBalance");
// The work of one step of a run (objects read, elements merged), so a turn of the event loop stays short: a
// step of records made from 100,000 legs takes a few milliseconds.
constexpr size_t StepWork = 1024;

// A key made ready for comparing: codes as integers, dates as their instants, texts folded once; anything else
// is compared as sorting compares it.
struct TypedKey {
    enum Kind : quint8 { Generic, Integer, Text, Instant };
    Kind kind = Generic;
    qint64 integer = 0;
    QString text;
};

TypedKey typedKeyOf(const QVariant& value) {
    TypedKey t;
    switch (numberKind(value)) {
    case NumberKind::Signed:
        t.kind = TypedKey::Integer;
        t.integer = value.toLongLong();
        break;
    case NumberKind::Unsigned:
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
            t.kind = TypedKey::Integer;
            t.integer = qint64(value.toULongLong());
        }
        break;
    case NumberKind::None:
        if (value.typeId() == QMetaType::QString) {
            t.kind = TypedKey::Text;
            t.text = ValueComparison::foldedString(value.toString(), {});
        } else if (value.typeId() == QMetaType::QDateTime) {
            // Valid dates order by their instant, as comparing them does; the zone is read once per value.
            const QDateTime date = value.toDateTime();
            if (date.isValid()) {
                t.kind = TypedKey::Instant;
                t.integer = date.toMSecsSinceEpoch();
            }
        }
        break;
    default:
        break;
    }
    return t;
}

int compareTyped(const TypedKey& x, const TypedKey& y, const QVariant& a, const QVariant& b) {
    if ((x.kind == TypedKey::Integer && y.kind == TypedKey::Integer) ||
        (x.kind == TypedKey::Instant && y.kind == TypedKey::Instant))
        return x.integer < y.integer ? -1 : (y.integer < x.integer ? 1 : 0);
    if (x.kind == TypedKey::Text && y.kind == TypedKey::Text)
        return ValueComparison::compareCodePoints(x.text, y.text);
    const int r = ValueComparison::compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Three-way comparison of two elements' keys by the descriptors' directions, as the report's sorts compare.
int compareKeys(const QList<SortDescriptor>& descriptors, const TypedKey* x, const QVariant* a, const TypedKey* y,
                const QVariant* b) {
    for (qsizetype l = 0; l < descriptors.size(); ++l)
        if (const int r = compareTyped(x[l], y[l], a[l], b[l]); r != 0)
            return descriptors.at(l).ascending() ? r : -r;
    return 0;
}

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

// The plain projection of the plan that reads the expression's key path, or -1.
int samePath(const QueryPlan& plan, const QueryPlan::Expression& expression) {
    if (!expression.valid || expression.keys.isEmpty())
        return -1;
    const std::vector<QueryPlan::Projection>& plain = plan.plainProjections();
    for (size_t i = 0; i < plain.size(); ++i)
        if (plain[i].expression.valid && plain[i].expression.type == ReportCode::KeyPath &&
            plain[i].expression.keys == expression.keys)
            return int(i);
    return -1;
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
    m_runs.clear();
    m_staged.clear();
    m_finishing.reset();
    m_fetched.clear();
    m_inputs.clear();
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
    m_plans.clear();
    m_runs.clear();
    m_staged.clear();
    m_finishing.reset();
    m_fetched.clear();
    m_inputs.clear();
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

// The objects of one entity in group-key order, built in bounded steps: fetched, then read (into buckets by
// the related object, or every object's keys), then sorted.
struct Report::Input {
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

// One section's reading: its plan, its input, and what is known per bucket of the input.
struct Report::SectionRun {
    std::shared_ptr<const QueryPlan> plan;
    std::shared_ptr<Input> input;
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

    // Filed group by group (see the class comment).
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
};

struct Report::Finishing {
    // The sorts a section's shape and order need come first; then leaf by leaf in reading order a staged
    // group is filed and sorted, and the running balances are worked out; the staged roots take their records,
    // and the sort of a root's own records, which only the root's segments read, comes last.
    enum class Stage { Prune, ListSorts, Sort, ListLeaves, Leaves, Roots, SortLast, Done };
    struct SortJob {
        QueryRecordGroup* group = nullptr;
        bool subgroups = false;
        const QList<SortDescriptor>* descriptors = nullptr;
    };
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
    std::vector<QVariant> values;
    std::vector<TypedKey> typed;
    size_t read = 0;
    std::unique_ptr<SteppedSort> sorter;
    // The sorted job's values are being let go, a part a step.
    bool releasing = false;
    std::vector<SortJob> leafSorts;
    std::vector<std::vector<BalanceJob>> balances; // per section
    struct Leaf {
        QueryRecordGroup* group = nullptr;
        size_t section = 0;
        SectionRun* staged = nullptr; // the run whose unit the leaf is made from
        size_t unit = 0;
    };
    std::vector<Leaf> leaves; // in reading order
    size_t leafIndex = 0;
    enum class LeafStep { File, Sort, Balances };
    LeafStep leafStep = LeafStep::File;
    size_t filed = 0;
    QHash<const QueryRecordGroup*, size_t> leafOf;
    size_t rootSection = 0;
    size_t rootFiled = 0;
};

std::shared_ptr<Report::Input> Report::inputForQuery(const Query* query) {
    const QString entityName = query->fetchedEntityName();
    ObjectContext* context = m_template ? m_template->managedObjectContext() : nullptr;
    const EntityDescription* entity = context && !entityName.isEmpty() ? context->model().entity(entityName) : nullptr;
    if (!entity)
        return nullptr;
    const QList<QueryProjection*> keys = query->groupKeys();
    const QString sortKey = sortKeyOf(entityName, keys) + (m_ordersByRelationship ? QString() : QStringLiteral("\x1d"));
    if (const auto cached = m_inputs.constFind(sortKey); cached != m_inputs.constEnd())
        return *cached;
    auto input = std::make_shared<Input>();
    input->entity = entityName;
    for (const QueryProjection* p : keys) {
        input->descriptors.append(SortDescriptor(QString(), p->ascending()));
        input->paths.append(p->expression() ? p->expression()->stringValue() : QString());
    }
    // Buckets when every key is a key path through one to-one relationship of the entity.
    QString relationship;
    std::vector<QStringList> rest;
    bool through = m_ordersByRelationship && !keys.isEmpty();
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
        const RelationshipDescription* r = entity->relationship(relationship);
        through = r && !r->isToMany();
    }
    if (through) {
        input->relationship = relationship;
        input->relationshipPath = CachedKeyPath({relationship});
        input->rest = std::move(rest);
    }
    m_inputs.insert(sortKey, input);
    return input;
}

bool Report::stepInput(Input& input) {
    switch (input.stage) {
    case Input::Stage::Fetch: {
        auto fetched = m_fetched.constFind(input.entity);
        if (fetched == m_fetched.constEnd()) {
            auto objects = std::make_shared<std::vector<QVariant>>();
            const auto found = m_template->managedObjectContext()->executeFetch(FetchRequest(input.entity));
            objects->reserve(size_t(found.size()));
            for (ManagedObject* o : found)
                objects->push_back(QVariant::fromValue<Object*>(o));
            fetched = m_fetched.insert(input.entity, std::move(objects));
        }
        input.fetched = *fetched;
        input.position = 0;
        if (input.paths.isEmpty()) {
            input.objects = *input.fetched;
            input.stage = Input::Stage::Ready;
        } else {
            input.stage = Input::Stage::Read;
        }
        break;
    }
    case Input::Stage::Read: {
        const std::vector<QVariant>& all = *input.fetched;
        const size_t end = std::min(all.size(), input.position + StepWork);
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
                        input.buckets.push_back(Input::Bucket{std::move(related), {}, {}, {}});
                    }
                } else {
                    if (input.nilBucket < 0) {
                        input.nilBucket = int(input.buckets.size());
                        input.buckets.push_back(Input::Bucket{});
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
            input.stage = Input::Stage::Order;
        break;
    }
    case Input::Stage::Order: {
        Input* in = &input;
        if (!input.relationship.isEmpty()) {
            // Each bucket's keys are read once, from its related object, and made ready for typed comparison.
            for (Input::Bucket& bucket : input.buckets) {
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
        input.stage = Input::Stage::Sort;
        break;
    }
    case Input::Stage::Sort:
        if (!input.sorter->step(StepWork))
            input.stage = Input::Stage::Emit;
        break;
    case Input::Stage::Emit: {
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
            for (Input::Bucket& bucket : input.buckets)
                bucket.members = {};
        } else {
            input.objects.reserve(all.size());
            for (uint32_t i : order)
                input.objects.push_back(all[i]);
            input.keys = {};
        }
        input.sorter.reset();
        input.stage = Input::Stage::Ready;
        break;
    }
    case Input::Stage::Ready:
        break;
    }
    return input.stage == Input::Stage::Ready;
}

const std::vector<QVariant>& Report::inputRecordsForQuery(const Query* query) {
    static const std::vector<QVariant> none;
    WF_ASSERT(query);
    const std::shared_ptr<Input> input = inputForQuery(query);
    if (!input)
        return none;
    while (!stepInput(*input)) {
    }
    input->wantObjects();
    return input->objects;
}

void Report::prepareToFetchRecords() {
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
    m_sections = orderedSections();
    m_plans.clear();
    for (const ReportSection* section : m_sections) {
        const Query* query = section->query();
        auto plan = query ? std::make_shared<const QueryPlan>(query, title()) : nullptr;
        m_recordGroups.append(std::make_shared<QueryRecordGroup>(
            plan ? plan->aggregateProjectionObjects() : QList<QueryProjection*>(), m_notes));
        auto run = std::make_unique<SectionRun>();
        run->plan = plan;
        if (plan)
            for (const QueryPlan::Projection& a : plan->aggregateProjections())
                run->aggregatePlain.push_back(samePath(*plan, a.expression));
        run->input = query ? inputForQuery(query) : nullptr;
        if (run->input && !run->input->relationship.isEmpty()) {
            const QString& relationship = run->input->relationship;
            for (const QueryPlan::Projection& p : plan->plainProjections()) {
                const bool through = QueryPlan::readsThrough(p.expression, relationship);
                run->through.push_back(through);
                run->throughRest.push_back(through ? p.expression.keys.mid(1) : QStringList());
            }
            run->conditionsThrough = plan->conditionsReadOnlyThrough(relationship);
            run->pathsThrough = !plan->groupKeys().empty();
            for (const QueryPlan::GroupKey& key : plan->groupKeys())
                run->pathsThrough = run->pathsThrough && key.plainIndex >= 0 && run->through[size_t(key.plainIndex)];
            run->kept = canUseKeptTotals(section, *run);
        }
        run->section = m_runs.size();
        m_runs.push_back(std::move(run));
        m_plans.push_back(std::move(plan));
        SectionRun& added = *m_runs.back();
        added.staged = canStage(added.section, added);
    }
    m_staged.resize(m_runs.size());
    for (const auto& run : m_runs)
        if (run->input)
            run->input->objectsWanted = false;
    for (const auto& run : m_runs)
        if (run->input && !run->staged)
            run->input->objectsWanted = true;
}

bool Report::fetchNextRecord() {
    if (m_finished || m_recordGroups.isEmpty())
        return false;
    // Sections are worked from the last to the first; each files into its own root.
    while (!m_runs.empty()) {
        SectionRun& run = *m_runs.back();
        if (run.input && !run.inputReady) {
            if (run.kept && run.input->stage == Input::Stage::Fetch && !readKeptTotals(run))
                run.kept = false;
            run.inputReady = stepInput(*run.input);
            if (run.inputReady && !run.input->relationship.isEmpty())
                run.prepareBuckets();
            return true;
        }
        const size_t position = m_runs.size() - 1;
        if (run.staged) {
            if (stepStaged(run, *m_recordGroups.at(qsizetype(position))) || !run.staged)
                return true;
            m_filedGroupByGroup = true;
            m_staged[position] = std::move(m_runs.back());
            m_runs.pop_back();
            continue;
        }
        if (!run.input || run.next >= run.input->objects.size()) {
            m_runs.pop_back();
            continue;
        }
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
            qint8& passes = run.bucketPasses[size_t(bucket)];
            if (passes < 0)
                passes = plan.passes(object) ? 1 : 0;
            if (!passes)
                return true;
        } else if (!plan.passes(object)) {
            return true;
        }
        groupRecord(object, *m_recordGroups.at(qsizetype(position)), run, bucket);
        return true;
    }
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

std::shared_ptr<QueryRecord> Report::makeRecord(const QVariant& object, SectionRun& run, int bucket,
                                                QVariantList& inputs,
                                                std::vector<const DecimalBehavior*>& behaviours) const {
    const QueryPlan& plan = *run.plan;
    const QVariantList* cached = bucket >= 0 ? &run.valuesForBucket(bucket) : nullptr;
    QVariantList values;
    values.reserve(qsizetype(plan.plainProjections().size()));
    for (size_t i = 0; i < plan.plainProjections().size(); ++i)
        values.append(cached && run.through[i] ? cached->at(qsizetype(i))
                                               : plan.value(plan.plainProjections()[i].expression, object));
    auto record = std::make_shared<QueryRecord>(plan.plainIdentifiers(), values, object);
    // Each aggregate input is worked out once for the record, whatever the number of groups it joins.
    if (run.kept) {
        for (size_t i = 0; i < plan.aggregateProjections().size(); ++i) {
            inputs.append(run.keptTotals[size_t(bucket)]);
            behaviours.push_back(nullptr);
        }
    } else if (!plan.aggregateProjections().empty()) {
        const QVariant recordValue = QVariant::fromValue<Object*>(record.get());
        for (const QueryPlan::Projection& p : plan.aggregateProjections()) {
            const size_t a = size_t(&p - plan.aggregateProjections().data());
            const int plain = a < run.aggregatePlain.size() ? run.aggregatePlain[a] : -1;
            inputs.append(plain >= 0 ? values.at(plain) : plan.value(p.expression, object));
            behaviours.push_back(plan.behaviour(p, recordValue));
        }
    }
    return record;
}

void Report::groupRecord(const QVariant& object, QueryRecordGroup& root, SectionRun& run, int bucket) {
    const QueryPlan& plan = *run.plan;
    QVariantList inputs;
    std::vector<const DecimalBehavior*> behaviours;
    const std::shared_ptr<QueryRecord> record = makeRecord(object, run, bucket, inputs, behaviours);

    QueryRecordGroup* path[64];
    int depth = 0;
    path[depth++] = &root;
    if (run.pathsThrough && bucket >= 0 && bucket == run.lastBucket && run.bucketSelfEqual[size_t(bucket)]) {
        // The last record filed came from the same bucket: the same keys, so the same groups.
        for (QueryRecordGroup* group : run.lastPath)
            path[depth++] = group;
    } else {
        QueryRecordGroup* current = &root;
        for (const QueryPlan::GroupKey& key : plan.groupKeys()) {
            const QVariant value =
                key.plainIndex >= 0 ? record->valueAt(key.plainIndex) : plan.value(key.expression, object);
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
        if (run.pathsThrough) {
            run.lastBucket = bucket;
            run.lastPath.assign(path + 1, path + depth);
        }
    }
    for (int i = 0; i < depth; ++i)
        path[i]->insertInRecords(record, inputs, behaviours);
}

bool Report::canUseKeptTotals(const ReportSection* section, const SectionRun& run) const {
    const QueryPlan& plan = *run.plan;
    if (!m_usesKeptTotals || !run.input || run.input->entity != LedgerTransaction::EntityName ||
        run.input->relationship != LedgerTransaction::Key::account || !run.pathsThrough ||
        m_runtimePredicates.contains(plan.query()) || !plan.predicateReadsOnlyThrough(run.input->relationship) ||
        plan.aggregateProjections().empty())
        return false;
    if (std::find(run.through.begin(), run.through.end(), false) != run.through.end())
        return false;
    // Only money totals of the legs: a money value never counts as zero for a record, and sums the same in
    // any order while no amount is finer than its currency.
    const QStringList money{LedgerTransaction::Key::currencyAmount};
    for (const QStringList& keys : plan.zeroSuppressedKeys())
        if (keys != money && keys.first() != run.input->relationship)
            return false;
    for (const QueryPlan::Projection& p : plan.aggregateProjections())
        if (p.aggregateType != ReportCode::Sum || p.expression.keys != money ||
            (p.expression.type != ReportCode::Aggregate && p.expression.type != ReportCode::KeyPath))
            return false;
    // Nothing may show or chart a leg on its own: pies and bars chart groups, lines the records.
    for (const ReportPageSegment* segment : section->pageSegments()) {
        if (segment->type() == ReportCode::Record)
            return false;
        for (const ReportOutlet* outlet : segment->outlets())
            if (const auto* chart = dynamic_cast<const ReportChartOutlet*>(outlet))
                if (chart->chartType() != ChartView::PieChart && chart->chartType() != ChartView::BarChart)
                    return false;
    }
    return true;
}

bool Report::canStage(size_t section, const SectionRun& run) const {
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
    for (const QueryPlan::Projection& a : plan.aggregateProjections())
        if (!a.behaviourKeys.isEmpty())
            return false;
    const QueryPlan::GroupKey& key = plan.groupKeys().front();
    for (const QueryProjection* sortKey : plan.sortKeys()) {
        const QString& id = sortKey->identifier();
        if (balances.contains(id))
            return false;
        for (const QueryPlan::Projection& a : plan.aggregateProjections())
            if (id == a.identifier || id.startsWith(a.identifier + QLatin1Char(':')))
                return false;
        if (!plan.plainIdentifiers()->contains(id))
            return false;
        if (id == key.identifier && !(key.projection && key.projection->expression()))
            return false;
    }
    return true;
}

bool Report::stepStaged(SectionRun& run, QueryRecordGroup& root) {
    Input& input = *run.input;
    const QueryPlan& plan = *run.plan;
    const QueryPlan::GroupKey& key = plan.groupKeys().front();
    switch (run.stage) {
    case SectionRun::Stage::Check: {
        // The pass reads the objects in fetched order, where they lie together in memory, and stands for the
        // input order only when each bucket's objects come together and file under one group: no two buckets
        // whose keys tie, and every bucket's key equal to itself. Otherwise the section is filed one by one.
        for (size_t b = 0; b < input.buckets.size(); ++b) {
            run.valuesForBucket(int(b));
            if (!run.bucketSelfEqual[b])
                run.staged = false;
        }
        for (size_t p = 1; run.staged && p < input.bucketOf.size(); ++p)
            if (input.bucketOf[p] != input.bucketOf[p - 1] &&
                input.compareBuckets(uint32_t(input.bucketOf[p - 1]), uint32_t(input.bucketOf[p])) == 0)
                run.staged = false;
        if (!run.staged || input.bucketOfFetched.size() != input.fetched->size()) {
            input.wantObjects();
            return run.staged = false;
        }
        for (const QueryProjection* sortKey : plan.sortKeys()) {
            run.descriptors.append(SortDescriptor(sortKey->identifier(), sortKey->ascending()));
            run.sortPlain.push_back(int(plan.plainIdentifiers()->indexOf(sortKey->identifier())));
            run.sortByGroupKey.push_back(sortKey->identifier() == key.identifier);
        }
        run.values.resize(size_t(run.descriptors.size()));
        run.typed.resize(size_t(run.descriptors.size()));
        run.bucketLast.resize(input.buckets.size());
        run.passes.assign(input.fetched->size(), 0);
        run.cursor = 0;
        run.stage = SectionRun::Stage::Pass;
        return true;
    }
    case SectionRun::Stage::Pass: {
        // Which objects pass, and each bucket's last record: within a bucket fetched order is input order.
        const std::vector<QVariant>& all = *input.fetched;
        const auto runtime = m_runtimePredicates.constFind(plan.query());
        const bool restricted = runtime != m_runtimePredicates.constEnd();
        const size_t end = std::min(all.size(), run.cursor + StepWork);
        const size_t levels = run.sortPlain.size();
        for (; run.cursor < end; ++run.cursor) {
            const QVariant& object = all[run.cursor];
            const int bucket = input.bucketOfFetched[run.cursor];
            // The conditions filing applies, in its order.
            if (restricted && !runtime->evaluateWithObject(object))
                continue;
            if (run.conditionsThrough) {
                qint8& passes = run.bucketPasses[size_t(bucket)];
                if (passes < 0)
                    passes = plan.passes(object) ? 1 : 0;
                if (!passes)
                    continue;
            } else if (!plan.passes(object)) {
                continue;
            }
            run.passes[run.cursor] = 1;
            const QVariantList& cached = run.valuesForBucket(bucket);
            for (size_t l = 0; l < levels; ++l) {
                const size_t i = size_t(run.sortPlain[l]);
                run.values[l] = run.through[i] ? cached.at(qsizetype(i))
                                               : plan.value(plan.plainProjections()[i].expression, object);
                run.typed[l] = typedKeyOf(run.values[l]);
            }
            SectionRun::Last& last = run.bucketLast[size_t(bucket)];
            if (!last.any || compareKeys(run.descriptors, run.typed.data(), run.values.data(), last.typed.data(),
                                         last.values.data()) >= 0) {
                last.any = true;
                last.fetched = uint32_t(run.cursor);
                std::swap(last.values, run.values);
                std::swap(last.typed, run.typed);
                run.values.resize(levels);
                run.typed.resize(levels);
            }
        }
        if (run.cursor < all.size())
            return true;
        run.values = {};
        run.typed = {};
        run.cursor = 0;
        run.stage = SectionRun::Stage::Units;
        return true;
    }
    case SectionRun::Stage::Units: {
        // In input order: a new group where filing would start one, where the key differs from the last
        // passing object's.
        const size_t end = std::min(input.bucketOf.size(), run.cursor + StepWork * 4);
        for (; run.cursor < end; ++run.cursor) {
            if (!run.passes[input.source[run.cursor]])
                continue;
            const int bucket = input.bucketOf[run.cursor];
            const auto position = uint32_t(run.passed.size());
            run.passed.push_back(uint32_t(run.cursor));
            if (!run.units.empty() && bucket == run.passedBucket) {
                run.units.back().end = position + 1;
                continue;
            }
            SectionRun::Last& last = run.bucketLast[size_t(bucket)];
            const bool same =
                !run.units.empty() && ReportOrder::equal(run.valuesForBucket(bucket).at(key.plainIndex),
                                                         run.valuesForBucket(run.passedBucket).at(key.plainIndex));
            run.passedBucket = bucket;
            if (!same) {
                run.units.push_back({position, position + 1, std::move(last), nullptr});
                continue;
            }
            // A later bucket's records come later: its last is the group's unless it sorts before.
            SectionRun::Unit& unit = run.units.back();
            unit.end = position + 1;
            if (compareKeys(run.descriptors, last.typed.data(), last.values.data(), unit.last.typed.data(),
                            unit.last.values.data()) >= 0)
                unit.last = std::move(last);
        }
        if (run.cursor < input.bucketOf.size())
            return true;
        run.bucketLast = {};
        run.passes = {};
        run.cursor = 0;
        run.stage = SectionRun::Stage::GroupValues;
        return true;
    }
    case SectionRun::Stage::GroupValues: {
        // A group answers its own key with the key read on its last record.
        const size_t end = std::min(run.units.size(), run.cursor + StepWork);
        for (; run.cursor < end; ++run.cursor) {
            SectionRun::Unit& unit = run.units[run.cursor];
            for (size_t l = 0; l < run.sortByGroupKey.size(); ++l)
                if (run.sortByGroupKey[l]) {
                    unit.last.values[l] =
                        key.projection->expression()->expressionValueWithObject((*input.fetched)[unit.last.fetched]);
                    unit.last.typed[l] = typedKeyOf(unit.last.values[l]);
                }
        }
        if (run.cursor < run.units.size())
            return true;
        const SectionRun* state = &run;
        run.sorter = std::make_unique<SteppedSort>(run.units.size(), [state](uint32_t a, uint32_t b) {
            const SectionRun::Last& x = state->units[a].last;
            const SectionRun::Last& y = state->units[b].last;
            return compareKeys(state->descriptors, x.typed.data(), x.values.data(), y.typed.data(), y.values.data()) <
                   0;
        });
        run.stage = SectionRun::Stage::Order;
        return true;
    }
    case SectionRun::Stage::Order:
        if (run.sorter->step(StepWork))
            return true;
        run.order = run.sorter->order();
        run.sorter.reset();
        run.cursor = 0;
        run.records.resize(run.passed.size());
        run.rootInputs.resize(run.passed.size() * run.plan->aggregateProjections().size());
        run.stage = SectionRun::Stage::Groups;
        return true;
    case SectionRun::Stage::Groups: {
        const size_t end = std::min(run.order.size(), run.cursor + StepWork);
        for (; run.cursor < end; ++run.cursor) {
            auto group = std::make_shared<QueryRecordGroup>(root.aggregateProjections(), m_notes);
            group->setGroupKey(key.projection);
            root.insertInSubgroups(group);
            run.units[run.order[run.cursor]].group = group.get();
        }
        if (run.cursor < run.order.size())
            return true;
        run.stage = SectionRun::Stage::Done;
        return false;
    }
    case SectionRun::Stage::Done:
        break;
    }
    return false;
}

bool Report::readKeptTotals(SectionRun& run) {
    ObjectContext* context = m_template->managedObjectContext();
    const auto* library = dynamic_cast<const AccountingLibrary*>(m_template->library());
    const Input& walked = *run.input;
    auto input = std::make_shared<Input>();
    input->entity = walked.entity;
    input->paths = walked.paths;
    input->descriptors = walked.descriptors;
    input->relationship = walked.relationship;
    input->relationshipPath = walked.relationshipPath;
    input->rest = walked.rest;
    auto representatives = std::make_shared<std::vector<QVariant>>();
    std::vector<QVariant> totals;
    // Every account that live legs name, and none other: legs of no account, or of an account no longer in the
    // books, would be read by a walk.
    for (const ManagedObject* group : context->keptGroups()) {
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
        input->buckets.push_back(Input::Bucket{QVariant::fromValue<Object*>(const_cast<LedgerAccount*>(account)),
                                               {uint32_t(representatives->size())},
                                               {},
                                               {}});
        representatives->push_back(QVariant::fromValue<Object*>(leg));
        totals.push_back(QVariant::fromValue(*total));
    }
    input->fetched = std::move(representatives);
    input->position = input->fetched->size();
    input->stage = Input::Stage::Order;
    run.input = std::move(input);
    run.keptTotals = std::move(totals);
    m_usedKeptTotals = true;
    return true;
}

bool Report::keepsInputOrder(size_t section) const {
    // Every list of the tree is then in the order of the input, which is sorted by the group keys: sorting by
    // a first part of those keys again changes nothing.
    if (!m_ordersByRelationship || section >= m_plans.size() || !m_plans[section])
        return false;
    const QueryPlan& plan = *m_plans[section];
    const QList<QueryProjection*>& sortKeys = plan.sortKeys();
    if (sortKeys.size() > qsizetype(plan.groupKeys().size()))
        return false;
    for (qsizetype i = 0; i < sortKeys.size(); ++i) {
        const QueryPlan::GroupKey& key = plan.groupKeys()[size_t(i)];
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

bool Report::stepSorts(SortList list) {
    Finishing& f = *m_finishing;
    std::vector<Finishing::SortJob>& jobs =
        list == SortList::Last ? f.lastSorts : (list == SortList::Leaf ? f.leafSorts : f.sorts);
    if (f.releasing) {
        const size_t keep = f.values.size() > StepWork * 16 ? f.values.size() - StepWork * 16 : 0;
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
            const size_t end = std::min(count, f.read + StepWork);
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
            f.sorter =
                std::make_unique<SteppedSort>(count, [state, &descriptors, levels, typed](uint32_t a, uint32_t b) {
                    for (size_t l = 0; l < levels; ++l) {
                        const size_t i = a * levels + l, j = b * levels + l;
                        const SortDescriptor& d = descriptors.at(qsizetype(l));
                        const int r =
                            typed ? compareTyped(state->typed[i], state->typed[j], state->values[i], state->values[j])
                                  : d.compareValues(state->values[i], state->values[j]);
                        if (r != 0)
                            return typed && !d.ascending() ? r > 0 : r < 0;
                    }
                    return false;
                });
        }
        if (f.sorter->step(StepWork))
            return true;
        if (job.subgroups)
            job.group->reorderSubgroups(f.sorter->order());
        else
            job.group->reorderRecords(f.sorter->order());
        f.sorter.reset();
        // Letting go of the values of hundreds of thousands of records takes steps of its own.
        f.releasing = true;
        return true;
    }
    if (f.sortIndex < jobs.size())
        return true;
    f.sortIndex = 0;
    return false;
}

bool Report::stepFinishing() {
    Finishing& f = *m_finishing;
    switch (f.stage) {
    case Finishing::Stage::Prune:
        pruneZeroSuppressedRecordGroups();
        f.stage = Finishing::Stage::ListSorts;
        return true;
    case Finishing::Stage::ListSorts: {
        // Children before their parents: a group answers for its last record, which its own sort decides.
        f.descriptors.resize(m_plans.size());
        for (qsizetype i = 0; i < m_recordGroups.size() && size_t(i) < m_plans.size(); ++i) {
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
            SectionRun* staged = size_t(i) < m_staged.size() ? m_staged[size_t(i)].get() : nullptr;
            if (staged) {
                for (const uint32_t unit : staged->order)
                    f.leaves.push_back({staged->units[unit].group, size_t(i), staged, unit});
            } else {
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
                const QList<QueryExpression*> arguments = e->orderedSubexpressions();
                const QueryExpression* argument = arguments.isEmpty() ? nullptr : arguments.first();
                QString plainIdentifier;
                if (argument && argument->expressionType() == ReportCode::KeyPath && size_t(i) < m_plans.size() &&
                    m_plans[size_t(i)] && KeyPathReader::isAcceptable(argument->stringValue())) {
                    QueryPlan::Expression path;
                    path.valid = true;
                    path.keys = argument->stringValue().split(QLatin1Char('.'));
                    if (const int plain = samePath(*m_plans[size_t(i)], path); plain >= 0)
                        plainIdentifier = m_plans[size_t(i)]->plainProjections()[size_t(plain)].identifier;
                }
                f.balances[size_t(i)].push_back({argument, p->identifier(), plainIdentifier});
            }
        }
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

bool Report::stepLeaves() {
    Finishing& f = *m_finishing;
    size_t work = 0;
    while (f.leafIndex < f.leaves.size() && work < StepWork) {
        const Finishing::Leaf& leaf = f.leaves[f.leafIndex];
        if (leaf.staged && f.leafStep == Finishing::LeafStep::File) {
            SectionRun& run = *leaf.staged;
            const SectionRun::Unit& unit = run.units[leaf.unit];
            if (f.filed <= unit.begin) { // nothing of the unit filed yet
                f.filed = unit.begin;
                leaf.group->reserveRecords(leaf.group->records().size() + qsizetype(unit.end - unit.begin));
            }
            // Making a record costs about what sorting four elements does.
            const size_t end = std::min<size_t>(unit.end, f.filed + (StepWork - work + 3) / 4);
            for (; f.filed < end; ++f.filed) {
                const uint32_t at = run.passed[f.filed];
                QVariantList inputs;
                std::vector<const DecimalBehavior*> behaviours;
                std::shared_ptr<QueryRecord> record = makeRecord((*run.input->fetched)[run.input->source[at]], run,
                                                                 run.input->bucketOf[at], inputs, behaviours);
                leaf.group->insertInRecords(record, inputs, behaviours);
                run.records[f.filed] = std::move(record);
                const size_t width = run.plan->aggregateProjections().size();
                for (qsizetype i = 0; i < inputs.size() && size_t(i) < width; ++i)
                    run.rootInputs[f.filed * width + size_t(i)] = std::move(inputs[i]);
                work += 4;
            }
            if (f.filed < unit.end)
                return true;
            f.filed = 0;
            f.leafStep = Finishing::LeafStep::Sort;
            if (leaf.group->records().size() > 1)
                f.leafSorts.push_back({leaf.group, false, &f.descriptors[leaf.section]});
        }
        if (f.leafStep == Finishing::LeafStep::Sort && !f.leafSorts.empty()) {
            if (stepSorts(SortList::Leaf))
                return true;
            f.leafSorts.clear();
            work += StepWork / 2;
        }
        // The running balances, in the leaf's final order.
        for (const Finishing::BalanceJob& job : f.balances[leaf.section]) {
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
            work += size_t(leaf.group->records().size()) + 1;
        }
        if (leaf.staged)
            leaf.group->squeeze();
        f.leafStep = Finishing::LeafStep::File;
        ++f.leafIndex;
    }
    return f.leafIndex < f.leaves.size();
}

bool Report::stepRoots() {
    Finishing& f = *m_finishing;
    size_t work = 0;
    for (; f.rootSection < m_staged.size(); ++f.rootSection, f.rootFiled = 0) {
        SectionRun* run = m_staged[f.rootSection].get();
        if (!run)
            continue;
        // The root takes the records in input order, with the inputs their groups totalled, as filing one by
        // one gives them.
        const QueryPlan& plan = *run->plan;
        QueryRecordGroup& root = *m_recordGroups.at(qsizetype(f.rootSection));
        const std::vector<const DecimalBehavior*> behaviours(plan.aggregateProjections().size(), nullptr);
        // Room for every record at once: a list of hundreds of thousands grown and squeezed copies itself in
        // one step, tens of milliseconds.
        if (f.rootFiled == 0)
            root.reserveRecords(root.records().size() + qsizetype(run->records.size()));
        for (; f.rootFiled < run->records.size(); ++f.rootFiled) {
            if (work++ >= StepWork)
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

bool Report::isOrdered() const {
    return m_finished || (m_finishing && m_finishing->stage >= Finishing::Stage::ListLeaves);
}

bool Report::isGroupFinished(const QueryRecordGroup* group) const {
    if (m_finished)
        return true;
    if (!isOrdered() || !group || !group->parentGroup())
        return false;
    const Finishing& f = *m_finishing;
    if (f.stage == Finishing::Stage::ListLeaves)
        return false;
    if (f.stage != Finishing::Stage::Leaves)
        return true;
    // The leaves are finished one by one in reading order: a group is done with its last leaf.
    while (!group->subgroups().isEmpty())
        group = group->subgroups().last().get();
    const auto leaf = f.leafOf.constFind(group);
    return leaf == f.leafOf.constEnd() || f.leafIndex > *leaf;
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

/*
 * Builds one group of the report tree: it collects records and subgroups and keeps a running total
 * per aggregate projection. Inserting a record feeds each value to the accumulator at the same
 * position and marks the result as pending; the next read of the table of totals writes the
 * pending ones. A record goes only into the group it is given to, so the caller files it into
 * every group on its path. Sorting and the fixing of key values work from the subgroups upwards.
 */
#include "reports/QueryRecordGroup.h"

#include "foundation/CurrencyInterface.h"
#include "foundation/MoneyValue.h"
#include "model/QueryExpression.h"
#include "model/QueryProjection.h"
#include "model/ReportCodes.h"
#include "model/ReportOrder.h"
#include "model/ReportValues.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/store/SortDescriptor.h"
#include "reports/QueryRecord.h"

#include <QDateTime>
#include <algorithm>

namespace wf {

namespace {

// Reads the path through the record, not straight from its object. Null comes back when the path
// is empty or leads to anything but a DecimalBehavior.
const DecimalBehavior* behaviourFor(const QueryExpression* expression, const QueryRecord& record) {
    const QString path = expression->decimalBehaviourKeyPath();
    if (path.isEmpty())
        return nullptr;
    const QVariant value =
        KeyPathReader::valueForKeyPath(QVariant::fromValue<Object*>(const_cast<QueryRecord*>(&record)), path);
    return dynamic_cast<const DecimalBehavior*>(toObject(value));
}

// A key that is the same for values counted as one by count-unique.
QString distinctKey(const QVariant& value) {
    // The prefixes keep kinds apart: the text 5 gives s:5 and the number 5 gives n:5, so they
    // count as two. Nil is a value of its own and counts once.
    if (!value.isValid())
        return QStringLiteral("nil");
    if (ReportValues::isMoney(value)) {
        const MoneyValue m = value.value<MoneyValue>();
        auto text = [](std::optional<Decimal> d) { return d ? d->toString() : QStringLiteral("-"); };
        // The currency enters as its address, so equal amounts in two currencies differ; a missing
        // amount is written as a dash, which differs from zero.
        return QStringLiteral("m:%1:%2:%3:%4:%5")
            .arg(quintptr(m.currency()))
            .arg(text(m.amount()), text(m.baseCurrencyAmount()), text(m.originalCurrencyAmount()),
                 text(m.homeCurrencyAmount()));
    }
    if (value.metaType() == QMetaType::fromType<QString>())
        return QStringLiteral("s:") + value.toString();
    if (Object* o = toObject(value))
        return QStringLiteral("o:%1").arg(quintptr(o));
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return QStringLiteral("d:%1").arg(value.toDateTime().toMSecsSinceEpoch());
    if (auto d = ReportValues::decimalValue(value))
        return QStringLiteral("n:") + d->toString();
    return QStringLiteral("v:") + value.toString();
}

} // namespace

QueryRecordGroup::QueryRecordGroup(const QList<QueryProjection*>& aggregateProjections, std::shared_ptr<RunNotes> notes)
    : m_notes(std::move(notes)) {
    setAggregateProjections(aggregateProjections);
}

// Restarts all totals; records already in the group are not totalled again. A projection without
// an expression still gets an accumulator, of type 0, which total() ignores, so that accumulators
// and input values stay aligned by position.
void QueryRecordGroup::setAggregateProjections(const QList<QueryProjection*>& projections) {
    m_aggregateProjections = projections;
    m_accumulators.clear();
    m_aggregateValues.clear();
    for (QueryProjection* p : projections) {
        Accumulator a;
        a.projection = p;
        a.identifier = p->identifier();
        a.type = p->expression() ? p->expression()->aggregateType() : 0;
        // Min and max get no starting entry: until a value arrives, a look-up passes on to the
        // last record.
        if (a.type == ReportCode::Sum || a.type == ReportCode::Average || a.type == ReportCode::Count ||
            a.type == ReportCode::CountUnique)
            m_aggregateValues.insert(a.identifier, QVariant::fromValue(Decimal::zero()));
        m_accumulators.append(a);
    }
}

void QueryRecordGroup::setAggregateValue(const QVariant& value, const QString& key) {
    // Pending totals are written first; otherwise the next read could overwrite the value set
    // here.
    publishTotals();
    if (value.isValid())
        m_aggregateValues.insert(key, value);
    else
        m_aggregateValues.remove(key);
}

// Empties one total for good: total() skips a spoilt accumulator, and clearing its unpublished
// mark stops writeTotals from restoring a value.
void QueryRecordGroup::spoil(Accumulator& a, const QString& why) {
    a.spoilt = true;
    a.total = QVariant();
    a.unpublished = false;
    // Stored as a nil entry and not removed, so that projectedValueForIdentifier finds it and does
    // not fall back to the last record.
    m_aggregateValues.insert(a.identifier, QVariant());
    if (m_notes && !m_notes->warned) {
        m_notes->warned = true;
        log::warning(
            QStringLiteral("Report \"%1\": the total \"%2\" is left empty: %3").arg(m_notes->title, a.identifier, why));
    }
}

// A nil value leaves the total as it was. A nil total means that no value has come yet, so the
// first one decides between money and plain number: 2 on nil gives 2, then 3 gives 5, and money
// after that is incompatible.
QVariant QueryRecordGroup::valueByAddingValue(const QVariant& value, const QVariant& total,
                                              const DecimalBehavior* behaviour, bool* incompatible) {
    *incompatible = false;
    if (!value.isValid())
        return total;
    if (ReportValues::isMoney(value)) {
        if (!total.isValid())
            return value;
        if (!ReportValues::isMoney(total)) {
            *incompatible = true;
            return {};
        }
        const std::optional<MoneyValue> sum = total.value<MoneyValue>().moneyValueByAdding(value.value<MoneyValue>());
        if (!sum) {
            *incompatible = true;
            return {};
        }
        return QVariant::fromValue(*sum);
    }
    const std::optional<Decimal> number =
        value.metaType() == QMetaType::fromType<QDateTime>() ? std::nullopt : ReportValues::decimalValue(value);
    if (!number || ReportValues::isMoney(total)) {
        *incompatible = true;
        return {};
    }
    if (!total.isValid())
        return QVariant::fromValue(behaviour ? number->rounding(*behaviour) : *number);
    return QVariant::fromValue(total.value<Decimal>().adding(*number, behaviour));
}

void QueryRecordGroup::total(Accumulator& a, const QVariant& value, const DecimalBehavior* behaviour) {
    if (a.spoilt)
        return;
    // Counts are settled before the value's kind matters: Count takes each record, even one with a
    // nil value, and CountUnique takes nil as one more distinct value.
    switch (a.type) {
    case ReportCode::Count:
        a.count = a.count.adding(Decimal::one());
        markUnpublished(a);
        return;
    case ReportCode::CountUnique:
        a.distinct.insert(distinctKey(value));
        markUnpublished(a);
        return;
    default:
        break;
    }
    bool incompatible = false;
    switch (a.type) {
    case ReportCode::Sum: {
        // Until hasValue is set the total is passed as nil, not as the zero shown in the table,
        // since money cannot be added to a plain zero.
        const QVariant sum = valueByAddingValue(value, a.hasValue ? a.total : QVariant(), behaviour, &incompatible);
        if (incompatible)
            return spoil(a, QStringLiteral("its values cannot be added (different currencies or kinds)"));
        if (value.isValid()) {
            a.total = sum;
            a.hasValue = true;
            markUnpublished(a);
        }
        return;
    }
    case ReportCode::Average: {
        if (ReportValues::isMoney(value))
            return spoil(a, QStringLiteral("money values are not averaged"));
        const QVariant sum = valueByAddingValue(value, QVariant::fromValue(a.sum), behaviour, &incompatible);
        if (incompatible)
            return spoil(a, QStringLiteral("its values have no number"));
        a.sum = sum.value<Decimal>();
        a.count = a.count.adding(Decimal::one());
        a.averageBehaviour = behaviour;
        markUnpublished(a);
        return;
    }
    case ReportCode::Min:
    case ReportCode::Max: {
        if (!value.isValid())
            return;
        // The new value must come strictly before (Min) or after (Max) the one kept: with Min, 3
        // after 5 gives -1 and replaces it. Ties and values without an order give 0 and leave the
        // earlier one.
        const int wanted = a.type == ReportCode::Min ? -1 : 1;
        if (!a.hasValue || ReportOrder::order(value, a.total).value_or(0) == wanted) {
            a.total = value;
            a.hasValue = true;
            markUnpublished(a);
        }
        return;
    }
    default:
        return;
    }
}

void QueryRecordGroup::writeTotals() const {
    m_unpublished = false;
    for (const Accumulator& a : m_accumulators) {
        // Untouched accumulators keep their entry, so a value put in by setAggregateValue lasts
        // until a later record changes that total.
        if (!a.unpublished)
            continue;
        a.unpublished = false;
        switch (a.type) {
        case ReportCode::Count:
            m_aggregateValues.insert(a.identifier, QVariant::fromValue(a.count));
            break;
        case ReportCode::CountUnique:
            m_aggregateValues.insert(a.identifier, QVariant::fromValue(Decimal(int64_t(a.distinct.size()))));
            break;
        case ReportCode::Average:
            m_aggregateValues.insert(a.identifier + QStringLiteral(":sum"), QVariant::fromValue(a.sum));
            m_aggregateValues.insert(a.identifier + QStringLiteral(":count"), QVariant::fromValue(a.count));
            // The count is at least 1 here, as the mark is set only after a record was counted.
            // Inputs 2 and 4 give sum 6, count 2 and average 3.
            m_aggregateValues.insert(a.identifier, QVariant::fromValue(a.sum.dividing(a.count, a.averageBehaviour)));
            break;
        default:
            m_aggregateValues.insert(a.identifier, a.total);
            break;
        }
    }
}

void QueryRecordGroup::insertInRecords(const std::shared_ptr<QueryRecord>& record) {
    QVariantList values;
    std::vector<const DecimalBehavior*> behaviours;
    for (const Accumulator& a : m_accumulators) {
        // Values are read from the fetched object, behaviours through the record. A projection
        // without an expression adds a placeholder to both lists, which keeps later positions
        // right.
        const QueryExpression* expression = a.projection->expression();
        values.append(expression ? expression->expressionValueWithObject(record->object()) : QVariant());
        behaviours.push_back(expression ? behaviourFor(expression, *record) : nullptr);
    }
    insertInRecords(record, values, behaviours);
}

void QueryRecordGroup::insertInRecords(const std::shared_ptr<QueryRecord>& record, const QVariantList& values,
                                       const std::vector<const DecimalBehavior*>& behaviours) {
    insertInRecords(std::shared_ptr<QueryRecord>(record), std::span(values.constData(), size_t(values.size())),
                    behaviours);
}

void QueryRecordGroup::insertInRecords(std::shared_ptr<QueryRecord>&& record, std::span<const QVariant> values,
                                       const std::vector<const DecimalBehavior*>& behaviours) {
    m_records.append(std::move(record));
    // Accumulators past the end of the values are left alone, and a missing behaviour counts as
    // null.
    for (qsizetype i = 0; i < m_accumulators.size() && size_t(i) < values.size(); ++i)
        total(m_accumulators[i], values[size_t(i)], size_t(i) < behaviours.size() ? behaviours[size_t(i)] : nullptr);
}

void QueryRecordGroup::removeFromRecords(const QueryRecord* record) {
    m_records.removeIf([record](const std::shared_ptr<QueryRecord>& r) { return r.get() == record; });
}

void QueryRecordGroup::insertInSubgroups(const std::shared_ptr<QueryRecordGroup>& group) {
    if (group->m_parent)
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("%1: Invalid setParentGroup: attempt when already owned by another group.")
                             .arg(className()));
    group->m_parent = this;
    m_subgroups.append(group);
}

void QueryRecordGroup::removeFromSubgroups(const QueryRecordGroup* group) {
    for (qsizetype i = 0; i < m_subgroups.size(); ++i) {
        if (m_subgroups.at(i).get() == group) {
            // The link is cleared before the removal, which may drop the last reference to the
            // group; a group that lives on is then free for another parent.
            m_subgroups.at(i)->m_parent = nullptr;
            m_subgroups.removeAt(i);
            return;
        }
    }
}

QVariant QueryRecordGroup::projectedValueForIdentifier(const QString& identifier) const {
    if (m_groupKey && m_groupKey->identifier() == identifier && !m_records.isEmpty() && m_groupKey->expression())
        return m_keyFixed ? m_fixedKeyValue
                          : m_groupKey->expression()->expressionValueWithObject(m_records.last()->object());
    publishTotals();
    const auto it = m_aggregateValues.constFind(identifier);
    if (it != m_aggregateValues.constEnd())
        return *it;
    return m_records.isEmpty() ? QVariant() : m_records.last()->projectedValueForIdentifier(identifier);
}

void QueryRecordGroup::fixGroupKeyValues() {
    // Subgroups go first, ahead of the early return, because a group without a key can still have
    // keyed groups beneath it.
    for (const auto& group : m_subgroups)
        group->fixGroupKeyValues();
    if (m_keyFixed || !m_groupKey || m_records.isEmpty() || !m_groupKey->expression())
        return;
    m_fixedKeyValue = m_groupKey->expression()->expressionValueWithObject(m_records.last()->object());
    m_keyFixed = true;
}

int QueryRecordGroup::nestingLevel() const { return m_parent ? m_parent->nestingLevel() + 1 : 0; }

void QueryRecordGroup::sortByKeys(const QList<QueryProjection*>& keys) {
    // Subgroups are sorted before their values are read below: a value may come from a subgroup's
    // last record, and sorting its records can change which one is last.
    for (const auto& group : m_subgroups)
        group->sortByKeys(keys);
    if (keys.isEmpty())
        return;
    QList<SortDescriptor> descriptors;
    for (const QueryProjection* key : keys)
        descriptors.append(SortDescriptor(key->identifier(), key->ascending()));
    // Each value is read once per element, then the elements are ordered by the values.
    auto sortList = [&](auto& list) {
        using Item = typename std::decay_t<decltype(list)>::value_type;
        // The values lie element by element: with two keys, the element at position 1 has its
        // values at 2 and 3.
        std::vector<QVariant> values;
        values.reserve(size_t(list.size() * descriptors.size()));
        for (const Item& item : list)
            for (const SortDescriptor& descriptor : descriptors)
                values.push_back(item->projectedValueForIdentifier(descriptor.key()));
        const std::vector<qsizetype> order = SortDescriptor::sortedOrder(values, descriptors);
        std::decay_t<decltype(list)> sorted;
        sorted.reserve(list.size());
        for (qsizetype i : order)
            sorted.push_back(std::move(list[i]));
        list = std::move(sorted);
    };
    sortList(m_records);
    sortList(m_subgroups);
}

namespace {
// Each entry names an old position: order 2, 0, 1 turns a, b, c into c, a, b. A wrong length
// changes nothing. Positions must be in range and occur once, since a pointer moved out a second
// time would be null.
template <class List> void reorder(List& list, const std::vector<uint32_t>& order) {
    if (order.size() != size_t(list.size()))
        return;
    List sorted;
    sorted.reserve(list.size());
    for (uint32_t i : order)
        sorted.push_back(std::move(list[qsizetype(i)]));
    list = std::move(sorted);
}
} // namespace

void QueryRecordGroup::reorderRecords(const std::vector<uint32_t>& order) { reorder(m_records, order); }

void QueryRecordGroup::reorderSubgroups(const std::vector<uint32_t>& order) { reorder(m_subgroups, order); }

void QueryRecordGroup::squeeze() {
    m_records.squeeze();
    m_subgroups.squeeze();
}

void QueryRecordGroup::dumpInto(QString& out, const QStringList& keys) const {
    publishTotals();
    for (const QString& key : keys)
        out += m_aggregateValues.value(key).toString() + QLatin1Char('\t');
    out += QString::number(nestingLevel()) + QLatin1Char('\n');
    for (const auto& group : m_subgroups)
        group->dumpInto(out, keys);
}

QString QueryRecordGroup::debugDump() const {
    publishTotals();
    // This group's keys set the columns for the whole dump, sorted because a hash has no fixed
    // order.
    QStringList keys = m_aggregateValues.keys();
    keys.sort();
    QString out;
    for (const QString& key : keys)
        out += key + QLatin1Char('\t');
    out += QStringLiteral("Nesting_Level\n");
    dumpInto(out, keys);
    return out;
}

} // namespace wf

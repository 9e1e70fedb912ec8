/*
 * Pairs one fetched object with its projected values, held as two lists in step: the value at
 * position i belongs to the identifier at position i. The constructors set up that pairing,
 * look-ups search the identifiers and read the value at the same position, and a write either
 * replaces a value or extends both lists. Since the identifier list may be shared with other
 * records, it is never changed in place.
 */
#include "reports/QueryRecord.h"

#include "model/QueryExpression.h"
#include "model/QueryProjection.h"
#include "platform/core/Exception.h"

namespace wf {

QueryRecord::QueryRecord(const QList<QueryProjection*>& projections, const QVariant& object) : m_object(object) {
    WF_ASSERT(object.isValid());
    auto identifiers = std::make_shared<QStringList>();
    for (const QueryProjection* projection : projections) {
        const QueryExpression* expression = projection->expression();
        // A skipped projection takes no position: with plain, aggregate, plain projections the
        // third one's value lands at index 1.
        if (!expression || expression->isAggregate())
            continue;
        identifiers->append(projection->identifier());
        m_values.append(expression->expressionValueWithObject(object));
    }
    m_identifiers = std::move(identifiers);
}

QueryRecord::QueryRecord(std::shared_ptr<const QStringList> identifiers, QVariantList values, const QVariant& object)
    : m_identifiers(std::move(identifiers)), m_values(std::move(values)), m_object(object) {
    WF_ASSERT(object.isValid());
    WF_ASSERT(m_identifiers && m_values.size() == m_identifiers->size());
}

QHash<QString, QVariant> QueryRecord::projectedValues() const {
    QHash<QString, QVariant> out;
    for (qsizetype i = 0; i < m_values.size(); ++i)
        if (m_values.at(i).isValid() && !out.contains(m_identifiers->at(i)))
            out.insert(m_identifiers->at(i), m_values.at(i));
    return out;
}

QVariant QueryRecord::projectedValueForIdentifier(const QString& identifier) const {
    // The first projection of an identifier answers, as the query's own look-up does.
    const qsizetype i = m_identifiers->indexOf(identifier);
    return i < 0 ? QVariant() : m_values.at(i);
}

void QueryRecord::setProjectedValue(const QVariant& value, const QString& identifier) {
    const qsizetype i = m_identifiers->indexOf(identifier);
    // Replacing a value, even by nil, keeps its position, so the shared identifiers still fit.
    if (i >= 0) {
        m_values[i] = value;
        return;
    }
    // A new identifier: this record gets its own list.
    auto identifiers = std::make_shared<QStringList>(*m_identifiers);
    identifiers->append(identifier);
    m_values.append(value);
    m_identifiers = std::move(identifiers);
}

// A projection whose own identifier is "object" hides the fetched object.
QVariant QueryRecord::valueForOpenKey(const QString& key) const {
    if (key == QLatin1String("object") && !m_identifiers->contains(key))
        return m_object;
    return projectedValueForIdentifier(key);
}

} // namespace wf

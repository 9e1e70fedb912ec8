#include "reports/QueryRecord.h"

#include "model/QueryExpression.h"
#include "model/QueryProjection.h"
#include "platform/core/Exception.h"

namespace wf {

QueryRecord::QueryRecord(const QList<QueryProjection*>& projections, const QVariant& object) : m_object(object) {
    WF_ASSERT(object.isValid());
    for (const QueryProjection* projection : projections) {
        const QueryExpression* expression = projection->expression();
        if (!expression || expression->isAggregate())
            continue;
        const QVariant value = expression->expressionValueWithObject(object);
        if (value.isValid())
            m_projectedValues.insert(projection->identifier(), value);
    }
}

void QueryRecord::setProjectedValue(const QVariant& value, const QString& identifier) {
    if (value.isValid())
        m_projectedValues.insert(identifier, value);
    else
        m_projectedValues.remove(identifier);
}

QVariant QueryRecord::valueForOpenKey(const QString& key) const {
    if (key == QLatin1String("object") && !m_projectedValues.contains(key))
        return m_object;
    return m_projectedValues.value(key);
}

} // namespace wf

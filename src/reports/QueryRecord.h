#pragma once

#include "model/KeyPathReader.h"
#include "platform/core/Object.h"

#include <QHash>
#include <QList>
#include <QVariant>

namespace wf {

class QueryProjection;

// One kept object of a report run and its projected values (the non-aggregate projections, later also the
// running balances). Reading a key answers the projected value of that identifier; the key "object" reaches
// the fetched object.
class QueryRecord : public Object, public OpenKeyedObject {
public:
    // A null object is a programming error.
    QueryRecord(const QList<QueryProjection*>& projections, const QVariant& object);

    const QVariant& object() const { return m_object; }
    const QHash<QString, QVariant>& projectedValues() const { return m_projectedValues; }
    QVariant projectedValueForIdentifier(const QString& identifier) const {
        return m_projectedValues.value(identifier);
    }
    // Nil removes the value.
    void setProjectedValue(const QVariant& value, const QString& identifier);

    QVariant valueForOpenKey(const QString& key) const override;
    QVariant valueForKey(const QString& key) const override { return valueForOpenKey(key); }
    QString className() const override { return QStringLiteral("QueryRecord"); }

private:
    QHash<QString, QVariant> m_projectedValues;
    QVariant m_object;
};

} // namespace wf

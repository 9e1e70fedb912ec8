#pragma once

#include "model/KeyPathReader.h"
#include "platform/core/Object.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace wf {

class QueryProjection;

// One kept object of a report run and its projected values (the non-aggregate projections, later also the
// running balances). Reading a key answers the projected value of that identifier; the key "object" reaches
// the fetched object. The identifiers are shared by every record of a section.
class QueryRecord : public Object, public OpenKeyedObject {
public:
    // Evaluates the plain projections on the object. A null object is a programming error.
    QueryRecord(const QList<QueryProjection*>& projections, const QVariant& object);
    // Takes values already worked out, one per identifier (nil for none).
    QueryRecord(std::shared_ptr<const QStringList> identifiers, QVariantList values, const QVariant& object);

    const QVariant& object() const { return m_object; }
    // The values that are present, by identifier.
    QHash<QString, QVariant> projectedValues() const;
    QVariant projectedValueForIdentifier(const QString& identifier) const;
    // The same by position, for reading one identifier of many records: records of a section share their list of
    // identifiers, so the position is looked up once per list (-1 or past the end answers nil).
    const QStringList* identifierList() const { return m_identifiers.get(); }
    qsizetype indexOfIdentifier(const QString& identifier) const { return m_identifiers->indexOf(identifier); }
    QVariant valueAt(qsizetype index) const {
        return index >= 0 && index < m_values.size() ? m_values.at(index) : QVariant();
    }
    // Nil removes the value.
    void setProjectedValue(const QVariant& value, const QString& identifier);

    QVariant valueForOpenKey(const QString& key) const override;
    QVariant valueForKey(const QString& key) const override { return valueForOpenKey(key); }
    QString className() const override { return QStringLiteral("QueryRecord"); }

private:
    std::shared_ptr<const QStringList> m_identifiers;
    QVariantList m_values;
    QVariant m_object;
};

} // namespace wf

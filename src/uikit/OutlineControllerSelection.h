#pragma once

#include "platform/core/Object.h"

#include <QList>
#include <QSet>
#include <memory>

namespace wf {
// The value of a selection key that stands for something other than a value.
enum class SelectionMarker { MultipleValues, NoSelection, NotApplicable };
} // namespace wf

namespace wf {

class OutlineItem;

// A key-value proxy over the objects of the selected items: reading a key gives the one value they share, or a
// marker; setting a key sets it on every selected object.
class OutlineControllerSelection : public Object {
public:
    static QVariant marker(SelectionMarker marker) { return QVariant::fromValue(marker); }
    static bool isMarker(const QVariant& value) { return value.metaType() == QMetaType::fromType<SelectionMarker>(); }

    void setItems(const QList<std::shared_ptr<OutlineItem>>& items);
    const QList<std::shared_ptr<OutlineItem>>& items() const { return m_items; }

    QVariant valueForKey(const QString& key) const override;
    // Markers are ignored.
    void setValueForKey(const QVariant& value, const QString& key) override;

    // Observes a key path on the proxy; a path of several components has its first component announced around
    // the next change of the items, as its observers read through the old objects.
    ObservationToken addObserver(const QString& keyPath, KeyValueCallback callback);

    QString className() const override { return QStringLiteral("OutlineControllerSelection"); }

private:
    QList<std::shared_ptr<OutlineItem>> m_items;
    QSet<QString> m_observedKeyPaths;
};

} // namespace wf

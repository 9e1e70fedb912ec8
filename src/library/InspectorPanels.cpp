/*
 * Reads inspector panel definitions from a property list and looks up their order, titles and
 * outlets. The reader fills one map, which the lookups never change. The identifiers that the
 * order gives are the keys for the other lookups.
 */
#include "library/InspectorPanels.h"

#include "platform/core/Error.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

namespace wf {

InspectorPanels InspectorPanels::fromResource(const QString& path) {
    Error error;
    const QVariant info = PropertyList::readFile(path, &error);
    if (info.metaType() != QMetaType::fromType<QVariantMap>())
        log::warning(QStringLiteral("The inspector panels %1 could not be read.").arg(path));
    // An invalid value turns into an empty map, so later lookups still work and find no panels.
    return InspectorPanels(info.toMap());
}

QStringList InspectorPanels::order(const QVariant& stored) const {
    // A plain text would convert to a list of one, so the type is checked first and such a setting
    // falls back to the default order.
    const auto isList = [](const QVariant& v) {
        return v.metaType() == QMetaType::fromType<QVariantList>() ||
               v.metaType() == QMetaType::fromType<QStringList>();
    };
    const QVariant order = isList(stored) ? stored : m_definitions.value(OrderKey);
    return isList(order) ? order.toStringList() : QStringList();
}

QVariantMap InspectorPanels::definition(const QString& identifier) const {
    const QVariantMap panels = m_definitions.value(PanelsKey).toMap();
    if (!panels.contains(identifier)) {
        log::warning(QStringLiteral("The NSUserDefaults value for the key '%1' specifies an unknown panel: "
                                    "%2. No such inspector panel exists. Delete the user defaults value to clear "
                                    "this warning.")
                         .arg(OrderKey, identifier));
        return {};
    }
    return panels.value(identifier).toMap();
}

QString InspectorPanels::title(const QString& identifier) const {
    // Does not go through definition(), so an unknown identifier gives an empty title without the
    // warning.
    return m_definitions.value(PanelsKey).toMap().value(identifier).toMap().value(QStringLiteral("title")).toString();
}

QString InspectorPanels::outlet(const QString& identifier) const {
    return definition(identifier).value(QStringLiteral("outlet")).toString();
}

} // namespace wf

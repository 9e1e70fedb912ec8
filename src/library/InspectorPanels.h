#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace wf {

// A pane's inspector panel definitions: the default order under "InspectorPanelOrder" and each panel's
// "title" and "outlet" under "InspectorPanels", by identifier.
class InspectorPanels {
public:
    static inline const QString OrderKey = QStringLiteral("InspectorPanelOrder");
    static inline const QString PanelsKey = QStringLiteral("InspectorPanels");

    explicit InspectorPanels(QVariantMap definitions = {}) : m_definitions(std::move(definitions)) {}
    // Read once from a property-list resource; an unreadable one gives no panels.
    static InspectorPanels fromResource(const QString& path);

    // The stored order when it is a list, else the definitions' own.
    QStringList order(const QVariant& stored) const;
    // The panel's definition; for an unknown identifier none, with the warning that names the setting.
    QVariantMap definition(const QString& identifier) const;
    QString title(const QString& identifier) const;
    QString outlet(const QString& identifier) const;

private:
    QVariantMap m_definitions;
};

} // namespace wf

#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace wf {

class ManagedObject;

// The saved column layouts of a delimited export, kept in the document: settings of its library in the domain
// "ExportWindow", one per layout, under "AttributeSets:<relation>.<name>", the attribute keys joined by ":/:".
// Written without undo: a layout is no change to the books.
class ExportColumnSets {
public:
    static inline const QString Domain = QStringLiteral("ExportWindow");
    static inline const QString Separator = QStringLiteral(":/:");

    static QString key(const QString& relation, const QString& name);
    // The relation's layouts by name; settings of other relations are not among them.
    static QMap<QString, QStringList> layouts(const ManagedObject* library, const QString& relation);
    static bool contains(const ManagedObject* library, const QString& relation, const QString& name);
    static void store(ManagedObject* library, const QString& relation, const QString& name,
                      const QStringList& attributes);
    static void remove(ManagedObject* library, const QString& relation, const QString& name);
};

} // namespace wf

/*
 * Reads and writes column layouts as text settings of the library, one setting per layout.
 * Storing, removing and looking up go through key(), and layouts() finds a relation's settings
 * again by the same prefix, so the key format must change in one place for all of them. Without a
 * library, reads find nothing and writes do nothing.
 */
#include "translators/ExportColumnSets.h"

#include "model/ManagedObjectUserDefaults.h"
#include "model/UserDefaultsValue.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObject.h"

namespace wf {

namespace {
// The closing dot ends the relation's name, so a relation whose name merely begins with this one
// does not match.
QString prefix(const QString& relation) { return QStringLiteral("AttributeSets:%1.").arg(relation); }
} // namespace

QString ExportColumnSets::key(const QString& relation, const QString& name) { return prefix(relation) + name; }

QMap<QString, QStringList> ExportColumnSets::layouts(const ManagedObject* library, const QString& relation) {
    QMap<QString, QStringList> found;
    if (!library)
        return found;
    const QString start = prefix(relation);
    for (ManagedObject* record : ManagedObjectUserDefaults::defaultValuesForDomain(library, Domain)) {
        auto* setting = dynamic_cast<UserDefaultsValue*>(record);
        // A key that is the bare prefix would give a layout without a name; store() refuses such
        // names too.
        if (!setting || !setting->key().startsWith(start) || setting->key().size() == start.size())
            continue;
        const QString value =
            ManagedObjectUserDefaults::userDefaultsValueForKey(library, setting->key(), Domain).toString();
        // The prefix is cut by length, so a layout name may itself contain dots:
        // "AttributeSets:entries.A.B" gives "A.B".
        found.insert(setting->key().mid(start.size()), value.split(Separator));
    }
    return found;
}

bool ExportColumnSets::contains(const ManagedObject* library, const QString& relation, const QString& name) {
    return library &&
           ManagedObjectUserDefaults::userDefaultsValueForKey(library, key(relation, name), Domain).isValid();
}

void ExportColumnSets::store(ManagedObject* library, const QString& relation, const QString& name,
                             const QStringList& attributes) {
    if (!library || name.isEmpty())
        return;
    // The pause is a named local so that it lasts through the write below; an unnamed temporary
    // would end before it.
    const UndoManager::Paused paused(library->undoManager());
    ManagedObjectUserDefaults::setUserDefaultsValue(library, attributes.join(Separator), key(relation, name), Domain);
}

void ExportColumnSets::remove(ManagedObject* library, const QString& relation, const QString& name) {
    if (!library || name.isEmpty())
        return;
    const UndoManager::Paused paused(library->undoManager());
    // Goes through the same setter as store() but passes an invalid value, which contains() takes
    // for no layout.
    ManagedObjectUserDefaults::setUserDefaultsValue(library, QVariant(), key(relation, name), Domain);
}

} // namespace wf

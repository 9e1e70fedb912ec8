#pragma once

#include <QString>
#include <QVariant>

// Key-value access on any object value: an Object* (its valueForKey), a QVariantMap (the entry), a
// QVariantList or QStringList (the key's values of the elements, nils left out). A nil target
// answers nil. A key path joins keys with "."; on a list, a component starting with "@" is a
// collection operator applied to the rest of the path: @count, @sum, @avg, @max, @min,
// @unionOfObjects, @distinctUnionOfObjects, @unionOfArrays, @distinctUnionOfArrays,
// @distinctUnionOfSets.
namespace wf {

QVariant valueForKey(const QVariant& target, const QString& key);
QVariant valueForKeyPath(const QVariant& target, const QString& keyPath);
// Sets on an object, or on every element of a list; a nil target or path does nothing.
void setValueForKey(const QVariant& target, const QVariant& value, const QString& key);
void setValueForKeyPath(const QVariant& target, const QVariant& value, const QString& keyPath);

} // namespace wf

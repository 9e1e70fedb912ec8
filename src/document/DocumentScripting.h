#pragma once

#include "platform/core/Error.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace wf {

class AccountingDocument;
class ManagedObject;

// An object named by its place among the document's elements of a key ("accounts", index 2): what a script
// holds instead of an object, evaluated anew each time.
struct ObjectSpecifier {
    QString key;
    qsizetype index = -1;
    QString description() const { return QStringLiteral("%1[%2]").arg(key).arg(index); }
    bool operator==(const ObjectSpecifier&) const = default;
};

// An object a script asked for before it has an entity: the class it names and, once given its entity, the
// object made for it.
struct ScriptingObject {
    QString className;
    ManagedObject* object = nullptr;
};

// Script access to a document's values, as plain C++ calls: this platform has no scripting transport, so each
// call acts as if a script command were running. Locked documents change nothing through it.
class DocumentScripting {
public:
    explicit DocumentScripting(AccountingDocument& document) : m_document(document) {}

    // An element key's arranged objects (as a list of object values); any other key is the library's value.
    // Invalid for a key neither knows.
    QVariant valueForKey(const QString& key);
    // A key that is not an element key goes to the library. Element keys are changed an element at a time
    // (insert, replace, remove): replacing them whole is refused.
    bool takeValueForKey(const QVariant& value, const QString& key, Error* error = nullptr);

    // A new object of the entity named like the class, in the document; null when the model has no such
    // concrete entity. Contents and properties are not applied here (setScriptingProperties applies them).
    ManagedObject* newScriptingObjectOfClass(const QString& className, const QString& key,
                                             const QVariant& contents = {}, const QVariantMap& properties = {});
    // A new object of the value's entity in the document, with each property made fit for its key and set;
    // the value's own attributes are not copied. Null for no value or a locked document.
    ManagedObject* copyScriptingValue(const ManagedObject* value, const QString& key, const QVariantMap& properties,
                                      Error* error = nullptr);
    // For an object without an entity: makes it in the document (the entity named like its class), evaluates
    // the properties that are object specifiers (those naming nothing are logged and left out) and sets the
    // rest, each made fit for its key. An object that already has its entity is left as it is. A value that does
    // not fit its key fails the call and keeps nothing.
    bool setScriptingProperties(ScriptingObject& object, const QVariantMap& properties, Error* error = nullptr);

    // The object a specifier names, or null.
    ManagedObject* evaluate(const ObjectSpecifier& specifier);
    // The specifier of an object among the document's elements of the key; index -1 when it is not one.
    ObjectSpecifier objectSpecifierForRelationKey(const ManagedObject* object, const QString& key);
    // The value made fit for the object's key: attributes converted to their type, relationships given objects
    // of their destination in the same document (specifiers evaluated); invalid when it cannot be.
    QVariant coerceValueForKey(const ManagedObject* object, const QVariant& value, const QString& key);

private:
    enum class UnfittingValue { Skip, Refuse };
    bool applyProperties(ManagedObject* object, const QVariantMap& properties, UnfittingValue unfitting, Error* error);

    AccountingDocument& m_document;
};

} // namespace wf

Q_DECLARE_METATYPE(wf::ObjectSpecifier)

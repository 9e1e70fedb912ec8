#pragma once

#include "platform/store/ManagedObject.h"

namespace wf {

// One setting stored in the document: a key within an optional domain, its value as text and the name of the
// value's kind. It lives in the "defaultValues" set of the object that stored it. Nothing it sets posts.
class UserDefaultsValue : public ManagedObject {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey domain{QStringLiteral("domain")};
        static inline const PropertyKey key{QStringLiteral("key")};
        static inline const PropertyKey value{QStringLiteral("value")};
        static inline const PropertyKey type{QStringLiteral("type")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey objectValue{QStringLiteral("objectValue")};
    };

    using ManagedObject::ManagedObject;

    static inline const QString EntityName = QStringLiteral("UserDefaultsValue");

    // A null string is no domain.
    QString domain() const { return primitive<QString>(Key::domain); }
    void setDomain(const QString& domain);
    QString key() const { return primitive<QString>(Key::key); }
    void setKey(const QString& key);
    QString value() const { return primitive<QString>(Key::value); }
    void setValue(const QString& value);
    QString type() const { return primitive<QString>(Key::type); }
    void setType(const QString& type);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);

    // The encoding by kind "string", "integer", "real" and "date", used by the settings of accounts.
    // Reading an unknown kind logs and answers nil.
    QVariant objectValue() const;
    void setObjectValue(const QVariant& object);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf

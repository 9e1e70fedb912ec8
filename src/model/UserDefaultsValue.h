#pragma once

#include "platform/store/ManagedObject.h"

namespace wf {

// One setting stored in the document: a key within an optional domain, its value as text and the name of the
// value's kind. It lives in the "defaultValues" set of the object that stored it. Nothing it sets posts.
class UserDefaultsValue : public ManagedObject {
public:
    using ManagedObject::ManagedObject;

    static inline const QString EntityName = QStringLiteral("UserDefaultsValue");

    // A null string is no domain.
    QString domain() const { return primitive<QString>(QStringLiteral("domain")); }
    void setDomain(const QString& domain);
    QString key() const { return primitive<QString>(QStringLiteral("key")); }
    void setKey(const QString& key);
    QString value() const { return primitive<QString>(QStringLiteral("value")); }
    void setValue(const QString& value);
    QString type() const { return primitive<QString>(QStringLiteral("type")); }
    void setType(const QString& type);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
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

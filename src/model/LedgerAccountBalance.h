#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QDateTime>
#include <QString>

namespace wf {

class LedgerAccount;

// A balance a bank reports for an account in a downloaded statement. Its kind and display order live in
// memory only: nothing reads them once the import that made them is over.
class LedgerAccountBalance : public ManagedObject {
public:
    static inline const QString EntityName = QStringLiteral("LedgerAccountBalance");
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey date{QStringLiteral("date")};
        static inline const PropertyKey value{QStringLiteral("value")};
        static inline const PropertyKey type{QStringLiteral("type")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey account{QStringLiteral("account")};
    };

    static constexpr FourCharCode Monetary = fourCC("Mntr");
    static constexpr FourCharCode Percentage = fourCC("Prcn");
    static constexpr FourCharCode Numeric = fourCC("Nmrc");

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QDateTime date() const { return primitive<QDateTime>(Key::date); }
    void setDate(const QDateTime& date);
    double value() const { return primitive<double>(Key::value); }
    void setValue(double value);
    FourCharCode type() const { return primitive<FourCharCode>(Key::type); }
    void setType(FourCharCode type);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);

    // Every date and every kind is accepted.
    bool validateValue(const QString& key, QVariant* value, Error* error) override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

} // namespace wf

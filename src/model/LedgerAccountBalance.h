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
    static inline const QString NameKey = QStringLiteral("name");
    static inline const QString DateKey = QStringLiteral("date");
    static inline const QString ValueKey = QStringLiteral("value");
    static inline const QString TypeKey = QStringLiteral("type");
    static inline const QString SortedIndexKey = QStringLiteral("sortedIndex");
    static inline const QString AccountKey = QStringLiteral("account");

    static constexpr FourCharCode Monetary = fourCC("Mntr");
    static constexpr FourCharCode Percentage = fourCC("Prcn");
    static constexpr FourCharCode Numeric = fourCC("Nmrc");

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(NameKey); }
    void setName(const QString& name);
    QDateTime date() const { return primitive<QDateTime>(DateKey); }
    void setDate(const QDateTime& date);
    double value() const { return primitive<double>(ValueKey); }
    void setValue(double value);
    FourCharCode type() const { return primitive<FourCharCode>(TypeKey); }
    void setType(FourCharCode type);
    int sortedIndex() const { return primitive<int>(SortedIndexKey); }
    void setSortedIndex(int index);

    LedgerAccount* account() const;
    void setAccount(LedgerAccount* account);

    // Every date and every kind is accepted.
    bool validateValue(const QString& key, QVariant* value, Error* error) override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

} // namespace wf

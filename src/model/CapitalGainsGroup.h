#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <compare>
#include <vector>

namespace wf {

class CapitalGainsObject;
class ManagedObject;
class ObjectContext;

// The key of one lot-matching group: the objects that name it (a security and an account, or a
// foreign-currency account) held by serial with their context, never by pointer, so a queued group can outlive
// any of its objects safely. An investment group whose security is missing is empty.
class CapitalGainsGroup {
public:
    enum class Kind : quint8 { Investment, Currency };

    CapitalGainsGroup() = default;
    CapitalGainsGroup(ObjectContext* context, Kind kind, const QList<ManagedObject*>& objects);

    ObjectContext* context() const { return m_context; }
    Kind kind() const { return m_kind; }
    const std::vector<quint64>& serials() const { return m_serials; }
    bool isEmpty() const { return m_serials.empty(); }

    // The live members of the group, in no particular order; none once its naming objects are gone.
    QList<CapitalGainsObject*> fetchObjects() const;
    // For logs: the security's symbol and the account's name.
    QString description() const;

    auto operator<=>(const CapitalGainsGroup&) const = default;
    bool operator==(const CapitalGainsGroup&) const = default;

private:
    ObjectContext* m_context = nullptr;
    Kind m_kind = Kind::Investment;
    std::vector<quint64> m_serials;
};

} // namespace wf

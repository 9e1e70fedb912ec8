#pragma once

#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <QList>
#include <QString>
#include <optional>

namespace wf {

// What an object context fetches: the objects of an entity (and, unless told otherwise, of its
// sub-entities) that satisfy the predicate, in the order of the sort descriptors, at most
// fetchLimit of them (0: no limit).
class FetchRequest {
public:
    FetchRequest() = default;
    explicit FetchRequest(QString entityName) : m_entityName(std::move(entityName)) {}

    const QString& entityName() const { return m_entityName; }
    void setEntityName(const QString& name) { m_entityName = name; }

    // No predicate: every object passes.
    const std::optional<Predicate>& predicate() const { return m_predicate; }
    void setPredicate(std::optional<Predicate> predicate) { m_predicate = std::move(predicate); }

    const QList<SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor>& descriptors) { m_sortDescriptors = descriptors; }

    qsizetype fetchLimit() const { return m_fetchLimit; }
    // A negative limit counts as none.
    void setFetchLimit(qsizetype limit) { m_fetchLimit = limit < 0 ? 0 : limit; }

    bool includesSubentities() const { return m_includesSubentities; }
    void setIncludesSubentities(bool includes) { m_includesSubentities = includes; }

private:
    QString m_entityName;
    std::optional<Predicate> m_predicate;
    QList<SortDescriptor> m_sortDescriptors;
    qsizetype m_fetchLimit = 0;
    bool m_includesSubentities = true;
};

} // namespace wf

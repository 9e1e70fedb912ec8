/*
 * Holds the stored settings of one projected value: its expression, identifier, group and sort
 * levels, sort order and zero suppression. The setters write through SetterOrder with
 * Posting::None. Whether the projection is a total is not stored here but asked of the expression
 * each time, so it follows a change of expression or of its type.
 */
#include "model/QueryProjection.h"

#include "model/Query.h"
#include "model/QueryExpression.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void QueryProjection::setIdentifier(const QString& identifier) {
    SetterOrder::set(this, QStringLiteral("identifier"), identifier, Posting::None);
}
QueryExpression* QueryProjection::expression() const {
    return primitive<QueryExpression*>(QStringLiteral("expression"));
}
// The template arguments are spelled out so that the expression is passed as a ManagedObject
// pointer. That conversion needs the complete QueryExpression type, hence the include.
void QueryProjection::setExpression(QueryExpression* expression) {
    SetterOrder::set<QueryProjection, ManagedObject*>(this, QStringLiteral("expression"), expression, Posting::None);
}
void QueryProjection::setGroupLevel(int level) {
    SetterOrder::set(this, QStringLiteral("groupLevel"), level, Posting::None);
}
void QueryProjection::setSortLevel(int level) {
    SetterOrder::set(this, QStringLiteral("sortLevel"), level, Posting::None);
}
void QueryProjection::setSortOrder(int order) {
    SetterOrder::set(this, QStringLiteral("sortOrder"), order, Posting::None);
}
void QueryProjection::setZeroSuppressed(bool suppressed) {
    SetterOrder::set(this, QStringLiteral("zeroSuppressed"), suppressed, Posting::None);
}
Query* QueryProjection::query() const { return primitive<Query*>(QStringLiteral("query")); }
void QueryProjection::setQuery(Query* query) {
    SetterOrder::set<QueryProjection, ManagedObject*>(this, QStringLiteral("query"), query, Posting::None);
}

bool QueryProjection::isAggregate() const {
    // A projection without an expression counts as a plain value, so callers need no null check of
    // their own.
    const QueryExpression* e = expression();
    return e && e->isAggregate();
}

const KeyValueTable& QueryProjection::staticKeyTable() {
    using P = QueryProjection;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Extends the table of ManagedObject with the four numeric and boolean settings; identifier,
    // expression and query are not registered here. The static table is built once, on the first
    // call.
    static const KeyTable<P> table =
        KeyTable<P>(&ManagedObject::staticKeyTable())
            .property(QStringLiteral("groupLevel"), &P::groupLevel, &P::setGroupLevel, M)
            .property(QStringLiteral("sortLevel"), &P::sortLevel, &P::setSortLevel, M)
            .property(QStringLiteral("sortOrder"), &P::sortOrder, &P::setSortOrder, M)
            .property(QStringLiteral("zeroSuppressed"), &P::zeroSuppressed, &P::setZeroSuppressed, M);
    return table;
}

const EntityConventions& QueryProjection::conventions() const {
    // The default sortOrder of 0 means descending, since ascending() accepts -1 alone.
    static const EntityConventions c = EntityConventions()
                                           .cached({QStringLiteral("groupLevel"), QStringLiteral("sortLevel"),
                                                    QStringLiteral("sortOrder"), QStringLiteral("zeroSuppressed")})
                                           .nilDefault(QStringLiteral("groupLevel"), 0)
                                           .nilDefault(QStringLiteral("sortLevel"), 0)
                                           .nilDefault(QStringLiteral("sortOrder"), 0)
                                           .nilDefault(QStringLiteral("zeroSuppressed"), false);
    return c;
}

} // namespace wf

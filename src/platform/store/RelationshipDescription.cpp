/*
 * Turns delete rules into their names and back through one table, so the two directions cannot
 * disagree; a rule without a row gives a null string, and a name must match exactly, case
 * included, or gives no rule.
 */
#include "platform/store/RelationshipDescription.h"

#include <array>
#include <utility>

namespace wf {

namespace {
const std::array<std::pair<DeleteRule, const char*>, 4> kRuleNames = {{
    {DeleteRule::Nullify, "nullify"},
    {DeleteRule::Cascade, "cascade"},
    {DeleteRule::Deny, "deny"},
    {DeleteRule::NoAction, "noAction"},
}};
} // namespace

QString RelationshipDescription::deleteRuleName(DeleteRule rule) {
    for (const auto& [r, name] : kRuleNames)
        if (r == rule)
            return QString::fromLatin1(name);
    return {};
}

std::optional<DeleteRule> RelationshipDescription::deleteRuleFromName(const QString& name) {
    for (const auto& [r, n] : kRuleNames)
        if (name == QLatin1String(n))
            return r;
    return std::nullopt;
}

} // namespace wf

/*
 * Translates attribute types to their names and back by searching one shared table, so both
 * directions agree.
 */
#include "platform/store/AttributeDescription.h"

#include <array>
#include <utility>

namespace wf {

namespace {
// A new type needs a row here and a larger array size; without a row it gets an empty name and
// can't be looked up.
const std::array<std::pair<AttributeType, const char*>, 10> kTypeNames = {{
    {AttributeType::String, "string"},
    {AttributeType::Integer16, "integer16"},
    {AttributeType::Integer32, "integer32"},
    {AttributeType::Integer64, "integer64"},
    {AttributeType::Boolean, "boolean"},
    {AttributeType::Double, "double"},
    {AttributeType::Decimal, "decimal"},
    {AttributeType::Date, "date"},
    {AttributeType::Binary, "binary"},
    {AttributeType::Transformable, "transformable"},
}};
} // namespace

QString AttributeDescription::typeName(AttributeType type) {
    for (const auto& [t, name] : kTypeNames)
        if (t == type)
            return QString::fromLatin1(name);
    return {};
}

// The match is exact and case-sensitive: "date" gives Date, while "Date" gives nullopt.
std::optional<AttributeType> AttributeDescription::typeFromName(const QString& name) {
    for (const auto& [t, n] : kTypeNames)
        if (name == QLatin1String(n))
            return t;
    return std::nullopt;
}

} // namespace wf

/*
 * Resolves a value's type and display text on demand from the names it holds.
 */
#include "foundation/EnumeratedTypeValue.h"

#include "foundation/EnumeratedType.h"
#include "platform/core/StringsTable.h"

namespace wf {

const EnumeratedType* EnumeratedTypeValue::type() const { return EnumeratedType::typeNamed(m_typeName); }

QString EnumeratedTypeValue::localisedName() const {
    const StringsTable& table = StringsTable::named(QStringLiteral("EnumeratedTypes"));
    // Type "Colour" and identifier "red" give the key "Colour/red".
    const QString key = m_typeName + QLatin1Char('/') + m_identifier;
    return table.contains(key) ? table.lookup(key) : m_identifier;
}

} // namespace wf

#pragma once

#include <QVariant>
#include <QVariantList>

namespace wf {

// Lists travel as QVariantList, and string lists (QStringList) count as lists too.
bool isListVariant(const QVariant& v);
// The elements of a list value as a QVariantList; anything else as QVariant::toList gives it.
QVariantList listElements(const QVariant& v);

} // namespace wf

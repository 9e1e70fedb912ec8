#pragma once

#include <QStringView>

namespace wf {

// Whether the text holds the sought text as QString::contains(sought, Qt::CaseInsensitive) finds it. Where both
// are ASCII, whose folding is lower-casing A to Z, they are compared a unit at a time; otherwise Qt folds them.
// A search looks in every cell of every row.
bool containsIgnoringCase(QStringView text, QStringView sought);

} // namespace wf

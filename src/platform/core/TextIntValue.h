#pragma once

#include <QString>

namespace wf {

// What a text answers for "intValue" in a key path: the integer it begins with after blanks and an optional sign,
// clamped to 32 bits; 0 when there is none.
int intValueOfText(const QString& text);

} // namespace wf

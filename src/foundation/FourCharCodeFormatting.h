#pragma once

#include "platform/core/FourCharCode.h"

#include <QString>

namespace wf {

// The four characters of a code, most significant byte first; always four characters.
// Bytes above 0x7F become the Latin-1 character of that byte, so every code round-trips.
QString stringWithFourCharCode(FourCharCode code);

// The code of a text: the last four characters count, the last one in the lowest byte, and a
// shorter text leaves the upper bytes zero. Characters beyond Latin-1 count as '?'.
FourCharCode fourCharCodeValue(const QString& text);

} // namespace wf

#pragma once

#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"

#include <QString>
#include <string_view>

namespace wf::test {

// A decimal from its text; the text is the test's own, so it always parses.
inline Decimal dec(const char* text) { return *Decimal::fromString(std::string_view(text)); }

// The name of the exception the call raises, or an empty string when it raises none.
template <class F> QString raisedName(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.name();
    }
    return QString();
}

} // namespace wf::test

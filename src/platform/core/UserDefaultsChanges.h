#pragma once

#include <QtGlobal>

namespace wf {

// Grows with every change that may give a user default another value, in any UserDefaults object: what was
// worked out from the defaults holds while it stays the same.
quint64 userDefaultsChangeCount();

} // namespace wf

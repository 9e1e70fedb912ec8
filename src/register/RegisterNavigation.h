#pragma once

#include "uikit/CellNavigation.h"

namespace wf {

// The register moves between its cells as every editing table does.
namespace RegisterNavigation = CellNavigation;

} // namespace wf

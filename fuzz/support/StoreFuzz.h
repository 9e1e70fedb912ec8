#pragma once

#include "platform/store/PersistentStore.h"

#include <cstddef>
#include <cstdint>

namespace wf::fuzz {

// Loads the bytes as a store of this kind (and detects, and reads the metadata of, the same file).
// Traps when a failure comes without an error, or a loaded record does not fit the model.
void loadStore(StoreKind kind, const uint8_t* data, size_t size);

} // namespace wf::fuzz

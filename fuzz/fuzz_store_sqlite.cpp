/*
 * Feeds each input to the SQLite store loader through the shared loadStore checks, after one
 * application start-up per process.
 */
#include "support/FuzzSupport.h"
#include "support/StoreFuzz.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::loadStore(StoreKind::SQLite, data, size);
    return 0;
}

/*
 * Parses each input as a strings table and traps when looking up a listed key gives a value other
 * than the listed one. Input that yields no entries passes, since the loop then has nothing to
 * compare.
 */
#include "platform/core/StringsTable.h"
#include "support/FuzzSupport.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const StringsTable table = StringsTable::parse(bytes, QStringLiteral("Fuzz"));
    const auto entries = table.entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (table.lookup(it.key()) != it.value())
            __builtin_trap();
    return 0;
}

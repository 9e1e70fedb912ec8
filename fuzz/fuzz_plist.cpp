#include "platform/core/PropertyList.h"
#include "support/FuzzSupport.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    Error error;
    const QVariant value = PropertyList::read(xml, &error);
    if (!value.isValid()) {
        if (error.isNull())
            __builtin_trap(); // a failed read must say why
        return 0;
    }
    // What was read is writable, and reads back to the same text.
    Error writeError;
    const QByteArray written = PropertyList::write(value, &writeError);
    if (written.isEmpty())
        __builtin_trap();
    Error againError;
    const QVariant again = PropertyList::read(written, &againError);
    if (!again.isValid() || PropertyList::write(again) != written)
        __builtin_trap();
    return 0;
}

#include "document/AccountingDocument.h"
#include "document/VarnelUnarchiver.h"
#include "support/FuzzSupport.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

// A previous-generation archive of any bytes imports or fails with a reason; it never crashes or hangs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    VarnelUnarchiver unarchiver(bytes, *document);
    Error error;
    if (!unarchiver.decodeRoot(&error) && error.localizedDescription().isEmpty())
        __builtin_trap(); // a failed import must say why
    (void)VarnelUnarchiver::isPreviousGenerationArchive(bytes);
    return 0;
}

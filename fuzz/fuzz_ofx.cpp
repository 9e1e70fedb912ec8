// The OFX reader on arbitrary XML: the tree is built and walked to its end, or the read fails with a reason.
#include "document/AccountingDocument.h"
#include "support/FuzzSupport.h"
#include "translators/OFXReader.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto reader = std::make_shared<OFXReader>();
    reader->setDocument(document.get());
    reader->setImportFiles({fuzz::writeScratchFile(bytes)});
    reader->internaliseInBackground(false);
    // A read that finished walked the whole tree; one that did not says why.
    if (reader->completed() && reader->progressRange().location < reader->progressRange().length)
        __builtin_trap();
    if (!reader->completed() && reader->readError().isEmpty() && reader->numberOfElementsProcessed() == 0 &&
        reader->numberOfElements() == 0)
        __builtin_trap();
    return 0;
}

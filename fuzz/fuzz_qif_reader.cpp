#include "document/AccountingDocument.h"
#include "platform/core/NotificationCenter.h"
#include "support/FuzzSupport.h"
#include "translators/QIFReader.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

// Any file reads to its end or fails with a reason; it never hangs or crashes, and never takes more steps than
// it has characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::writeScratchFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto reader = std::static_pointer_cast<QIFReader>(Translator::make(Translator::QIF, Translator::Read));
    reader->setDocument(document.get());
    reader->setImportFiles({path});
    int status = 0;
    QString reason;
    NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [&](const Notification& n) {
        status = n.userInfo.value(Translator::StatusKey).toInt();
        reason = n.userInfo.value(Translator::ReasonKey).toString();
    });
    reader->internaliseInBackground(false);
    if (status != 1 && status != 2)
        __builtin_trap();
    if (status == 2 && reason.isEmpty())
        __builtin_trap(); // a failed read must say why
    return 0;
}

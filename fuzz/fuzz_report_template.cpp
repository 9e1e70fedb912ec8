#include "model/AccountingLibrary.h"
#include "model/DocumentModel.h"
#include "model/ReportTemplate.h"
#include "platform/store/ObjectContext.h"
#include "reports/ReportTemplateReader.h"
#include "support/FuzzSupport.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

// A report file read into a fresh template: an Error or a template, never a crash or an escaping exception.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ObjectContext context(documentModel());
    auto* library = context.insert<AccountingLibrary>(AccountingLibrary::EntityName);
    auto* t = context.insert<ReportTemplate>(ReportTemplate::EntityName);
    t->setLibrary(library);
    Error error;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (ReportTemplateReader::loadContentsOfData(t, bytes, QStringLiteral("fuzz.report"), &error))
        (void)t->orderedSections();
    return 0;
}

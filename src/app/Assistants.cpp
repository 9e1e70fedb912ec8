#include "app/Assistants.h"

#include "document/ui/DocumentController.h"
#include "translators/ui/ExportWindowController.h"

namespace wf {

void wireAssistants(DocumentController& documents) {
    // The import assistant's window is not built yet: only Export is offered.
    documents.setAssistantFactory(
        {QStringLiteral("export:")},
        [](AccountingDocument* document, const QString& action) -> std::unique_ptr<WindowController> {
            if (action == QLatin1String("export:"))
                return std::make_unique<ExportWindowController>(document);
            return nullptr;
        });
}

} // namespace wf

#include "app/ProgramWiring.h"

#include "app/Assistants.h"
#include "app/PaneMakers.h"
#include "document/ui/DocumentController.h"
#include "library/LibraryWindowSettings.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "platform/desktop/ActionRouter.h"

namespace wf {

void wireProgram(DocumentController& documents, ActionRouter& router) {
    registerPaneMakers();
    router.setApplicationResponder(&documents);
    documents.setApplicationResponder(&documents);
    documents.setMainWindowFactory(
        [](AccountingDocument* document, const DocumentWindowController::WindowDecorator& decorator) {
            return std::make_unique<AccountingLibraryWindowController>(document, decorator);
        });
    wireAssistants(documents);
    LibraryWindowSettings::registerDefaults();
}

void unwireProgram() { forgetPaneMakers(); }

} // namespace wf

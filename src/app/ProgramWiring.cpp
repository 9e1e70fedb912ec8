/*
 * Installs the program's shared services and connects the document controller to the windows and
 * actions around it. The controller serves as application responder twice, for the router and for
 * itself, and makes each main window through the factory set here. Unwiring covers only the pane
 * makers and the two services; responders, factory and registered defaults stay as they were set.
 */
#include "app/ProgramWiring.h"

#include "app/Assistants.h"
#include "app/PaneMakers.h"
#include "document/ui/DocumentController.h"
#include "library/LibraryWindowSettings.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "platform/core/RemoteBackupService.h"
#include "platform/core/SecretStore.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/FolderBackupService.h"
#include "platform/desktop/SecretServiceStore.h"

namespace wf {

void wireProgram(DocumentController& documents, ActionRouter& router) {
    registerPaneMakers();
    router.setApplicationResponder(&documents);
    documents.setApplicationResponder(&documents);
    // The factory hands over ownership of each new window controller as a unique_ptr.
    documents.setMainWindowFactory(
        [](AccountingDocument* document, const DocumentWindowController::WindowDecorator& decorator) {
            return std::make_unique<AccountingLibraryWindowController>(document, decorator);
        });
    wireAssistants(documents);
    LibraryWindowSettings::registerDefaults();
    // Remote backups go to the folder the user chooses; the keychain is the desktop's Secret Service.
    RemoteBackupService::install(std::make_unique<FolderBackupService>());
    SecretStore::install(std::make_unique<SecretServiceStore>());
}

void unwireProgram() {
    forgetPaneMakers();
    RemoteBackupService::install(nullptr);
    SecretStore::install(nullptr);
}

} // namespace wf

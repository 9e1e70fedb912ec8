/*
 * Gives the document controller its factories for import, export and setup assistants. The import
 * command and callers that already hold files both go through makeImportAssistant, so both get the
 * same account suggestion. That suggestion is a callback which looks at the main window's register
 * when it is asked, not when the assistant is built. The callbacks hold the controller by
 * reference, so it has to outlive them.
 */
#include "app/Assistants.h"

#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "platform/core/CommandNames.h"
#include "register/ui/RegisterLibraryPane.h"
#include "translators/ui/DocumentSetupWindowController.h"
#include "translators/ui/ExportWindowController.h"
#include "translators/ui/ImportWindowController.h"

namespace wf {

LedgerAccount* registerAccountOfMainWindow(DocumentController& documents, AccountingDocument* document) {
    // Either cast may give null: a missing window, a window of another class or a pane other than
    // the register all end in a null account.
    auto* window = dynamic_cast<AccountingLibraryWindowController*>(documents.mainWindowController(document));
    auto* pane = window ? dynamic_cast<RegisterLibraryPane*>(window->viewController()) : nullptr;
    return pane ? pane->currentAccount() : nullptr;
}

void wireAssistants(DocumentController& documents) {
    documents.setAssistantFactory(
        {cmd::Import, cmd::Export},
        [&documents](AccountingDocument* document, const QString& action) -> std::unique_ptr<WindowController> {
            if (action == cmd::Export)
                return std::make_unique<ExportWindowController>(document);
            if (action == cmd::Import)
                return makeImportAssistant(documents, document, {}, std::nullopt);
            return nullptr;
        });
    documents.setSetupAssistantFactory(
        [](AccountingDocument* document) { return std::make_unique<DocumentSetupWindowController>(document); });
}

std::unique_ptr<ImportWindowController> makeImportAssistant(DocumentController& documents, AccountingDocument* document,
                                                            const QStringList& files,
                                                            std::optional<FourCharCode> format) {
    auto assistant = std::make_unique<ImportWindowController>(document, files, format);
    // The account the document's register shows, asked when the import account page opens.
    QPointer<AccountingDocument> kept(document);
    // The QPointer turns null once the document is destroyed, so a late question gets no account
    // instead of a dangling pointer.
    assistant->setSuggestedAccount([&documents, kept]() -> LedgerAccount* {
        return kept ? registerAccountOfMainWindow(documents, kept) : nullptr;
    });
    return assistant;
}

} // namespace wf

/*
 * Ties the document's menu commands to the objects that carry them out. Most go to the
 * DocumentController; page setup and remote backup work on the document itself, and the cheque
 * commands go to the window services. The constructor registers each command with its action and,
 * where the document's state or the program's abilities matter, a condition that is worked out
 * afresh at validation. The lambdas keep plain references and pointers to the controller and the
 * document, so both must outlive the responder.
 */
#include "document/ui/DocumentResponder.h"

#include "document/AccountingDocument.h"
#include "document/RemoteBackup.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentMenuController.h"
#include "document/ui/DocumentWindowServices.h"
#include "platform/core/CommandNames.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/SheetPresenter.h"

#include <QPageLayout>
#include <QPointer>

namespace wf {

DocumentResponder::DocumentResponder(DocumentController& controller, AccountingDocument& document)
    : m_controller(controller), m_document(document) {
    auto edited = [this](const ActionSender&) { return m_document.isDocumentEdited() && !m_document.isLocked(); };
    // Text typed in an open cell is something to save too, and so are changed window settings.
    auto savable = [this, edited](const ActionSender& s) {
        // Wider than the condition for reverting: a document whose settings alone changed can be
        // saved, but has no edits to revert.
        return edited(s) || m_document.hasOpenEditors() || (!m_document.isLocked() && m_document.hasUnsavedSettings());
    };
    AccountingDocument* doc = &document;
    registerAction(
        cmd::SaveDocument, [this, doc](const ActionSender&) { m_controller.saveDocument(doc); }, savable);
    registerAction(
        cmd::SaveDocumentAs, [this, doc](const ActionSender&) { m_controller.saveDocumentAs(doc); },
        [this](const ActionSender&) { return !m_document.isLocked(); });
    // With an empty file URL there is no saved state to go back to, however many edits there are.
    registerAction(
        cmd::RevertDocumentToSaved, [this, doc](const ActionSender&) { m_controller.revertDocument(doc); },
        [this, edited](const ActionSender& s) { return edited(s) && !m_document.fileURL().isEmpty(); });
    registerAction(cmd::ShowDocumentPassword,
                   [this, doc](const ActionSender&) { m_controller.showDocumentPassword(doc); });
    // Page Setup edits the document's page settings; panes with settings of their own answer it first.
    registerAction(cmd::RunPageLayout, [doc](const ActionSender&) {
        // The sheet may end long after this call, when the document is already gone; the guarded
        // pointer then reads null and the answer is dropped.
        QPointer<AccountingDocument> document(doc);
        SheetPresenter::current().beginPageLayout(doc->printInfo().pageLayout(),
                                                  MainWindowTracker::shared().mainWindow(),
                                                  [document](bool accepted, const QPageLayout& layout) {
                                                      if (!accepted || !document)
                                                          return;
                                                      // The print info is read again when the sheet ends
                                                      // and only its page layout is replaced, so its other
                                                      // settings stay as they are at that moment.
                                                      PrintInfo info = document->printInfo();
                                                      info.setPageLayout(layout);
                                                      document->setPrintInfo(info);
                                                  });
    });
    registerAction(cmd::BackupToDotMac, [this](const ActionSender&) { m_document.remoteBackup().backupToDotMac(); });
    for (const QLatin1String name : {cmd::Import, cmd::Export}) {
        // Each pass makes its own string, which the lambdas copy, as they are called long after
        // the loop is over. The name is also how the controller tells import from export.
        const QString action = name;
        registerAction(
            action, [this, doc, action](const ActionSender&) { m_controller.showAssistant(doc, action); },
            [this, action](const ActionSender&) { return m_controller.canShowAssistant(action); });
    }
    // The cheque editor is the program's, when it has one.
    auto editsCheques = [this](const ActionSender&) {
        return m_controller.windowServices() && m_controller.windowServices()->editsChequeTemplates();
    };
    registerAction(
        cmd::NewChequeTemplate,
        [this, doc](const ActionSender&) {
            if (DocumentWindowServices* services = m_controller.windowServices())
                services->newChequeTemplate(*doc);
        },
        editsCheques);
    registerAction(
        cmd::EditChequeTemplate,
        [this, doc](const ActionSender& sender) {
            if (DocumentWindowServices* services = m_controller.windowServices())
                services->editChequeTemplate(
                    *doc, DocumentMenuController::objectForSender(sender, doc->managedObjectContext()));
        },
        editsCheques);
    // No error is passed, as the finder is opened by request here and not because of a failure.
    registerAction(cmd::VerifyDocumentIntegrity,
                   [this, doc](const ActionSender&) { m_controller.showErrorFinder(doc, nullptr); });
}

bool DocumentResponder::validateAction(const QString& action, const ActionSender& sender) const {
    // Tested before the registered conditions because several commands, such as the password sheet
    // and the backup, have none of their own.
    if (m_document.isLocked())
        return false;
    return Responder::validateAction(action, sender);
}

} // namespace wf

#include "document/ui/DocumentResponder.h"

#include "document/AccountingDocument.h"
#include "document/RemoteBackup.h"
#include "document/ui/DocumentController.h"
#include "platform/desktop/MainWindowTracker.h"
#include "platform/desktop/SheetPresenter.h"

#include <QPageLayout>
#include <QPointer>

namespace wf {

DocumentResponder::DocumentResponder(DocumentController& controller, AccountingDocument& document)
    : m_controller(controller), m_document(document) {
    auto edited = [this](const ActionSender&) { return m_document.isDocumentEdited() && !m_document.isLocked(); };
    // Text typed in an open cell is something to save too.
    auto savable = [this, edited](const ActionSender& s) { return edited(s) || m_document.hasOpenEditors(); };
    AccountingDocument* doc = &document;
    registerAction(
        QStringLiteral("saveDocument:"), [this, doc](const ActionSender&) { m_controller.saveDocument(doc); }, savable);
    registerAction(
        QStringLiteral("saveDocumentAs:"), [this, doc](const ActionSender&) { m_controller.saveDocumentAs(doc); },
        [this](const ActionSender&) { return !m_document.isLocked(); });
    registerAction(
        QStringLiteral("revertDocumentToSaved:"),
        [this, doc](const ActionSender&) { m_controller.revertDocument(doc); },
        [this, edited](const ActionSender& s) { return edited(s) && !m_document.fileURL().isEmpty(); });
    registerAction(QStringLiteral("performClose:"),
                   [this, doc](const ActionSender&) { m_controller.closeDocument(doc, {}); });
    registerAction(QStringLiteral("showDocumentPassword:"),
                   [this, doc](const ActionSender&) { m_controller.showDocumentPassword(doc); });
    // Page Setup edits the document's page settings; panes with settings of their own answer it first.
    registerAction(QStringLiteral("runPageLayout:"), [doc](const ActionSender&) {
        QPointer<AccountingDocument> document(doc);
        SheetPresenter::current().beginPageLayout(doc->printInfo().pageLayout(),
                                                  MainWindowTracker::shared().mainWindow(),
                                                  [document](bool accepted, const QPageLayout& layout) {
                                                      if (!accepted || !document)
                                                          return;
                                                      PrintInfo info = document->printInfo();
                                                      info.setPageLayout(layout);
                                                      document->setPrintInfo(info);
                                                  });
    });
    registerAction(QStringLiteral("backupToDotMac:"),
                   [this](const ActionSender&) { m_document.remoteBackup().backupToDotMac(); });
    for (const char* name : {"import:", "export:"}) {
        const QString action = QString::fromLatin1(name);
        registerAction(
            action, [this, doc, action](const ActionSender&) { m_controller.showAssistant(doc, action); },
            [this, action](const ActionSender&) { return m_controller.canShowAssistant(action); });
    }
    // Their windows (cheque editor, error finder) are not built yet.
    for (const char* action : {"newChequeTemplate:", "editChequeTemplate:", "verifyDocumentIntegrity:"})
        registerAction(
            QString::fromLatin1(action), [](const ActionSender&) {}, [](const ActionSender&) { return false; });
    registerAction(QStringLiteral("verifyDocumentIntegrity:"),
                   [this, doc](const ActionSender&) { m_controller.showErrorFinder(doc, nullptr); });
}

bool DocumentResponder::validateAction(const QString& action, const ActionSender& sender) const {
    if (m_document.isLocked() && action != QLatin1String("performClose:"))
        return false;
    return Responder::validateAction(action, sender);
}

} // namespace wf

/*
 * Makes cheque template editors on demand, at most one per document, and retires them when the
 * document reverts or closes. The New and Edit commands get their editor from the hash, show its
 * window and only then act on a template. Reverts arrive as a notification and closes as a signal;
 * both take the editor out of the hash before scheduling its deletion, so a later request builds a
 * new one.
 */
#include "chequeeditor/ui/ChequeEditors.h"

#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentWindowController.h"
#include "model/ChequeTemplate.h"
#include "platform/core/EventGuard.h"
#include "platform/store/ObjectContext.h"

namespace wf {

ChequeEditors::ChequeEditors(DocumentController& documents, QObject* parent)
    : QObject(parent), m_documents(documents),
      m_reverted(Document::DidRevertNotification, nullptr, [this](const Notification& notification) {
          guarded([&] { documentDidRevert(notification.sender); }, "ChequeEditors::documentDidRevert");
      }) {
    connect(&documents, &DocumentController::documentClosed, this, &ChequeEditors::documentClosed);
}

ChequeEditors::~ChequeEditors() { qDeleteAll(m_editors); }

ChequeEditorWindowController* ChequeEditors::editor(AccountingDocument& document) {
    // The reference is to the hash slot itself: a document seen for the first time gets a null
    // entry, which the assignment below fills.
    ChequeEditorWindowController*& editor = m_editors[&document];
    if (!editor) {
        editor = new ChequeEditorWindowController(&document);
        editor->setWindowDecorator(m_decorator);
        // Past the editor's own window, the chain goes to its canvas, then to the document (not to whatever
        // pane the main window shows at this moment).
        editor->setDocumentResponder(m_documents.documentResponder(&document));
    }
    return editor;
}

void ChequeEditors::show(ChequeEditorWindowController& editor, AccountingDocument& document) {
    DocumentWindowController* main = m_documents.mainWindowController(&document);
    showBesideDocumentWindow(editor, main && main->isWindowLoaded() ? main->window() : nullptr);
}

ChequeEditorWindowController* ChequeEditors::newChequeTemplate(AccountingDocument& document) {
    ChequeEditorWindowController* shown = editor(document);
    show(*shown, document);
    shown->newChequeTemplate();
    return shown;
}

ChequeEditorWindowController* ChequeEditors::editChequeTemplate(AccountingDocument& document,
                                                                ManagedObject* chequeTemplate) {
    ChequeEditorWindowController* shown = editor(document);
    show(*shown, document);
    // The cast gives null for a null argument and for an object of another type, so either one
    // opens the sheet.
    if (auto* t = dynamic_cast<ChequeTemplate*>(chequeTemplate))
        shown->setChequeTemplate(t);
    else
        shown->openChequeTemplatesSheet();
    return shown;
}

void ChequeEditors::documentDidRevert(const void* sender) {
    AccountingDocument* document = nullptr;
    // The sender is an untyped address, so each key is compared as a Document*, whose address may
    // differ from the derived pointer's. A sender without an editor here matches nothing and is
    // ignored.
    for (AccountingDocument* d : m_editors.keys())
        if (static_cast<const Document*>(d) == sender)
            document = d;
    ChequeEditorWindowController* old = document ? m_editors.take(document) : nullptr;
    if (!old)
        return;
    // The old editor holds the objects and the undo manager the revert replaces: it goes.
    const bool shown = old->isWindowLoaded() && old->window()->isVisible();
    const QRect frame = shown ? old->window()->geometry() : QRect();
    ChequeTemplate* edited = old->chequeTemplate();
    // Looked up again by id, since the old pointer must not reach the new editor. If this gives no
    // template, none is set below.
    ManagedObject* same = edited ? document->managedObjectContext()->objectWithId(edited->objectId()) : nullptr;
    if (old->isWindowLoaded())
        old->window()->hide();
    // Deletion waits for the event loop, hence the hiding first. An editor that was not on screen
    // is not replaced now; the next request makes it.
    old->deleteLater();
    if (!shown)
        return;
    ChequeEditorWindowController* fresh = editor(*document);
    fresh->window()->setGeometry(frame);
    fresh->showWindow();
    if (auto* t = dynamic_cast<ChequeTemplate*>(same))
        fresh->setChequeTemplate(t);
}

void ChequeEditors::documentClosed(AccountingDocument* document) {
    if (ChequeEditorWindowController* editor = m_editors.take(document)) {
        if (editor->isWindowLoaded())
            editor->window()->hide();
        editor->deleteLater();
    }
}

} // namespace wf

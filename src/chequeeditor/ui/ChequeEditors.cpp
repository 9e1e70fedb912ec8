#include "chequeeditor/ui/ChequeEditors.h"

#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentWindowController.h"
#include "model/ChequeTemplate.h"

namespace wf {

ChequeEditors::ChequeEditors(DocumentController& documents, QObject* parent) : QObject(parent), m_documents(documents) {
    connect(&documents, &DocumentController::documentClosed, this, &ChequeEditors::documentClosed);
}

ChequeEditors::~ChequeEditors() { qDeleteAll(m_editors); }

ChequeEditorWindowController* ChequeEditors::editor(AccountingDocument& document) {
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
    if (auto* t = dynamic_cast<ChequeTemplate*>(chequeTemplate))
        shown->setChequeTemplate(t);
    else
        shown->openChequeTemplatesSheet();
    return shown;
}

void ChequeEditors::documentClosed(AccountingDocument* document) {
    if (ChequeEditorWindowController* editor = m_editors.take(document)) {
        if (editor->isWindowLoaded())
            editor->window()->hide();
        editor->deleteLater();
    }
}

} // namespace wf

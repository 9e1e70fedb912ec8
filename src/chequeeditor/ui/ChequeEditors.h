#pragma once

#include "chequeeditor/ui/ChequeEditorWindowController.h"
#include "platform/core/NotificationCenter.h"

#include <QHash>
#include <QObject>

namespace wf {

class DocumentController;
class ManagedObject;

// Each open document's cheque template editor, made on its first New or Edit Cheque Template and kept until
// the document closes. The editor answers after its own commands with the document's. A reverted document's
// editor is made again on the reverted books, where it stood and on the template it showed.
class ChequeEditors : public QObject {
public:
    explicit ChequeEditors(DocumentController& documents, QObject* parent = nullptr);
    ~ChequeEditors() override;

    void setWindowDecorator(ChequeEditorWindowController::WindowDecorator decorator) {
        m_decorator = std::move(decorator);
    }
    // Null until the document asks for its editor.
    ChequeEditorWindowController* editorFor(AccountingDocument* document) const { return m_editors.value(document); }
    ChequeEditorWindowController* newChequeTemplate(AccountingDocument& document);
    // A null template opens the editor on the templates sheet.
    ChequeEditorWindowController* editChequeTemplate(AccountingDocument& document, ManagedObject* chequeTemplate);

private:
    ChequeEditorWindowController* editor(AccountingDocument& document);
    void documentClosed(AccountingDocument* document);
    void documentDidRevert(const void* document);
    // Shown wholly on the screen of the document's window.
    void show(ChequeEditorWindowController& editor, AccountingDocument& document);

    DocumentController& m_documents;
    QHash<AccountingDocument*, ChequeEditorWindowController*> m_editors;
    ChequeEditorWindowController::WindowDecorator m_decorator;
    NotificationObservation m_reverted;
};

} // namespace wf

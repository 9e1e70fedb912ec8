#pragma once

#include "platform/desktop/Responder.h"

namespace wf {

class AccountingDocument;
class DocumentController;

// The document's link of the responder chain: save, save as, revert and the document's commands, validated by
// its state. Close belongs to each window (WindowController); the main window's asks the document.
class DocumentResponder : public Responder {
public:
    DocumentResponder(DocumentController& controller, AccountingDocument& document);

    AccountingDocument& document() const { return m_document; }
    // A locked document answers nothing (its window still closes).
    bool validateAction(const QString& action, const ActionSender& sender) const override;

private:
    DocumentController& m_controller;
    AccountingDocument& m_document;
};

} // namespace wf

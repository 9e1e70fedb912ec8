#pragma once

#include "platform/desktop/Responder.h"

namespace wf {

class AccountingDocument;
class DocumentController;

// The document's link of the responder chain: save, save as, revert and close, validated by its state.
class DocumentResponder : public Responder {
public:
    DocumentResponder(DocumentController& controller, AccountingDocument& document);

    AccountingDocument& document() const { return m_document; }

private:
    DocumentController& m_controller;
    AccountingDocument& m_document;
};

} // namespace wf

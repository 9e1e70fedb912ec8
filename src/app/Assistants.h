#pragma once

#include "platform/core/FourCharCode.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace wf {

class AccountingDocument;
class DocumentController;
class ImportWindowController;
class LedgerAccount;

// Gives the documents their import and export assistants, and a new document its setup assistant.
void wireAssistants(DocumentController& documents);

// An import assistant of the document, proposing the account its main window's register shows; with files
// and a format it starts on them.
std::unique_ptr<ImportWindowController> makeImportAssistant(DocumentController& documents, AccountingDocument* document,
                                                            const QStringList& files,
                                                            std::optional<FourCharCode> format);

// The account of the register the document's main window shows; none when it shows another pane.
LedgerAccount* registerAccountOfMainWindow(DocumentController& documents, AccountingDocument* document);

} // namespace wf

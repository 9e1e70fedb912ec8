#pragma once

namespace wf {

class DocumentController;

// Gives the documents their import and export assistants.
void wireAssistants(DocumentController& documents);

} // namespace wf

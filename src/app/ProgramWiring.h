#pragma once

namespace wf {

class ActionRouter;
class DocumentController;

// The program's windows wired together, in one place for the program and its road tests alike: a maker for
// each pane, the main window's factory, the documents answering the application's actions, the import and
// export assistants, the main window's setting defaults, and the desktop's remote backup folder and keychain.
// The menus of the program's delegate are wired by the Application on top of this.
void wireProgram(DocumentController& documents, ActionRouter& router);

// Forgets the pane makers wireProgram gave the shared registry and puts back the backup service and keychain
// that answer nothing, for a test that runs many programs in one process.
void unwireProgram();

} // namespace wf

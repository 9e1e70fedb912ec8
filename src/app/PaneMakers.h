#pragma once

namespace wf {

// Gives the main window a maker for each pane the program has: the accounts summary, the register and the
// report panes, the budgets and securities panes. The program and the main window benchmark call it alike.
void registerPaneMakers();
// Takes them back from the registry, with the register's cheque printer.
void forgetPaneMakers();

} // namespace wf

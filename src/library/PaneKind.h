#pragma once

#include <QString>

namespace wf {

// The panes the main window chooses from. Their classes live in other targets (the register, the reports, the
// panes of this subsystem built later); the program gives the window a maker for each.
enum class PaneKind { Ledgers, Accounts, Reports, ReportLibrary, Budgets, Securities, Currencies };

// The class name of a kind ("LedgerTransactionsViewController").
QString paneClassName(PaneKind kind);

} // namespace wf

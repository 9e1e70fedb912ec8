#pragma once

#include "uikit/OutlineItem.h"

#include <QList>
#include <QString>
#include <memory>

namespace wf {

class ChequePrinter;
class LedgerAccount;
class LedgerTransaction;
class LedgerTransactionsViewController;
class LedgerView;
class ManagedObject;
class OutlineController;

// The register's commands on its rows with their menu validation: New Transaction (an untouched new row taken
// back on Escape with no step left), Delete (each selected leg with its whole entry, one step), Transfer To,
// Mark as Cleared, Print Cheques, and batch entry's next new row.
class RegisterCommands {
public:
    explicit RegisterCommands(LedgerTransactionsViewController& pane);
    RegisterCommands(const RegisterCommands&) = delete;
    RegisterCommands& operator=(const RegisterCommands&) = delete;

    void setChequePrinter(ChequePrinter* printer) { m_chequePrinter = printer; }
    ChequePrinter* chequePrinter() const { return m_chequePrinter; }

    // Enabled state of an action by name; *checked gets the check mark.
    bool validateAction(const QString& action, bool* checked = nullptr, LedgerAccount* represented = nullptr) const;
    void addTransaction();
    // Escape on the row addTransaction just made, with nothing committed to it: the insertion is undone.
    // True when the row was taken back.
    bool cancelNewTransaction(OutlineItem* item);
    // The same for the row New Transaction made last, wherever the keyboard has gone since.
    bool cancelUntouchedNewTransaction();
    // The books changed otherwise (a step, an undo or a redo): the row addTransaction made is new no longer.
    void forgetNewRow() { m_newRow = nullptr; }
    // The row addTransaction is making, until its first cell opens.
    const ManagedObject* rowBeingMade() const { return m_rowBeingMade; }
    // Deletes the selected rows' transactions, each with its other legs, in one step.
    void deleteSelectedTransactions();
    void transferToAccount(LedgerAccount* account);
    void toggleClearedStatus();
    void printCheques();
    // The legs of the shown accounts that are cheques not printed yet.
    QList<LedgerTransaction*> chequesToPrint() const;
    bool hasChequeTemplate() const;
    QString firstEditableColumnForItem(OutlineItem& item) const;
    // Asked after an edit ends, before the next cell opens; false when a new transaction was started.
    bool willEditNext(OutlineItem* fromItem, OutlineItem* itemBelow, bool nextFound, const QString& fromColumn,
                      int movement);

private:
    LedgerView* view() const;

    LedgerTransactionsViewController& m_pane;
    std::shared_ptr<OutlineController> m_tree;
    ChequePrinter* m_chequePrinter = nullptr;
    // The row addTransaction made, until anything else changes the books.
    ManagedObject* m_newRow = nullptr;
    ManagedObject* m_rowBeingMade = nullptr;
};

} // namespace wf

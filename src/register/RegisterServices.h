#pragma once

#include <QList>
#include <functional>

namespace wf {

class LedgerAccount;
class LedgerTransaction;
class Ledger;

// The new-account sheet, owned by the library windows: edits a new account and ends with 1 (keep) or 0; never
// once the register's view is gone.
class NewAccountSheetRunner {
public:
    virtual ~NewAccountSheetRunner() = default;
    virtual void beginEditingAccount(LedgerAccount* account, Ledger* targetLedger, bool isTempAccount,
                                     std::function<void(int returnCode)> completion) = 0;
};

// Used until the library installs its sheet: ends at once with 1, keeping the account as made.
class ImmediateNewAccountSheetRunner : public NewAccountSheetRunner {
public:
    void beginEditingAccount(LedgerAccount*, Ledger*, bool, std::function<void(int)> completion) override {
        completion(1);
    }
};

// The cheque-printing sheet, which comes with the reports windows.
class ChequePrinter {
public:
    virtual ~ChequePrinter() = default;
    virtual void printCheques(const QList<LedgerTransaction*>& legs) = 0;
};

} // namespace wf

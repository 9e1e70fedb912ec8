#pragma once

#include <QList>

namespace wf {

class Currency;
class LedgerTransaction;
class ManagedObject;

// What legs were worth before a paste or a drop put them on another account, and that worth given back after.
// A leg's own change of account keeps its amount where it comes into its base currency (an account typed for a
// leg keeps the amount typed with it); a leg moved as it stands from another currency would so take a figure in
// that currency as one in the base currency, and its entry would no longer balance.
class LegWorths {
public:
    // The legs the object brings along: itself, or a group's legs at any depth.
    void record(ManagedObject* object);
    // Each recorded leg that came into its base currency from another takes back its worth. Within the change
    // that moved them: the legs are the context's until then.
    void restore();

private:
    struct Kept {
        LedgerTransaction* leg = nullptr;
        const Currency* currency = nullptr;
        double worth = 0; // the cash value: what the money was worth on the day
    };
    QList<Kept> m_kept;
};

} // namespace wf

#pragma once

#include "platform/core/Decimal.h"

#include <QList>
#include <QString>

namespace wf {

class Currency;
class LedgerAccount;
class LedgerTransaction;
class TemplateTransaction;

// Balances the split of one leg: the legs of its journal entry sum to zero in base-currency amounts. One other
// leg absorbs the difference (made when there is none) and empty subordinate legs are tidied away. Keeps
// nothing between calls: every answer is recomputed from the legs as they are. Legs are walked in the order
// their entry yields them, the same for every step of one call.
//
// A memorized transaction balances through the same command: its split is the primary template with its
// subordinate templates, its amounts add as they stand (rounded by the command template's currency), the
// balancing leg takes its amount minus the imbalance unrounded, and a template leaves the split by losing its
// parent. No template is ever demoted.
class AutobalanceCommand {
public:
    explicit AutobalanceCommand(LedgerTransaction* transaction = nullptr) : m_transaction(transaction) {}
    explicit AutobalanceCommand(TemplateTransaction* transaction) : m_transaction(nullptr), m_template(transaction) {}

    LedgerTransaction* transaction() const { return m_transaction; }
    void setTransaction(LedgerTransaction* transaction) { m_transaction = transaction; }

    // The split: every leg of the entry, the command's own included.
    QList<LedgerTransaction*> getTransactions() const;
    // Base amounts, rounded by the base currency at each partial sum, add up to zero (gain legs included).
    bool isBalanced() const;
    // Debits minus credits in the leg's currency; zero when balanced.
    Decimal unbalancedAmount() const;
    // The sum of the legs with an account in the leg's currency; zero when every leg has one and the split
    // is balanced.
    Decimal unassignedAmount() const;
    // The first leg that is neither a gain leg nor subordinate; null with a log line.
    LedgerTransaction* primaryTransaction() const;
    // Another leg without an account, else the last with an amount of exactly zero, else null.
    LedgerTransaction* firstUnassignedTransaction() const;
    // The primary leg for a subordinate leg; otherwise the other legs that are no gain legs and have no
    // original currency.
    QList<LedgerTransaction*> balancingCandidates() const;
    LedgerTransaction* createBalancingTransaction();
    static bool transactionIsSubordinate(const LedgerTransaction* transaction);
    void consolidateExchangeRates();
    static double noGainTransferRateForTransaction(const LedgerTransaction* transaction);
    void willUpdateInvestmentBalancingTransaction(LedgerTransaction* balancing);
    void pruneEmptySubordinateTransactions();
    void performDefaultImplementation();

    LedgerAccount* transferAccount() const;
    void setTransferAccount(LedgerAccount* account);
    QString transferAccountDescription() const;

    // A memorized transaction's split, as the typed steps above are for journal entries.
    TemplateTransaction* templateTransaction() const { return m_template; }
    QList<TemplateTransaction*> templateSplit() const;
    // The first template that is neither a gain leg nor subordinate; null with a log line.
    TemplateTransaction* templatePrimary() const;
    QList<TemplateTransaction*> templateCandidates() const;
    TemplateTransaction* templateFirstUnassigned() const;
    // A new subordinate of the split's primary, named as the command template.
    TemplateTransaction* createBalancingTemplate();

private:
    // For a leg that is not subordinate: how many balancing candidates it has and the first of them, and how
    // many legs of its entry are no gain legs.
    struct Candidates {
        qsizetype count = 0;
        LedgerTransaction* first = nullptr;
        qsizetype legs = 0;
    };
    Candidates countCandidates() const;
    bool templateIsBalanced() const;
    Decimal templateUnbalancedAmount() const;
    Decimal templateUnassignedAmount() const;
    void templatePerform();
    void templatePrune();
    void templateSetTransferAccount(LedgerAccount* account);
    QString templateTransferDescription() const;

    bool isBalanced(const QList<LedgerTransaction*>& legs) const;
    static bool hasInvestmentDetails(const LedgerTransaction* transaction);
    static void detachAndDelete(LedgerTransaction* transaction);

    LedgerTransaction* m_transaction;
    TemplateTransaction* m_template = nullptr;
};

} // namespace wf

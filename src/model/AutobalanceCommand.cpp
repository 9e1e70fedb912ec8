/*
 * Makes the legs of a journal entry sum to zero by correcting one of them, and answers which
 * account stands on the other side of a leg. performDefaultImplementation() drives the edits: it
 * aligns exchange rates, picks or creates the balancing leg, corrects its amount and then prunes
 * empty legs, each step reading the legs as the previous one left them. setTransferAccount() first
 * reduces the candidates to one leg and then runs the same sequence. With a template set, the
 * balance queries, the transfer account methods, the pruning and the main sequence branch to
 * template code before they touch m_transaction.
 */
#include "model/AutobalanceCommand.h"

#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionType.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"

#include <QHash>
#include <algorithm>

namespace wf {

namespace {
QString describeEntry(const JournalEntry* entry) {
    // A subordinate leg without an entry leads here: its split is itself alone, no primary is
    // found, and balancingCandidates() logs the null entry.
    if (!entry)
        return QStringLiteral("(no journal entry)");
    return QStringLiteral("<JournalEntry %1 on %2, %3 legs>")
        .arg(entry->serial())
        .arg(entry->date().toString(Qt::ISODate))
        .arg(entry->transactions().size());
}

// The lookup happens with %i still in the text, so one localized string serves every count; the
// number is put in afterwards.
QString countText(const char* format, qsizetype count) {
    QString text = localizedString(QString::fromLatin1(format));
    return text.replace(QStringLiteral("%i"), QString::number(count));
}
} // namespace

QList<LedgerTransaction*> AutobalanceCommand::getTransactions() const {
    if (!m_transaction)
        return {};
    // A leg without an entry forms a split of one, so an empty list means that the command has no
    // leg.
    if (JournalEntry* entry = m_transaction->journalEntry())
        return entry->transactions();
    return {m_transaction};
}

bool AutobalanceCommand::isBalanced() const { return isBalanced(getTransactions()); }

// Takes the legs as an argument so that unbalancedAmount() and unassignedAmount() test the same
// list they go on to sum.
bool AutobalanceCommand::isBalanced(const QList<LedgerTransaction*>& legs) const {
    if (m_template)
        return templateIsBalanced();
    const Currency* base = m_transaction ? m_transaction->baseCurrency() : nullptr;
    Decimal sum;
    for (const LedgerTransaction* leg : legs) {
        Decimal value = Decimal::fromDouble(leg->baseCurrencyAmount());
        // Each leg is rounded before it is added: with two decimals, 10.004 and -10.00 become
        // 10.00 and -10.00 and balance. Without a base currency the raw values must cancel.
        if (base)
            value = value.rounding(*base);
        sum = sum.adding(value, base);
    }
    return sum == Decimal::zero();
}

Decimal AutobalanceCommand::unbalancedAmount() const {
    if (m_template)
        return templateUnbalancedAmount();
    const QList<LedgerTransaction*> legs = getTransactions();
    // This test is in base currency while the sum below is in the leg's own, so an entry whose
    // base amounts cancel reports zero whatever the other sum would be. A command without a leg
    // also returns here, its empty list summing to zero, before m_transaction is dereferenced.
    if (isBalanced(legs))
        return Decimal::zero();
    const Currency* c = m_transaction->currency();
    // A sale leg of -80 with a gain of 20 enters the sum as -80 - 20 = -100, which a cash leg of
    // 100 cancels. The gain leg itself is skipped, or the gain would count twice.
    Decimal sum;
    // A trade's leg holds the cost of the lots it sold; its proceeds, the figure the other legs answer, are that
    // cost less the trade's gain. Counted at its cost, the gain would be taken from the cash leg's typed amount.
    for (const LedgerTransaction* leg : legs)
        if (!leg->isRealizedGainTransaction())
            sum = sum.adding(leg->amountRelativeToCurrency(c), c).subtracting(leg->tradeGainRelativeToCurrency(c), c);
    return sum;
}

Decimal AutobalanceCommand::unassignedAmount() const {
    if (m_template)
        return templateUnassignedAmount();
    if (!m_transaction)
        return Decimal::zero();
    const Currency* c = m_transaction->currency();
    Decimal sum;
    // With -100 and 60 on accounts and 40 on a leg without one, the result is -40 although the
    // entry balances: the flag keeps the shortcut below from returning zero while an account is
    // still to be chosen.
    bool someUnassigned = false;
    const QList<LedgerTransaction*> legs = getTransactions();
    for (const LedgerTransaction* leg : legs) {
        if (leg->isRealizedGainTransaction())
            continue;
        if (leg->account())
            sum = sum.adding(leg->amountRelativeToCurrency(c), c);
        else
            someUnassigned = true;
    }
    if (!someUnassigned && isBalanced(legs))
        return Decimal::zero();
    return sum;
}

LedgerTransaction* AutobalanceCommand::primaryTransaction() const {
    for (LedgerTransaction* leg : getTransactions())
        if (!leg->isRealizedGainTransaction() && !transactionIsSubordinate(leg))
            return leg;
    log::warningDebug(
        QStringLiteral("a request for a primary transaction is returning nil, which suggests an inconsistent state."));
    return nullptr;
}

LedgerTransaction* AutobalanceCommand::firstUnassignedTransaction() const {
    LedgerTransaction* answer = nullptr;
    for (LedgerTransaction* leg : getTransactions()) {
        if (leg == m_transaction || leg->isRealizedGainTransaction())
            continue;
        if (!leg->account())
            return leg;
        // The walk goes on after a zero leg because a later leg without an account takes
        // precedence; of two zero legs with accounts, the second replaces the first.
        if (leg->amount() == 0.0)
            answer = leg;
    }
    return answer;
}

QList<LedgerTransaction*> AutobalanceCommand::balancingCandidates() const {
    if (!m_transaction)
        return {};
    if (transactionIsSubordinate(m_transaction)) {
        if (LedgerTransaction* primary = primaryTransaction())
            return {primary};
        log::warning(QStringLiteral("Unable to find primary transaction. Possibly a corrupt journal entry that needs "
                                    "to be deleted: %1")
                         .arg(describeEntry(m_transaction->journalEntry())));
        return {};
    }
    // Legs left out here are not deleted by setTransferAccount(). One with an original currency
    // can still be chosen to balance, through firstUnassignedTransaction().
    QList<LedgerTransaction*> candidates;
    for (LedgerTransaction* leg : getTransactions())
        if (leg != m_transaction && !leg->isRealizedGainTransaction() && !leg->originalCurrency())
            candidates.append(leg);
    return candidates;
}

LedgerTransaction* AutobalanceCommand::createBalancingTransaction() {
    auto* leg = m_transaction->managedObjectContext()->insert<LedgerTransaction>(m_transaction->entity()->name());
    leg->setName(m_transaction->name());
    leg->setJournalEntry(m_transaction->journalEntry());
    // With legs at 0, 1 and 4 the new leg gets 5, unless its own initial index is higher still.
    int highest = leg->sortedIndex();
    for (const LedgerTransaction* other : getTransactions())
        highest = std::max(highest, other->sortedIndex());
    leg->setSortedIndex(highest + 1);
    return leg;
}

bool AutobalanceCommand::transactionIsSubordinate(const LedgerTransaction* transaction) {
    return transaction->subordinate();
}

void AutobalanceCommand::consolidateExchangeRates() {
    const QList<LedgerTransaction*> legs = getTransactions();
    // The lead leg's rate is the one that spreads. It is the command's own leg unless that leg's
    // rate may not be edited; then the last foreign leg with units sold takes over, if there is
    // one.
    LedgerTransaction* lead = m_transaction;
    if (!m_transaction->allowsEditingExchangeRate()) {
        for (LedgerTransaction* leg : legs) {
            if (leg->isForeignCurrency() && leg->unitsSold() > 0) {
                leg->setExchangeRate(noGainTransferRateForTransaction(leg));
                lead = leg;
            }
        }
    }
    QList<LedgerTransaction*> ordered{lead};
    for (LedgerTransaction* leg : legs)
        if (leg != lead)
            ordered.append(leg);
    // The first leg met in each account currency fixes that currency's rate; legs without an account are a
    // currency of their own (the null key).
    QHash<const Currency*, double> rates;
    // With a lead in euros at 1.10, a second euro leg at 1.08 is set to 1.10, while a first yen
    // leg keeps its own rate. Legs in the base currency neither give nor receive one.
    for (LedgerTransaction* leg : ordered) {
        const LedgerAccount* account = leg->account();
        const Currency* accountCurrency = account ? account->currency() : nullptr;
        if (accountCurrency == leg->baseCurrency())
            continue;
        const auto found = rates.constFind(accountCurrency);
        if (found == rates.constEnd())
            rates.insert(accountCurrency, leg->exchangeRate());
        else
            leg->setExchangeRate(*found);
    }
}

double AutobalanceCommand::noGainTransferRateForTransaction(const LedgerTransaction* transaction) {
    // Lot allocations are not in the model yet: the leg's own rate stands.
    const double own = transaction->exchangeRate();
    // A rate of zero counts as not set and falls through to the rate of the leg's currency in base
    // units.
    if (own != 0.0)
        return own;
    return transaction->exchangeRateInBaseUnits(transaction->currency());
}

void AutobalanceCommand::willUpdateInvestmentBalancingTransaction(LedgerTransaction* balancing) {
    const FourCharCode type = m_transaction->transactionType();
    // Runs before the balancing amount is corrected, so the amount tested is the one the leg had
    // beforehand; a leg still at zero is not given an account here.
    if ((type == TransactionType::TradeShares || type == TransactionType::StockSplit) && balancing->amount() != 0.0 &&
        !balancing->account())
        balancing->setAccount(m_transaction->account());
}

void AutobalanceCommand::detachAndDelete(LedgerTransaction* transaction) {
    // The leg leaves its entry before it is deleted, because later steps walk the entry again and
    // must not meet it.
    transaction->setJournalEntry(nullptr);
    transaction->managedObjectContext()->deleteObject(transaction);
}

void AutobalanceCommand::pruneEmptySubordinateTransactions() {
    if (m_template)
        return templatePrune();
    QList<LedgerTransaction*> others;
    for (LedgerTransaction* leg : getTransactions())
        if (leg != m_transaction)
            others.append(leg);
    QList<LedgerTransaction*> remaining = others;
    for (LedgerTransaction* leg : others) {
        // One other leg stays even if it is empty: of three empty subordinate legs beside the
        // command's own, the first two go and the third is kept, so the entry still has two sides.
        if (remaining.size() <= 1)
            break;
        if (transactionIsSubordinate(leg) && !leg->account() && leg->amount() == 0.0) {
            detachAndDelete(leg);
            remaining.removeOne(leg);
        }
    }
    if (remaining.size() > 1)
        return;
    // A two-legged entry has no subordinate legs, the command's own leg included.
    for (LedgerTransaction* leg : remaining)
        if (leg->subordinate())
            leg->setSubordinate(false);
    if (m_transaction->subordinate())
        m_transaction->setSubordinate(false);
}

bool AutobalanceCommand::hasInvestmentDetails(const LedgerTransaction* transaction) {
    return transaction->investmentTransaction() != nullptr;
}

void AutobalanceCommand::performDefaultImplementation() {
    if (m_template)
        return templatePerform();
    if (!m_transaction || !m_transaction->journalEntry())
        return;
    // Rates come first because the amounts compared further down depend on them.
    consolidateExchangeRates();

    const QList<LedgerTransaction*> candidates = balancingCandidates();
    LedgerTransaction* balancing = nullptr;
    // A sole candidate is used whatever its account or amount, so in a plain two-legged entry the
    // other side follows the edited leg. With several, only a leg without an account or with a
    // zero amount is taken, which leaves the other amounts as entered.
    if (candidates.size() == 1)
        balancing = candidates.first();
    else
        balancing = firstUnassignedTransaction();
    if (!balancing) {
        balancing = createBalancingTransaction();
        int highest = 0;
        for (const LedgerTransaction* leg : candidates)
            highest = std::max(highest, leg->subordinateIndex());
        // The candidates were listed before the new leg existed, so its own index plays no part: 1
        // and 3 give 4.
        balancing->setSubordinateIndex(candidates.isEmpty() ? 1 : highest + 1);
    }

    if (hasInvestmentDetails(m_transaction))
        willUpdateInvestmentBalancingTransaction(balancing);
    const LedgerAccount* account = m_transaction->account();
    const Currency* c = account ? account->currency() : nullptr;
    const Decimal balancingAmount = balancing->amountRelativeToCurrency(c);
    const Decimal imbalance = unbalancedAmount();
    if (!hasInvestmentDetails(balancing)) {
        // With -100 on the command's leg and 60 here, the imbalance is -40 and the new amount 60 -
        // (-40) = 100.
        balancing->setAmount(balancingAmount.subtracting(imbalance), c);
        // Rates and rounding can leave the base amounts apart even when the amounts balance: the balancing
        // leg's base amount takes up what is left.
        Decimal sum;
        // Gain legs count here, as in isBalanced(), though unbalancedAmount() leaves them out.
        // Base amounts of -100.00 and 100.01 leave 0.01, so the balancing leg's becomes 100.00.
        for (const LedgerTransaction* leg : getTransactions())
            sum = sum.adding(Decimal::fromDouble(leg->baseCurrencyAmount()));
        if (!sum.isZero())
            balancing->setBaseCurrencyAmount(
                Decimal::fromDouble(balancing->baseCurrencyAmount()).subtracting(sum).toDouble());
    }
    // Pruning waits until the amounts are final: a leg that was empty at the start may just have
    // taken up the imbalance and must survive.
    pruneEmptySubordinateTransactions();
}

AutobalanceCommand::Candidates AutobalanceCommand::countCandidates() const {
    // The legs of balancingCandidates() for a leg that is not subordinate, counted in place: a register asks
    // this of every row it shows or searches.
    Candidates counted;
    const JournalEntry* entry = m_transaction->journalEntry();
    if (!entry) {
        counted.legs = m_transaction->isRealizedGainTransaction() ? 0 : 1;
        return counted;
    }
    for (LedgerTransaction* leg : entry->transactionsInPlace()) {
        if (leg->isRealizedGainTransaction())
            continue;
        ++counted.legs;
        // The increment has to stay last in the condition, so that only real candidates are
        // counted; being postfix, it yields zero for the first of them alone.
        if (leg != m_transaction && !leg->originalCurrency() && counted.count++ == 0)
            counted.first = leg;
    }
    return counted;
}

LedgerAccount* AutobalanceCommand::transferAccount() const {
    if (m_template) {
        const QList<TemplateTransaction*> candidates = templateCandidates();
        return candidates.size() == 1 ? candidates.first()->account() : nullptr;
    }
    if (m_transaction && !transactionIsSubordinate(m_transaction)) {
        const Candidates candidates = countCandidates();
        return candidates.count == 1 ? candidates.first->account() : nullptr;
    }
    const QList<LedgerTransaction*> candidates = balancingCandidates();
    return candidates.size() == 1 ? candidates.first()->account() : nullptr;
}

void AutobalanceCommand::setTransferAccount(LedgerAccount* account) {
    if (m_template)
        return templateSetTransferAccount(account);
    Currency* original = m_transaction->originalCurrency();
    if (original && account && original == account->currency()) {
        m_transaction->setOriginalCurrency(nullptr);
        m_transaction->setOriginalAmount(0.0);
    }
    const QList<LedgerTransaction*> candidates = balancingCandidates();
    LedgerTransaction* kept = candidates.isEmpty() ? nullptr : candidates.first();
    // The surplus legs go before balancing, so the kept leg takes over their amounts: with -100,
    // 60 and 40, the 40 is deleted and the 60 becomes 100.
    for (LedgerTransaction* leg : candidates)
        if (leg != kept)
            detachAndDelete(leg);
    if (!kept)
        kept = createBalancingTransaction();
    kept->setAccount(account);
    performDefaultImplementation();
}

QString AutobalanceCommand::transferAccountDescription() const {
    if (m_template)
        return templateTransferDescription();
    if (m_transaction && !transactionIsSubordinate(m_transaction)) {
        const Candidates candidates = countCandidates();
        if (candidates.count == 1) {
            const LedgerAccount* account = candidates.first->account();
            return account ? account->name() : QString();
        }
        if (candidates.count >= 2)
            return countText("[%i accounts]", candidates.count);
        // There is no candidate but another leg exists, for instance one with an original
        // currency. The command's own leg is in the count, so three ordinary legs read as two
        // accounts.
        if (candidates.legs == 2)
            return countText("[%i account]", 1);
        if (candidates.legs > 2)
            return countText("[%i accounts]", candidates.legs - 1);
        return QString();
    }
    const QList<LedgerTransaction*> candidates = balancingCandidates();
    if (candidates.size() == 1) {
        const LedgerAccount* account = candidates.first()->account();
        return account ? account->name() : QString();
    }
    if (candidates.size() >= 2)
        return countText("[%i accounts]", candidates.size());
    // Reached by a subordinate leg whose primary was not found, and by a command without a leg,
    // which ends with the empty string.
    qsizetype legs = 0;
    for (const LedgerTransaction* leg : getTransactions())
        if (!leg->isRealizedGainTransaction())
            ++legs;
    if (legs == 2)
        return countText("[%i account]", 1);
    if (legs > 2)
        return countText("[%i accounts]", legs - 1);
    return QString();
}

} // namespace wf

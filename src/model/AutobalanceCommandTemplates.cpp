// The memorized-transaction half of AutobalanceCommand.
#include "model/AutobalanceCommand.h"

#include "model/Currency.h"
#include "model/LedgerAccount.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionType.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>

namespace wf {

namespace {
// Templates are recognized as gain legs by their transaction type; the balance test counts them,
// while the imbalance and the choice of a balancing leg pass over them.
bool isGainLeg(const TemplateTransaction* leg) { return leg->transactionType() == TransactionType::RealizedGain; }

QString countText(const char* format, qsizetype count) {
    QString text = localizedString(QString::fromLatin1(format));
    return text.replace(QStringLiteral("%i"), QString::number(count));
}

// Losing its parent takes the template out of what templateSplit() returns, so the balancing that
// follows a deletion no longer counts its amount.
void detachAndDeleteTemplate(TemplateTransaction* leg) {
    leg->setParentTransaction(nullptr);
    leg->managedObjectContext()->deleteObject(leg);
}
} // namespace

QList<TemplateTransaction*> AutobalanceCommand::templateSplit() const {
    if (!m_template)
        return {};
    // The split hangs on one root, which comes first in the list, followed by its direct
    // subordinates. A command on a subordinate climbs to the same root and so sees the same legs.
    TemplateTransaction* root = m_template->journalEntry();
    QList<TemplateTransaction*> legs{root};
    legs += root->subordinateTransactions();
    return legs;
}

TemplateTransaction* AutobalanceCommand::templatePrimary() const {
    for (TemplateTransaction* leg : templateSplit())
        if (!isGainLeg(leg) && !leg->subordinate())
            return leg;
    log::warningDebug(
        QStringLiteral("a request for a primary transaction is returning nil, which suggests an inconsistent state."));
    return nullptr;
}

QList<TemplateTransaction*> AutobalanceCommand::templateCandidates() const {
    if (!m_template)
        return {};
    // From a subordinate the only candidate is the primary. Its sibling templates are therefore
    // not surplus to templateSetTransferAccount(), which deletes every candidate but the first.
    if (m_template->subordinate()) {
        if (TemplateTransaction* primary = templatePrimary())
            return {primary};
        log::warning(QStringLiteral("Unable to find primary transaction. Possibly a corrupt journal entry that needs "
                                    "to be deleted: <TemplateTransaction %1>")
                         .arg(m_template->serial()));
        return {};
    }
    QList<TemplateTransaction*> candidates;
    for (TemplateTransaction* leg : templateSplit())
        if (leg != m_template && !isGainLeg(leg) && !leg->originalCurrency())
            candidates.append(leg);
    return candidates;
}

TemplateTransaction* AutobalanceCommand::templateFirstUnassigned() const {
    TemplateTransaction* answer = nullptr;
    for (TemplateTransaction* leg : templateSplit()) {
        if (leg == m_template || isGainLeg(leg))
            continue;
        // Returns at once, while a zero amount is only remembered: a zero template with an account
        // followed by one without an account yields the latter.
        if (!leg->account())
            return leg;
        if (leg->amount() == 0.0)
            answer = leg;
    }
    return answer;
}

TemplateTransaction* AutobalanceCommand::createBalancingTemplate() {
    TemplateTransaction* root = m_template->journalEntry();
    auto* leg = m_template->managedObjectContext()->insert<TemplateTransaction>(m_template->entity()->name());
    leg->setName(m_template->name());
    // The indexes are read before the new template joins the root, so its own is not among them.
    // Subordinates at 1 and 4 give 5, and a root without subordinates gives 1.
    int highest = 0;
    for (const TemplateTransaction* other : root->subordinateTransactions())
        highest = std::max(highest, other->sortedIndex());
    // A subordinate balances against its primary: the new leg joins the primary's split, never a grandchild.
    leg->setParentTransaction(root);
    leg->setSortedIndex(highest + 1);
    return leg;
}

bool AutobalanceCommand::templateIsBalanced() const {
    const Currency* c = m_template->currency();
    Decimal sum;
    for (const TemplateTransaction* leg : templateSplit()) {
        // Rounding each amount first can create a difference as well as hide one: with two
        // decimals, three legs of 33.333 against -100 add up to 99.99 - 100 = -0.01, so the split
        // is not balanced.
        Decimal value = Decimal::fromDouble(leg->amount());
        if (c)
            value = value.rounding(*c);
        sum = sum.adding(value, c);
    }
    return sum.isZero();
}

Decimal AutobalanceCommand::templateUnbalancedAmount() const {
    // A difference that vanishes in rounding is reported as zero and leaves the balancing amount
    // alone: with two decimals, -50 and 50.004 count as balanced, and templatePerform() subtracts
    // nothing from the 50.004.
    if (templateIsBalanced())
        return Decimal::zero();
    const Currency* c = m_template->currency();
    Decimal sum;
    for (const TemplateTransaction* leg : templateSplit())
        if (!isGainLeg(leg))
            sum = sum.adding(Decimal::fromDouble(leg->amount()), c);
    return sum;
}

Decimal AutobalanceCommand::templateUnassignedAmount() const {
    const Currency* c = m_template->currency();
    Decimal sum;
    // Zero is returned early only when every leg has an account. With -80 and 50 on accounts and
    // 30 on a leg without one, the split balances but the result is -30, the part still to be
    // assigned.
    bool someUnassigned = false;
    for (const TemplateTransaction* leg : templateSplit()) {
        if (isGainLeg(leg))
            continue;
        if (leg->account())
            sum = sum.adding(Decimal::fromDouble(leg->amount()), c);
        else
            someUnassigned = true;
    }
    if (!someUnassigned && templateIsBalanced())
        return Decimal::zero();
    return sum;
}

void AutobalanceCommand::templatePerform() {
    const QList<TemplateTransaction*> candidates = templateCandidates();
    // The choice follows the journal entry version: a sole candidate is taken as it is, several
    // candidates leave only a template without an account or with a zero amount, and failing that
    // a new one is made.
    TemplateTransaction* balancing = candidates.size() == 1 ? candidates.first() : templateFirstUnassigned();
    if (!balancing) {
        balancing = createBalancingTemplate();
        int highest = 0;
        for (const TemplateTransaction* leg : candidates)
            highest = std::max(highest, leg->subordinateIndex());
        balancing->setSubordinateIndex(candidates.isEmpty() ? 1 : highest + 1);
    }
    const Decimal imbalance = templateUnbalancedAmount();
    // With -80 on the command template and 50 here, the imbalance is -30 and the amount becomes 50
    // - (-30) = 80. Pruning comes after this, so a template that was empty until now is kept once
    // it carries the difference.
    balancing->setAmount(Decimal::fromDouble(balancing->amount()).subtracting(imbalance).toDouble());
    templatePrune();
}

void AutobalanceCommand::templatePrune() {
    QList<TemplateTransaction*> others = templateSplit();
    others.removeAll(m_template);
    QList<TemplateTransaction*> remaining = others;
    for (TemplateTransaction* leg : others) {
        // The last other template stays even if it is empty, so a split that had a counterpart
        // keeps one. The count is taken from the list that shrinks, while the loop walks the
        // untouched copy.
        if (remaining.size() <= 1)
            break;
        if (leg->subordinate() && !leg->account() && leg->amount() == 0.0) {
            detachAndDeleteTemplate(leg);
            remaining.removeOne(leg);
        }
    }
}

void AutobalanceCommand::templateSetTransferAccount(LedgerAccount* account) {
    Currency* original = m_template->originalCurrency();
    // The original amount is cleared together with its currency, since it has no meaning without
    // one. A null account leaves both in place.
    if (original && account && original == account->currency()) {
        m_template->setOriginalCurrency(nullptr);
        m_template->setOriginalAmount(0.0);
    }
    const QList<TemplateTransaction*> candidates = templateCandidates();
    TemplateTransaction* kept = candidates.isEmpty() ? nullptr : candidates.first();
    // Deleting the surplus before balancing lets the kept template absorb it: with -80, 50 and 30,
    // the 30 goes and the 50 becomes 80.
    for (TemplateTransaction* leg : candidates)
        if (leg != kept)
            detachAndDeleteTemplate(leg);
    if (!kept)
        kept = createBalancingTemplate();
    kept->setAccount(account);
    templatePerform();
}

QString AutobalanceCommand::templateTransferDescription() const {
    const QList<TemplateTransaction*> candidates = templateCandidates();
    if (candidates.size() == 1) {
        const LedgerAccount* account = candidates.first()->account();
        return account ? account->name() : QString();
    }
    if (candidates.size() >= 2)
        return countText("[%i accounts]", candidates.size());
    // No candidate was found, yet the split may hold other legs, such as those with an original
    // currency. The command template is normally one of those counted, hence the minus one: three
    // legs read as two accounts.
    qsizetype legs = 0;
    for (const TemplateTransaction* leg : templateSplit())
        if (!isGainLeg(leg))
            ++legs;
    if (legs == 2)
        return countText("[%i account]", 1);
    if (legs > 2)
        return countText("[%i accounts]", legs - 1);
    return QString();
}

} // namespace wf

#include "translators/Translator.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>

namespace wf {

namespace {

constexpr size_t PendingChunk = 4096;

AccountingLibrary* libraryOf(AccountingDocument* document) {
    return document ? document->accountingLibrary() : nullptr;
}

LedgerTransaction* legWithId(ObjectContext* context, const ObjectId& id) {
    auto* leg = context ? dynamic_cast<LedgerTransaction*>(context->objectWithId(id)) : nullptr;
    return leg && !leg->isDeleted() ? leg : nullptr;
}

} // namespace

std::optional<Translator::PlaceholderKey> Translator::placeholderKey(LedgerAccount* account, const QDateTime& date,
                                                                     const std::optional<Decimal>& amount,
                                                                     LedgerAccount* accountTo) const {
    if (!account || !accountTo || !date.isValid() || !amount || amount->isNaN())
        return std::nullopt;
    const Currency* currency = account->currency();
    if (!currency) {
        AccountingLibrary* library = libraryOf(m_document);
        currency = library ? library->homeCurrency() : nullptr;
    }
    if (!currency) {
        log::warning(QStringLiteral("Translator is unable to determine home currency for document. Transaction "
                                    "linking may not perform correctly."));
        return std::nullopt;
    }
    return PlaceholderKey{account->objectId(), accountTo->objectId(), LocalInstants::shared().instantOf(date),
                          amount->rounding(*currency)};
}

namespace {

// A leg with nothing for the balancing to weigh: no split role, foreign currency, investment or gain, and an
// account in the books' base currency.
bool isPlainLeg(const LedgerTransaction* leg) {
    const LedgerAccount* account = leg->account();
    const Currency* currency = account ? account->currency() : nullptr;
    // The account's own currency being the base one, the leg is in no foreign currency.
    return currency && currency == leg->baseCurrency() && !leg->subordinate() && !leg->originalCurrency() &&
           !leg->isRealizedGainTransaction() && !leg->investmentTransaction();
}

// Two plain legs whose amounts and base amounts are exact opposites, each base amount as a decimal would
// store it again: the transfer account's balancing would set every value to what it already is.
bool balancesAsItStands(const LedgerTransaction* leg, const LedgerTransaction* far) {
    if (!isPlainLeg(leg) || !isPlainLeg(far))
        return false;
    const double base = far->baseCurrencyAmount();
    if (far->amount() != -leg->amount() || base != -leg->baseCurrencyAmount())
        return false;
    // Amounts finer than the currency's places would be rounded apart by the balancing.
    const Currency& currency = *far->account()->currency();
    if (currency.holdsAsItStands(base))
        return true;
    const Decimal exact = Decimal::fromDouble(base);
    return exact.toDouble() == base && exact.rounding(currency) == exact;
}

// An entry without an explanation (nil, not an empty one) whose change of explanation no one would be told of.
bool unexplained(const JournalEntry* entry) {
    if (entry->hasObservers() || entry->primitiveValueForKey(JournalEntry::Key::explanation).isValid())
        return false;
    for (const LedgerTransaction* leg : entry->transactionsInPlace())
        if (leg->hasObservers())
            return false;
    return true;
}

// Whether the entry's legs are the leg, then the siblings, in that order.
bool holdsInOrder(const JournalEntry* entry, const LedgerTransaction* leg, const QList<LedgerTransaction*>& siblings) {
    const auto legs = entry->transactionsInPlace();
    if (legs.size() != siblings.size() + 1)
        return false;
    auto at = legs.begin();
    if (*at != leg)
        return false;
    for (const LedgerTransaction* sibling : siblings)
        if (*++at != sibling)
            return false;
    return true;
}

bool isCategory(const LedgerAccount* account) {
    const FourCharCode type = account->type();
    return type == AccountType::Income || type == AccountType::Expense;
}

} // namespace

void Translator::setTransferAccountOfLeg(LedgerTransaction* leg, LedgerAccount* account) {
    JournalEntry* entry = leg->journalEntry();
    const Currency* c = leg->account() ? leg->account()->currency() : nullptr;
    if (!entry || !account || !c || account->currency() != c || !isPlainLeg(leg) || entry->transactionsCount() != 1) {
        leg->setTransferAccount(account);
        return;
    }
    // The balancing leg, made as the balancing makes it.
    auto* far = leg->managedObjectContext()->insert<LedgerTransaction>(leg->entity()->name());
    // Asked for while the far leg's own values are set: a category's legs are thousands.
    account->prefetchMemberForKey(LedgerAccount::Key::transactions, far);
    far->setName(leg->name());
    far->setJournalEntry(entry);
    far->setSortedIndex(std::max(far->sortedIndex(), leg->sortedIndex()) + 1);
    far->setAccount(account);
    if (!isPlainLeg(far)) {
        leg->autobalance();
        return;
    }
    // Its amount takes up the imbalance in the leg's currency, then its base amount what is left. Both legs being
    // plain, the leg's currency is the base currency of both: their amounts in it are their base amounts, and the
    // far leg's amount in it is set as its base amount.
    const Currency* base = leg->baseCurrency();
    // A new far leg holds nothing, and a leg's base amount at its places is what the balancing takes up exactly:
    // the far leg holds its opposite, with no decimal made.
    const double legAmount = leg->baseCurrencyAmount();
    if (far->baseCurrencyAmount() == 0.0 && legAmount != 0.0 && base->holdsAsItStands(legAmount) &&
        c->holdsAsItStands(legAmount)) {
        far->setBaseCurrencyAmount(-legAmount);
    } else {
        const Decimal legBase = Decimal::fromDouble(legAmount);
        const Decimal farBase = Decimal::fromDouble(far->baseCurrencyAmount());
        const Decimal balanced = Decimal().adding(legBase.rounding(*base), base).adding(farBase.rounding(*base), base);
        const Decimal imbalance =
            balanced == Decimal::zero() ? Decimal::zero() : Decimal().adding(legBase, c).adding(farBase, c);
        far->setBaseCurrencyAmount(farBase.subtracting(imbalance).toDouble());
        const Decimal left = Decimal()
                                 .adding(Decimal::fromDouble(leg->baseCurrencyAmount()))
                                 .adding(Decimal::fromDouble(far->baseCurrencyAmount()));
        if (!left.isZero())
            far->setBaseCurrencyAmount(Decimal::fromDouble(far->baseCurrencyAmount()).subtracting(left).toDouble());
    }
    if (far->subordinate())
        far->setSubordinate(false);
}

quint32 Translator::pendingPairOf(LedgerAccount* account, LedgerAccount* accountTo) {
    const std::pair pair{account->objectId(), accountTo->objectId()};
    const auto found = m_pendingPairIndex.constFind(pair);
    if (found != m_pendingPairIndex.cend())
        return *found;
    const auto index = quint32(m_pendingPairs.size());
    m_pendingPairs.push_back(pair);
    m_pendingPairIndex.insert(pair, index);
    // Noted once, as the pair is first met: neither list loses an account while the pair is kept.
    m_pendingAccounts.insert(pair.first);
    m_placeholderTargets.insert(pair.second);
    return index;
}

void Translator::addPlaceholder(LedgerTransaction* leg, LedgerAccount* account, const QDateTime& date,
                                LedgerAccount* accountTo) {
    if (!leg || !account || !accountTo)
        return;
    if (!m_placeholdersKeyed && isCategory(account)) {
        if (m_pendingPlaceholders.empty() || m_pendingPlaceholders.back().size() == PendingChunk) {
            m_pendingPlaceholders.emplace_back();
            m_pendingPlaceholders.back().reserve(PendingChunk);
        }
        m_pendingPlaceholders.back().push_back(
            {leg->objectId(), date, leg->amount(), pendingPairOf(account, accountTo)});
        return;
    }
    m_placeholderTargets.insert(accountTo->objectId());
    if (const auto key = placeholderKey(account, date, leg->amountValue(), accountTo))
        m_placeholders[*key].append(leg->objectId());
}

void Translator::keyPendingPlaceholders(ObjectContext* context) {
    m_placeholdersKeyed = true;
    for (const std::vector<PendingPlaceholder>& chunk : m_pendingPlaceholders)
        for (const PendingPlaceholder& p : chunk) {
            const auto& [accountId, accountToId] = m_pendingPairs[p.accounts];
            auto* account = dynamic_cast<LedgerAccount*>(context->objectWithId(accountId));
            auto* accountTo = dynamic_cast<LedgerAccount*>(context->objectWithId(accountToId));
            if (const auto key = placeholderKey(account, p.date, Decimal::fromDouble(p.amount), accountTo))
                m_placeholders[*key].append(p.leg);
        }
    m_pendingPlaceholders.clear();
    m_pendingPairs.clear();
    m_pendingPairIndex.clear();
    m_pendingAccounts.clear();
}

LedgerTransaction* Translator::removePlaceholder(LedgerAccount* account, const QDateTime& date,
                                                 const std::optional<Decimal>& amount, LedgerAccount* accountTo,
                                                 bool allowSplitEntry) {
    if (!account || !accountTo || !m_placeholderTargets.contains(accountTo->objectId()))
        return nullptr;
    if (m_pendingAccounts.contains(account->objectId()))
        keyPendingPlaceholders(account->managedObjectContext());
    const auto key = placeholderKey(account, date, amount, accountTo);
    if (!key)
        return nullptr;
    const auto found = m_placeholders.find(*key);
    if (found == m_placeholders.end())
        return nullptr;
    ObjectContext* context = account->managedObjectContext();
    QList<ObjectId>& legs = *found;
    for (qsizetype i = 0; i < legs.size();) {
        LedgerTransaction* leg = legWithId(context, legs[i]);
        if (!leg) { // deleted since it was registered: it can serve no transfer
            legs.removeAt(i);
            continue;
        }
        JournalEntry* entry = leg->journalEntry();
        if (allowSplitEntry || !entry || entry->transactionsCount() <= 2) {
            legs.removeAt(i);
            if (legs.isEmpty())
                m_placeholders.erase(found);
            return leg;
        }
        ++i;
    }
    if (legs.isEmpty())
        m_placeholders.erase(found);
    return nullptr;
}

bool Translator::canStandAsLines(const QList<LedgerTransaction*>& siblings) const {
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        const LedgerTransaction* line = siblings[i];
        const LedgerAccount* account = line->account();
        // An account some leg waits for as its far side could find a placeholder to take instead.
        if (!account || !isPlainLeg(line) || m_placeholderTargets.contains(account->objectId()))
            return false;
        for (qsizetype j = 0; j < i; ++j)
            if (siblings[j]->account() == account)
                return false;
    }
    return true;
}

QList<Translator::Consolidated> Translator::consolidateTransactions(const QList<LedgerTransaction*>& legs) const {
    QList<Consolidated> result;
    QHash<const LedgerAccount*, qsizetype> index;
    for (LedgerTransaction* leg : legs) {
        LedgerAccount* account = leg->account();
        auto at = index.constFind(account);
        if (at == index.cend()) {
            at = index.insert(account, result.size());
            result.append(Consolidated{account, Decimal(), QString(), Decimal()});
        }
        Consolidated& c = result[*at];
        c.amount = c.amount + leg->amountValue();
        const std::optional<Decimal> read = amountAsRead(leg);
        c.readAmount = read && c.readAmount ? std::optional<Decimal>(*c.readAmount + *read) : std::nullopt;
        if (!leg->memo().isEmpty())
            c.memo = leg->memo();
    }
    return result;
}

bool Translator::addJournalEntryForTransaction(LedgerTransaction* leg, const QDateTime& date,
                                               const QString& explanation, const QList<LedgerTransaction*>& siblings,
                                               JournalEntry* holding, bool siblingsAsRead) {
    ObjectContext* context = leg->managedObjectContext();
    AccountingLibrary* library = libraryOf(m_document);
    if (!context || !library)
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("A transaction was read without a document to file it in."));
    LedgerAccount* account = leg->account();
    completeReadAmounts(leg, siblings);
    if (holding && !holdsInOrder(holding, leg, siblings)) {
        holding->setTransactions({});
        holding = nullptr;
    }
    bool filedHolding = false;
    // The legs go out of the holding entry, as they would were it deleted.
    auto release = [&] {
        if (holding)
            holding->setTransactions({});
        holding = nullptr;
    };
    // With a holding entry the leg is in it already, and its date is the one it was read with.
    auto newEntry = [&] {
        JournalEntry* entry = holding;
        if (entry) {
            filedHolding = true;
            if (entry->date() != date)
                entry->setDate(date);
        } else {
            entry = context->insert<JournalEntry>(JournalEntry::EntityName);
            entry->setDate(date);
            entry->addTransactionsObject(leg);
        }
        // An explanation the entry holds already would tell only the key-value observers of the entry and its
        // legs, and a new entry has none.
        if (!explanation.isNull() || !unexplained(entry))
            entry->setExplanation(explanation);
        entry->setJournal(library->generalJournal());
        return entry;
    };

    if (siblings.size() == 1) {
        LedgerTransaction* far = siblings.first();
        LedgerAccount* farAccount = far->account();
        if (LedgerTransaction* placeholder = removePlaceholder(account, date, leg->amountValue(), farAccount, true)) {
            // The far side was read first: this leg stands in for the placeholder in that entry.
            release();
            JournalEntry* entry = placeholder->journalEntry();
            const bool subordinate = placeholder->subordinate();
            if (entry) {
                entry->removeTransactionsObject(placeholder);
                entry->addTransactionsObject(leg);
            }
            context->deleteObject(placeholder);
            leg->setSubordinate(subordinate);
        } else {
            const bool filling = holding != nullptr;
            JournalEntry* entry = newEntry();
            if (!filling)
                entry->addTransactionsObject(far);
            // The reader balanced the two legs already: balancing again would store what they hold.
            if (!balancesAsItStands(leg, far))
                leg->setTransferAccount(farAccount);
            addPlaceholder(far, farAccount, date, account);
        }
    } else if (holding && siblingsAsRead && canStandAsLines(siblings)) {
        // Each sibling is the one leg of its account, with no transfer to take its place: it is set as the line
        // made for it would be, and stays where it is, in the same order.
        newEntry();
        for (LedgerTransaction* line : siblings) {
            const Decimal amount = Decimal() + line->amountValue();
            const QString memo = line->memo();
            line->setAmount(amount, line->currency());
            line->setMemo(memo.isEmpty() ? QString() : memo);
            line->setName(leg->name());
            line->setSubordinate(true);
            addPlaceholder(line, line->account(), date, account);
        }
    } else {
        // The siblings give way to one leg per account; those left in no entry go at the end.
        if (holding)
            for (LedgerTransaction* sibling : siblings)
                holding->removeTransactionsObject(sibling);
        JournalEntry* entry = newEntry();
        for (const Consolidated& c : consolidateTransactions(siblings)) {
            if (LedgerTransaction* placeholder =
                    removePlaceholder(account, date, c.amount.negated(), c.account, false)) {
                // The far side came earlier as a simple transfer: its own leg joins this split.
                JournalEntry* earlier = placeholder->journalEntry();
                if (earlier)
                    earlier->removeTransactionsObject(placeholder);
                context->deleteObject(placeholder);
                const QList<LedgerTransaction*> rest = earlier ? earlier->transactions() : QList<LedgerTransaction*>();
                if (rest.size() != 1)
                    Exception::raise(ExceptionName::InternalInconsistency,
                                     QStringLiteral("Journal entry with placeholder transactions is about to be "
                                                    "discarded but some placeholders have not been copied to an "
                                                    "existing journal entry."));
                LedgerTransaction* other = rest.first();
                earlier->removeTransactionsObject(other);
                entry->addTransactionsObject(other);
                context->deleteObject(earlier);
                other->setSubordinate(true);
            } else {
                auto* line = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
                line->setAccount(c.account);
                entry->addTransactionsObject(line);
                line->setAmount(c.amount, line->currency());
                if (c.readAmount)
                    setReadAmount(*c.readAmount, line);
                line->setMemo(c.memo);
                line->setName(leg->name());
                line->setSubordinate(true);
                addPlaceholder(line, c.account, date, account);
            }
        }
    }
    for (LedgerTransaction* sibling : siblings)
        if (!sibling->isDeleted() && !sibling->journalEntry())
            context->deleteObject(sibling);
    endRecordReads();
    return filedHolding;
}

std::optional<Decimal> Translator::expectedBalanceForAccount(const LedgerAccount* account) const {
    if (!account)
        return std::nullopt;
    const auto found = m_accountBalances.constFind(account->objectId());
    return found == m_accountBalances.cend() ? std::nullopt : std::optional<Decimal>(*found);
}

void Translator::setExpectedBalance(const std::optional<Decimal>& balance, const LedgerAccount* account,
                                    const QDateTime& asOf) {
    if (!balance || !account)
        return;
    m_accountBalances.insert(account->objectId(), *balance);
    if (asOf.isValid())
        m_accountBalanceDates.insert(account->objectId(), asOf);
    else
        m_accountBalanceDates.remove(account->objectId());
}

QDateTime Translator::expectedBalanceDateForAccount(const LedgerAccount* account) const {
    return account ? m_accountBalanceDates.value(account->objectId()) : QDateTime();
}

void Translator::removeExpectedBalanceForAccount(const LedgerAccount* account) {
    if (!account)
        return;
    m_accountBalances.remove(account->objectId());
    m_accountBalanceDates.remove(account->objectId());
}

std::optional<Decimal> Translator::readAmountOfLeg(const LedgerTransaction* leg) const {
    if (!leg || m_readAmounts.isEmpty())
        return std::nullopt;
    const auto found = m_readAmounts.constFind(leg->objectId());
    return found == m_readAmounts.cend() ? std::nullopt : std::optional<Decimal>(*found);
}

namespace {

// Whether the leg holds the amount exactly. Most amounts have at most 15 digits: a double of their digits
// divided by their power of ten is what reading them gives, with no text made and read.
bool holdsAsRead(const Decimal& amount, const LedgerTransaction* leg) {
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr uint64_t exactDigits = 1000000000000000;
    const int places = -amount.exponent();
    if (amount.mantissa() < exactDigits && places >= 0 && places < 16) {
        const double magnitude = double(uint64_t(amount.mantissa())) / powersOfTen[places];
        return leg->amount() == (amount.isNegative() ? -magnitude : magnitude);
    }
    return Decimal::fromDouble(leg->amount()) == amount;
}

} // namespace

void Translator::setReadAmount(const Decimal& amount, const LedgerTransaction* leg) {
    if (!leg || amount.isNaN())
        return;
    m_recordReadLegs.append(leg);
    if (holdsAsRead(amount, leg)) {
        if (!m_readAmounts.isEmpty())
            m_readAmounts.remove(leg->objectId());
        return;
    }
    m_readAmounts.insert(leg->objectId(), amount);
    m_recordReadDiffers = true;
}

std::optional<Decimal> Translator::amountAsRead(const LedgerTransaction* leg) const {
    if (std::optional<Decimal> kept = readAmountOfLeg(leg))
        return kept;
    if (std::find(m_recordReadLegs.cbegin(), m_recordReadLegs.cend(), leg) != m_recordReadLegs.cend())
        return leg->amountValue();
    return std::nullopt;
}

void Translator::endRecordReads() {
    m_recordReadLegs.clear();
    m_recordReadDiffers = false;
}

void Translator::completeReadAmounts(LedgerTransaction* leg, const QList<LedgerTransaction*>& siblings) {
    // Where every leg read holds its figure as read, the unread one balanced them exactly already.
    if (!m_recordReadDiffers)
        return;
    LedgerTransaction* unread = nullptr;
    Decimal read;
    qsizetype count = 0;
    auto take = [&](LedgerTransaction* each) {
        ++count;
        if (const std::optional<Decimal> amount = amountAsRead(each))
            read = read + *amount;
        else if (unread)
            return false;
        else
            unread = each;
        return true;
    };
    for (LedgerTransaction* each : siblings)
        if (!take(each))
            return;
    if (!take(leg) || !unread || (unread == leg && siblings.isEmpty()))
        return;
    // Only the places the document rounded off differ, by at most one of its last units a leg.
    const Decimal other = read.negated();
    const Currency* currency = unread->currency();
    const Decimal unit(1, currency ? -std::max(0, currency->decimalPlaces()) : -2, false);
    if ((other - unread->amountValue()).abs() <= unit * Decimal(int(count)))
        setReadAmount(other, unread);
}

void Translator::fixOrphanedTransactions() {
    ObjectContext* context = m_document ? m_document->managedObjectContext() : nullptr;
    // The context counts the live legs that name no account: most reads leave none, and the fetch would touch
    // every object of the book.
    if (!context || context->keptCount(nullptr) == 0)
        return;
    LedgerAccount* untitled = nullptr;
    for (ManagedObject* object : context->executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(object);
        if (leg->account())
            continue;
        if (!untitled) {
            untitled = context->insert<LedgerAccount>(LedgerAccount::EntityName);
            untitled->setName(localizedString(QStringLiteral("untitled account")));
            if (AccountingLibrary* library = libraryOf(m_document))
                library->generalLedger()->addAccountsObject(untitled);
        }
        leg->setAccount(untitled);
    }
}

} // namespace wf

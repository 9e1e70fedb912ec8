#include "translators/Translator.h"

#include "document/AccountingDocument.h"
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

namespace wf {

namespace {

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

void Translator::addPlaceholder(LedgerTransaction* leg, LedgerAccount* account, const QDateTime& date,
                                const std::optional<Decimal>& amount, LedgerAccount* accountTo) {
    if (!leg)
        return;
    if (const auto key = placeholderKey(account, date, amount, accountTo))
        m_placeholders[*key].append(leg->objectId());
}

LedgerTransaction* Translator::removePlaceholder(LedgerAccount* account, const QDateTime& date,
                                                 const std::optional<Decimal>& amount, LedgerAccount* accountTo,
                                                 bool allowSplitEntry) {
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
        if (allowSplitEntry || !entry || entry->transactions().size() <= 2) {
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

QList<Translator::Consolidated> Translator::consolidateTransactions(const QList<LedgerTransaction*>& legs) {
    QList<Consolidated> result;
    QHash<const LedgerAccount*, qsizetype> index;
    for (LedgerTransaction* leg : legs) {
        LedgerAccount* account = leg->account();
        auto at = index.constFind(account);
        if (at == index.cend()) {
            at = index.insert(account, result.size());
            result.append(Consolidated{account, Decimal(), QString()});
        }
        Consolidated& c = result[*at];
        c.amount = c.amount + leg->amountValue();
        if (!leg->memo().isEmpty())
            c.memo = leg->memo();
    }
    return result;
}

void Translator::addJournalEntryForTransaction(LedgerTransaction* leg, const QDateTime& date,
                                               const QString& explanation, const QList<LedgerTransaction*>& siblings) {
    ObjectContext* context = leg->managedObjectContext();
    AccountingLibrary* library = libraryOf(m_document);
    if (!context || !library)
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("A transaction was read without a document to file it in."));
    LedgerAccount* account = leg->account();
    auto newEntry = [&] {
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        entry->setDate(date);
        entry->setExplanation(explanation);
        entry->setJournal(library->generalJournal());
        return entry;
    };

    if (siblings.size() == 1) {
        LedgerTransaction* far = siblings.first();
        LedgerAccount* farAccount = far->account();
        if (LedgerTransaction* placeholder = removePlaceholder(account, date, leg->amountValue(), farAccount, true)) {
            // The far side was read first: this leg stands in for the placeholder in that entry.
            JournalEntry* entry = placeholder->journalEntry();
            const bool subordinate = placeholder->subordinate();
            if (entry) {
                entry->removeTransactionsObject(placeholder);
                entry->addTransactionsObject(leg);
            }
            context->deleteObject(placeholder);
            leg->setSubordinate(subordinate);
        } else {
            JournalEntry* entry = newEntry();
            entry->addTransactionsObject(leg);
            entry->addTransactionsObject(far);
            leg->setTransferAccount(farAccount);
            addPlaceholder(far, farAccount, date, far->amountValue(), account);
        }
    } else {
        JournalEntry* entry = newEntry();
        entry->addTransactionsObject(leg);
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
                line->setMemo(c.memo);
                line->setName(leg->name());
                line->setSubordinate(true);
                addPlaceholder(line, c.account, date, line->amountValue(), account);
            }
        }
    }
    for (LedgerTransaction* sibling : siblings)
        if (!sibling->isDeleted() && !sibling->journalEntry())
            context->deleteObject(sibling);
}

std::optional<Decimal> Translator::expectedBalanceForAccount(const LedgerAccount* account) const {
    if (!account)
        return std::nullopt;
    const auto found = m_accountBalances.constFind(account->objectId());
    return found == m_accountBalances.cend() ? std::nullopt : std::optional<Decimal>(*found);
}

void Translator::setExpectedBalance(const std::optional<Decimal>& balance, const LedgerAccount* account) {
    if (balance && account)
        m_accountBalances.insert(account->objectId(), *balance);
}

void Translator::removeExpectedBalanceForAccount(const LedgerAccount* account) {
    if (account)
        m_accountBalances.remove(account->objectId());
}

void Translator::fixOrphanedTransactions() {
    ObjectContext* context = m_document ? m_document->managedObjectContext() : nullptr;
    if (!context)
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

#include "translators/ImportCopier.h"
#include "translators/ImportBookIndex.h"
#include "translators/ImportChoices.h"
#include "translators/ImportController.h"
#include "translators/ImportControllerShared.h"

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LegValues.h"
#include "model/Security.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/RelationshipDescription.h"
#include "translators/Translator.h"

#include <cmath>
#include <optional>

namespace wf {

using namespace importcontroller;

void ImportCopier::importObject(ManagedObject* object, const QString& relation) {
    const FourCharCode action = m_choices.actionForObject(object);
    ManagedObject* concerned = nullptr;
    // A copy's values reach the panes with its insertion, once for the slice, rather than setter by setter.
    const Notifying::QuietWhileNew quiet(m_document->managedObjectContext());
    if (action == ImportController::Create) {
        ManagedObject* copy = copyObject(object);
        concerned = copy;
        auto* leg = dynamic_cast<LedgerTransaction*>(object);
        if (relation == Entries && m_choices.autocompletesTransactions() && leg && shouldAutocompleteTransaction(leg))
            if (auto* copiedLeg = dynamic_cast<LedgerTransaction*>(copy))
                if (LedgerTransaction* templateLeg = autocompletionMatchForTransaction(copiedLeg))
                    autocompleteTransaction(copiedLeg, templateLeg);
    } else if (action == ImportController::Merge) {
        ManagedObject* match = m_choices.selectedMatchForObject(object);
        mergeObject(object, match, relation);
        concerned = match;
    }
    if (relation == Entries && concerned)
        markCleared(object, concerned);
}

void ImportCopier::markCleared(ManagedObject*, ManagedObject* concerned) {
    auto* leg = dynamic_cast<LedgerTransaction*>(concerned);
    if (!leg)
        return;
    if (m_choices.clearsImportedTransactions()) {
        if (!leg->clearedDate().isValid())
            leg->setClearedDate(entryDateOf(leg));
    } else {
        leg->setClearedDate(QDateTime());
    }
}

ManagedObject* ImportCopier::copyObject(ManagedObject* object) {
    const EntityDescription* entity = object->entity();
    const Notifying::QuietWhileNew quiet(m_document->managedObjectContext());
    ManagedObject* copy = m_document->managedObjectContext()->insert(entity->name());
    for (const RelationshipDescription* relationship : entity->relationships()) {
        const QString& name = relationship->name();
        if (!relationship->isToMany()) {
            auto* target = object->primitive<ManagedObject*>(name);
            if (!target)
                continue;
            ManagedObject* match = m_choices.selectedMatchForObject(target);
            if (!match && (dynamic_cast<InvestmentTransaction*>(target) || dynamic_cast<Security*>(target) ||
                           dynamic_cast<Currency*>(target)))
                match = copyObject(target);
            if (match)
                copy->setValueForKey(wrap(match), name);
            else if (!dynamic_cast<InvestmentTransaction*>(copy))
                log::warning(QStringLiteral("Warning: a match could not be found and will therefore be cleared when "
                                            "importing the property \"%1\" with values %2.")
                                 .arg(name, target->className()));
        } else {
            for (ManagedObject* member : object->objectsForKey(name))
                if (ManagedObject* match = m_choices.selectedMatchForObject(member))
                    copy->addObjectForKey(name, match);
        }
    }
    QStringList attributes;
    for (const AttributeDescription* attribute : entity->attributes())
        if (!attribute->isTransient() && attribute->name() != u"realizedGain")
            attributes << attribute->name();
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object)) {
        copyLegValues(leg, static_cast<LedgerTransaction*>(copy), attributes);
    } else {
        for (const QString& name : attributes) {
            const QVariant value = object->primitiveValueForKey(name);
            if (!value.isNull() && value.isValid())
                copy->setValueForKey(value, name);
        }
    }
    place(copy, object);
    m_choices.setSelectedMatch(copy, object);
    return copy;
}

void ImportCopier::copyLegValues(LedgerTransaction* imported, LedgerTransaction* copy, QStringList keys) {
    // The import document counts every leg in its home currency. In an account of another currency the copy's
    // base amount is its own amount at the rate, as for a leg entered there; the import's figure is no value of
    // it.
    if (copy->isForeignCurrency())
        keys.removeAll(QStringLiteral("baseCurrencyAmount"));
    // The amount as read, first rounded here, by the currency of the copy's account.
    if (keys.removeAll(QStringLiteral("amount")))
        copy->setAmount(importedAmountOf(imported).toDouble());
    // Otherwise legs copy as the model copies them, over every stored attribute of their entity.
    copyLeg(imported, copy, keys);
}

Decimal ImportCopier::importedAmountOf(const LedgerTransaction* imported) const {
    const std::shared_ptr<const Translator> reader = m_reader.lock();
    AccountingDocument* read = reader ? reader->document() : nullptr;
    if (read && read->managedObjectContext() == imported->managedObjectContext())
        if (const std::optional<Decimal> amount = reader->readAmountOfLeg(imported))
            return *amount;
    return imported->amountValue();
}

void ImportCopier::place(ManagedObject* copy, ManagedObject* original) {
    AccountingLibrary* library = m_document->accountingLibrary();
    if (auto* currency = dynamic_cast<Currency*>(copy)) {
        currency->setIsHomeCurrency(false);
        library->addCurrenciesObject(currency);
    } else if (auto* investment = dynamic_cast<InvestmentTransaction*>(copy)) {
        CapitalGainsManager::sharedCapitalGainsManager().invalidateCapitalGainsObject(investment);
    } else if (auto* entry = dynamic_cast<JournalEntry*>(copy)) {
        library->generalJournal()->addJournalEntriesObject(entry);
    } else if (auto* account = dynamic_cast<LedgerAccount*>(copy)) {
        library->generalLedger()->addAccountsObject(account);
    } else if (auto* leg = dynamic_cast<LedgerTransaction*>(copy)) {
        auto* importedLeg = static_cast<LedgerTransaction*>(original);
        if (auto* entry = dynamic_cast<JournalEntry*>(m_choices.selectedMatchForObject(importedLeg->journalEntry())))
            entry->addTransactionsObject(leg);
        JournalEntry* importedEntry = importedLeg->journalEntry();
        if (const LedgerTransaction* primary = convertingPrimaryOf(importedLeg)) {
            auto* account = dynamic_cast<LedgerAccount*>(m_choices.selectedMatchForObject(primary->account()));
            readInPrimaryCurrency(leg, importedLeg, account ? account->currency() : nullptr);
        }
        if (importedEntry)
            settleRounding(leg, importedLeg);
    } else if (auto* security = dynamic_cast<Security*>(copy)) {
        library->addSecuritiesObject(security);
    } else {
        log::warning(
            QStringLiteral("Warning: copyObject: has no rule for objects of class '%1'.").arg(copy->className()));
    }
}

void ImportCopier::readInPrimaryCurrency(LedgerTransaction* leg, const LedgerTransaction* imported,
                                         const Currency* currency) {
    if (!currency || currency == leg->currency())
        return;
    const bool foreign = leg->isForeignCurrency();
    const Converted figures =
        converted(importedAmountOf(imported), currency, leg->exchangeRateForCurrency(currency), leg->currency(),
                  foreign ? leg->exchangeRateInBaseUnits(leg->currency()) : 1.0, leg->baseCurrency());
    if (!foreign) {
        leg->setAmount(figures.worth.toDouble());
        return;
    }
    // The leg's own amount is that worth at its currency's own rate. The copy was first given the figure as if
    // it were in its own currency, and a value from that: neither says anything of the leg.
    if (figures.amount)
        leg->setAmount(figures.amount->toDouble());
    leg->setCashValue(figures.worth.toDouble());
}

ImportCopier::Converted ImportCopier::converted(const Decimal& read, const Currency* from, const Decimal& fromRate,
                                                const Currency* to, double toRate, const Currency* base) {
    // Rounded as the primary leg's own amount is, so that the two sides of the entry are the same sum.
    const Decimal value = read.rounding(*from);
    // What the sum is worth in the base currency, at the rate the entry holds for the primary leg's currency.
    Converted result{from == base ? value : value.multiplying(fromRate, base), std::nullopt};
    if (to == base)
        result.amount = result.worth;
    else if (toRate != 0.0)
        result.amount = result.worth.dividing(Decimal::fromDouble(toRate), to);
    return result;
}

const LedgerTransaction* ImportCopier::convertingPrimaryOf(const LedgerTransaction* imported) {
    auto* leg = const_cast<LedgerTransaction*>(imported);
    const LedgerTransaction* primary = leg->journalEntry() ? leg->primaryTransaction() : nullptr;
    if (!primary || primary == imported || !primary->account() ||
        UserDefaults::standard().boolForKey(ImportController::SuppressForeignCurrencySplitsKey))
        return nullptr;
    return primary;
}

const Currency* ImportCopier::bookedCurrencyOf(const LedgerAccount* imported) const {
    if (!imported)
        return nullptr;
    if (auto* match = dynamic_cast<LedgerAccount*>(m_choices.selectedMatchForObject(imported)))
        return match->currency();
    // A new account takes the match of its currency.
    const Currency* own = imported->currency();
    if (auto* match = own ? dynamic_cast<Currency*>(m_choices.selectedMatchForObject(own)) : nullptr)
        return match;
    return own;
}

Decimal ImportCopier::bookedAmountOf(const LedgerTransaction* imported) const {
    const Currency* own = bookedCurrencyOf(imported->account());
    const Decimal read = importedAmountOf(imported);
    const LedgerTransaction* primary = convertingPrimaryOf(imported);
    const Currency* from = primary ? bookedCurrencyOf(primary->account()) : nullptr;
    const Ledger* ledger = m_document ? m_document->accountingLibrary()->generalLedger() : nullptr;
    if (!own || !from || from == own || !ledger)
        return own ? read.rounding(*own) : read;
    const Currency* base = ledger->baseCurrency();
    // The entry's rate for the primary leg's currency is the one its copy gets: its rounded worth over its amount.
    Decimal fromRate = Decimal::fromDouble(ledger->exchangeRateInBaseUnits(from));
    const Decimal primaryAmount = importedAmountOf(primary).rounding(*from);
    if (from != base && !primaryAmount.isZero()) {
        const double worth = primaryAmount.multiplying(fromRate, base).toDouble();
        fromRate = Decimal::fromDouble(std::fabs(worth / primaryAmount.toDouble()));
    }
    const Converted figures =
        converted(read, from, fromRate, own, own == base ? 1.0 : ledger->exchangeRateInBaseUnits(own), base);
    return figures.amount ? *figures.amount : read.rounding(*own);
}

void ImportCopier::settleRounding(LedgerTransaction* leg, LedgerTransaction* imported) {
    JournalEntry* entry = leg->journalEntry();
    const JournalEntry* importedEntry = imported->journalEntry();
    if (!entry || !importedEntry)
        return;
    const QList<LedgerTransaction*> legs = entry->transactions();
    const QList<LedgerTransaction*> importedLegs = importedEntry->transactions();
    if (legs.size() != importedLegs.size())
        return;
    // Only once each leg of the imported entry is in, and only in an entry made of them alone.
    const LedgerTransaction* importedPrimary = imported->primaryTransaction();
    LedgerTransaction* primary = nullptr;
    for (const LedgerTransaction* each : importedLegs) {
        auto* copy = each == imported ? leg : dynamic_cast<LedgerTransaction*>(m_choices.selectedMatchForObject(each));
        if (!copy || copy->journalEntry() != entry)
            return;
        if (each == importedPrimary)
            primary = copy;
    }
    const Currency* base = leg->baseCurrency();
    Decimal sum;
    for (const LedgerTransaction* each : legs)
        sum = sum.adding(Decimal::fromDouble(each->baseCurrencyAmount()), base);
    // Lines converted one by one may leave a last unit of the base currency each, never more.
    const Decimal unit(1, base ? -std::max(0, base->decimalPlaces()) : -2, false);
    if (sum.isZero() || sum.abs() > unit * Decimal(int(legs.size())))
        return;
    // A leg whose deal was made in a currency of its own keeps its figures, as it does when balancing.
    const auto canTakeRest = [&](const LedgerTransaction* each) {
        return each != primary && !each->isRealizedGainTransaction() && !each->originalCurrency();
    };
    LedgerTransaction* rest = canTakeRest(leg) ? leg : nullptr;
    for (LedgerTransaction* each : legs)
        if (!rest && canTakeRest(each))
            rest = each;
    if (!rest)
        return;
    // The rest goes to one line, as balancing gives it to the balancing leg.
    if (rest->isForeignCurrency())
        rest->setCashValue(Decimal::fromDouble(rest->cashValue()).subtracting(sum, base).toDouble());
    else
        rest->setAmount(Decimal::fromDouble(rest->amount()).subtracting(sum, base).toDouble());
}

void ImportCopier::mergeObject(ManagedObject* object, ManagedObject* match, const QString& relation) {
    if (!match) {
        copyObject(object);
        return;
    }
    // Every value of a user's currency is a setting the user made (enabled, rate, places, symbol, home); what an
    // import document holds for them are its own defaults. The import only fills what the user's lacks.
    const FourCharCode rule =
        dynamic_cast<Currency*>(match) ? ImportController::Ignore : m_choices.attributeActionForRelation(relation);
    const bool isAccount = dynamic_cast<LedgerAccount*>(object) != nullptr;
    // An imported base amount is the import document's home figure, no value of a leg in another currency.
    const auto* leg = dynamic_cast<LedgerTransaction*>(match);
    const bool foreignLeg = leg && leg->isForeignCurrency();
    for (const AttributeDescription* attribute : object->entity()->attributes()) {
        const QString& name = attribute->name();
        if (attribute->isTransient() || name == u"realizedGain" || (isAccount && name == u"type") ||
            (foreignLeg && name == u"baseCurrencyAmount"))
            continue;
        const QVariant imported = object->primitiveValueForKey(name);
        const QVariant user = match->primitiveValueForKey(name);
        const bool userHas = !user.isNull() && user.isValid();
        const bool importedHas = !imported.isNull() && imported.isValid();
        if (!importedHas)
            continue;
        if (!userHas) {
            match->setValueForKey(imported, name);
        } else if (name == u"name" && Translator::isUntitledName(imported.toString())) {
            // A name the reader made up for an unnamed object says nothing about the user's.
            continue;
        } else if (rule == ImportController::Create) {
            if (imported != user)
                match->setValueForKey(imported, name);
        } else if (rule == ImportController::Merge && user.typeId() == QMetaType::QString &&
                   imported.typeId() == QMetaType::QString &&
                   user.toString().compare(imported.toString(), Qt::CaseInsensitive) != 0) {
            match->setValueForKey(
                QStringLiteral("%1%2 %3").arg(user.toString(), m_choices.appendSeparator(), imported.toString()), name);
        }
    }
}

bool ImportCopier::shouldAutocompleteTransaction(LedgerTransaction* leg) const {
    if (leg->name().isEmpty() || !leg->account())
        return false;
    const JournalEntry* entry = leg->journalEntry();
    const QList<LedgerTransaction*> legs = entry ? entry->transactions() : QList<LedgerTransaction*>{leg};
    if (legs.size() == 1)
        return true;
    return legs.size() == 2 && (!legs[0]->account() || !legs[1]->account());
}

LedgerTransaction* ImportCopier::autocompletionMatchForTransaction(LedgerTransaction* leg) const {
    if (leg->name().isEmpty() || !leg->account())
        return nullptr;
    // The named legs of the user's accounts of the leg's account's name, in the book's order.
    const QString accountName = leg->account()->name();
    if (accountName.isEmpty())
        return nullptr;
    QList<LedgerTransaction*> candidates;
    for (ManagedObject* account : m_index.accountsNamed(accountName))
        for (ManagedObject* object : m_index.rangeWithin(m_index.legsOf(account), QStringLiteral("name"), leg->name()))
            candidates << static_cast<LedgerTransaction*>(object);
    if (candidates.isEmpty())
        return nullptr;
    sortByEntryDate(candidates);
    for (LedgerTransaction* candidate : candidates)
        if (candidate->amount() == leg->amount())
            return candidate;
    return candidates.last();
}

namespace {

// What an autocompleted entry takes of each other leg of its template; the account after the amounts, as
// the balancing expects.
const QStringList& autocompletedLegKeys() {
    static const QStringList keys{"amount",
                                  "cashValue",
                                  "chequeAddressLines",
                                  "capitalGainsMethod",
                                  "memo",
                                  "name",
                                  "originalAmount",
                                  "subordinate",
                                  "transactionType",
                                  "account",
                                  "originalCurrency",
                                  "realizedGain"};
    return keys;
}

} // namespace

void ImportCopier::autocompleteTransaction(LedgerTransaction* leg, LedgerTransaction* templateLeg) {
    JournalEntry* entry = leg->journalEntry();
    JournalEntry* templateEntry = templateLeg->journalEntry();
    if (!entry || !templateEntry)
        return;
    for (LedgerTransaction* other : templateEntry->transactions()) {
        if (other == templateLeg)
            continue;
        const Notifying::QuietWhileNew quiet(entry->managedObjectContext());
        auto* added = entry->managedObjectContext()->insert<LedgerTransaction>(other->entity()->name());
        entry->addTransactionsObject(added);
        copyLeg(other, added, autocompletedLegKeys());
    }
    leg->autobalance();
}

} // namespace wf

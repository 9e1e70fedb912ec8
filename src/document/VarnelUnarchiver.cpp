/*
 * Imports a previous-generation typed-stream archive into an existing document. decodeRoot sets up
 * a reader and registers a decoder for each archive class; decoding the root then drives the
 * import, as the decoder of an importing class makes a LegacyObject, reads its property dictionary
 * and hands that to copyToDocument. importedObjectInDocument makes the model object on first
 * demand, so one that is referred to before its own properties are read already has its target.
 * Capital gain calculations are off while the archive is read, and the gains are rebuilt
 * afterwards from the legs the root lists.
 */
#include "document/VarnelUnarchiver.h"

#include "document/AccountingDocument.h"
#include "foundation/FourCharCodeFormatting.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Calendar.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "platform/core/Exception.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/Log.h"
#include "platform/core/TypedStreamReader.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <cmath>

namespace wf {

namespace {

const QString AbstractImport = QStringLiteral("Attempt to access abstract importedObject method.");

// Dereferences the document's context without a check, so the target document must have one for
// the whole import.
ObjectContext& contextOf(VarnelUnarchiver& u) { return *u.targetDocument().managedObjectContext(); }
AccountingLibrary* libraryOf(VarnelUnarchiver& u) { return u.targetDocument().accountingLibrary(); }

// ---- The archive classes that make entities

class KXCurrency : public LegacyObject {
public:
    KXCurrency() : LegacyObject(QStringLiteral("KXCurrency")) {}
    ManagedObject* importedObjectInDocument(VarnelUnarchiver& u) override {
        // Made and added to the library on the first call, then returned from m_imported:
        // accounts, legs and securities that name the same archive currency share one Currency,
        // whichever of them is read first.
        if (!m_imported) {
            auto* currency = contextOf(u).insert<Currency>(Currency::EntityName);
            libraryOf(u)->addCurrenciesObject(currency);
            m_imported = currency;
        }
        return m_imported;
    }
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) override {
        auto* currency = static_cast<Currency*>(importedObjectInDocument(u));
        if (p.contains("currencyCode"))
            currency->setCurrencyCode(u.text(p, "currencyCode"));
        if (p.contains("currencySymbol"))
            currency->setCurrencySymbol(u.text(p, "currencySymbol"));
        // A rate that is missing, zero, negative or not finite leaves the currency's own rate as
        // it is.
        if (const auto rate = u.number(p, "currentRate"); rate && std::isfinite(*rate) && *rate > 0)
            currency->setExchangeRate(*rate);
        // The range test also turns away NaN, which keeps the cast to int defined; a fraction is
        // cut, so 2.7 becomes 2.
        if (const auto places = u.number(p, "decimalPlaces"); places && *places >= 0 && *places <= 8)
            currency->setDecimalPlaces(int(*places));
        if (const auto enabled = u.boolean(p, "isEnabled"))
            currency->setEnabled(*enabled);
        if (p.contains("name"))
            currency->setName(u.text(p, "name"));
        return currency;
    }
};

// Passes null through, so it can wrap a lookup directly. The cast holds only for an object of
// class KXCurrency, which callers ensure by asking VarnelUnarchiver::object for that class name.
Currency* currencyOf(VarnelUnarchiver& u, LegacyObject* object) {
    return object ? static_cast<Currency*>(object->importedObjectInDocument(u)) : nullptr;
}

class KXAccount : public LegacyObject {
public:
    KXAccount() : LegacyObject(QStringLiteral("KXAccount")) {}
    ManagedObject* importedObjectInDocument(VarnelUnarchiver& u) override {
        if (!m_imported) {
            auto* account = contextOf(u).insert<LedgerAccount>(LedgerAccount::EntityName);
            // The home currency is a starting value. copyToDocument replaces it when the archive
            // names a currency, and KXContent moves the accounts still on it if the home currency
            // itself changes.
            account->setCurrency(libraryOf(u)->homeCurrency());
            m_imported = account;
        }
        return m_imported;
    }
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) override {
        auto* account = static_cast<LedgerAccount*>(importedObjectInDocument(u));
        if (p.contains("accountCode"))
            account->setAccountCode(u.text(p, "accountCode"));
        if (p.contains("accountNumber"))
            account->setAccountNumber(u.text(p, "accountNumber"));
        if (Currency* currency = currencyOf(u, u.object(p, "currency", "KXCurrency")))
            account->setCurrency(currency);
        else
            u.warn(QStringLiteral("Warning: VarnelCoder unable to determine currency for account \"%1\"; using home "
                                  "currency.")
                       .arg(u.text(p, "name")));
        // Archives with a class version below 2 keep this text under another key; the version was
        // stored on the object before copyToDocument was called.
        const QString description =
            classVersion < 2 ? QStringLiteral("longDescription") : QStringLiteral("description");
        if (p.contains(description))
            account->setAccountDescription(u.text(p, description));
        if (p.contains("name"))
            account->setName(u.text(p, "name"));
        // An account joins the general ledger when its own properties are copied, not when it is
        // first referred to. One that already has a ledger stays there.
        if (!account->ledger())
            libraryOf(u)->generalLedger()->addAccountsObject(account);
        if (p.contains("ofxAccountID"))
            account->setOfxID(u.text(p, "ofxAccountID"));
        if (p.contains("ofxBankID"))
            account->setOfxBankID(u.text(p, "ofxBankID"));
        if (p.contains("ofxBranchID"))
            account->setOfxBranchID(u.text(p, "ofxBranchID"));
        // A code outside the four tested becomes OtherAsset, while a missing or unreadable code
        // leaves the account's type untouched.
        if (const auto type = u.code(p, "type")) {
            FourCharCode mapped = AccountType::OtherAsset;
            if (*type == fourCC("Eqty"))
                mapped = AccountType::Equity;
            else if (*type == fourCC("Expn"))
                mapped = AccountType::Expense;
            else if (*type == fourCC("Lblt"))
                mapped = AccountType::OtherLiability;
            else if (*type == fourCC("Rvnu"))
                mapped = AccountType::Income;
            account->setType(mapped);
        }
        return account;
    }
};

class KXJournalTransaction : public LegacyObject {
public:
    KXJournalTransaction() : LegacyObject(QStringLiteral("KXJournalTransaction")) {}
    ManagedObject* importedObjectInDocument(VarnelUnarchiver& u) override {
        if (!m_imported) {
            auto* entry = contextOf(u).insert<JournalEntry>(JournalEntry::EntityName);
            // The entry joins the general journal as soon as it is made, so a leg that names its
            // owner early is attached to an entry already in the journal.
            libraryOf(u)->generalJournal()->addJournalEntriesObject(entry);
            m_imported = entry;
        }
        return m_imported;
    }
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) override;
};

class KXAccountingEntry : public LegacyObject {
public:
    KXAccountingEntry() : LegacyObject(QStringLiteral("KXAccountingEntry")) {}
    ManagedObject* importedObjectInDocument(VarnelUnarchiver& u) override {
        // A new leg belongs to nothing yet: its journal entry and account are set in
        // copyToDocument, from the "owner" and "account" properties.
        if (!m_imported)
            m_imported = contextOf(u).insert<LedgerTransaction>(LedgerTransaction::EntityName);
        return m_imported;
    }
    // Null until importedObjectInDocument has run once, which is why commitCurrencyAmount tests
    // it.
    LedgerTransaction* leg() const { return static_cast<LedgerTransaction*>(m_imported); }

    // A foreign amount arrives in two halves: the number from the KXCurrencyTranslation, the side
    // from this leg's own "type". Either object may be copied first, so the number waits here with
    // a flag, and whichever copy comes second commits it.
    double currencyAmount = 0;
    bool currencyAmountIsValid = false;
    FourCharCode currencyAmountSide = fourCC("None");
    void setCurrencyAmount(double amount) {
        currencyAmount = amount;
        currencyAmountIsValid = true;
    }
    // The amount in the account's currency, its sign set by the side; needs the leg's account.
    void commitCurrencyAmount(VarnelUnarchiver& u) {
        LedgerTransaction* l = leg();
        if (!l || !l->account())
            return;
        // The side decides the sign: a Dbit of -50 becomes 50 and a Crdt of 50 becomes -50, while
        // the side None leaves the number as it came. The flip is made for every account, but the
        // warning is left out for accounts of the liability class.
        double amount = currencyAmount;
        if ((currencyAmountSide == fourCC("Dbit") && amount < 0) ||
            (currencyAmountSide == fourCC("Crdt") && amount > 0)) {
            amount = -amount;
            if (l->account()->accountClass() != AccountType::LiabilityClass) {
                const JournalEntry* entry = l->journalEntry();
                u.warn(QStringLiteral("Warning: A foreign currency transaction's amount needs to be negated. (Account: "
                                      "%1, Name: %2, Date: %3, Amount: %4")
                           .arg(l->account()->name(), l->name(),
                                entry ? entry->date().toString(Qt::ISODate) : QString(),
                                QString::number(amount, 'f', 2)));
            }
        }
        l->setAmount(amount);
    }
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) override {
        LedgerTransaction* l = static_cast<LedgerTransaction*>(importedObjectInDocument(u));
        // Journal entry and account are linked before the amounts, since commitCurrencyAmount
        // gives up on a leg without an account and its warning quotes the entry's date.
        if (LegacyObject* owner = u.object(p, "owner", "KXJournalTransaction"))
            l->setJournalEntry(static_cast<JournalEntry*>(owner->importedObjectInDocument(u)));
        if (LegacyObject* account = u.object(p, "account", "KXAccount"))
            l->setAccount(static_cast<LedgerAccount*>(account->importedObjectInDocument(u)));
        const std::optional<quint32> type = u.code(p, "type");
        // Without a translation the one amount serves in both currencies: 80 with type Crdt is
        // stored as -80 twice, and with any other type, or none, it keeps its sign.
        if (!u.object(p, "currencyTranslation", "KXCurrencyTranslation")) {
            if (const auto amount = u.number(p, "amount"); amount && std::isfinite(*amount)) {
                const double signed_ = type && *type == fourCC("Crdt") ? -*amount : *amount;
                l->setBaseCurrencyAmount(signed_);
                l->setAmount(signed_);
            }
        } else {
            // Codes other than Crdt and Dbit are reduced to None, so they cannot flip the amount's
            // sign.
            currencyAmountSide = !type                     ? fourCC("None")
                                 : *type == fourCC("Crdt") ? fourCC("Crdt")
                                 : *type == fourCC("Dbit") ? fourCC("Dbit")
                                                           : fourCC("None");
            // True when the translation was copied before this leg. If not, the translation finds
            // the leg's account set and commits the amount itself.
            if (currencyAmountIsValid)
                commitCurrencyAmount(u);
        }
        if (p.contains("chequeNumber"))
            l->setChequeNumber(u.text(p, "chequeNumber"));
        if (const auto cleared = u.date(p, "date"))
            l->setClearedDate(*cleared);
        if (const auto subordinate = u.boolean(p, "isSubordinate"))
            l->setSubordinate(*subordinate);
        if (p.contains("memo"))
            l->setMemo(u.text(p, "memo"));
        if (p.contains("name"))
            l->setName(u.text(p, "name"));
        if (p.contains("ofxFitID"))
            l->setOfxID(u.text(p, "ofxFitID"));
        if (const auto original = u.number(p, "originalAmount"); original && std::isfinite(*original)) {
            // Kept as the older program kept it: single precision, with the leg's sign.
            double value = double(float(*original));
            // Relies on the amount set above: an original amount of 20 on a leg of -25 is stored
            // as -20. Moving this block ahead of the amounts would lose the sign.
            if (l->amount() < 0)
                value = -value;
            l->setOriginalAmount(value);
        }
        if (Currency* original = currencyOf(u, u.object(p, "originalCurrency", "KXCurrency")))
            l->setOriginalCurrency(original);
        if (p.contains("refNum"))
            l->setRefNum(u.text(p, "refNum"));
        // A leg marked as not editable gets the type RlGn whatever its own transactionType says.
        // decodeContent looks for that type and deletes such legs when they are in the home
        // currency.
        const std::optional<bool> editable = u.boolean(p, "isEditable");
        if (editable && !*editable)
            l->setTransactionType(fourCC("RlGn"));
        else if (const auto transactionType = u.code(p, "transactionType"))
            l->setTransactionType(*transactionType);
        return l;
    }
};

ManagedObject* KXJournalTransaction::copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) {
    auto* entry = static_cast<JournalEntry*>(importedObjectInDocument(u));
    if (p.contains("explanation"))
        entry->setExplanation(u.text(p, "explanation"));
    const std::optional<QDateTime> day = u.date(p, "date");
    if (day)
        entry->setDate(*day);
    if (classVersion < 2) {
        // The older archives kept the legs' fields on the transaction.
        for (LegacyObject* o : u.objects(p, "accountingEntries", "KXAccountingEntry")) {
            // The leg is made here if nothing has asked for it yet. If its own properties were
            // copied already, the values below replace them.
            auto* leg = static_cast<LedgerTransaction*>(o->importedObjectInDocument(u));
            if (p.contains("chequeNumber"))
                leg->setChequeNumber(u.text(p, "chequeNumber"));
            if (p.contains("memo"))
                leg->setMemo(u.text(p, "memo"));
            if (p.contains("refNum"))
                leg->setRefNum(u.text(p, "refNum"));
            if (const auto cleared = u.date(p, "clearedDate"))
                leg->setClearedDate(*cleared);
            // On the transaction this key holds the transaction type; on a KXAccountingEntry the
            // same key holds the side, Dbit or Crdt.
            if (const auto type = u.code(p, "type"))
                leg->setTransactionType(*type);
            if (p.contains("explanation"))
                leg->setName(u.text(p, "explanation"));
            // Only the presence of "status" counts, not its value. It is tested after
            // "clearedDate", so when both are there the transaction's own date wins.
            if (p.contains("status") && day)
                leg->setClearedDate(*day);
        }
    }
    return entry;
}

class KXCurrencyTranslation : public LegacyObject {
public:
    KXCurrencyTranslation() : LegacyObject(QStringLiteral("KXCurrencyTranslation")) {}
    // It has no entity of its own: it fills its owner's leg.
    ManagedObject* importedObjectInDocument(VarnelUnarchiver&) override { return nullptr; }
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) override {
        // The class name check in object and this cast agree, since make builds a
        // KXAccountingEntry for that name. Without an owner there is no leg to fill, and nothing
        // is imported.
        auto* owner = dynamic_cast<KXAccountingEntry*>(u.object(p, "owner", "KXAccountingEntry"));
        if (!owner)
            return nullptr;
        const double units = u.number(p, "units").value_or(0);
        const double price = u.number(p, "unitPrice").value_or(0);
        // The units are the amount in the account's currency, and units times price the amount in
        // the base currency: 100 units at 1.25 give 100 and 125, and the type Sell turns them into
        // -100 and -125. A missing units or unitPrice counts as 0.
        double base = units * price;
        double currency = units;
        if (const auto type = u.code(p, "type"); type && *type == fourCC("Sell")) {
            base = -base;
            currency = -currency;
        }
        // Tested after the multiplication, because two finite numbers can still overflow to
        // infinity. Returning here leaves the leg without either amount from this translation.
        if (!std::isfinite(base) || !std::isfinite(currency)) {
            u.warn(QStringLiteral("Warning: a currency translation's amount is not a number; skipped."));
            return nullptr;
        }
        auto* leg = static_cast<LedgerTransaction*>(owner->importedObjectInDocument(u));
        // The base amount goes in as a primitive, using the value willSetBaseCurrencyAmount
        // returns. The amount in the account's currency takes the separate route below, as its
        // sign still depends on the leg's side.
        leg->setPrimitiveValueForKey(leg->willSetBaseCurrencyAmount(base), LedgerTransaction::Key::baseCurrencyAmount);
        owner->setCurrencyAmount(currency);
        // No account yet means the leg's own properties have not been copied; its copyToDocument
        // then commits the amount, with the side known.
        if (leg->account())
            owner->commitCurrencyAmount(u);
        return nullptr;
    }
};

class KXInvestmentJournal : public LegacyObject {
public:
    KXInvestmentJournal() : LegacyObject(QStringLiteral("KXInvestmentJournal")) {}
    ManagedObject* importedObjectInDocument(VarnelUnarchiver& u) override {
        if (!m_imported) {
            // Each investment journal becomes one StockSecurity, which starts in the home currency
            // just as an account does and is moved along with it by KXContent.
            auto* security = contextOf(u).insert<Security>(QStringLiteral("StockSecurity"));
            security->setCurrency(libraryOf(u)->homeCurrency());
            libraryOf(u)->addSecuritiesObject(security);
            m_imported = security;
        }
        return m_imported;
    }
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) override {
        auto* security = static_cast<Security*>(importedObjectInDocument(u));
        if (Currency* currency = currencyOf(u, u.object(p, "currency", "KXCurrency")))
            security->setCurrency(currency);
        else
            u.warn(QStringLiteral("Warning: VarnelCoder unable to determine currency for investment journal \"%1\"; "
                                  "using home currency.")
                       .arg(u.text(p, "name")));
        if (p.contains("name"))
            security->setName(u.text(p, "name"));
        // The type codes that KXAccount maps cannot yield Investment; being named as a journal's
        // market account is what gives an account that type.
        if (LegacyObject* market = u.object(p, "marketAccount", "KXAccount"))
            static_cast<LedgerAccount*>(market->importedObjectInDocument(u))->setType(AccountType::Investment);
        return security;
    }
};

// An order names no leg in the archive: it cannot become an investment transaction, and is counted instead.
class KXInvestmentOrder : public LegacyObject {
public:
    KXInvestmentOrder() : LegacyObject(QStringLiteral("KXInvestmentOrder")) {}
    ManagedObject* importedObjectInDocument(VarnelUnarchiver&) override { return nullptr; }
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap&) override {
        // Counted rather than warned about one by one: decodeContent turns the total into a single
        // warning.
        ++u.skippedInvestmentOrders;
        return nullptr;
    }
};

// Sets one attribute by key and turns a refusal, raised as an Exception, into a warning, so that a
// bad value costs that attribute and not the rest of the import. An invalid value is passed over
// silently.
void setChecked(VarnelUnarchiver& u, ManagedObject* object, const QString& key, const QVariant& value) {
    if (!value.isValid())
        return;
    try {
        object->setValueForKey(value, key);
    } catch (const Exception& e) {
        u.warn(QStringLiteral("Warning: \"%1\" of %2 skipped: %3").arg(key, object->entity()->name(), e.reason()));
    }
}

class KXCalendarEvent : public LegacyObject {
public:
    KXCalendarEvent() : LegacyObject(QStringLiteral("KXCalendarEvent")) {}
    ManagedObject* importedObjectInDocument(VarnelUnarchiver& u) override {
        // Inserted by entity name and handled as a plain ManagedObject, so the values go in by key
        // through setChecked instead of through typed setters.
        if (!m_imported)
            m_imported = contextOf(u).insert(QStringLiteral("CalendarEvent"));
        return m_imported;
    }
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) override {
        ManagedObject* event = importedObjectInDocument(u);
        if (p.contains("alarmEmail"))
            setChecked(u, event, "alarmEmail", u.text(p, "alarmEmail"));
        // Narrowed to single precision and widened again, so 0.1 is stored as about 0.100000001.
        if (const auto interval = u.number(p, "alarmInterval"); interval && std::isfinite(*interval))
            setChecked(u, event, "alarmInterval", double(float(*interval)));
        if (p.contains("alarmPath"))
            setChecked(u, event, "alarmPath", u.text(p, "alarmPath"));
        if (p.contains("alarmSound"))
            setChecked(u, event, "alarmSound", u.text(p, "alarmSound"));
        if (const auto type = u.number(p, "alarmType"))
            setChecked(u, event, "alarmType", qint64(*type));
        const QList<Calendar*> calendars = libraryOf(u)->calendars();
        // The archive's own calendars are dropped, so the event goes into the library's first
        // calendar, unless it has one already. With no calendars in the library it is left
        // without.
        if (!calendars.isEmpty() && !event->primitive<ManagedObject*>(QStringLiteral("calendar")))
            event->setValueForKey(objectValue(calendars.first()), QStringLiteral("calendar"));
        if (const auto day = u.date(p, "date"))
            setChecked(u, event, "date", *day);
        if (p.contains("description"))
            setChecked(u, event, "userDescription", u.text(p, "description"));
        if (const auto frequency = u.number(p, "frequency"))
            setChecked(u, event, "frequency", qint64(*frequency));
        if (const auto iterations = u.number(p, "iterations"))
            setChecked(u, event, "iterations", qint64(*iterations));
        if (p.contains("name"))
            setChecked(u, event, "name", u.text(p, "name"));
        return event;
    }
};

class KXScheduledTransaction : public LegacyObject {
public:
    KXScheduledTransaction() : LegacyObject(QStringLiteral("KXScheduledTransaction")) {}
    ManagedObject* importedObjectInDocument(VarnelUnarchiver& u) override {
        if (!m_imported)
            m_imported = contextOf(u).insert(QStringLiteral("ScheduledTransaction"));
        return m_imported;
    }
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) override {
        ManagedObject* scheduled = importedObjectInDocument(u);
        if (LegacyObject* account = u.object(p, "account", "KXAccount"))
            setChecked(u, scheduled, "account", objectValue(account->importedObjectInDocument(u)));
        // Kept outside the block because the sign of the original amount is taken from it further
        // down. When the archive gives no usable amount it stays 0, and the original amount is
        // then not negated.
        double amount = 0;
        if (const auto value = u.number(p, "amount"); value && std::isfinite(*value)) {
            const auto side = u.code(p, "doubleEntrySide");
            amount = side && *side == fourCC("Crdt") ? -*value : *value;
            setChecked(u, scheduled, "amount", amount);
        }
        if (LegacyObject* event = u.object(p, "calendarEvent", "KXCalendarEvent"))
            setChecked(u, scheduled, "calendarEvent", objectValue(event->importedObjectInDocument(u)));
        if (p.contains("chequeNumber"))
            setChecked(u, scheduled, "chequeNumber", u.text(p, "chequeNumber"));
        const std::optional<bool> subordinate = u.boolean(p, "isSubordinate");
        // Three outcomes: a subordinate transaction gets index 0, one marked as not subordinate
        // gets -1, and without the property the index is left alone.
        if (subordinate)
            setChecked(u, scheduled, "subordinateIndex", *subordinate ? 0 : -1);
        if (p.contains("memo"))
            setChecked(u, scheduled, "memo", u.text(p, "memo"));
        QString name = u.text(p, "name");
        // A subordinate transaction without a name borrows its parent's, provided the parent link
        // is already set at this point; otherwise no name is written.
        if (name.isEmpty() && subordinate && *subordinate)
            if (auto* parent = scheduled->primitive<ManagedObject*>(QStringLiteral("parentTransaction")))
                name = parent->primitiveValueForKey(QStringLiteral("name")).toString();
        if (!name.isEmpty())
            setChecked(u, scheduled, "name", name);
        // Follows the sign of the amount above: with an amount of -30, an original amount of 25 is
        // stored as -25.
        if (const auto original = u.number(p, "originalAmount"); original && std::isfinite(*original))
            setChecked(u, scheduled, "originalAmount",
                       amount < 0 ? -double(float(*original)) : double(float(*original)));
        if (Currency* original = currencyOf(u, u.object(p, "originalCurrency", "KXCurrency")))
            setChecked(u, scheduled, "originalCurrency", objectValue(original));
        if (p.contains("refNum"))
            setChecked(u, scheduled, "refNum", u.text(p, "refNum"));
        if (const auto type = u.code(p, "type"))
            setChecked(u, scheduled, "transactionType", qint64(*type));
        return scheduled;
    }
};

// The root: everything is imported as its dictionary is read; then the home currency and the realised gains.
class KXContent : public LegacyObject {
public:
    KXContent() : LegacyObject(QStringLiteral("KXContent")) {}
    ManagedObject* importedObjectInDocument(VarnelUnarchiver&) override { return nullptr; }
    // Runs after the root's dictionary has been read, and so after the objects inside it were
    // copied; the accounts and securities to be moved to the new home currency exist by then.
    ManagedObject* copyToDocument(VarnelUnarchiver& u, const QVariantMap& p) override {
        const QString homeKey = classVersion < 2 ? QStringLiteral("baseCurrency") : QStringLiteral("homeCurrency");
        AccountingLibrary* library = libraryOf(u);
        Currency* oldHome = library->homeCurrency();
        Currency* newHome = currencyOf(u, u.object(p, homeKey, "KXCurrency"));
        // Without a usable home currency the document keeps the one it was made with.
        if (newHome && newHome != oldHome) {
            ObjectContext& context = contextOf(u);
            // Currencies are compared as objects, not by code: if the document and the archive
            // both use EUR there are still two Currency objects, and the archive's replaces the
            // document's. Accounts come from a fetch on the context, so one that has not joined
            // the ledger is moved too.
            for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerAccount::EntityName)))
                if (static_cast<LedgerAccount*>(o)->currency() == oldHome)
                    static_cast<LedgerAccount*>(o)->setCurrency(newHome);
            for (Security* security : library->securities())
                if (security->currency() == oldHome)
                    security->setCurrency(newHome);
            library->setHomeCurrency(newHome);
            if (Ledger* ledger = library->generalLedger())
                ledger->setBaseCurrency(newHome);
            // The old currency goes last, once accounts, securities, library and ledger refer to
            // the new one; deleting it earlier would take it from under objects that still use it.
            if (oldHome) {
                library->removeCurrenciesObject(oldHome);
                context.deleteObject(oldHome);
            }
        }
        QList<LedgerTransaction*> legs;
        // Uses importedObject, which does not make a leg on demand, so an entry that never got one
        // is passed over rather than given an empty leg.
        for (LegacyObject* o : u.objects(p, "entries", "KXAccountingEntry"))
            if (auto* leg = static_cast<LedgerTransaction*>(o->importedObject()))
                legs << leg;
        m_legs = legs;
        return nullptr;
    }
    // The legs listed by the root, in the archive's order. decodeContent works through them once
    // capital gain calculations are on again.
    QList<LedgerTransaction*> m_legs;
};

// Classes whose content is one object, read and dropped.
const char* const DroppedClasses[] = {"KXCalendar",
                                      "KXJournal",
                                      "KXLedger",
                                      "KXLotAllocation",
                                      "KXMarketObject",
                                      "KXMarketOrder",
                                      "KXPresentation",
                                      "KXJournalPresentation",
                                      "KXLedgerPresentation",
                                      "KXPortfolioPresentation",
                                      "KXOutlineItem",
                                      "KXOutlineContainer",
                                      "KXOutlineRoot",
                                      "KXGroupObject",
                                      "KXBalance"};

} // namespace

// Reached for objects of plain LegacyObject type, such as the dropped classes, when something asks
// them for a model object. It raises instead of returning null, and decodeContent reports the
// exception as a failed import.
ManagedObject* LegacyObject::importedObjectInDocument(VarnelUnarchiver&) {
    Exception::raise(ExceptionName::InvalidArgument, AbstractImport);
}

// By default nothing is copied; classes that carry data into the document override this.
ManagedObject* LegacyObject::copyToDocument(VarnelUnarchiver&, const QVariantMap&) { return nullptr; }

VarnelUnarchiver::VarnelUnarchiver(const QByteArray& data, AccountingDocument& target)
    : m_data(data), m_target(target) {}

VarnelUnarchiver::~VarnelUnarchiver() = default;

void VarnelUnarchiver::warn(const QString& line) {
    // The count goes on past the limit although lines are no longer kept or logged;
    // logUnkeptWarnings takes the excess from it.
    if (++m_warningCount > KeptWarnings)
        return;
    m_warnings << line;
    log::warning(line);
}

void VarnelUnarchiver::logUnkeptWarnings() const {
    if (m_warningCount > KeptWarnings)
        log::warning(
            QStringLiteral("Warning: %1 more values of the archive were skipped.").arg(m_warningCount - KeptWarnings));
}

quint32 VarnelUnarchiver::classVersion(const QString& name) const {
    // Answers 0 both before a reader exists and for a class the reader has no version for, so
    // callers treat an unknown version as the oldest.
    return m_reader ? m_reader->classVersion(name).value_or(0) : 0;
}

LegacyObject* VarnelUnarchiver::make(const QString& className) {
    std::unique_ptr<LegacyObject> made;
    if (className == "KXContent")
        made = std::make_unique<KXContent>();
    else if (className == "KXAccount")
        made = std::make_unique<KXAccount>();
    else if (className == "KXAccountingEntry")
        made = std::make_unique<KXAccountingEntry>();
    else if (className == "KXCurrency")
        made = std::make_unique<KXCurrency>();
    else if (className == "KXCurrencyTranslation")
        made = std::make_unique<KXCurrencyTranslation>();
    else if (className == "KXJournalTransaction")
        made = std::make_unique<KXJournalTransaction>();
    else if (className == "KXInvestmentJournal")
        made = std::make_unique<KXInvestmentJournal>();
    else if (className == "KXInvestmentOrder")
        made = std::make_unique<KXInvestmentOrder>();
    else if (className == "KXCalendarEvent")
        made = std::make_unique<KXCalendarEvent>();
    else if (className == "KXScheduledTransaction")
        made = std::make_unique<KXScheduledTransaction>();
    else
        made = std::make_unique<LegacyObject>(className);
    // m_objects owns each object made, and the raw pointers handed to the reader stay good as the
    // list grows, because only the owning pointers move. They last as long as the list keeps them.
    m_objects.push_back(std::move(made));
    return m_objects.back().get();
}

void VarnelUnarchiver::registerClasses() {
    const auto propertyDecoder = [this](const QString& className) {
        TypedStreamClassDecoder d;
        // create makes the object without reading any of its properties, and decode receives it
        // afterwards. That lets a leg and its translation, which name each other, refer to an
        // object whose dictionary is still being read.
        d.create = [this, className](const TypedStreamClass&) { return objectValue(make(className)); };
        d.decode = [this, className](TypedStreamReader& reader, const TypedStreamClass& cls,
                                     const QVariant& created) -> QVariant {
            auto* object = objectAs<LegacyObject>(created);
            if (!object)
                return {};
            // Set before copyToDocument, which chooses property names by it.
            object->classVersion = quint32(cls.version);
            // Noted before the dictionary is read; decodeContent later requires the archive's root
            // to be this same object.
            if (className == "KXContent")
                setContent(object);
            QVariant first = reader.decodeObject();
            if (reader.failed())
                return {};
            // Only a valid value of another type is an error. An invalid one passes and becomes an
            // empty dictionary, so copyToDocument still runs.
            if (first.isValid() && first.metaType() != QMetaType::fromType<QVariantMap>()) {
                reader.fail(TypedStreamError::TypeMismatch,
                            QStringLiteral("%1 holds no property dictionary").arg(className));
                return {};
            }
            QVariantMap properties = first.toMap();
            const quint32 version = quint32(cls.version);
            // A currency of version 0 is followed by one more object. It is read and discarded so
            // that the reader stands at the end of this object's content; without that, the next
            // read would start in the wrong place.
            if (className == "KXCurrency" && version == 0)
                reader.decodeObject();
            // These older forms spread their properties over two dictionaries, and both must be
            // read to keep the stream in step. For the investment journal the root's version has
            // to be 0 as well as its own being below 2.
            const bool mergesSecond =
                (className == "KXInvestmentJournal" && version < 2 && classVersion(QStringLiteral("KXContent")) == 0) ||
                (className == "KXInvestmentOrder" && version == 0);
            if (mergesSecond) {
                const QVariantMap second = reader.decodeObject().toMap();
                // insert replaces an existing key, so where both dictionaries hold a property the
                // second one wins.
                for (auto it = second.begin(); it != second.end(); ++it)
                    properties.insert(it.key(), it.value());
            }
            if (reader.failed())
                return {};
            // Called only once this object's content has been read without failure. Its result is
            // ignored: the reader is given the LegacyObject, and the model object is reached
            // through that.
            object->copyToDocument(*this, properties);
            return created;
        };
        return d;
    };
    for (const char* name : {"KXContent", "KXAccount", "KXAccountingEntry", "KXCurrency", "KXCurrencyTranslation",
                             "KXJournalTransaction", "KXInvestmentJournal", "KXInvestmentOrder"})
        m_reader->registerClass(QString::fromLatin1(name), propertyDecoder(QString::fromLatin1(name)));
    // The older program's own names for these.
    m_reader->registerClass(QStringLiteral("KXCalendarEvent"), propertyDecoder(QStringLiteral("KXCalendarEvent")));
    // The alias is decoded under the KX name, so the object's className matches what object and
    // objects ask for and scheduled transactions can find their event.
    m_reader->registerClass(QStringLiteral("CalendarEvent"), propertyDecoder(QStringLiteral("KXCalendarEvent")));
    m_reader->registerClass(QStringLiteral("KXScheduledTransaction"),
                            propertyDecoder(QStringLiteral("KXScheduledTransaction")));
    m_reader->registerClass(QStringLiteral("ScheduledTransaction"),
                            propertyDecoder(QStringLiteral("KXScheduledTransaction")));
    for (const char* name : DroppedClasses) {
        const QString className = QString::fromLatin1(name);
        TypedStreamClassDecoder d;
        d.create = [this, className](const TypedStreamClass&) { return objectValue(make(className)); };
        d.decode = [](TypedStreamReader& reader, const TypedStreamClass&, const QVariant& created) {
            // The content is decoded although the object itself is dropped: objects nested in it
            // are imported by their own decoders, and the stream has to be read past it anyway.
            reader.decodeObject();
            return created;
        };
        m_reader->registerClass(className, d);
        if (className == "KXCalendar")
            m_reader->registerClass(QStringLiteral("Calendar"), d);
    }
    // A Database has no content read at all; the placeholder object only gives references to it
    // something to point at.
    TypedStreamClassDecoder database;
    database.create = [this](const TypedStreamClass&) { return objectValue(make(QStringLiteral("Database"))); };
    database.decode = [](TypedStreamReader&, const TypedStreamClass&, const QVariant& created) { return created; };
    m_reader->registerClass(QStringLiteral("Database"), database);
}

bool VarnelUnarchiver::isPreviousGenerationArchive(const QByteArray& data) {
    // The root's class is read without its content: a decoder that stops at once.
    TypedStreamReader reader(data);
    bool root = false;
    TypedStreamClassDecoder probe;
    probe.decode = [&root](TypedStreamReader& r, const TypedStreamClass&, const QVariant&) -> QVariant {
        root = true;
        // The failure is deliberate and merely stops the reading. Only the flag is returned, so
        // the reader's error state does not matter here.
        r.fail(TypedStreamError::TypeMismatch, QStringLiteral("probe"));
        return {};
    };
    reader.registerClass(QStringLiteral("KXContent"), probe);
    reader.decodeObject();
    return root;
}

bool VarnelUnarchiver::isPreviousGenerationFile(const QString& path) {
    // A file that PersistentStore recognises is answered at once, without being read into memory.
    if (PersistentStore::detect(path) != StoreKind::Unknown)
        return false;
    QFile file(path);
    // Bounded: a previous-generation document is read whole, and none was ever this large.
    constexpr qint64 Largest = 256 * 1024 * 1024;
    // The size is tested before opening, and a file of exactly the limit, 268435456 bytes, is
    // still read. Too large and unreadable both give false, with no reason reported.
    if (file.size() > Largest || !file.open(QIODevice::ReadOnly))
        return false;
    return isPreviousGenerationArchive(file.readAll());
}

bool VarnelUnarchiver::decodeRoot(Error* error) {
    // The result is held back so that the number of unkept warnings is logged on failure as well
    // as on success.
    const bool decoded = decodeContent(error);
    logUnkeptWarnings();
    return decoded;
}

bool VarnelUnarchiver::decodeContent(Error* error) {
    // The reader has to exist before registerClasses, which registers on it and whose decoders ask
    // it for class versions.
    m_reader = std::make_unique<TypedStreamReader>(m_data);
    registerClasses();
    CapitalGainsManager& gains = CapitalGainsManager::sharedCapitalGainsManager();
    QVariant root;
    // Switched off so that gains are not worked out from half-read legs. Both ways out of the
    // decoding below must switch it on again; a new early return between them would leave it off.
    gains.disableCapitalGainCalculations();
    try {
        root = m_reader->decodeObject();
    } catch (const Exception& e) {
        gains.enableCapitalGainCalculations();
        setError(error,
                 Error::withDescription(ErrorDomain::TypedStream, int(TypedStreamError::TypeMismatch), e.reason()));
        return false;
    }
    gains.enableCapitalGainCalculations();
    // The reader reports damaged data by its own failed state and not by an exception, so both are
    // checked.
    if (m_reader->failed()) {
        setError(error, m_reader->error());
        return false;
    }
    auto* content = dynamic_cast<KXContent*>(toObject(root));
    // The root must be a KXContent and the very one the decoder noted, so a KXContent met deeper
    // inside some other root does not count.
    if (!content || content != m_content) {
        setError(error, Error::withDescription(ErrorDomain::TypedStream, int(TypedStreamError::TypeMismatch),
                                               QStringLiteral("The file holds no previous-generation document: its "
                                                              "root is not a KXContent.")));
        return false;
    }
    if (skippedInvestmentOrders > 0)
        warn(QStringLiteral("Warning: %1 investment orders name no transaction and were left out.")
                 .arg(skippedInvestmentOrders));

    // Realised gains made anew from the imported legs.
    Currency* home = m_target.accountingLibrary()->homeCurrency();
    ObjectContext& context = *m_target.managedObjectContext();
    for (LedgerTransaction* leg : content->m_legs) {
        if (leg->isDeleted())
            continue;
        // Home currency legs can have no currency gain, so those typed RlGn are deleted. Legs in
        // another currency that sell units are queued for recalculation instead.
        if (leg->currency() == home) {
            if (leg->transactionType() == fourCC("RlGn"))
                context.deleteObject(leg);
        } else if (leg->unitsSold() > 0) {
            gains.invalidateCapitalGainsObject(leg);
        }
    }
    // The queued gains are worked out in one go, before any leg is balanced.
    gains.processPendingCapitalGainsObjects();
    for (LedgerTransaction* leg : content->m_legs)
        if (!leg->isDeleted() && leg->currency() != home && leg->unitsSold() > 0)
            leg->autobalance();
    // Pending changes are processed before returning, so the caller gets a context with the
    // import's edits already worked through.
    context.processPendingChanges();
    return true;
}

// ---- Property readers

QString VarnelUnarchiver::text(const QVariantMap& p, const QString& key) {
    // A missing property gives an empty string without a warning, so callers that must tell
    // missing from empty test contains first.
    const QVariant v = p.value(key);
    if (!v.isValid())
        return {};
    // No conversion is made: an account number archived as the integer 1001 is warned about and
    // skipped, not turned into text.
    if (v.metaType() == QMetaType::fromType<QString>())
        return v.toString();
    warn(QStringLiteral("Warning: \"%1\" is not text; skipped.").arg(key));
    return {};
}

std::optional<double> VarnelUnarchiver::number(const QVariantMap& p, const QString& key) {
    const QVariant v = p.value(key);
    if (!v.isValid())
        return std::nullopt;
    // Integers, floating-point numbers and booleans are accepted, but text holding digits is not.
    // NaN and infinity get through, which is why callers that store amounts test isfinite
    // themselves.
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return v.toDouble();
    default:
        warn(QStringLiteral("Warning: \"%1\" is not a number; skipped.").arg(key));
        return std::nullopt;
    }
}

std::optional<bool> VarnelUnarchiver::boolean(const QVariantMap& p, const QString& key) {
    const std::optional<double> n = number(p, key);
    // Missing stays distinct from false, so callers can leave an attribute alone when the archive
    // says nothing about it.
    if (!n)
        return std::nullopt;
    return *n != 0;
}

std::optional<QDateTime> VarnelUnarchiver::date(const QVariantMap& p, const QString& key) {
    const QVariant v = p.value(key);
    if (!v.isValid())
        return std::nullopt;
    // Only a real date value counts; text that looks like a date is not parsed.
    if (v.metaType() == QMetaType::fromType<QDateTime>() && v.toDateTime().isValid())
        return v.toDateTime();
    warn(QStringLiteral("Warning: \"%1\" is not a date; skipped.").arg(key));
    return std::nullopt;
}

std::optional<quint32> VarnelUnarchiver::code(const QVariantMap& p, const QString& key) {
    const std::optional<double> n = number(p, key);
    if (!n)
        return std::nullopt;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The upper bound is the largest quint32, and a double holds every integer up to it
    // exactly, so the code survives the trip through number.
    if (!(*n >= 0 && *n <= 4294967295.0)) {
        warn(QStringLiteral("Warning: \"%1\" is not a four-character code; skipped.").arg(key));
        return std::nullopt;
    }
    return quint32(*n);
}

LegacyObject* VarnelUnarchiver::object(const QVariantMap& p, const QString& key, const QString& className) {
    const QVariant v = p.value(key);
    if (!v.isValid())
        return nullptr;
    auto* object = dynamic_cast<LegacyObject*>(toObject(v));
    // The class name must match exactly. Callers rely on it for their static_casts, since make
    // ties each name to one C++ class; null stands for both missing and mismatched, but only a
    // mismatch is warned about.
    if (object && object->className() == className)
        return object;
    warn(QStringLiteral("Warning: \"%1\" is not a %2; skipped.").arg(key, className));
    return nullptr;
}

QList<LegacyObject*> VarnelUnarchiver::objects(const QVariantMap& p, const QString& key, const QString& className) {
    QList<LegacyObject*> found;
    const QVariant v = p.value(key);
    if (!v.isValid())
        return found;
    // A single object where a list is expected is not taken as a list of one; it is warned about
    // and the result is empty.
    if (v.metaType() != QMetaType::fromType<QVariantList>()) {
        warn(QStringLiteral("Warning: \"%1\" is not a list; skipped.").arg(key));
        return found;
    }
    // Elements are judged one at a time, so a wrong one is left out with a warning and the others
    // keep their order.
    for (const QVariant& item : v.toList()) {
        auto* object = dynamic_cast<LegacyObject*>(toObject(item));
        if (object && object->className() == className)
            found << object;
        else
            warn(QStringLiteral("Warning: an element of \"%1\" is not a %2; skipped.").arg(key, className));
    }
    return found;
}

} // namespace wf

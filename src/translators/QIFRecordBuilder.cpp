/*
 * Turns the fields of QIF records into accounts, categories, securities and journal entries in the
 * translator's document. The reader calls one handler per field: a "next" handler starts a record,
 * field handlers fill it, and an "end" handler files, merges or drops it. For accounts, categories
 * and transactions the start only notes what is pending; the object is made by the first field
 * worth keeping, so the handlers must cope with having none yet. The last account read is shared
 * across records, because the transactions after it are posted to it. Securities are gathered in a
 * property map and made at their end.
 */
#include "translators/QIFRecordBuilder.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TransactionType.h"
#include "platform/core/Exception.h"
#include "platform/core/LocalInstants.h"
#include "platform/core/StringsTable.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "translators/LeftOutRecords.h"
#include "translators/QIFFieldProblems.h"
#include "translators/QIFReader.h"
#include "translators/QIFScanner.h"
#include "translators/Translator.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace wf {

namespace {

// The builder's current object as a class of the model. An object of exactly that class, as nearly every one
// is, needs no walk of the class hierarchy, which each field of each record would otherwise make.
template <class T> T* modelObjectAs(ManagedObject* object) {
    // Tested first because typeid on a dereferenced null pointer throws std::bad_typeid.
    if (!object)
        return nullptr;
    // The static cast is sound here because the dynamic type is exactly T. An object of a class
    // derived from T fails this test and is found by the dynamic_cast below.
    if (typeid(*object) == typeid(T))
        return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

} // namespace

QIFRecordBuilder::QIFRecordBuilder(Translator& translator, QIFFieldProblems& problems)
    : m_translator(translator), m_problems(problems), m_named(translator) {
    // Read once, so a change of the preference takes effect with the next reader and not in the
    // middle of a file.
    m_reassignSelfRefs = UserDefaults::standard().boolForKey(QIFReader::ReassignsSelfReferencingTransactionsKey);
    m_quantityFormatter.setPositiveFormat(QStringLiteral("###0.00############"));
}

QIFRecordBuilder::~QIFRecordBuilder() = default;

// Runs before the field's own handler, for account, category and transaction fields other than the
// record's end. A null token comes from a word of the grammar and counts as text, while a blank
// one does not: a payee line with nothing after its letter marks the record as having fields, yet
// makes no object.
void QIFRecordBuilder::beginField(const QString& token, bool opensWithText) {
    m_recordHasFields = true;
    if (opensWithText && (token.isNull() || !QIFScanner::isWhitespaceToken(token)))
        openPendingRecord();
}

// Called when the read terminates. Whatever is still in m_uninsertedObjects belongs to a record
// whose end was never reached, so it is taken out of the document again rather than left half
// filled.
void QIFRecordBuilder::discardUnfinishedRecords() {
    ObjectContext* context = m_translator.document() ? m_translator.document()->managedObjectContext() : nullptr;
    if (context)
        for (ManagedObject* object : std::as_const(m_uninsertedObjects))
            if (!object->isDeleted()) {
                // Just the entry is tracked, not its legs, so the legs are found through it and
                // must be deleted while it still lists them.
                if (auto* entry = dynamic_cast<JournalEntry*>(object))
                    for (LedgerTransaction* leg : entry->transactions())
                        context->deleteObject(leg);
                context->deleteObject(object);
            }
    // The pointers are dropped together with the objects, so that a later handler finds no current
    // object instead of a deleted one.
    m_uninsertedObjects.clear();
    m_currentObject = nullptr;
    m_currentEntry = nullptr;
    m_pendingRecord = PendingRecord::None;
}

// ---- Bad tokens

void QIFRecordBuilder::handleBadAccountTypeToken(const QString&) {
    // An unreadable type still counts as a field, so a record holding nothing else is counted as
    // skipped at its end instead of vanishing without a note.
    m_recordHasFields = true;
    m_problems.badAccountType();
}

void QIFRecordBuilder::handleBadHeaderToken(const QString&) { m_problems.badHeader(); }

// Blank lines between records are passed over in silence; a line with text is reported just as an
// unknown header is.
void QIFRecordBuilder::handleStrayLineToken(const QString& token) {
    if (!QIFScanner::isWhitespaceToken(token))
        handleBadHeaderToken(token);
}

void QIFRecordBuilder::handleBadSecurityToken(const QString& token) { m_problems.badSecurity(token); }

void QIFRecordBuilder::handleBadFieldToken(const QString& token) {
    m_recordHasFields = true;
    m_problems.unknownField(token);
}

// ---- Values

std::optional<Decimal> QIFRecordBuilder::amountForToken(const QString& token, QString* errorDescription) {
    // The result has three forms: a value, nothing with an error text for unreadable input, and
    // nothing with no error for a blank field. Callers rely on the difference, since a blank
    // amount is passed over but a bad one is reported. The currency comes from the current leg or
    // account, or else from the pending record; with none of these the call raises.
    const Currency* currency = nullptr;
    // A leg asks most: it is tried first.
    if (LedgerTransaction* leg = currentLeg())
        currency = leg->currency();
    else if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        currency = account->currency();
    else if (m_pendingRecord != PendingRecord::None)
        // The record is made only once an amount is read: in the currency it will have.
        currency = currencyOfPendingRecord();
    else
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("The QIF reader's current object must have a currency object:\n%1")
                             .arg(m_currentObject ? m_currentObject->objectId().serial : 0));
    // The formatter belongs to the translator and is set up again only when the currency differs
    // from the last one used here, as most neighbouring amounts share theirs.
    MoneyFormatter& formatter = m_translator.currencyFormatter();
    if (currency != m_formatterCurrency) {
        m_formatterCurrency = currency;
        formatter.setCurrencyCode(currency ? currency->currencyCode() : QString());
        formatter.setCurrencySymbol(currency ? currency->currencySymbol() : QString());
        // The lower bound matters: a negative count of places cast to unsigned would become a huge
        // number. Without a currency, two places are used.
        formatter.setDecimalPlaces(currency ? unsigned(std::max(0, currency->decimalPlaces())) : 2u);
        formatter.setCurrencyPrecedesAmount(!currency || !currency->symbolFollowsAmount());
    }
    // The first dollar sign is removed whatever the currency is, so "$1,250.00" is read as
    // "1,250.00". The token itself stays as it was for the messages.
    QString text = token;
    const qsizetype dollar = text.indexOf(QLatin1Char('$'));
    if (dollar >= 0)
        text.remove(dollar, 1);
    // A plain number, as most amounts are, is read without a variant.
    if (const std::optional<Decimal> plain = formatter.readPlainAmount(text))
        return plain;
    // Blank is not an error: the error text stays empty, and the callers take the field as absent.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QVariant value;
    QString error;
    if (!formatter.getObjectValue(&value, text, &error) || !value.isValid()) {
        *errorDescription = error.isEmpty() ? QStringLiteral("Invalid number") : error;
        return std::nullopt;
    }
    const Decimal amount = value.value<Decimal>();
    // A formatter can report success and still hand back a value that is not a number; it is
    // turned into an error here, before it could reach a leg.
    if (amount.isNaN()) {
        *errorDescription = QStringLiteral("Invalid number");
        return std::nullopt;
    }
    return amount;
}

// The format is worked out from the first date text of the read and then kept, so that all dates
// of a file are read the same way. A later text that does not fit it gives "Invalid date".
std::optional<QDateTime> QIFRecordBuilder::dateForToken(const QString& token, QString* errorDescription) {
    if (!m_dateFormatter)
        m_dateFormatter =
            std::make_unique<CalendarDateFormatter>(m_translator.dateFormatStringWithSampleDate(token), true);
    // Records in a row often share their day. Another day's text is read again, which costs less than keeping
    // every text read: a file of decades holds tens of thousands of days, and the noons are kept by day below.
    if (!m_lastDateToken.isNull() && token == m_lastDateToken)
        return m_lastDate;
    // The entry keeps noon of the day read, so the day is all that is needed. The time read is made a
    // date-time only near a change of offset, where only a day the zone skips whole makes none.
    const QString text = token.trimmed();
    // Blank text is refused without asking the formatter, and so ends as an invalid date.
    const auto fields = text.isEmpty() ? std::nullopt : m_dateFormatter->fieldsFromString(text);
    if (!fields || (!LocalInstants::shared().isKnownSteady(fields->date, fields->time) &&
                    !LocalInstants::dateTimeOf(fields->date, fields->time).isValid())) {
        *errorDescription = QStringLiteral("Invalid date");
        return std::nullopt;
    }
    const QDateTime noon = JournalEntry::noonOfDay(fields->date, 0);
    // Seeds the cache of instants around the day, which the transfer matching reads anyway.
    LocalInstants::shared().instantOf(noon);
    // Only a date that was read is remembered. A bad text is therefore tried, and reported, again
    // each time it occurs. The null test above is needed because Qt holds a null string equal to
    // an empty one: an empty first token would otherwise match the unset state and return an unset
    // date.
    m_lastDateToken = token;
    m_lastDate = noon;
    return noon;
}

// Finds the account a category or split line points to. A plain token names a category; a transfer
// token names an account and loses its first and last character, so "[Savings]", nine characters
// long, gives the seven of "Savings".
LedgerAccount* QIFRecordBuilder::accountForCategoryToken(const QString& token) {
    if (!QIFScanner::isTransferAccountToken(token))
        return m_named.account(QIFNamedObjects::Kind::Category, token);
    QString name = token.mid(1, token.size() - 2);
    // A transfer that names the very account being read would post both legs to it. Depending on
    // the preference, the name is replaced by that of the account for unassigned transactions or
    // by an empty one.
    if (m_lastAccount && name == m_lastAccount->name())
        name = m_reassignSelfRefs ? localizedString(QStringLiteral("unassigned transactions")) : QString();
    return m_named.account(QIFNamedObjects::Kind::Account, name);
}

// ---- Accounts and categories

void QIFRecordBuilder::parseNextAccount(const QString&) { beginPendingRecord(PendingRecord::Account); }

// Clears the state of the record before, so that neither its object nor its flags reach this one.
// With m_currentObject null, handlers that need an object do nothing until openPendingRecord has
// run.
void QIFRecordBuilder::beginPendingRecord(PendingRecord record) {
    m_pendingRecord = record;
    m_currentObject = nullptr;
    m_recordHasFields = false;
    m_recordHasMark = false;
    m_recordLeftOut = false;
}

// Makes the object of the pending record. The pending state is taken away first, so a second call
// in the same record does nothing and handlers can call this before each value they store.
void QIFRecordBuilder::openPendingRecord() {
    const PendingRecord pending = std::exchange(m_pendingRecord, PendingRecord::None);
    if (pending == PendingRecord::Account || pending == PendingRecord::Category) {
        // The type is a starting value, Expense for a category and Bank for an account, which a
        // type line of the record may replace.
        LedgerAccount* account = m_named.newAccount(QString(), pending == PendingRecord::Category ? AccountType::Expense
                                                                                                  : AccountType::Bank);
        m_currentObject = account;
        // Tracked until the record's end, so that a read cut short can remove it.
        m_uninsertedObjects.insert(account);
    } else if (pending == PendingRecord::Transaction) {
        // The date is moved out, not copied, so that it cannot pass to the next record.
        const QDateTime date = std::exchange(m_pendingDate, QDateTime());
        // Made with its date, rather than with now and then the date, while no one observes a change: no one can
        // have seen the entry yet.
        const bool observed = date.isValid() && Notifying::updatesObserved();
        openTransactionRecord(observed ? QDateTime() : date);
        if (observed)
            m_currentEntry->setDate(date);
        // Split lines that were blank were merely counted. Their legs are made now, without an
        // account, before the field that opened the record is stored; the split amount then finds
        // the last of them.
        for (; m_pendingSplits > 0; --m_pendingSplits)
            addSplitLeg(QString());
    }
}

// Must agree with the currency the object has once it is made, since the amount is read before
// there is one: a transaction takes that of the account it will be posted to, the rest take the
// home currency.
const Currency* QIFRecordBuilder::currencyOfPendingRecord() {
    if (m_pendingRecord == PendingRecord::Transaction && m_lastAccount)
        return m_lastAccount->currency();
    return m_translator.document()->accountingLibrary()->homeCurrency();
}

// Returns true when the record ends without ever having been opened, which tells the caller there
// is nothing to file. A record with just a readable date counts as marked, one with just a blank
// payee as empty, and a bare "^" as neither. An opened record has no pending state left, so the
// result is false and its end goes on.
bool QIFRecordBuilder::closeEmptyRecord() {
    if (std::exchange(m_pendingRecord, PendingRecord::None) == PendingRecord::None)
        return false;
    // Fields, none with anything to keep: the record is skipped, and counted so that the user hears of it.
    if (m_recordHasFields)
        ++(m_recordHasMark ? m_skippedMarkedRecords : m_skippedEmptyRecords);
    // Reset here too, so that a date or blank split lines of a skipped record do not wait for the
    // next one.
    m_pendingDate = QDateTime();
    m_pendingSplits = 0;
    return true;
}

void QIFRecordBuilder::parseAccountName(const QString& token) {
    if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        account->setName(token);
}

void QIFRecordBuilder::parseAccountDescription(const QString& token) {
    if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        account->setAccountDescription(token);
}

// The balance is a value that must be read first, so the account is opened only after that
// succeeds. Blank and unreadable balances are both dropped without a message.
void QIFRecordBuilder::parseAccountBalance(const QString& token) {
    if (!modelObjectAs<LedgerAccount>(m_currentObject) && m_pendingRecord != PendingRecord::Account &&
        m_pendingRecord != PendingRecord::Category)
        return;
    QString ignored;
    std::optional<Decimal> amount = amountForToken(token, &ignored);
    if (!amount)
        return;
    openPendingRecord();
    auto* account = modelObjectAs<LedgerAccount>(m_currentObject);
    if (!account)
        return;
    // Balances of accounts on the credit side are kept with the opposite sign: 250.00 becomes
    // -250.00. The side follows from the type the account has when this line is read.
    if (account->defaultDoubleEntrySide() == AccountType::Credit)
        amount = amount->negated();
    m_translator.setExpectedBalance(amount, account);
}

void QIFRecordBuilder::setAccountType(FourCharCode type) {
    if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        account->setType(type);
}
void QIFRecordBuilder::parseAccountTypeBank(const QString&) { setAccountType(AccountType::Bank); }
void QIFRecordBuilder::parseAccountTypeCash(const QString&) { setAccountType(AccountType::Cash); }
void QIFRecordBuilder::parseAccountTypeCCard(const QString&) { setAccountType(AccountType::CreditCard); }
void QIFRecordBuilder::parseAccountTypeCLine(const QString&) { setAccountType(AccountType::CreditLine); }
void QIFRecordBuilder::parseAccountTypeInvst(const QString&) { setAccountType(AccountType::Investment); }
void QIFRecordBuilder::parseAccountTypeOthA(const QString&) { setAccountType(AccountType::OtherAsset); }
void QIFRecordBuilder::parseAccountTypeOthL(const QString&) { setAccountType(AccountType::OtherLiability); }

// Files the finished account or category under its name. If the name is already known, the new
// object serves only as a carrier: its fields are copied to the earlier account, which other
// objects may already refer to, and it is deleted.
void QIFRecordBuilder::endAccountRecord(QIFNamedObjects::Kind kind) {
    auto* account = modelObjectAs<LedgerAccount>(m_currentObject);
    if (!account)
        return;
    ++m_recordsRead;
    m_uninsertedObjects.remove(account);
    const QString name = account->name();
    LedgerAccount* kept = account;
    LedgerAccount* earlier = name.isEmpty() ? nullptr : m_named.known(kind, name);
    if (earlier && earlier != account) {
        // A later record of a known name: its fields win, the earlier account stays.
        if (const auto balance = m_translator.expectedBalanceForAccount(account)) {
            // The expected balance is held by account, so it has to move before the new account is
            // deleted. Where the record gave none, the earlier account's balance stands.
            m_translator.setExpectedBalance(balance, earlier);
            m_translator.removeExpectedBalanceForAccount(account);
        }
        earlier->setName(name);
        // Copied without a test, unlike the fields below: an account has a type from the start, so
        // there is no empty value to look for. Description, number and currency replace the
        // earlier ones only when the record supplied them.
        earlier->setType(account->type());
        if (!account->accountDescription().isEmpty())
            earlier->setAccountDescription(account->accountDescription());
        if (!account->accountNumber().isEmpty())
            earlier->setAccountNumber(account->accountNumber());
        if (account->currency())
            earlier->setCurrency(account->currency());
        m_translator.document()->managedObjectContext()->deleteObject(account);
        kept = earlier;
    } else if (!name.isEmpty()) {
        m_named.keep(kind, name, account);
    } else {
        // An account without a name gets an untitled one and is not kept among the known names, so
        // no later record is merged into it.
        account->setName(m_translator.nextUntitledNameForObject(account));
    }
    // The new account may just have been deleted, so the current object must be the one that was
    // kept.
    m_currentObject = kept;
    // Transactions that follow are posted to this account. A category must not take its place, or
    // a category list between two parts of a file would redirect them.
    if (kind == QIFNamedObjects::Kind::Account)
        m_lastAccount = kept;
}

void QIFRecordBuilder::parseAccountEnd(const QString&) {
    if (!closeEmptyRecord())
        endAccountRecord(QIFNamedObjects::Kind::Account);
}

void QIFRecordBuilder::parseNextCategory(const QString&) { beginPendingRecord(PendingRecord::Category); }

void QIFRecordBuilder::parseCategoryName(const QString& token) { parseAccountName(token); }
void QIFRecordBuilder::parseCategoryDescription(const QString& token) { parseAccountDescription(token); }
void QIFRecordBuilder::parseCategoryIncome(const QString&) { setAccountType(AccountType::Income); }
void QIFRecordBuilder::parseCategoryExpense(const QString&) { setAccountType(AccountType::Expense); }
// The schedule's text is stored in the account number, the same property endAccountRecord carries
// over when it merges two records.
void QIFRecordBuilder::parseCategoryTaxSchedule(const QString& token) {
    if (auto* account = modelObjectAs<LedgerAccount>(m_currentObject))
        account->setAccountNumber(token);
}
void QIFRecordBuilder::parseCategoryEnd(const QString&) {
    if (!closeEmptyRecord())
        endAccountRecord(QIFNamedObjects::Kind::Category);
}

// ---- Securities

void QIFRecordBuilder::parseNextSecurity(const QString&) { m_currentProperties.clear(); }
// Fields go into a map because the class of the security depends on its type line, which may come
// after the name. The object is made in parseSecurityEnd, once all are known.
void QIFRecordBuilder::parseSecurityName(const QString& token) {
    m_currentProperties.insert(QStringLiteral("name"), token);
}
void QIFRecordBuilder::parseSecuritySymbol(const QString& token) {
    m_currentProperties.insert(QStringLiteral("symbol"), token);
}

// The comparison is exact once blanks are trimmed: "BOND" and "CD" give a debt security, "MUTUAL
// FUND" a fund, and any other text, "Bond" included, a stock.
void QIFRecordBuilder::parseSecurityType(const QString& token) {
    const QString type = token.trimmed();
    QString entity = QStringLiteral("StockSecurity");
    if (type == QStringLiteral("BOND") || type == QStringLiteral("CD"))
        entity = QStringLiteral("DebtSecurity");
    else if (type == QStringLiteral("MUTUAL FUND"))
        entity = QStringLiteral("MutualFundSecurity");
    m_currentProperties.insert(QStringLiteral("entityName"), entity);
}

void QIFRecordBuilder::parseSecurityEnd(const QString&) {
    if (m_currentProperties.isEmpty())
        return; // an empty record makes no security
    ++m_recordsRead;
    // Taken out of the map rather than looked up; it is missing when the record had no type line,
    // and the security is then made as a stock.
    const QString entity = m_currentProperties.take(QStringLiteral("entityName")).toString();
    const QString name = m_currentProperties.value(QStringLiteral("name")).toString();
    const QString symbol = m_currentProperties.value(QStringLiteral("symbol")).toString();
    Security* security = m_named.newSecurity(entity.isEmpty() ? QStringLiteral("StockSecurity") : entity, name);
    if (!symbol.isEmpty())
        security->setSymbol(symbol);
    Security* earlier = name.isEmpty() ? nullptr : m_named.knownSecurity(name);
    // For a known name the earlier security stays, with its own class, and takes over no more than
    // a symbol that is not empty.
    if (earlier) {
        if (!symbol.isEmpty())
            earlier->setSymbol(symbol);
        m_translator.document()->managedObjectContext()->deleteObject(security);
    } else if (!name.isEmpty()) {
        m_named.keepSecurity(name, security);
    } else {
        security->setName(m_translator.nextUntitledNameForObject(security));
    }
    // Emptied at once, so that a second end without fields between makes no second security.
    m_currentProperties.clear();
}

// ---- Transactions

LedgerTransaction* QIFRecordBuilder::currentLeg() const { return modelObjectAs<LedgerTransaction>(m_currentObject); }

void QIFRecordBuilder::parseNextTransaction(const QString&) {
    beginPendingRecord(PendingRecord::Transaction);
    m_currentEntry = nullptr;
    m_currentCleared = false;
    m_pendingDate = QDateTime();
    m_pendingSplits = 0;
    m_splitEntries.clear();
    // Stays true while the legs are just as the split lines gave them. Whatever balances or reuses
    // a leg sets it to false, and the record's end passes it on with the entry.
    m_splitsAsRead = true;
}

// Makes the entry and its main leg, posted to the last account. An invalid date is passed on to
// insertDated as it is.
void QIFRecordBuilder::openTransactionRecord(const QDateTime& date) {
    ObjectContext* context = m_translator.document()->managedObjectContext();
    if (!m_lastAccount) {
        // A list without an account header: its legs go to an untitled account of the list's type.
        static const QHash<QString, FourCharCode> types = {
            {QStringLiteral("TYPE:BANK"), AccountType::Bank},
            {QStringLiteral("TYPE:CASH"), AccountType::Cash},
            {QStringLiteral("TYPE:CCARD"), AccountType::CreditCard},
            {QStringLiteral("TYPE:OTH A"), AccountType::OtherAsset},
            {QStringLiteral("TYPE:OTH L"), AccountType::OtherLiability},
            {QStringLiteral("TYPE:LOAN"), AccountType::Loan},
            {QStringLiteral("TYPE:INVST"), AccountType::Investment},
        };
        LedgerAccount* account = m_named.account(QIFNamedObjects::Kind::Account, QStringLiteral("???"));
        // The header word chooses the type, so "TYPE:CCARD" gives a credit card account; a word
        // not in the table, or none, gives a bank account.
        account->setType(types.value(m_listHeader, AccountType::Bank));
        account->setName(m_translator.nextUntitledNameForObject(account));
        // Remembered like an account read from the file, so the list's other records share it
        // instead of making one untitled account each.
        m_lastAccount = account;
    }
    auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    // The account's legs are asked for while the entry is made.
    m_lastAccount->prefetchMemberForKey(LedgerAccount::Key::transactions, leg);
    auto* entry = JournalEntry::insertDated(context, date);
    // The entry joins the general journal as its record ends: the journal's set is asked for now.
    if (const Journal* journal = m_translator.document()->accountingLibrary()->findGeneralJournal())
        journal->prefetchMemberForKey(Journal::Key::journalEntries, entry);
    leg->setAccount(m_lastAccount);
    entry->addTransactionsObject(leg);
    m_splitEntries.clear();
    m_splitsAsRead = true;
    // The main leg, not the entry, is the current object: the handlers for amount, payee, memo and
    // number all write to it through currentLeg.
    m_currentObject = leg;
    m_currentEntry = entry;
    m_uninsertedObjects.insert(entry);
}

// True before the objects exist as well. Handlers that must read a value before opening the record
// test this instead of currentLeg, which is still null at that point.
bool QIFRecordBuilder::inTransactionRecord() const {
    return currentLeg() || m_pendingRecord == PendingRecord::Transaction;
}

void QIFRecordBuilder::parseTransactionDate(const QString& token) {
    if (!inTransactionRecord())
        return;
    QString error;
    const auto date = dateForToken(token, &error);
    if (!date) {
        // A bad date costs the record only its date: it is reported, and the other fields are
        // still read.
        m_problems.badDate(token, error);
        return;
    }
    // A date alone posts nothing: it waits for the record's first field that does.
    m_recordHasMark = true;
    // Once the entry exists the date goes straight to it; before that it waits for
    // openPendingRecord.
    if (m_currentEntry)
        m_currentEntry->setDate(*date);
    else
        m_pendingDate = *date;
}

void QIFRecordBuilder::parseTransactionAmount(const QString& token) {
    if (!inTransactionRecord())
        return;
    QString error;
    const auto amount = amountForToken(token, &error);
    // An unreadable amount is both reported as a bad field and, through keepsAmount, marks the
    // record to be left out. A blank one does neither and leaves the record as it is.
    if (!error.isEmpty())
        m_problems.badAmount(token, error);
    if (!keepsAmount(token, error, amount) || !amount)
        return;
    openPendingRecord();
    LedgerTransaction* leg = currentLeg();
    if (!leg)
        return;
    // "-0" is zero, kept without its sign.
    const Decimal value = amount->isZero() ? Decimal() : *amount;
    // The leg holds a double, which cannot carry most decimal fractions exactly. The exact value
    // read is therefore handed to the translator beside it.
    leg->setAmount(value.toDouble());
    // The import document rounds by its own currency; the account the leg reaches may keep more places.
    m_translator.setReadAmount(value, leg);
    // Other legs can be there before the amount: one blank split line ahead of it makes two legs
    // as the record opens. They were made without knowing this amount, so the entry is balanced
    // again.
    if (m_currentEntry && m_currentEntry->transactionsCount() > 1) {
        m_splitsAsRead = false;
        leg->autobalance();
    }
}

// A flag, kept until the record's end: alone, it posts nothing.
void QIFRecordBuilder::parseTransactionClearedOn(const QString&) {
    m_currentCleared = true;
    m_recordHasMark = true;
}
// Of several cleared marks in a record the last one counts, as the flag is applied only at the
// record's end.
void QIFRecordBuilder::parseTransactionClearedOff(const QString&) {
    m_currentCleared = false;
    m_recordHasMark = true;
}

// Both fields receive the text. An investment's action word arrives the same way:
// parseInvestmentTransactionAction reads it back from the cheque number and then clears both.
void QIFRecordBuilder::parseTransactionNumber(const QString& token) {
    if (LedgerTransaction* leg = currentLeg()) {
        leg->setChequeNumber(token);
        leg->setRefNum(token);
    }
}

void QIFRecordBuilder::setLegType(FourCharCode type) {
    if (LedgerTransaction* leg = currentLeg())
        leg->setTransactionType(type);
}
void QIFRecordBuilder::parseTransactionNumberATM(const QString&) { setLegType(TransactionType::CashMachine); }
void QIFRecordBuilder::parseTransactionNumberDEP(const QString&) { setLegType(TransactionType::Deposit); }
void QIFRecordBuilder::parseTransactionNumberEFT(const QString&) { setLegType(TransactionType::ElectronicPayment); }
void QIFRecordBuilder::parseTransactionNumberPRINT(const QString&) {
    // A cheque still to be printed: the word is no number, and a cheque must not print it.
    if (LedgerTransaction* leg = currentLeg()) {
        leg->setChequeNumber(QString());
        leg->setRefNum(QString());
    }
    setLegType(TransactionType::Cheque);
}
void QIFRecordBuilder::parseTransactionNumberTXFR(const QString&) { setLegType(TransactionType::Transfer); }
void QIFRecordBuilder::parseTransactionNumberWITHD(const QString&) { setLegType(TransactionType::General); }

void QIFRecordBuilder::parseTransactionPayee(const QString& token) {
    if (LedgerTransaction* leg = currentLeg())
        leg->setName(token);
}

void QIFRecordBuilder::parseTransactionMemo(const QString& token) {
    // After a split line, "M" is that split's memo (our writer writes split memos so).
    if (!m_splitEntries.isEmpty())
        m_splitEntries.last()->setMemo(token);
    else if (LedgerTransaction* leg = currentLeg())
        leg->setMemo(token);
}

void QIFRecordBuilder::parseTransactionCategory(const QString& token) {
    LedgerTransaction* leg = currentLeg();
    if (!leg || token.isEmpty())
        return;
    LedgerAccount* account = accountForCategoryToken(token);
    // Naming the other account may change legs that are already there, so they no longer count as
    // read from split lines.
    m_splitsAsRead = false;
    m_translator.setTransferAccountOfLeg(leg, account);
}

void QIFRecordBuilder::parseTransactionSplitCategory(const QString& token) {
    if (!currentLeg()) {
        if (m_pendingRecord != PendingRecord::Transaction)
            return;
        // A split line without an account waits for an amount: it posts nothing by itself.
        if (QIFScanner::isWhitespaceToken(token)) {
            // Counted rather than made. If no amount or other text follows, the record stays
            // unopened and is skipped; otherwise openPendingRecord makes one leg for each.
            ++m_pendingSplits;
            return;
        }
        openPendingRecord();
    }
    addSplitLeg(token);
}

// Adds the leg of one split line, or claims one the entry already has. m_splitEntries lists the
// legs claimed so far in file order, and the memo and amount lines that follow go to the last of
// them.
void QIFRecordBuilder::addSplitLeg(const QString& token) {
    LedgerTransaction* leg = currentLeg();
    if (!leg || !m_currentEntry)
        return;
    // Read in place: the set is not changed while the view is used.
    const auto legs = m_currentEntry->transactionsInPlace();
    LedgerTransaction* split = nullptr;
    if (m_splitEntries.size() >= legs.size() - 1) {
        split =
            m_translator.document()->managedObjectContext()->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        m_currentEntry->addTransactionsObject(split);
    } else {
        m_splitsAsRead = false;
        // There are fewer claimed legs than candidates here, so the loop must find a free one and
        // split is not null below.
        for (LedgerTransaction* other : legs)
            if (other != leg && !m_splitEntries.contains(other)) {
                split = other;
                break;
            }
    }
    m_splitEntries.append(split);
    // Without a category the leg keeps whatever account it has: none if it is new, its own if it
    // was already there.
    if (token.isEmpty())
        return;
    split->setAccount(accountForCategoryToken(token));
}

void QIFRecordBuilder::parseTransactionSplitMemo(const QString& token) {
    if (!m_splitEntries.isEmpty())
        m_splitEntries.last()->setMemo(token);
}

void QIFRecordBuilder::parseTransactionSplitAmount(const QString& token) {
    if (!inTransactionRecord())
        return;
    QString error;
    const auto amount = amountForToken(token, &error);
    if (!error.isEmpty())
        m_problems.badAmount(token, error);
    // An amount needs a split line before it, whether already made into a leg or still counted as
    // pending. Without one it is read and then dropped, and opens nothing.
    if (!keepsAmount(token, error, amount) || (m_splitEntries.isEmpty() && m_pendingSplits == 0) || !amount)
        return;
    openPendingRecord();
    if (m_splitEntries.isEmpty())
        return;
    // Split lines carry the sign of the record's total, while their legs must offset the main one.
    // A total of -100 with splits of -60 and -40 gives legs of -100, 60 and 40, which add up to
    // zero. Zero is replaced by a plain zero so that it has no sign.
    const Decimal value = amount->isZero() ? Decimal() : amount->negated();
    m_splitEntries.last()->setAmount(value.toDouble());
    m_translator.setReadAmount(value, m_splitEntries.last());
}

// Decides whether the record can stay. Text that is no number and a number that amountProblem
// objects to both mark it as left out; a blank amount has no problem and gives true, so callers
// must still test whether there is a value.
bool QIFRecordBuilder::keepsAmount(const QString& token, const QString& error, const std::optional<Decimal>& amount) {
    const QString problem = !error.isEmpty() ? LeftOutRecords::notANumberProblem()
                            : amount         ? LeftOutRecords::amountProblem(*amount)
                                             : QString();
    if (problem.isEmpty())
        return true;
    // The exchange adds one note per record, for its first bad amount. The mark stays set until
    // parseTransactionEnd drops the record.
    if (!std::exchange(m_recordLeftOut, true))
        m_translator.leftOutRecords().add(
            LeftOutRecords::note(localizedString(QStringLiteral("The record at line %1")).arg(m_problems.line()),
                                 localizedString(QStringLiteral("amount")), token, problem));
    return false;
}

// Undoes whatever the record made before or after its bad amount. It is not counted as read;
// QIFReader looks at the left-out records separately, so a file made up of these does not fail as
// unreadable.
void QIFRecordBuilder::dropLeftOutRecord() {
    m_recordLeftOut = false;
    m_translator.endRecordReads();
    m_pendingRecord = PendingRecord::None;
    m_pendingDate = QDateTime();
    m_pendingSplits = 0;
    m_currentObject = nullptr;
    m_splitEntries.clear();
    JournalEntry* entry = std::exchange(m_currentEntry, nullptr);
    // There is no entry when the bad amount came before any field that opens the record.
    if (!entry)
        return;
    m_uninsertedObjects.remove(entry);
    // The entry lets go of its legs first, so that no leg leaves a live entry, which would balance it.
    ObjectContext* context = m_translator.document()->managedObjectContext();
    // The legs are listed before the entry lets go of them, since afterwards it no longer leads to
    // them.
    const QList<LedgerTransaction*> legs = entry->transactions();
    entry->setTransactions({});
    for (LedgerTransaction* leg : legs)
        context->deleteObject(leg);
    context->deleteObject(entry);
}

void QIFRecordBuilder::parseTransactionEnd(const QString&) {
    // Tested before closeEmptyRecord: a left-out record may never have been opened, and would
    // otherwise be counted as skipped as well as noted.
    if (m_recordLeftOut) {
        dropLeftOutRecord();
        return;
    }
    if (closeEmptyRecord())
        return;
    LedgerTransaction* leg = currentLeg();
    JournalEntry* provisional = m_currentEntry;
    if (!leg || !provisional)
        return;
    // From here on the entry is either filed or deleted below, so discardUnfinishedRecords must no
    // longer touch it.
    m_uninsertedObjects.remove(provisional);
    ++m_recordsRead;
    if (leg->transactionType() == TransactionType::StockSplit)
        if (InvestmentTransaction* investment = leg->investmentTransaction()) {
            // For a stock split the quantity line holds ten times the ratio. A quantity of 20
            // gives a ratio of 2, and with 150 units held the old units become 150 and the new
            // ones 300.
            const double ratio = investment->units() / 10.0;
            // The quantity was a ratio and not a number of shares, so it is cleared before the
            // units held are added up.
            investment->setUnits(0);
            double held = 0;
            // Adds what is still available from the security's other purchases, as far as they are
            // in the document by now. Without a security the sum stays zero, and so do the old and
            // new units.
            for (InvestmentTransaction* other : investment->security()
                                                    ? investment->security()->investmentTransactions()
                                                    : QList<InvestmentTransaction*>())
                if (other != investment && other->unitsPurchased() > 0)
                    held += other->availableUnits();
            investment->setOldUnits(held);
            investment->setNewUnits(ratio * held);
        }
    // Taken before the entry is handed over, as it serves both as the cleared date and as the date
    // to file under.
    const QDateTime date = provisional->date();
    // The entry's other legs, in its order, read in place.
    QList<LedgerTransaction*> others;
    const auto legs = provisional->transactionsInPlace();
    others.reserve(legs.size());
    for (LedgerTransaction* each : legs)
        if (each != leg)
            others.append(each);
    // The file gives a mark and no day of clearing, so the entry's own date stands in for it.
    if (m_currentCleared)
        leg->setClearedDate(date);
    // The record's own entry is filed where it can be, rather than made again.
    if (!m_translator.addJournalEntryForTransaction(leg, date, QString(), others, provisional, m_splitsAsRead))
        m_translator.document()->managedObjectContext()->deleteObject(provisional);
    // The entry is closed to further split lines. The leg stays the current object, which
    // QIFReader::internaliseNext hands back after the step.
    m_currentEntry = nullptr;
    m_splitEntries.clear();
}

// ---- Investments

InvestmentTransaction* QIFRecordBuilder::investmentForCurrentLeg() {
    LedgerTransaction* leg = currentLeg();
    if (!leg)
        return nullptr;
    // One investment per leg: the first investment field makes it, and those after it in the
    // record find it here.
    if (InvestmentTransaction* investment = leg->investmentTransaction())
        return investment;
    auto* investment = m_translator.document()->managedObjectContext()->insert<InvestmentTransaction>(
        InvestmentTransaction::EntityName);
    investment->setTransaction(leg);
    return investment;
}

void QIFRecordBuilder::parseInvestmentTransactionAction(const QString&) {
    LedgerTransaction* leg = currentLeg();
    if (!leg)
        return;
    // The action word was stored as the leg's cheque number by the number handler. It is taken
    // from there in upper case, and both fields are cleared so that it does not remain as a
    // number.
    const QString action = leg->chequeNumber().toUpper();
    leg->setChequeNumber(QString());
    leg->setRefNum(QString());
    auto starts = [&](const char* prefix) { return action.startsWith(QLatin1String(prefix)); };
    auto is = [&](const char* word) { return action == QLatin1String(word); };
    bool negate = false;
    FourCharCode type = 0;
    // Most words are matched by their beginning, so "BuyX" is treated like "Buy". Two-letter words
    // compared with "is" must match whole, as must "SHRSOUT", the one transfer that takes shares
    // away.
    if (starts("BUY") || starts("CVRSHRT")) {
        type = TransactionType::TradeShares;
    } else if (starts("SELL") || starts("SHRTSELL")) {
        type = TransactionType::TradeShares;
        negate = true;
    } else if (starts("SHRS") || starts("MS")) {
        type = TransactionType::TransferShares;
        negate = is("SHRSOUT");
    } else if (starts("STKSPLIT") || starts("SS")) {
        type = TransactionType::StockSplit;
    } else if (starts("CG")) {
    } else if (starts("DIV")) {
        type = TransactionType::Dividend;
    } else if (starts("INTINC") || starts("II")) {
        type = TransactionType::Interest;
    } else if (starts("REINV") || is("RL") || is("RM") || is("RS") || is("RI")) {
        type = TransactionType::Reinvestment;
    } else if (is("RC") || starts("RETCAP")) {
        type = TransactionType::ReturnOfCapital;
    }
    // Words beginning with "CG", and words no test matches, leave the type at zero, and the leg
    // then keeps the type it has.
    if (type)
        leg->setTransactionType(type);
    // Applied when the quantity is read, so the action line has to come before the quantity line
    // of its record.
    m_shouldNegateInvestmentQuantity = negate;
}

void QIFRecordBuilder::parseInvestmentTransactionSecurity(const QString& token) {
    if (token.isEmpty())
        return;
    if (InvestmentTransaction* investment = investmentForCurrentLeg())
        investment->setSecurity(m_named.security(token));
}

// Shared by price and commission, which differ only in the setter. A bad value here is reported
// and dropped while the record stays, unlike a bad transaction amount, which leaves the whole
// record out.
void QIFRecordBuilder::setAmountAndBalance(const QString& token, void (InvestmentTransaction::*setter)(double)) {
    if (!inTransactionRecord())
        return;
    QString error;
    const auto amount = amountForToken(token, &error);
    if (!error.isEmpty()) {
        m_problems.badAmount(token, error);
        return;
    }
    if (!amount)
        return;
    openPendingRecord();
    if (InvestmentTransaction* investment = investmentForCurrentLeg()) {
        (investment->*setter)(amount->toDouble());
        // The entry may already have other legs, set against the main leg as it was before this
        // value, so it is balanced again.
        if (m_currentEntry && m_currentEntry->transactionsCount() > 1) {
            m_splitsAsRead = false;
            currentLeg()->autobalance();
        }
    }
}

void QIFRecordBuilder::parseInvestmentTransactionPrice(const QString& token) {
    setAmountAndBalance(token, &InvestmentTransaction::setUnitPrice);
}

void QIFRecordBuilder::parseInvestmentTransactionCommission(const QString& token) {
    setAmountAndBalance(token, &InvestmentTransaction::setCommission);
}

// Uses its own formatter instead of amountForToken, since a number of shares has no currency and
// may need more decimal places than money.
void QIFRecordBuilder::parseInvestmentTransactionQuantity(const QString& token) {
    if (token.trimmed().isEmpty() || !inTransactionRecord())
        return;
    QVariant value;
    QString error;
    if (!m_quantityFormatter.getObjectValue(&value, token.trimmed(), &error) || !value.isValid()) {
        m_problems.badAmount(token, error.isEmpty() ? QStringLiteral("Invalid number") : error);
        return;
    }
    double units = value.value<Decimal>().toDouble();
    // The file gives quantities without a direction. For an action that takes shares out the sign
    // is turned here, so selling 10 is stored as -10 units; price and commission keep their sign.
    if (m_shouldNegateInvestmentQuantity)
        units = -units;
    // Opened only after the quantity has been read, so a record with nothing but an unreadable one
    // makes no entry.
    openPendingRecord();
    if (InvestmentTransaction* investment = investmentForCurrentLeg()) {
        investment->setUnits(units);
        if (m_currentEntry && m_currentEntry->transactionsCount() > 1) {
            m_splitsAsRead = false;
            currentLeg()->autobalance();
        }
    }
}

} // namespace wf

/*
 * Turns a comma-separated currency list into the currencies of a document's library, adds single
 * currencies a user types in, and holds an accounts read in one undo step. The list is first
 * parsed into rows of typed values; only with at least one usable row are new currencies made,
 * references moved to the home currency and the old currencies deleted, in that order. A typed
 * currency is checked in full before anything is inserted. A read opens with beginRead and closes
 * with revertRead or endRead, and both of these do nothing when no read is open.
 */
#include "document/DocumentSetup.h"

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/Security.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace wf {

DocumentSetup::CurrencyList DocumentSetup::readCurrencyList(const QString& text) {
    CurrencyList list;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting an empty text still gives one empty line, so the first line itself is tested.
    // Without keys there is nothing to match fields to, and the list comes back empty with no
    // warning.
    if (lines.isEmpty() || lines.first().isEmpty())
        return list;
    list.keys = lines.first().split(QLatin1Char(','));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // The split is at every comma, with no quoting: a name holding a comma gives one field too
        // many, and its line is skipped with a warning.
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() != list.keys.size()) {
            list.warnings << QStringLiteral("Currency list line %1 has %2 fields, not %3: skipped")
                                 .arg(i + 1)
                                 .arg(fields.size())
                                 .arg(list.keys.size());
            continue;
        }
        QVariantMap row;
        bool usable = true;
        for (qsizetype k = 0; k < fields.size(); ++k) {
            const QString& key = list.keys[k];
            const QString value = fields[k].trimmed();
            if (key == Currency::Key::exchangeRate) {
                // Decimal, not single precision: a rate keeps every digit written.
                const std::optional<Decimal> rate = Decimal::fromString(value);
                // Text that is no number, zero and negative rates all end here. The row may be
                // half filled by then; usable keeps it out of the list.
                if (!rate || !(*rate > Decimal())) {
                    list.warnings << QStringLiteral("Currency list line %1 has the rate \"%2\", which is not above "
                                                    "zero: skipped")
                                         .arg(i + 1)
                                         .arg(value);
                    usable = false;
                    break;
                }
                row.insert(key, QVariant::fromValue(*rate));
            } else if (key == Currency::Key::decimalPlaces) {
                // Text that is no number reads as 0, and other values are brought into range: "12"
                // gives 8, "-1" gives 0.
                row.insert(key, std::clamp(value.toInt(), 0, 8));
            } else if (key == Currency::Key::enabled) {
                // Only a non-zero integer enables a currency; a word such as "true" reads as 0 and
                // leaves it disabled.
                row.insert(key, value.toInt() != 0);
            } else {
                // Other values go in as written, with the spaces around them, not trimmed as the
                // numbers are.
                row.insert(key, fields[k]);
            }
        }
        if (usable)
            list.rows << row;
    }
    return list;
}

DocumentSetup::DocumentSetup(AccountingDocument& document) : m_document(document) {}

QList<Currency*> DocumentSetup::loadCurrencies(const QString& path, QStringList* warnings) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (warnings)
            *warnings << QStringLiteral("The currency list %1 cannot be read: %2").arg(path, file.errorString());
        return {};
    }
    const CurrencyList list = readCurrencyList(QString::fromUtf8(file.readAll()));
    if (warnings)
        *warnings << list.warnings;
    // Without a currency to take its place, the document keeps the ones it has.
    if (list.rows.isEmpty())
        return {};

    ObjectContext& context = *m_document.managedObjectContext();
    AccountingLibrary* library = m_document.accountingLibrary();
    // Taken before the library is given the new currencies: this list decides which references
    // move and what is deleted.
    const QList<Currency*> old = library->currencies();
    QList<Currency*> made;
    Currency* preferred = nullptr;
    for (const QVariantMap& row : list.rows) {
        auto* currency = context.insert<Currency>(Currency::EntityName);
        // The rate is stored as a double through its setter. Any other column is set by key when
        // the entity has such an attribute, so an unknown column in the list is ignored.
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.key() == Currency::Key::exchangeRate)
                currency->setExchangeRate(it.value().value<Decimal>().toDouble());
            else if (currency->entity()->attribute(it.key()))
                currency->setValueForKey(it.value(), it.key());
        }
        made << currency;
        // When several rows bear the preferred name, the last of them becomes home.
        if (currency->name() == PreferredHomeCurrencyName)
            preferred = currency;
    }
    // The list had at least one row, so there is a first currency to fall back on.
    Currency* home = preferred ? preferred : made.first();

    // Whatever named an old currency names the new home currency before the old ones go.
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerAccount::EntityName))) {
        auto* account = static_cast<LedgerAccount*>(o);
        if (account->currency() && old.contains(account->currency()))
            account->setCurrency(home);
    }
    // The entity is looked up first, so a model without securities is not asked to fetch them.
    if (context.model().entity(Security::EntityName)) {
        for (ManagedObject* o : context.executeFetch(FetchRequest(Security::EntityName))) {
            auto* security = static_cast<Security*>(o);
            if (security->currency() && old.contains(security->currency()))
                security->setCurrency(home);
        }
    }
    // The library takes the new currencies before the old ones are deleted, so it does not go
    // through a state without any.
    library->setCurrencies(made);
    for (Currency* currency : old)
        context.deleteObject(currency);
    // Rates of the list are against the home currency it prefers; the home currency's own is 1.
    library->setHomeCurrency(home);
    // Example: a home rate of 0.8 gives the factor 1.25, so a currency at 1.6 moves to 2.0 and
    // home to 1. The factor is worked out before the loop because the loop overwrites the home
    // rate it comes from. Home is set to 1.0 outright, so no rounding is left in it.
    if (home->exchangeRate() > 0 && home->exchangeRate() != 1.0) {
        // A list without its preferred currency: the first one read is home, and every rate moves onto it.
        const double factor = 1.0 / home->exchangeRate();
        for (Currency* currency : made)
            currency->setExchangeRate(currency == home ? 1.0 : currency->exchangeRate() * factor);
    }
    // The general ledger takes the new home currency in any case; another ledger only when it has
    // no base currency or its own was deleted. This has to follow the deletion above, which
    // isDeleted reports.
    for (Ledger* ledger : library->ledgers())
        if (!ledger->baseCurrency() || ledger->baseCurrency()->isDeleted() || ledger == library->generalLedger())
            ledger->setBaseCurrency(home);
    return made;
}

QList<Currency*> DocumentSetup::listedCurrencies(bool all) const {
    QList<Currency*> listed;
    for (Currency* currency : m_document.accountingLibrary()->currencies())
        if (all || currency->enabled())
            listed << currency;
    // The sort is stable: names that differ only in case keep the library's order.
    std::stable_sort(listed.begin(), listed.end(), [](const Currency* a, const Currency* b) {
        return QString::compare(a->name(), b->name(), Qt::CaseInsensitive) < 0;
    });
    return listed;
}

Currency* DocumentSetup::suggestedCurrency(const QList<Currency*>& listed, const QString& code) {
    Currency* found = nullptr;
    // The loop runs on after a match, which is how the last one wins. The code must match exactly,
    // case included.
    for (Currency* currency : listed)
        if (currency->currencyCode() == code)
            found = currency;
    return found;
}

QString DocumentSetup::preferredCurrencyCode() {
    const QString code = UserDefaults::standard().stringForKey(AccountingDocument::InternationalCurrencyKey);
    return code.isEmpty() ? QStringLiteral("USD") : code;
}

void DocumentSetup::chooseHomeCurrency(Currency* currency) {
    if (!currency)
        return;
    AccountingLibrary* library = m_document.accountingLibrary();
    // Each setter is called only when the currency differs, so choosing the present one again
    // changes nothing. The two tests are separate, as the library and its general ledger can
    // disagree.
    if (library->homeCurrency() != currency)
        library->setHomeCurrency(currency);
    if (Ledger* ledger = library->generalLedger(); ledger && ledger->baseCurrency() != currency)
        ledger->setBaseCurrency(currency);
}

std::optional<Decimal> DocumentSetup::parsedRate(const QString& rate) {
    // The epsilon is about 0.00000012, so "0.0000001" gives no rate while "0.000001" does. This
    // floor also keeps the later division by the typed rate away from zero.
    const std::optional<Decimal> value = Decimal::fromString(rate.trimmed());
    // Below the single-precision epsilon a rate is taken for zero.
    if (!value || !(value->toDouble() > double(std::numeric_limits<float>::epsilon())))
        return std::nullopt;
    return value;
}

Decimal DocumentSetup::exchangeRateForTypedRate(const Decimal& typed, const QList<Currency*>& listed) {
    // Example: at 4 units to the dollar one unit is 0.25 dollars; with the listed dollar at 1.25
    // home units the rate is 0.3125. The typed rate must not be zero, which parsedRate ensures.
    Decimal rate = Decimal(1) / typed;
    for (Currency* currency : listed)
        if (currency->currencyCode() == QLatin1String("USD"))
            return rate * Decimal::fromDouble(currency->exchangeRate());
    return rate;
}

int DocumentSetup::decimalPlacesForCode(const QString& code) {
    static const QStringList none{QStringLiteral("BIF"), QStringLiteral("CLP"), QStringLiteral("DJF"),
                                  QStringLiteral("GNF"), QStringLiteral("ISK"), QStringLiteral("JPY"),
                                  QStringLiteral("KMF"), QStringLiteral("KRW"), QStringLiteral("PYG"),
                                  QStringLiteral("RWF"), QStringLiteral("UGX"), QStringLiteral("UYI"),
                                  QStringLiteral("VND"), QStringLiteral("VUV"), QStringLiteral("XAF"),
                                  QStringLiteral("XOF"), QStringLiteral("XPF")};
    static const QStringList three{QStringLiteral("BHD"), QStringLiteral("IQD"), QStringLiteral("JOD"),
                                   QStringLiteral("KWD"), QStringLiteral("LYD"), QStringLiteral("OMR"),
                                   QStringLiteral("TND")};
    // Case and outer spaces do not matter here: " jpy " gives 0. An empty code is in neither list
    // and gives 2.
    const QString upper = code.trimmed().toUpper();
    if (none.contains(upper))
        return 0;
    if (three.contains(upper))
        return 3;
    return 2;
}

DocumentSetup::AddResult DocumentSetup::addCurrency(const TypedCurrency& typed) {
    AddResult result;
    const QString code = typed.code.trimmed();
    // An empty code is not compared, so several currencies may go without one.
    if (!code.isEmpty()) {
        // Every currency of the library, hidden ones too: two currencies never share a code.
        for (Currency* currency : listedCurrencies(true))
            if (currency->currencyCode() == code) {
                result.duplicate = currency;
                result.problems |= DuplicateCode;
                break;
            }
    }
    // The rate is checked even when the code is already taken: problems is a set of bits, and the
    // caller can report both at once.
    const std::optional<Decimal> rate = parsedRate(typed.rate);
    if (!rate)
        result.problems |= InvalidRate;
    if (result.problems != NoProblem)
        return result;

    ObjectContext& context = *m_document.managedObjectContext();
    auto* currency = context.insert<Currency>(Currency::EntityName);
    currency->setName(typed.name);
    currency->setCurrencySymbol(typed.symbol);
    currency->setCurrencyCode(code);
    currency->setDecimalPlaces(decimalPlacesForCode(code));
    // Only enabled currencies are searched for the dollar here, while the duplicate test above
    // looks at hidden ones too. With no dollar enabled the rate is plain 1 / typed.
    currency->setExchangeRate(exchangeRateForTypedRate(*rate, listedCurrencies(false)).toDouble());
    // A currency the user adds is one they mean to use: it is listed with the enabled ones.
    currency->setEnabled(true);
    m_document.accountingLibrary()->addCurrenciesObject(currency);
    result.added = currency;
    return result;
}

UndoManager* DocumentSetup::undoManager() const {
    ObjectContext* context = m_document.managedObjectContext();
    return context ? context->undoManager() : nullptr;
}

void DocumentSetup::beginRead() {
    // A read still held is closed first, with its work kept, before the new step opens.
    m_readStep.reset();
    m_readStep.emplace(undoManager(), QString(), UndoManager::Step::Separate);
    // Open only while the read's own work runs: what changes the books between its slices is no part of it.
    m_readStep->setAside();
}

void DocumentSetup::revertRead() {
    if (!m_readStep)
        return;
    // The step has to be marked abandoned before it is closed, since closing alone keeps the work,
    // as endRead does. What the taking back changed is then processed at once.
    m_readStep->abandon();
    m_readStep.reset();
    m_document.managedObjectContext()->processPendingChanges();
}

void DocumentSetup::endRead() {
    if (!m_readStep)
        return;
    // The step is closed before the history is emptied, so that it goes too. Everything else on
    // the undo stack goes with it.
    m_readStep.reset();
    if (UndoManager* undo = undoManager())
        undo->removeAllActions();
}

} // namespace wf

/*
 * Shows the worth of one ledger leg in a chosen currency with the matching exchange rate, and
 * writes edits of either back. setTransaction observes the leg's context, builds the currency
 * menu, picks a currency and fills the outlets; later notices refresh them. The kind of the
 * selected menu item decides what an edit means: an Original item sets the leg's original amount,
 * the others scale the legs of the journal entry. A typed rate is first turned into a value, so
 * both fields end in setTranslatedValue. The menu must be rebuilt before the outlets, which look
 * the selection up in it.
 */
#include "register/CurrencyTranslationController.h"

#include "foundation/MoneyFormatter.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <algorithm>

namespace wf {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("CurrencyTranslation", text); }

Decimal dec(double value) { return Decimal::fromDouble(value); }

bool byName(const Currency* a, const Currency* b) { return a->name().localeAwareCompare(b->name()) < 0; }

// A typed number: digits with an optional sign and decimal point; grouping commas and blanks are ignored.
std::optional<Decimal> readNumber(const QString& typed) {
    // Commas are dropped wherever they stand, so "1,234.50" reads as 1234.50 and "1,5" as 15.
    QString text = typed.trimmed();
    text.remove(QLatin1Char(','));
    text.remove(QLatin1Char(' '));
    if (text.isEmpty())
        return std::nullopt;
    std::optional<Decimal> value = Decimal::fromString(text);
    if (value && value->isNaN())
        return std::nullopt;
    return value;
}

} // namespace

CurrencyTranslationController::CurrencyTranslationController() { rebuildCurrencies(); }

CurrencyTranslationController::~CurrencyTranslationController() = default;

void CurrencyTranslationController::observe() {
    // Old observations go first, so that a former context no longer calls back and nothing is
    // observed without a leg.
    m_observations.clear();
    if (!m_transaction)
        return;
    ObjectContext* context = m_transaction->managedObjectContext();
    auto& center = NotificationCenter::defaultCenter();
    // Only changes from the leg's own context count.
    for (const QString& name :
         {Notifying::DidUpdateNotification, Notifying::DidInsertNotification, Notifying::DidRemoveNotification})
        m_observations.emplace_back(
            name, context, [this](const Notification& n) { handleContextDidChange(n); }, center);
    m_observations.emplace_back(
        ObjectContext::WillGoAwayNotification, context,
        [this](const Notification&) {
            m_observations.clear();
            m_transaction = nullptr;
            m_selected = nullptr;
            m_menu.clear();
        },
        center);
    if (UndoManager* um = context->undoManager())
        for (const QString& name : {UndoManager::DidUndoChangeNotification, UndoManager::DidRedoChangeNotification})
            m_observations.emplace_back(
                name, um,
                [this](const Notification&) {
                    reloadOutlets();
                    changed();
                },
                center);
}

void CurrencyTranslationController::setTransaction(ManagedObject* object) {
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    if (leg && leg->isDeleted())
        leg = nullptr;
    // The same leg returns early, so handleContextDidChange clears m_transaction first when it
    // needs a full run for the leg already shown.
    if (leg == m_transaction)
        return;
    m_transaction = leg;
    observe();
    // This has to precede defaultCurrency: it fills the menu that the index below refers to, and
    // it keeps an earlier choice that is still listed, which defaultCurrency may then confirm.
    rebuildCurrencies();
    Currency* currency = defaultCurrency();
    const int index = itemIndexForCurrency(currency);
    m_selected = index >= 0 ? m_menu[index].currency : currency;
    reloadOutlets();
    changed();
}

// Collects the currencies of the entry's legs in leg order, without repeats and without the leg's
// own. With base USD and this leg in EUR, other legs in GBP, in EUR and without a currency give
// GBP and USD.
QList<Currency*> CurrencyTranslationController::relatedCurrencies() const {
    QList<Currency*> related;
    if (!m_transaction)
        return related;
    Currency* own = m_transaction->currency();
    Currency* base = m_transaction->baseCurrency();
    if (JournalEntry* entry = m_transaction->journalEntry())
        for (LedgerTransaction* leg : entry->transactions()) {
            if (leg->isRealizedGainTransaction())
                continue;
            Currency* c = leg->currency() ? leg->currency() : base;
            if (c && c != own && !related.contains(c))
                related << c;
        }
    return related;
}

// Tries in turn the current related choice, the leg's original currency, the first related
// currency by name and the base currency. A selected base currency does not count as a choice, so
// an original currency replaces it.
Currency* CurrencyTranslationController::defaultCurrency() const {
    if (!m_transaction)
        return nullptr;
    const QList<Currency*> related = relatedCurrencies();
    Currency* base = m_transaction->baseCurrency();
    // A choice survives moving from leg to leg of a split.
    if (m_selected && m_selected != base && related.contains(m_selected))
        return m_selected;
    if (Currency* original = m_transaction->originalCurrency())
        return original;
    if (!related.isEmpty()) {
        QList<Currency*> sorted = related;
        std::sort(sorted.begin(), sorted.end(), byName);
        return sorted.first();
    }
    return base;
}

// Lists the base currency, then the related ones, then the library's other enabled currencies, the
// last two groups each sorted by name. With a leg, index 0 is therefore the base item, which
// selectItem(0, false) relies on. The first flag marks the item that opens the second or third
// group, the second flag the leg's original currency.
void CurrencyTranslationController::rebuildCurrencies() {
    Currency* previous = m_selected;
    m_menu.clear();
    if (!m_transaction) {
        m_menu.append({nullptr, ItemKind::Base, false, false});
        m_selected = nullptr;
        return;
    }
    Currency* base = m_transaction->baseCurrency();
    Currency* original = m_transaction->originalCurrency();
    m_menu.append({base, ItemKind::Base, false, base && base == original});
    QList<Currency*> related = relatedCurrencies();
    related.removeAll(base);
    std::sort(related.begin(), related.end(), byName);
    for (qsizetype i = 0; i < related.size(); ++i)
        m_menu.append({related[i], ItemKind::Related, i == 0, related[i] == original});
    QList<Currency*> others;
    if (base)
        if (auto* library = dynamic_cast<AccountingLibrary*>(base->library()))
            for (Currency* c : library->currencies())
                if (c->enabled() && c != base && !related.contains(c) && c != m_transaction->currency())
                    others << c;
    std::sort(others.begin(), others.end(), byName);
    for (qsizetype i = 0; i < others.size(); ++i)
        m_menu.append({others[i], ItemKind::Original, i == 0, others[i] == original});
    // The choice made before stays when it is still listed.
    const int index = itemIndexForCurrency(previous);
    m_selected = index >= 0 ? m_menu[index].currency : base;
}

int CurrencyTranslationController::itemIndexForCurrency(const Currency* currency) const {
    for (int i = 0; i < m_menu.size(); ++i)
        if (m_menu[i].currency == currency)
            return i;
    // A null currency stands for the item at index 0, while a currency that is not listed gives
    // -1.
    return currency ? -1 : 0;
}

bool CurrencyTranslationController::isEditingOriginalCurrency() const {
    const int index = itemIndexForCurrency(m_selected);
    return index >= 0 && m_menu[index].kind == ItemKind::Original;
}

// Widens the format by optional decimals, so that large values and small rates still show enough
// digits. A rounded value of 7 characters gives 7 - 3 = 4; a rate of 0.05 needs two steps of ten
// to reach 1 and adds 2, so six # follow the three fixed decimals.
QString CurrencyTranslationController::rateFormat(const Decimal& value, const Currency* currency, const Decimal& rate) {
    QString format = QStringLiteral("#,##0.000");
    const Decimal rounded = currency ? value.abs().rounding(*currency) : value.abs();
    int extra = int(rounded.toString().size()) - 3;
    if (rate.isNegative()) {
        log::warning(QStringLiteral("Warning: Ignoring attempt to display invalid exchange rate value \"%1\"")
                         .arg(rate.toDouble(), 0, 'f', 6));
        return format;
    }
    // Zero would never reach 1 by multiplying, so it is left out; the limit of 40 bounds the loop
    // for tiny rates.
    if (!rate.isZero() && !rate.isNaN())
        for (Decimal r = rate; r < Decimal(1) && extra < 40; r = r * Decimal(10))
            ++extra;
    if (extra > 0)
        format += QString(extra, QLatin1Char('#'));
    return format;
}

Decimal CurrencyTranslationController::translatedAmount() const {
    LedgerTransaction* leg = m_transaction;
    if (isEditingOriginalCurrency())
        return dec(leg->originalAmount());
    // In the base currency the leg is worth its cash value; in any other its conversion already goes by that
    // value, and the gain, a base-currency figure, has no place in it.
    if (!m_selected || m_selected == leg->baseCurrency())
        return dec(leg->cashValue());
    return leg->amountRelativeToCurrency(m_selected);
}

void CurrencyTranslationController::reloadOutlets() {
    // setTransaction(nullptr) runs this method again for the empty state and notifies; the outer
    // call then goes on without a leg.
    if (m_transaction && m_transaction->isDeleted())
        setTransaction(nullptr);
    Outlets o;
    LedgerTransaction* leg = m_transaction;
    Currency* s = m_selected;
    if (leg) {
        Decimal v = translatedAmount(), r;
        // With an original amount the rate is the leg's amount per unit of the selected currency:
        // an amount of 100 and a value of 80 give 1 / (80 / 100) = 1.25. Both figures end up as
        // divisors, hence the zero tests.
        if (isEditingOriginalCurrency()) {
            const Decimal a = leg->amountValue();
            r = a.isZero() || v.isZero() ? Decimal() : Decimal(1) / (v / a);
        } else {
            const Decimal rs = leg->exchangeRateForCurrency(s);
            const Decimal e = dec(leg->exchangeRate());
            r = rs.isZero() || e.isZero() ? Decimal() : Decimal(1) / (e / rs);
        }
        if (v.isNaN())
            v = Decimal();
        if (r.isNaN())
            r = Decimal();
        // The sign is dropped for display; setTranslatedValue gives a typed value the side of the
        // leg's amount again.
        o.value = v.abs();
        o.rate = r;
        if (Currency* own = leg->currency())
            o.accountCode = own->currencyCode();
        if (s) {
            o.valueCode = s->currencyCode();
            o.valuePlaces = s->decimalPlaces();
        }
        o.rateFormat = rateFormat(v, s, r);
        const QList<Currency*> related = relatedCurrencies();
        o.fieldsEnabled = (s && s == leg->originalCurrency()) || leg->allowsEditingExchangeRate() || !related.isEmpty();
        o.rateEnabled = o.fieldsEnabled && !v.isZero();
        o.popUpEnabled = true;
    } else {
        o.rateFormat = QStringLiteral("#,##0.000");
    }
    for (MenuItem& item : m_menu)
        item.marked = leg && item.currency && item.currency == leg->originalCurrency();
    // The outlets are replaced as a whole, so the caption has to be filled in afterwards; passing
    // false leaves m_formula as it is.
    m_outlets = o;
    toggleExchangeRateCaption(false);
}

void CurrencyTranslationController::toggleExchangeRateCaption(bool fromSender) {
    if (fromSender)
        m_formula = !m_formula;
    QString formula = m_outlets.caption;
    if (m_selected) {
        MoneyFormatter f;
        f.setCurrencyCode(m_selected->currencyCode());
        // A negative place count would turn into a huge unsigned number, hence the lower bound of
        // 0.
        f.setDecimalPlaces(unsigned(std::max(0, m_selected->decimalPlaces())));
        f.setDisplaysCurrency(true);
        f.setCurrencyPrecedesAmount(false);
        formula = tr("%1 =").arg(f.stringForObjectValue(QVariant::fromValue(Decimal(1))));
    }
    m_outlets.formulaShown = m_formula;
    m_outlets.caption = m_formula ? formula : tr("exchange rate");
    if (fromSender)
        changed();
}

void CurrencyTranslationController::selectMenuItem(int index) { selectItem(index, true); }

// A Base item clears the leg's original currency, an Original item sets it, and a Related item
// changes only what is shown. setTranslatedValue passes false for recordStep because its own undo
// step is already open.
void CurrencyTranslationController::selectItem(int index, bool recordStep) {
    if (index < 0 || index >= m_menu.size())
        return;
    // The item is copied because a change notice from the leg rebuilds m_menu, and a reference
    // into the list would not survive that.
    const MenuItem item = m_menu[index];
    m_selected = item.currency;
    if (m_transaction && item.kind != ItemKind::Related) {
        std::optional<UndoManager::Step> step;
        if (recordStep)
            step.emplace(m_transaction->undoManager(), tr("Change Currency"), UndoManager::Step::Separate);
        if (item.kind == ItemKind::Base)
            m_transaction->setOriginalCurrency(nullptr);
        else
            m_transaction->setOriginalCurrency(item.currency);
    }
    reloadOutlets();
    changed();
}

QString CurrencyTranslationController::setExchangeRate(const QString& typed) {
    const std::optional<Decimal> rate = readNumber(typed);
    if (!rate)
        return tr("\"%1\" is not a number.").arg(typed);
    // No rate, a zero or a negative one changes nothing.
    if (!m_transaction || m_transaction->isDeleted() || rate->isZero() || rate->isNegative())
        return {};
    // The value is in the selected currency and is rounded as that currency rounds.
    Decimal v = m_transaction->amountValue() * (Decimal(1) / *rate);
    if (m_selected)
        v = v.rounding(*m_selected);
    // The sign is left to setTranslatedValue: an amount of -100 at a rate of 1.25 gives -80, is
    // passed as 80 and becomes -80 again there.
    setTranslatedValue(std::optional<Decimal>(v.abs()));
    return {};
}

QString CurrencyTranslationController::setTranslatedValue(const QString& typed) {
    // Empty text is not the same as 0: outside an Original item it scales nothing, whereas a typed
    // 0 scales the entry by 0.
    if (typed.trimmed().isEmpty()) {
        setTranslatedValue(std::optional<Decimal>());
        return {};
    }
    const std::optional<Decimal> value = readNumber(typed);
    if (!value)
        return tr("\"%1\" is not a number.").arg(typed);
    setTranslatedValue(value);
    return {};
}

void CurrencyTranslationController::setTranslatedValue(const std::optional<Decimal>& typed) {
    LedgerTransaction* leg = m_transaction;
    if (!leg || leg->isDeleted())
        return;
    // The step lives until the method returns, so the new amounts, a cleared currency and the
    // balancing all fall within it.
    const UndoManager::Step step(leg->undoManager(), tr("Translated Value"), UndoManager::Step::Separate);
    std::optional<Decimal> x = typed;
    const Decimal amount = leg->amountValue();
    // The value takes the side of the leg's amount.
    if (x && ((amount.isNegative() && !x->isNegative() && !x->isZero()) ||
              (!amount.isNegative() && !amount.isZero() && x->isNegative())))
        x = x->negated();
    // Here only the leg's original amount changes. An empty or zero value also drops the original
    // currency and moves the selection back to the first item.
    if (isEditingOriginalCurrency()) {
        leg->setOriginalAmount(x ? x->toDouble() : 0.0);
        if (!x || x->isZero()) {
            leg->setOriginalCurrency(nullptr);
            selectItem(0, false);
        }
    } else if (x) {
        // The entry is scaled from the very figure the pane shows, so that the leg then shows what was typed.
        const Decimal relative = translatedAmount();
        // An entry is never scaled by nothing: a leg without an amount takes the value below instead.
        if (!relative.isZero() && !relative.isNaN())
            multiplyAmountsByRatio(*x / relative);
    }
    // amount was read before any change above, so this means a leg that had none. A value of 50
    // with r = 2 and accountRate = 4 gives a base amount of 100 and a leg amount of 100 / 4 = 25.
    if (amount.isZero() && x && !x->isZero()) {
        const Decimal r = leg->exchangeRateForCurrency(m_selected);
        const Decimal accountRate = leg->exchangeRateForCurrency(leg->currency());
        leg->setBaseCurrencyAmount((*x * r).toDouble());
        if (!r.isZero() && !accountRate.isZero())
            leg->setAmount((*x * r / accountRate).toDouble());
    }
    leg->autobalance();
    reloadOutlets();
    changed();
}

// Scales the entry while keeping fixed the figure that the edit leaves alone. Take base USD, an
// edited EUR leg of 100 with a cash value of 110 and a USD leg of -110: typing 121 USD gives a
// ratio of 1.1, so the EUR leg stays at 100 with cash 121 and the USD leg becomes -121. If the
// edited leg is in the base currency instead, legs in that currency stay and the others are
// scaled.
void CurrencyTranslationController::multiplyAmountsByRatio(const Decimal& ratio) {
    LedgerTransaction* edited = m_transaction;
    if (!edited || edited->isDeleted() || !edited->journalEntry() || ratio.isNaN())
        return;
    Currency* base = edited->baseCurrency();
    Currency* C = edited->account() ? edited->account()->currency() : nullptr;
    const bool foreignEdited = C && C != base;
    // Cash values are base-currency figures: rounded by a leg's own currency they would lose what a currency of
    // fewer places cannot hold, and the balancing would take it out of another leg.
    const auto scaledCash = [&](LedgerTransaction* leg) {
        const Decimal cash = dec(leg->cashValue()) * ratio;
        return (base ? cash.rounding(*base) : cash).toDouble();
    };
    for (LedgerTransaction* leg : edited->journalEntry()->transactions()) {
        if (leg->isRealizedGainTransaction())
            continue;
        Currency* c = leg->account() ? leg->account()->currency() : nullptr;
        const bool foreign = c && c != base;
        if (foreignEdited) {
            // A third currency needs both figures scaled, since neither its own amount nor its
            // cash value is the fixed side.
            if (foreign && c != C) {
                leg->setAmount((leg->amountValue() * ratio).rounding(*c).toDouble());
                leg->setCashValue(scaledCash(leg));
            } else if (c == C) {
                leg->setCashValue(scaledCash(leg));
            } else {
                leg->setAmount((leg->amountValue() * ratio).toDouble());
            }
        } else if (!c || c != base) {
            leg->setAmount((leg->amountValue() * ratio).toDouble());
        }
    }
}

void CurrencyTranslationController::handleContextDidChange(const Notification& n) {
    if (!m_transaction)
        return;
    ManagedObject* object = objectAs<ManagedObject>(n.userInfo.value(Notifying::ObjectKey));
    if (auto* leg = dynamic_cast<LedgerTransaction*>(object)) {
        const QString key = n.userInfo.value(Notifying::KeyKey).toString();
        // A new account can change the leg's own currency, so the leg is set again from scratch to
        // observe, rebuild and choose anew. Clearing m_transaction first gets past the early
        // return for the same leg.
        if (leg == m_transaction && key == LedgerTransaction::Key::account) {
            if (!leg->isRealizedGainTransaction()) {
                m_transaction = nullptr;
                setTransaction(leg);
            }
            return;
        }
        // The first test keeps two legs without an entry from matching as null against null.
        if (leg->journalEntry() && leg->journalEntry() == m_transaction->journalEntry()) {
            // A leg that joins the entry or moves to another account changes which currencies the entry holds.
            rebuildCurrencies();
            reloadOutlets();
            changed();
        }
    } else if (dynamic_cast<Currency*>(object) || (object && object == m_transaction->journalEntry())) {
        // Reached for a changed currency, whose name, places or enabled state shape the menu and
        // outlets, and for the shown leg's own entry.
        rebuildCurrencies();
        reloadOutlets();
        changed();
    }
}

} // namespace wf

/*
 * Reads, shows and writes the register cells that stand for an account, a currency or the details
 * of an investment. What the user sees and types is a name, symbol or figure; a commit looks the
 * text up in the document and stores the object found, while figures are written along the
 * column's key path. Moving a leg or group to another account waits for the answer to a sheet, and
 * an unknown transfer account or security can be handed to the pane to be made. The completion
 * lists pass through acceptsCompletion(), so a column narrows its list there. Drawing goes through
 * the base class, before or after the column's own additions.
 */
#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/InvestmentTransaction.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionBalancing.h"
#include "model/TransactionType.h"
#include "register/LedgerView.h"
#include "register/RegisterColumnHelpers.h"
#include "register/RegisterColumnKinds.h"

namespace wf {

using namespace registercolumn;

namespace {

// Null means that no account of that name was fetched, and callers rest on it to refuse or create.
// The document is used unchecked, so it must be there.
LedgerAccount* accountNamed(AccountingDocument* document, const QVariant& name) {
    return dynamic_cast<LedgerAccount*>(
        document->fetchObjectWithValue(name, LedgerAccount::Key::name, LedgerAccount::EntityName));
}

// Unlike accountNamed(), this takes a null document and then offers nothing. The column's own
// filter decides on each name, which is how the transfer column leaves out the account being
// shown.
QStringList accountNames(const RegisterColumn& column, AccountingDocument* document) {
    QStringList names;
    if (!document)
        return names;
    for (LedgerAccount* a : document->accountingLibrary()->accounts())
        if (!a->name().isNull() && column.acceptsCompletion(a->name()))
            names << a->name();
    return names;
}

// Rows are nearly always plain legs: their balancing is known without a cast across the class tree, which a
// search would pay for every row.
TransactionBalancing* balancingOf(ManagedObject* object) {
    if (LedgerTransaction* leg = plainLeg(object))
        return leg;
    // The slower way for other kinds of row; null when the object does no balancing.
    return dynamic_cast<TransactionBalancing*>(object);
}

} // namespace

// --- The leg's account ---

QVariant AccountColumn::value(ManagedObject* leg, OutlineItem&) const {
    auto* a = objectAs<LedgerAccount>(keyPathValue(leg, LedgerTransaction::Key::account));
    return a ? QVariant(a->name()) : QVariant();
}

QVariant AccountColumn::groupValue(GenericGroup* group, OutlineItem&) const {
    auto* a = objectAs<LedgerAccount>(group->valueForKey(LedgerTransaction::Key::account));
    return a ? QVariant(a->name()) : QVariant();
}

// Asks first and writes only in the sheet's callback, so returning from here does not mean that
// the leg has moved.
void AccountColumn::commit(const QVariant& value, ManagedObject* object, OutlineItem&) const {
    if (isEmptyValue(value))
        return;
    LedgerAccount* account = accountNamed(m_pane.document(), value);
    // An unknown name, or the account the leg is in already, ends here without a question being
    // asked.
    if (!account || account == managed(object->valueForKey(LedgerTransaction::Key::account)))
        return;
    // The callback takes the pane, and a copy of the identifier below, in place of the column
    // itself, so it does not depend on the column still being there when the user answers.
    Host& pane = m_pane;
    pane.openSheet({tr("Are you sure you want to move the selected transaction?"),
                    tr("Changing the transaction's account will move it to the \"%1\" account and it will no longer "
                       "be visible from this account.")
                        .arg(account->name()),
                    {tr("Continue"), tr("Cancel")}},
                   [&pane, object, account, value, id = identifier](int code) {
                       // The leg or the chosen account may have been deleted while the sheet was
                       // open; writing then would touch an object that is gone.
                       if (code != Alert::FirstButton || object->isDeleted() || account->isDeleted())
                           return;
                       // Ending the edit comes before the group is opened, so whatever it commits
                       // stays out of the move's undo step.
                       if (pane.view())
                           pane.view()->endEditing(true);
                       // The other commits here open no undo group themselves; this write happens
                       // in the callback and so brings its own.
                       pane.undoGroup(pane.undoNameFor(id, value), [&] {
                           object->setValueForKey(objectValue(account), LedgerTransaction::Key::account);
                       });
                   });
}

// Follows commit(), guards included, but hands the account to the group in a single write and
// leaves a running edit alone.
void AccountColumn::commitToGroup(const QVariant& value, GenericGroup* group) const {
    if (isEmptyValue(value))
        return;
    LedgerAccount* account = accountNamed(m_pane.document(), value);
    if (!account || account == managed(group->valueForKey(LedgerTransaction::Key::account)))
        return;
    Host& pane = m_pane;
    pane.openSheet({tr("Are you sure you want to move the selected transaction group?"),
                    tr("Changing the group's account will be move it to the \"%1\" account and it will no longer be "
                       "visible from this account. All transactions within the group will also be moved.")
                        .arg(account->name()),
                    {tr("OK"), tr("Cancel")}},
                   [&pane, group, account, value, id = identifier](int code) {
                       if (code == Alert::FirstButton && !group->isDeleted() && !account->isDeleted())
                           pane.undoGroup(pane.undoNameFor(id, value), [&] {
                               group->setValueForKey(objectValue(account), LedgerTransaction::Key::account);
                           });
                   });
}

QStringList AccountColumn::completions() const { return accountNames(*this, m_pane.document()); }

// The memorized transaction is ignored: a filled leg belongs to the account being edited,
// whichever one the memorized transaction came from.
QVariant AccountColumn::suggestedValue(TemplateTransaction*) const {
    LedgerAccount* a = m_pane.editedAccount();
    return a ? QVariant(a->name()) : QVariant();
}

// --- The transfer account ---

QVariant TransferAccountColumn::value(ManagedObject* leg, OutlineItem&) const {
    // No transfer account gives an empty value, and dressText() relies on that to put a
    // description in its place.
    if (TransactionBalancing* b = balancingOf(leg))
        if (LedgerAccount* a = b->transferAccount())
            return a->name();
    return {};
}

// Only a subordinate balancing is refused; an object with no balancing at all counts as editable.
bool TransferAccountColumn::isEditable(ManagedObject* leg) const {
    TransactionBalancing* b = balancingOf(leg);
    return !b || !b->subordinate();
}

// The text itself is passed on, not the account found, so commit() looks the name up once more.
RegisterColumn::Reading TransferAccountColumn::read(const QString& text) const {
    // Without making accounts on the way, only the accounts there are.
    if (!Host::autocreatesAccounts() && !accountNamed(m_pane.document(), text))
        return {{}, tr("There is no account named \"%1\".").arg(text.trimmed())};
    return {text, {}};
}

// The order of the tests matters: splits and unchanged names are turned away before anything is
// written, and creating an account is the last resort.
void TransferAccountColumn::commit(const QVariant& value, ManagedObject* object, OutlineItem&) const {
    const bool empty = isEmptyValue(value);
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    if (!leg) {
        // Other balancing objects can take an existing account or be cleared, but an unknown name
        // is dropped and no account is made for it.
        if (auto* balancing = dynamic_cast<TransactionBalancing*>(object)) {
            LedgerAccount* account = empty ? nullptr : accountNamed(m_pane.document(), value);
            if (empty || account)
                balancing->setTransferAccount(account);
        }
        return;
    }
    if (leg->balancingTransactions().size() > 1 && empty)
        return; // clearing the cell of a split leaves the split alone
    // Leaving the cell with its name unchanged must not set the account again.
    if (LedgerAccount* present = leg->transferAccount(); present && present->name() == value.toString())
        return;
    // Splits have returned above, so this clears the transfer of a leg with at most one balancing
    // transaction.
    if (empty) {
        leg->setTransferAccount(nullptr);
        return;
    }
    if (LedgerAccount* account = accountNamed(m_pane.document(), value)) {
        leg->setTransferAccount(account);
        return;
    }
    // With a view, an account is made only while a row is being edited; without a view that
    // condition falls away. In both cases the autocreate setting must be on.
    if ((m_pane.view() && m_pane.view()->editedItem() == nullptr) || !Host::autocreatesAccounts())
        return;
    m_pane.autocreateAccount(leg, value.toString());
}

void TransferAccountColumn::dressText(CellContent& cell, ManagedObject* object, OutlineItem& item, double width) const {
    // A plain leg's row is no group's, known without asking the row.
    LedgerTransaction* plain = plainLeg(object);
    if (TransactionBalancing* balancing = plain ? plain : isGroupRow(item) ? nullptr : balancingOf(object)) {
        const LedgerView* view = m_pane.view();
        // Row and column must both match: editing another cell of the row keeps the description,
        // while this cell stays empty so the description is not mistaken for an account name.
        const bool editing = view && view->editedItem() == &item && view->editedColumn() == identifier;
        if (Host::textOf(cell.value).isEmpty() && !editing)
            cell.text = balancing->transferAccountDescription();
    }
    RegisterColumn::dressText(cell, object, item, width);
}

// Answers a search without dressing the cell. A change to the wording in value() or dressText()
// must be made here too, or searches would match text the rows do not show.
std::optional<bool> TransferAccountColumn::plainLegShowsText(LedgerTransaction& leg, double,
                                                             const QString& text) const {
    // As value() and dressText() word the cell: the account's name, or else what the other side is.
    if (const LedgerAccount* account = leg.transferAccount())
        if (const QString name = account->name(); !name.isEmpty())
            return sought(text).isIn(name);
    return sought(text).isIn(leg.transferAccountDescription());
}

void TransferAccountColumn::dress(CellContent& cell, ManagedObject* object, OutlineItem& item, double width,
                                  bool selected) const {
    TransactionBalancing* balancing = isGroupRow(item) ? nullptr : balancingOf(object);
    if (balancing) {
        // The alert wins over the split icon, selected or not. A remainder too small to count in
        // the row's currency raises no alert by itself, but balanced() must agree as well.
        if (!Currency::isNegligibleAmount(balancing->unassignedAmount(), currencyOf(object)) ||
            !balancing->balanced()) {
            cell.image = QStringLiteral("MiniAlertIcon");
            cell.toolTip = tr("This transaction does not balance: part of its amount is assigned to no other "
                              "account. Choose an account in this column to balance it.");
        } else if (selected)
            cell.image = QStringLiteral("SplitTransactionIcon");
    }
    RegisterColumn::dress(cell, object, item, width, selected);
}

QStringList TransferAccountColumn::completions() const { return accountNames(*this, m_pane.document()); }

bool TransferAccountColumn::acceptsCompletion(const QString& candidate) const {
    // The shown account is no transfer of its own legs, except between an investment's cash and shares.
    LedgerAccount* edited = m_pane.editedAccount();
    // Names are compared, not accounts. With "Checking" shown, and not an investment account,
    // "Checking" is refused and the others are offered; with no edited account nothing is refused.
    return !edited || edited->type() == AccountType::Investment || candidate != edited->name();
}

// Reads the memorized transaction unchecked, so callers must pass one.
QVariant TransferAccountColumn::suggestedValue(TemplateTransaction* memorized) const {
    LedgerAccount* a = memorized->transferAccount();
    return a ? QVariant(a->name()) : QVariant();
}

// --- The original currency ---

void OriginalCurrencyColumn::commit(const QVariant& value, ManagedObject* object, OutlineItem&) const {
    // An empty cell skips the fetch and stores null, which clears the original currency.
    ManagedObject* currency =
        isEmptyValue(value) ? nullptr
                            : m_pane.document()->fetchObjectWithValue(value, Currency::Key::name, Currency::EntityName);
    object->setValueForKey(objectValue(currency), LedgerTransaction::Key::originalCurrency);
}

QStringList OriginalCurrencyColumn::completions() const {
    QStringList names;
    if (!m_pane.document())
        return names;
    for (Currency* c : m_pane.document()->accountingLibrary()->currencies())
        if (!c->name().isNull() && acceptsCompletion(c->name()))
            names << c->name();
    return names;
}

// The account's own currency is left out, being no foreign original for its legs. Without an
// edited account, or one with a currency, every name is accepted.
bool OriginalCurrencyColumn::acceptsCompletion(const QString& candidate) const {
    LedgerAccount* edited = m_pane.editedAccount();
    return !(edited && edited->currency() && candidate == edited->currency()->name());
}

// --- Investments ---

namespace {

// These serve both as column identifiers and as key paths: commit() writes figures straight along
// the identifier, so a changed string must stay a valid path.
const QString UnitsPurchased = QStringLiteral("investmentTransaction.unitsPurchased");
const QString UnitsSold = QStringLiteral("investmentTransaction.unitsSold");
const QString UnitPrice = QStringLiteral("investmentTransaction.unitPrice");
const QString Commission = QStringLiteral("investmentTransaction.commission");
const QString RealizedGain = QStringLiteral("investmentTransaction.realizedGain");
const QString SecuritySymbol = QStringLiteral("investmentTransaction.security.symbol");

// Null covers both an object that is no leg and a leg without investment details.
InvestmentTransaction* investmentOf(ManagedObject* object) {
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    return leg ? leg->investmentTransaction() : nullptr;
}

} // namespace

// In the test for zero units an unreadable figure counts as 1, so it is shown as it came, while a
// true 0 leaves the cell empty.
QVariant InvestmentColumn::value(ManagedObject* object, OutlineItem& item) const {
    const QVariant value = RegisterColumn::value(object, item);
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    InvestmentTransaction* inv = investmentOf(object);
    if (!inv)
        return value;
    // No units bought or sold, and no gain but on a sale, show as nothing.
    if ((identifier == UnitsPurchased || identifier == UnitsSold) &&
        toDecimal(value).value_or(Decimal(int64_t(1))).isZero())
        return {};
    // An investment was found, so the leg cannot be null here. A share trade with 5 units sold
    // shows its gain; with 0 sold it shows nothing.
    if (identifier == RealizedGain && !(leg->transactionType() == TransactionType::TradeShares && inv->unitsSold() > 0))
        return {};
    return value;
}

bool InvestmentColumn::isEditable(ManagedObject* object) const {
    InvestmentTransaction* inv = investmentOf(object);
    if (!inv)
        return false;
    // Zero passes, so a units cell that value() shows as empty can still be typed into; only a
    // negative count locks it.
    if (identifier == UnitsPurchased)
        return inv->unitsPurchased() >= 0;
    if (identifier == UnitsSold)
        return inv->unitsSold() >= 0;
    if (identifier == UnitPrice)
        return inv->allowsEditingUnitPrice();
    return true;
}

void InvestmentColumn::commit(const QVariant& value, ManagedObject* object, OutlineItem& item) const {
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    if (!leg) {
        RegisterColumn::commit(value, object, item);
        return;
    }
    InvestmentTransaction* inv = leg->investmentTransaction();
    if (!inv)
        return;
    const bool empty = isEmptyValue(value);
    // The symbol is looked up and the security itself replaced. Writing the text along the key
    // path would instead reach into the present security and change its symbol.
    if (identifier == SecuritySymbol) {
        auto* security = empty ? nullptr
                               : dynamic_cast<Security*>(m_pane.document()->fetchObjectWithValue(
                                     value, Security::Key::symbol, Security::EntityName));
        if (!empty && !security)
            m_pane.autocreateSecurity(leg, value.toString());
        // None while the sheet is open: the investment gets a security only when the user makes one.
        inv->setSecurity(security);
        return;
    }
    // Clearing a figure keeps the old one, except for the commission, which is emptied.
    if (empty && identifier != Commission)
        return;
    // Typed figures arrive as Decimal, which the details' double setters would read as 0.
    leg->setValueForKeyPath(empty ? QVariant() : QVariant(doubleOf(value)), identifier);
    // Comes after the write, so that balancing works from the new figure.
    if (auto* balancing = dynamic_cast<TransactionBalancing*>(object))
        balancing->autobalance();
}

// Only the symbol column has a list to offer; the figure columns return none.
QStringList InvestmentColumn::completions() const {
    QStringList names;
    if (identifier != SecuritySymbol || !m_pane.document())
        return names;
    for (Security* security : m_pane.document()->accountingLibrary()->securities())
        if (!security->symbol().isNull() && acceptsCompletion(security->symbol()))
            names << security->symbol();
    return names;
}

namespace {

// The places a price was given with, up to a bound that keeps a binary fraction's tail out of sight.
unsigned placesOf(const Decimal& price) {
    constexpr unsigned MostPricePlaces = 6;
    QString text = price.rounded(int(MostPricePlaces), RoundingMode::Plain).toString();
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Whole numbers leave before the loop, which would otherwise strip the zeros of 100.
    if (point < 0)
        return 0;
    // Stops at the point at the latest: 12.50 becomes 12.5 and gives 1 place, while 12.000000
    // becomes "12." and gives 0.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return unsigned(text.size() - point - 1);
}

} // namespace

RegisterColumn::MoneyLook InvestmentColumn::moneyLook(ManagedObject* object) const {
    MoneyLook look = RegisterColumn::moneyLook(object);
    if (identifier != UnitPrice)
        return look;
    const std::optional<Decimal> price = toDecimal(keyPathValue(object, UnitPrice));
    // The price can only add places: 12.3456 shows 4, while 12.5 keeps the 2 used when the base
    // look names none.
    if (price && !price->isNaN())
        look.decimalPlaces = std::max(look.decimalPlaces.value_or(2), placesOf(*price));
    return look;
}

std::optional<const Currency*> InvestmentColumn::lookCurrency(ManagedObject* object, const Row* row) const {
    // A unit price's places come from the row's own price in moneyLook(), so a currency alone does
    // not settle its look.
    if (identifier == UnitPrice)
        return std::nullopt;
    return RegisterColumn::lookCurrency(object, row);
}

void InvestmentColumn::dress(CellContent& cell, ManagedObject* object, OutlineItem& item, double width,
                             bool selected) const {
    // The base goes first here, so the colour set below stands. Grey marks a price that
    // isEditable() refuses.
    RegisterColumn::dress(cell, object, item, width, selected);
    if (identifier == UnitPrice)
        if (InvestmentTransaction* inv = investmentOf(object))
            cell.textColour = inv->allowsEditingUnitPrice() ? QColor() : QColor(Qt::gray);
}

} // namespace wf

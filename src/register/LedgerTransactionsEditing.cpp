#include "register/LedgerTransactionsViewController.h"

#include "document/AccountingDocument.h"
#include "foundation/CalendarDateFormatter.h"
#include "foundation/Formatter.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionBalancing.h"
#include "platform/core/Clock.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QSet>
#include <cmath>
#include <optional>

namespace wf {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
ManagedObject* managed(const QVariant& value) { return objectAs<ManagedObject>(value); }
bool isGroup(const OutlineItem& item) { return objectAs<GenericGroup>(item.object()) != nullptr; }
bool isEmptyValue(const QVariant& v) {
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}
// A pasted megabyte is no cell value.
constexpr qsizetype MaxCellText = 4096;
// Copying between legs of different kinds: a key one side lacks reads as nothing, and one it refuses is
// logged and left.
std::optional<QVariant> readIfKnown(ManagedObject* object, const QString& keyPath) {
    try {
        return object->valueForKeyPath(keyPath);
    } catch (const Exception&) {
        return std::nullopt;
    }
}
void setIfAccepted(ManagedObject* object, const QVariant& value, const QString& keyPath) {
    try {
        object->setValueForKeyPath(value, keyPath);
    } catch (const Exception& e) {
        log::note(QStringLiteral("Ignoring uncaught exception %1: %2").arg(e.name(), e.reason()));
    }
}
// Typed amounts arrive as Decimal, which QVariant::toDouble reads as 0.
double doubleOf(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>().toDouble() : v.toDouble();
}

} // namespace

bool LedgerTransactionsViewController::autocreatesAccounts() {
    return UserDefaults::standard().boolForKey(QStringLiteral("AutocreateAccountsEnabled"));
}

// --- The edit rule ---

bool LedgerTransactionsViewController::shouldEditColumn(const QString& k, OutlineItem& item) const {
    const Column* column = tableColumnWithIdentifier(k);
    if (!column || !column->editable)
        return false;
    if (isGroup(item))
        return k == QStringLiteral("name") || k == QStringLiteral("journalEntry.explanation") ||
               k == QStringLiteral("account");
    ManagedObject* o = managed(item.object());
    if (!o)
        return false;
    auto* leg = dynamic_cast<LedgerTransaction*>(o);
    auto base = [&] {
        if (k == QStringLiteral("exchangeRate"))
            return leg ? leg->allowsEditingExchangeRate() : false;
        if (k == QStringLiteral("transferAccount"))
            if (auto* b = dynamic_cast<TransactionBalancing*>(o))
                return !b->subordinate();
        return true;
    };
    if (leg && leg->investmentTransaction()) {
        InvestmentTransaction* inv = leg->investmentTransaction();
        if (k == QStringLiteral("amount") || k == QStringLiteral("debitAmount") || k == QStringLiteral("creditAmount"))
            return false;
        if (k == QStringLiteral("investmentTransaction.unitsPurchased"))
            return inv->unitsPurchased() >= 0;
        if (k == QStringLiteral("investmentTransaction.unitsSold"))
            return inv->unitsSold() >= 0;
        if (k == QStringLiteral("investmentTransaction.unitPrice"))
            return inv->allowsEditingUnitPrice();
        return base();
    }
    if (k.startsWith(QStringLiteral("investmentTransaction.")))
        return false;
    if (k == QStringLiteral("debitAmount") || k == QStringLiteral("creditAmount")) {
        const QVariant side = o->valueForKey(QStringLiteral("doubleEntrySide"));
        const FourCharCode s = FourCharCode(side.toUInt());
        if (o->valueForKey(QStringLiteral("transactionType")).toUInt() == fourCC("RlGn"))
            return false;
        if (k == QStringLiteral("debitAmount") && s == fourCC("Crdt"))
            return false;
        if (k == QStringLiteral("creditAmount") && s == fourCC("Dbit"))
            return false;
        return true;
    }
    return base();
}

// --- Commit ---

LedgerTransactionsViewController::EditResult
LedgerTransactionsViewController::commitEditedText(OutlineItem& item, const QString& identifier, const QString& text) {
    // An unchanged editing text commits nothing: no sign flips, no sheet.
    if (text == editingString(identifier, item))
        return {};
    if (text.size() > MaxCellText)
        return {false, tr("The text is too long.")};
    const Column* column = tableColumnWithIdentifier(identifier);
    QVariant value;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        value = QVariant();
    } else if (column && column->isDate) {
        CalendarDateFormatter f = CalendarDateFormatter::shortSystemDateFormatter();
        const auto date = f.dateFromString(trimmed, Clock::current().currentDateTime().date());
        if (!date)
            return {false, tr("\"%1\" is not a date.").arg(trimmed)};
        value = *date;
    } else if (column && column->formatter && !column->isCheckBox && identifier != QStringLiteral("transferAccount") &&
               identifier != QStringLiteral("account")) {
        QString error;
        if (!column->formatter->getObjectValue(&value, trimmed, &error))
            return {false, error.isEmpty() ? tr("\"%1\" is not a valid value.").arg(trimmed) : error};
    } else {
        value = text;
    }
    if (identifier == QStringLiteral("transferAccount") && !isEmptyValue(value) && !autocreatesAccounts() &&
        !m_document->fetchObjectWithValue(value, QStringLiteral("name"), QStringLiteral("LedgerAccount")))
        return {false, tr("There is no account named \"%1\".").arg(trimmed)};
    if (column && column->isMoney && isEmptyValue(value)) {
        // Clearing an amount cell asks nothing of the books: the cell shows the amount again.
        return {};
    }
    try {
        setObjectValue(value, identifier, item);
    } catch (const Exception& e) {
        // The books refused the value: the text stays in the cell with the reason.
        log::note(QStringLiteral("Error: %1: %2").arg(e.name(), e.reason()));
        return {false, e.reason()};
    }
    return {};
}

void LedgerTransactionsViewController::undoGroup(const QString& name, const std::function<void()>& change) {
    // A sheet that ends at once runs its change inside the step that opened it, which stays open.
    UndoManager::Step step(undoManager(), name, UndoManager::Step::Separate);
    change();
    if (context())
        context()->processPendingChanges();
}

QString LedgerTransactionsViewController::undoNameFor(const QString& identifier, const QVariant& value) const {
    const Column* column = tableColumnWithIdentifier(identifier);
    QString description = textOf(value);
    if (value.typeId() == QMetaType::QDateTime)
        description = CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(value);
    return QStringLiteral("%1 %2%3%4")
        .arg(column ? column->title : identifier, QChar(0x201C), description, QChar(0x201D));
}

void LedgerTransactionsViewController::setObjectValue(const QVariant& value, const QString& identifier,
                                                      OutlineItem& item) {
    OutlineItemPtr keep = item.pointer();
    const QString name = undoNameFor(identifier, value);
    if (isGroup(item)) {
        undoGroup(name, [&] { setValueForKeyByGroupItem(value, identifier, item); });
        return;
    }
    ManagedObject* object = managed(item.object());
    if (!object)
        return;
    const bool cleared = clearedWarningNeeded(identifier, item, value);
    const bool duplicate = !cleared && duplicateChequeWarningNeeded(identifier, item, value);
    if (!cleared && !duplicate) {
        undoGroup(name, [&] {
            setValueForKeyByItem(value, identifier, item);
            // The fill is part of the name's step: one Undo takes back both.
            autoFillFromSuggestion(item, identifier);
        });
        return;
    }
    Alert alert;
    if (cleared) {
        alert = {tr("Are you sure you want to modify the selected transaction?"),
                 tr("The selected transaction has been marked as cleared, and modifying it could cause any "
                    "reconciliations you have performed to become invalid."),
                 {tr("Continue"), tr("Cancel")}};
    } else {
        alert = {tr("Are you sure you want to duplicate an existing cheque number?"),
                 tr("The cheque number \"%1\" has already been assigned to another transaction.").arg(value.toString()),
                 {tr("Duplicate"), tr("Cancel")}};
    }
    openSheet(alert, [this, keep, value, identifier, name, object](int code) {
        if (object->isDeleted() || !keep->rootContainer())
            return;
        if (code == Alert::FirstButton)
            undoGroup(name, [&] { setValueForKeyByItem(value, identifier, *keep); });
        else
            reopenCell(object, identifier);
    });
}

void LedgerTransactionsViewController::openSheet(const Alert& alert, std::function<void(int)> handler) {
    if (!m_view)
        return;
    ++m_openSheets;
    std::weak_ptr<int> alive = m_lifetime;
    m_view->beginAlert(alert, [this, alive, handler = std::move(handler)](int code) {
        if (alive.expired())
            return;
        --m_openSheets;
        handler(code);
    });
}

void LedgerTransactionsViewController::reopenCell(ManagedObject* object, const QString& identifier) {
    if (!m_view || object->isDeleted())
        return;
    OutlineItemPtr item = m_tree->itemForObject(objectValue(object));
    if (item && shouldEditColumn(identifier, *item))
        m_view->editCell(item.get(), identifier);
}

bool LedgerTransactionsViewController::clearedWarningNeeded(const QString& identifier, OutlineItem& item,
                                                            const QVariant& value) const {
    if (UserDefaults::standard().boolForKey(QStringLiteral("SuppressClearedTransactionWarning")))
        return false;
    if (m_viewType != LedgerViewType || isGroup(item))
        return false;
    auto* leg = objectAs<LedgerTransaction>(item.object());
    if (!leg || !leg->clearedDate().isValid())
        return false;
    if (valueForKey(identifier, item) == value)
        return false;
    static const QSet<QString> guarded{"account", "date", "cleared", "clearedDate", "debitAmount", "creditAmount"};
    return guarded.contains(identifier);
}

bool LedgerTransactionsViewController::duplicateChequeWarningNeeded(const QString& identifier, OutlineItem& item,
                                                                    const QVariant& value) const {
    if (identifier != QStringLiteral("chequeNumber") || m_viewType != LedgerViewType)
        return false;
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return false;
    if (UserDefaults::standard().boolForKey(QStringLiteral("SuppressDuplicateChequeNumberWarning")))
        return false;
    auto* leg = objectAs<LedgerTransaction>(item.object());
    if (!leg || !leg->account())
        return false;
    for (LedgerTransaction* other : leg->account()->transactions())
        if (other != leg && other->chequeNumber() == value.toString())
            return true;
    return false;
}

void LedgerTransactionsViewController::setValueForKeyByItem(const QVariant& value, const QString& key,
                                                            OutlineItem& item) {
    commitLegValue(value, key, item);
    if (m_viewType == LedgerViewType)
        if (auto* leg = objectAs<LedgerTransaction>(item.object()))
            updateTemplateForTransaction(leg);
}

void LedgerTransactionsViewController::commitLegValue(const QVariant& value, const QString& key, OutlineItem& item) {
    ManagedObject* object = managed(item.object());
    if (!object)
        return;
    auto* leg = dynamic_cast<LedgerTransaction*>(object);
    auto* balancing = dynamic_cast<TransactionBalancing*>(object);
    const bool empty = isEmptyValue(value);
    auto autobalance = [&] {
        if (balancing)
            balancing->autobalance();
    };
    if (leg && key.startsWith(QStringLiteral("investmentTransaction."))) {
        InvestmentTransaction* inv = leg->investmentTransaction();
        if (!inv)
            return;
        if (key == QStringLiteral("investmentTransaction.commission")) {
            leg->setValueForKeyPath(value, key);
            autobalance();
        } else if (key == QStringLiteral("investmentTransaction.security.symbol")) {
            auto* security = empty ? nullptr
                                   : dynamic_cast<Security*>(m_document->fetchObjectWithValue(
                                         value, QStringLiteral("symbol"), Security::EntityName));
            if (!empty && !security)
                autocreateSecurity(leg, value.toString());
            // None while the sheet is open: the investment gets a security only when the user makes one.
            inv->setSecurity(security);
        } else if (!empty) {
            leg->setValueForKeyPath(value, key);
            autobalance();
        }
        return;
    }
    if (key == QStringLiteral("account")) {
        if (empty)
            return;
        auto* account = dynamic_cast<LedgerAccount*>(
            m_document->fetchObjectWithValue(value, QStringLiteral("name"), QStringLiteral("LedgerAccount")));
        if (!account || account == managed(object->valueForKey(key)))
            return;
        const OutlineItemPtr keep = item.pointer();
        openSheet({tr("Are you sure you want to move the selected transaction?"),
                   tr("Changing the transaction's account will move it to the \"%1\" account and it will no longer be "
                      "visible from this account.")
                       .arg(account->name()),
                   {tr("Continue"), tr("Cancel")}},
                  [this, object, account, value](int code) {
                      if (code != Alert::FirstButton || object->isDeleted() || account->isDeleted())
                          return;
                      if (m_view)
                          m_view->endEditing(true);
                      undoGroup(undoNameFor(QStringLiteral("account"), value),
                                [&] { object->setValueForKey(objectValue(account), QStringLiteral("account")); });
                  });
        return;
    }
    if (key == QStringLiteral("amount") || key == QStringLiteral("debitAmount") ||
        key == QStringLiteral("creditAmount")) {
        if (empty)
            return;
        if (leg) {
            const double rate = leg->exchangeRate();
            leg->setValueForKey(value, key);
            if (leg->isForeignCurrency() && leg->exchangeRate() != rate)
                leg->setExchangeRate(rate);
        } else if (auto* memorized = dynamic_cast<TemplateTransaction*>(object);
                   memorized && key != QStringLiteral("amount")) {
            // A memorized leg has no sides of its own: its signed amount is positive for a debit.
            const double amount = std::abs(doubleOf(value));
            memorized->setAmount(key == QStringLiteral("debitAmount") ? amount : -amount);
        } else {
            object->setValueForKey(value, key);
        }
        autobalance();
        return;
    }
    if (key == QStringLiteral("attachments") || key == QStringLiteral("balance"))
        return;
    if (key == QStringLiteral("baseCurrencyAmount") || key == QStringLiteral("originalAmount")) {
        // Every kind of leg has an original amount; only entered legs have a base-currency one.
        const bool base = key == QStringLiteral("baseCurrencyAmount");
        if ((base && !leg) || empty)
            return;
        double v = doubleOf(value);
        const bool signedDisplay = base && displaysSignedBaseCurrencyAmounts();
        if (!signedDisplay && object->valueForKey(QStringLiteral("amount")).toDouble() < 0)
            v = -v;
        object->setValueForKey(v, key);
        autobalance();
        return;
    }
    if (key == QStringLiteral("date")) {
        if (empty)
            return;
        if (m_viewType == ScheduledViewType &&
            value.toDateTime().date().toJulianDay() <= Clock::current().currentDateTime().date().toJulianDay()) {
            openSheet({tr("Invalid Transaction Date"),
                       tr("The date for a scheduled transaction must occur in the future. Please enter a future date."),
                       {tr("OK"), tr("Cancel")}},
                      [this, object](int) { reopenCell(object, QStringLiteral("date")); });
            return;
        }
        object->setValueForKeyPath(value, key);
        return;
    }
    if (key == QStringLiteral("exchangeRate")) {
        if (leg && !empty) {
            leg->setExchangeRate(doubleOf(value));
            autobalance();
        }
        return;
    }
    if (key == QStringLiteral("name")) {
        const QString name = value.toString();
        if (!UserDefaults::standard().boolForKey(QStringLiteral("LinkRelatedTransactionNames"))) {
            object->setValueForKey(name, key);
            return;
        }
        if (leg) {
            if (JournalEntry* entry = leg->journalEntry())
                for (LedgerTransaction* other : entry->transactions())
                    other->setName(name);
            else
                leg->setName(name);
        } else if (auto* t = dynamic_cast<TemplateTransaction*>(object)) {
            t->setName(name);
            if (TemplateTransaction* parent = t->parentTransaction())
                parent->setName(name);
            for (TemplateTransaction* sub : t->subordinateTransactions())
                sub->setName(name);
        } else {
            const QVariant event = object->valueForKey(QStringLiteral("calendarEvent"));
            if (ManagedObject* e = managed(event))
                for (ManagedObject* s : e->membersForKey<ManagedObject>(QStringLiteral("scheduledTransactions")))
                    s->setValueForKey(name, key);
            else
                object->setValueForKey(name, key);
        }
        return;
    }
    if (key == QStringLiteral("originalCurrency.name")) {
        ManagedObject* currency =
            empty ? nullptr
                  : m_document->fetchObjectWithValue(value, QStringLiteral("name"), QStringLiteral("Currency"));
        object->setValueForKey(objectValue(currency), QStringLiteral("originalCurrency"));
        return;
    }
    if (key == QStringLiteral("transferAccount")) {
        setTransferAccount(leg, value);
        if (!leg && balancing) {
            auto* account = empty ? nullptr
                                  : dynamic_cast<LedgerAccount*>(m_document->fetchObjectWithValue(
                                        value, QStringLiteral("name"), QStringLiteral("LedgerAccount")));
            if (empty || account)
                balancing->setTransferAccount(account);
        }
        return;
    }
    try {
        object->setValueForKeyPath(value, key);
    } catch (const Exception& e) {
        log::note(QStringLiteral("Ignoring uncaught exception %1: %2").arg(e.name(), e.reason()));
    }
}

void LedgerTransactionsViewController::setTransferAccount(LedgerTransaction* leg, const QVariant& value) {
    if (!leg)
        return;
    const bool empty = isEmptyValue(value);
    const qsizetype n = leg->balancingTransactions().size();
    if (n > 1 && empty)
        return; // clearing the cell of a split leaves the split alone
    if (LedgerAccount* present = leg->transferAccount(); present && present->name() == value.toString())
        return;
    if (empty) {
        leg->setTransferAccount(nullptr);
        return;
    }
    auto* account = dynamic_cast<LedgerAccount*>(
        m_document->fetchObjectWithValue(value, QStringLiteral("name"), QStringLiteral("LedgerAccount")));
    if (account) {
        leg->setTransferAccount(account);
        return;
    }
    if (m_view && m_view->editedItem() == nullptr)
        return;
    if (!autocreatesAccounts())
        return; // only the accounts there are
    autocreateAccount(leg, value.toString());
}

void LedgerTransactionsViewController::autocreateAccount(LedgerTransaction* leg, const QString& name) {
    openSheet({tr("Create New Income or Expense"),
               tr("An account with the name \"%1\" does not exist. Would you like to create a new income or expense "
                  "account for it?")
                   .arg(name),
               {tr("Create Account"), tr("Cancel")}},
              [this, leg, name](int code) {
                  if (code != Alert::FirstButton || leg->isDeleted())
                      return;
                  LedgerAccount* edited = editedAccount();
                  AccountingLibrary* library = m_document->accountingLibrary();
                  Ledger* ledger = edited && edited->ledger() ? edited->ledger() : library->generalLedger();
                  // The account is made while the sheet is open; Cancel takes it away without a trace.
                  LedgerAccount* account = nullptr;
                  {
                      const UndoManager::Paused paused(undoManager());
                      account = context()->insert<LedgerAccount>(LedgerAccount::EntityName);
                      account->setName(name);
                      account->setType(fourCC("Expn"));
                      ledger->addAccountsObject(account);
                  }
                  NewAccountSheetRunner* runner = m_newAccountRunner ? m_newAccountRunner : &m_immediateRunner;
                  ++m_openSheets;
                  std::weak_ptr<int> alive = m_lifetime;
                  runner->beginEditingAccount(account, library->generalLedger(), true,
                                              [this, alive, leg, account, name](int result) {
                                                  if (alive.expired())
                                                      return;
                                                  --m_openSheets;
                                                  UndoManager* um = undoManager();
                                                  if (result != 1) {
                                                      const UndoManager::Paused paused(um);
                                                      account->setLedger(nullptr);
                                                      context()->deleteObject(account);
                                                      context()->processPendingChanges();
                                                      return;
                                                  }
                                                  if (leg->isDeleted())
                                                      return;
                                                  // Kept: the account's making becomes part of the step.
                                                  undoGroup(undoNameFor(QStringLiteral("transferAccount"), name), [&] {
                                                      if (um)
                                                          um->registerUndo(account, [ctx = context(), account] {
                                                              account->setLedger(nullptr);
                                                              ctx->deleteObject(account);
                                                          });
                                                      leg->setTransferAccount(account);
                                                  });
                                              });
              });
}

void LedgerTransactionsViewController::autocreateSecurity(LedgerTransaction* leg, const QString& symbol) {
    openSheet({tr("Create Security"),
               tr("A security with the symbol \"%1\" does not exist. Would you like to create it?").arg(symbol),
               {tr("OK"), tr("Cancel")}},
              [this, leg, symbol](int code) { autocreateSecuritySheetDidEnd(code, leg, symbol); });
}

void LedgerTransactionsViewController::autocreateSecuritySheetDidEnd(int returnCode, LedgerTransaction* leg,
                                                                     const QString& symbol) {
    if (returnCode != Alert::FirstButton || leg->isDeleted() || !leg->investmentTransaction())
        return;
    undoGroup(undoNameFor(QStringLiteral("investmentTransaction.security.symbol"), symbol), [&] {
        Security* security = Security::insertNew(context(), Security::Kind::Plain);
        security->setName(tr("untitled security"));
        security->setSymbol(symbol);
        security->setCurrency(leg->currency());
        security->setLibrary(m_document->accountingLibrary());
        leg->investmentTransaction()->setSecurity(security);
    });
}

void LedgerTransactionsViewController::setValueForKeyByGroupItem(const QVariant& value, const QString& key,
                                                                 OutlineItem& item) {
    auto* group = objectAs<GenericGroup>(item.object());
    if (!group)
        return;
    if (key == QStringLiteral("account")) {
        if (isEmptyValue(value))
            return;
        auto* account = dynamic_cast<LedgerAccount*>(
            m_document->fetchObjectWithValue(value, QStringLiteral("name"), QStringLiteral("LedgerAccount")));
        if (!account || account == managed(group->valueForKey(key)))
            return;
        openSheet({tr("Are you sure you want to move the selected transaction group?"),
                   tr("Changing the group's account will be move it to the \"%1\" account and it will no longer be "
                      "visible from this account. All transactions within the group will also be moved.")
                       .arg(account->name()),
                   {tr("OK"), tr("Cancel")}},
                  [this, group, account, value](int code) {
                      if (code == Alert::FirstButton && !group->isDeleted() && !account->isDeleted())
                          undoGroup(undoNameFor(QStringLiteral("account"), value),
                                    [&] { group->setValueForKey(objectValue(account), QStringLiteral("account")); });
                  });
    } else if (key == QStringLiteral("marked")) {
        group->setValueForKey(value.toBool(), key);
    } else if (key == QStringLiteral("name")) {
        group->setValueForKey(value.toString(), key);
    } else if (key == QStringLiteral("journalEntry.explanation")) {
        group->setValueForKey(value.toString(), QStringLiteral("userDescription"));
    }
}

void LedgerTransactionsViewController::doubleClicked(OutlineItem* item, const QString& identifier) {
    if (!item || identifier.isEmpty())
        return;
    if (shouldEditColumn(identifier, *item) || isGroup(*item))
        return;
    auto* leg = objectAs<LedgerTransaction>(item->object());
    if (!leg || leg->investmentTransaction())
        return;
    if (identifier != QStringLiteral("debitAmount") && identifier != QStringLiteral("creditAmount"))
        return;
    undoGroup(tr("Change Side"), [&] {
        const QList<LedgerTransaction*> others = leg->balancingTransactions();
        leg->setAmount(-leg->amount());
        for (LedgerTransaction* other : others)
            other->setAmount(-other->amount());
    });
    if (OutlineItemPtr row = m_tree->itemForObject(objectValue(leg)); row && m_view)
        m_view->editCell(row.get(), identifier);
}

bool LedgerTransactionsViewController::typeAheadShouldAccept(const QString& identifier,
                                                             const QString& candidate) const {
    LedgerAccount* edited = editedAccount();
    if (identifier == QStringLiteral("account"))
        return !candidate.isNull();
    if (identifier == QStringLiteral("transferAccount"))
        return (edited && edited->type() == fourCC("Invs")) || !edited || candidate != edited->name();
    if (identifier == QStringLiteral("originalCurrency.name"))
        return !(edited && edited->currency() && candidate == edited->currency()->name());
    return true;
}

QStringList LedgerTransactionsViewController::completionsForColumn(const QString& identifier) const {
    QStringList names;
    if (!m_document)
        return names;
    AccountingLibrary* library = m_document->accountingLibrary();
    if (identifier == QStringLiteral("account") || identifier == QStringLiteral("transferAccount")) {
        for (LedgerAccount* a : library->accounts())
            if (!a->name().isNull() && typeAheadShouldAccept(identifier, a->name()))
                names << a->name();
    } else if (identifier == QStringLiteral("originalCurrency.name")) {
        for (Currency* c : library->currencies())
            if (!c->name().isNull() && typeAheadShouldAccept(identifier, c->name()))
                names << c->name();
    } else if (identifier == QStringLiteral("investmentTransaction.security.symbol")) {
        for (Security* security : library->securities())
            if (!security->symbol().isNull() && typeAheadShouldAccept(identifier, security->symbol()))
                names << security->symbol();
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

// --- Commands ---

QString LedgerTransactionsViewController::firstEditableColumnForItem(OutlineItem& item) const {
    if (!m_view)
        return {};
    for (const QString& id : m_view->tableColumnIdentifiers())
        if (shouldEditColumn(id, item))
            return id;
    return {};
}

void LedgerTransactionsViewController::addTransaction() {
    const OutlineItemList selected = m_view ? m_view->selectedItems() : OutlineItemList();
    commitEditing();
    LedgerAccount* account = editedAccount();
    if (!account || !context())
        return;
    ManagedObject* newLeg = nullptr;
    undoGroup(tr("New Transaction"), [&] {
        ObjectContext* ctx = context();
        if (m_viewType == LedgerViewType) {
            auto* leg = ctx->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            auto* entry = ctx->insert<JournalEntry>(JournalEntry::EntityName);
            m_document->accountingLibrary()->generalJournal()->addJournalEntriesObject(entry);
            entry->setDate(Clock::current().currentDateTime());
            leg->setJournalEntry(entry);
            leg->setAccount(account);
            if (!selected.isEmpty()) {
                for (const OutlineItemPtr& s : selected)
                    if (auto* other = objectAs<LedgerTransaction>(s->object())) {
                        ctx->processPendingChanges();
                        entry->setDate(other->date());
                        break;
                    }
                const OutlineItemPtr& first = selected.first();
                ManagedObject* group = nullptr;
                if (isGroup(*first) && m_view && m_view->isItemExpanded(first.get()))
                    group = managed(first->object());
                else if (first->container() && first->container() != m_tree.get())
                    group = managed(first->container()->object());
                if (group)
                    leg->setValueForKey(objectValue(group), currentGroupKeyPath());
            }
            newLeg = leg;
        } else if (m_viewType == MemorizedViewType) {
            auto* t = ctx->insert<TemplateTransaction>(TemplateTransaction::EntityName);
            t->setAccount(account);
            newLeg = t;
        } else {
            ManagedObject* s = ctx->insert(QStringLiteral("ScheduledTransaction"));
            s->setValueForKey(objectValue(account), QStringLiteral("account"));
            ManagedObject* event = ctx->insert(QStringLiteral("CalendarEvent"));
            const QList<ManagedObject*> calendars =
                m_document->accountingLibrary()->membersForKey<ManagedObject>(QStringLiteral("calendars"));
            if (!calendars.isEmpty())
                event->setValueForKey(objectValue(calendars.first()), QStringLiteral("calendar"));
            s->setValueForKey(objectValue(event), QStringLiteral("calendarEvent"));
            QDateTime date = Clock::current().currentDateTime().addSecs(86400);
            for (const OutlineItemPtr& sel : selected)
                if (ManagedObject* o = managed(sel->object());
                    o && o->entity()->name() == QStringLiteral("ScheduledTransaction"))
                    if (ManagedObject* e = managed(o->valueForKey(QStringLiteral("calendarEvent")))) {
                        date = e->valueForKey(QStringLiteral("date")).toDateTime();
                        break;
                    }
            ctx->processPendingChanges();
            event->setValueForKey(date, QStringLiteral("date"));
            newLeg = s;
        }
        if (account->type() == fourCC("Invs"))
            newLeg->setValueForKey(QVariant::fromValue(quint32(fourCC("TrSh"))), QStringLiteral("transactionType"));
    });
    if (!newLeg)
        return;
    const OutlineItemList items = m_tree->itemsForObject(objectValue(newLeg));
    if (items.isEmpty()) {
        log::warning(QStringLiteral("addTransaction: failed to update outline controller."));
        return;
    }
    OutlineItem* item = items.last().get();
    if (!m_view)
        return;
    const QString column = firstEditableColumnForItem(*item);
    if (column.isEmpty())
        m_view->setSelectedItems({items.last()});
    else
        m_view->editCell(item, column);
}

void LedgerTransactionsViewController::transferToAccount(LedgerAccount* account) {
    if (!m_view || !account)
        return;
    const OutlineItemList selected = m_view->selectedItems();
    OutlineItem* edited = m_view->editedItem();
    OutlineItemPtr keep = edited ? edited->pointer() : nullptr;
    m_view->endEditing(true);
    undoGroup(tr("Transfer To %1").arg(account->name()), [&] {
        for (const OutlineItemPtr& item : selected)
            if (auto* b = dynamic_cast<TransactionBalancing*>(managed(item->object())))
                b->setTransferAccount(account);
    });
    if (m_view->tableColumnIdentifiers().contains(QStringLiteral("transferAccount"))) {
        m_view->redrawColumn(QStringLiteral("transferAccount"));
        if (keep && keep->rootContainer())
            m_view->editCell(keep.get(), QStringLiteral("transferAccount"));
    }
}

void LedgerTransactionsViewController::toggleClearedStatus() {
    if (!m_view)
        return;
    const OutlineItemList selected = m_view->selectedItems();
    m_view->endEditing(true);
    undoGroup(tr("Mark as Cleared"), [&] {
        for (const OutlineItemPtr& item : selected)
            if (auto* leg = objectAs<LedgerTransaction>(item->object()))
                leg->setCleared(!leg->cleared());
    });
    m_view->setSelectedItems(selected);
}

void LedgerTransactionsViewController::printCheques() {
    QList<LedgerTransaction*> legs;
    for (LedgerAccount* a : m_accounts)
        for (LedgerTransaction* leg : a->transactions())
            if (leg->transactionType() == fourCC("Cheq") && !leg->chequePrintDate().isValid())
                legs << leg;
    if (m_document->accountingLibrary()->membersForKey<ManagedObject>(QStringLiteral("chequeTemplates")).isEmpty()) {
        openSheet({tr("Do you wish to create a new check template?"),
                   tr("Before you can print checks, you must first define a template to describe the layout of checks "
                      "on the printed page."),
                   {tr("OK"), tr("Cancel")}},
                  [this](int code) {
                      if (code == Alert::FirstButton && m_view)
                          m_view->sendAction(QStringLiteral("newChequeTemplate:"));
                  });
        return;
    }
    if (!legs.isEmpty() && m_chequePrinter)
        m_chequePrinter->printCheques(legs);
}

// --- Memorized transactions ---

bool LedgerTransactionsViewController::autoupdatesTemplateTransactions() const {
    const QVariant v = userDefaultsValueForKey(QStringLiteral("AutoupdatesTemplateTransactions"));
    return !v.isValid() || v.toBool();
}

TemplateTransaction* LedgerTransactionsViewController::templateTransactionForName(const QString& text,
                                                                                  bool deleteUnnamed) {
    if (text.isEmpty())
        return nullptr;
    QList<LedgerAccount*> order;
    if (LedgerAccount* edited = editedAccount())
        order << edited;
    for (LedgerAccount* a : m_accounts)
        if (!order.contains(a))
            order << a;
    for (LedgerAccount* account : order) {
        const QList<TemplateTransaction*> templates =
            account->membersForKey<TemplateTransaction>(QStringLiteral("templateTransactions"));
        for (TemplateTransaction* t : templates) {
            if (t->name().isEmpty()) {
                if (deleteUnnamed) {
                    t->setAccount(nullptr);
                    context()->deleteObject(t);
                }
                continue;
            }
            if (t->name().startsWith(text, Qt::CaseInsensitive))
                return t;
        }
    }
    return nullptr;
}

QVariant LedgerTransactionsViewController::templateTransactionValueForKeyPath(const QString& identifier) const {
    TemplateTransaction* t = m_templateTransaction;
    if (!t || t->isDeleted())
        return {};
    if (identifier == QStringLiteral("account")) {
        LedgerAccount* a = editedAccount();
        return a ? QVariant(a->name()) : QVariant();
    }
    if (identifier == QStringLiteral("debitAmount"))
        return t->doubleEntrySide() == fourCC("Dbit") ? QVariant::fromValue(Decimal::fromDouble(t->amount()))
                                                      : QVariant();
    if (identifier == QStringLiteral("creditAmount"))
        return t->doubleEntrySide() == fourCC("Crdt") ? QVariant::fromValue(Decimal::fromDouble(-t->amount()))
                                                      : QVariant();
    if (identifier == QStringLiteral("transferAccount")) {
        LedgerAccount* a = t->transferAccount();
        return a ? QVariant(a->name()) : QVariant();
    }
    if (completionKeys().contains(identifier))
        return readValue(t, identifier == QStringLiteral("journalEntry.explanation") ? QStringLiteral("explanation")
                                                                                     : identifier);
    return {};
}

std::optional<QString> LedgerTransactionsViewController::suggestTransactionCompletion(const QString& typed,
                                                                                      bool deleting) {
    if (!UserDefaults::standard().boolForKey(QStringLiteral("TransactionAutoFillEnabled")) ||
        m_viewType != LedgerViewType || !m_view)
        return std::nullopt;
    OutlineItem* item = m_view->editedItem();
    if (!item || isGroup(*item) || m_view->editedColumn() != QStringLiteral("name"))
        return std::nullopt;
    if (deleting)
        return std::nullopt;
    // The lookup while typing deletes nothing: an unnamed memorized transaction waits for memorizing.
    m_templateTransaction = templateTransactionForName(typed, false);
    redraw(item);
    if (m_templateTransaction && !m_templateTransaction->name().isEmpty())
        return m_templateTransaction->name();
    return std::nullopt;
}

bool LedgerTransactionsViewController::autoFillFromSuggestion(OutlineItem& item, const QString& identifier) {
    if (identifier != QStringLiteral("name") || m_viewType != LedgerViewType || isGroup(item) ||
        !m_templateTransaction || m_templateTransaction->isDeleted())
        return false;
    // The suggestion belongs to the name cell being edited.
    if (m_view && m_view->editedItem() && m_view->editedItem() != &item)
        return false;
    auto* leg = objectAs<LedgerTransaction>(item.object());
    if (!leg)
        return false;
    acceptTransactionCompletion(leg);
    m_templateTransaction = nullptr;
    return true;
}

void LedgerTransactionsViewController::controlTextDidEndEditing(OutlineItem* item, const QString& identifier) {
    // The name was committed unchanged: the fill is a step of its own, named as that commit would be.
    if (item && identifier == QStringLiteral("name") && m_templateTransaction && !m_templateTransaction->isDeleted())
        if (auto* leg = objectAs<LedgerTransaction>(item->object()))
            undoGroup(undoNameFor(identifier, leg->name()), [&] { autoFillFromSuggestion(*item, identifier); });
    m_templateTransaction = nullptr;
}

void LedgerTransactionsViewController::fillFromTemplate(ManagedObject* target, ManagedObject* source) {
    for (const QString& key : completionKeys()) {
        const std::optional<QVariant> read = readIfKnown(target, key);
        if (!read)
            continue;
        const QVariant& current = *read;
        bool empty = !current.isValid() || current.isNull();
        if (!empty && current.typeId() == QMetaType::QString)
            empty = current.toString().isEmpty();
        if (!empty && key == QStringLiteral("transactionType"))
            empty = current.toUInt() == fourCC("Gnrc") || current.toUInt() == 0;
        else if (!empty &&
                 (current.typeId() == QMetaType::Double || current.metaType() == QMetaType::fromType<Decimal>()))
            empty = current.toDouble() == 0 ||
                    (current.metaType() == QMetaType::fromType<Decimal>() && current.value<Decimal>().isZero());
        if (!empty)
            continue;
        const QString sourceKey =
            key == QStringLiteral("journalEntry.explanation") && dynamic_cast<TemplateTransaction*>(source)
                ? QStringLiteral("explanation")
                : key;
        const QVariant value = readIfKnown(source, sourceKey).value_or(QVariant());
        if (!value.isValid() || value.isNull())
            continue;
        if (key == QStringLiteral("account") && dynamic_cast<TemplateTransaction*>(source) &&
            source == m_templateTransaction)
            continue; // the edited leg stays in the account being edited
        setIfAccepted(target, value, key);
    }
}

void LedgerTransactionsViewController::acceptTransactionCompletion(LedgerTransaction* leg) {
    TemplateTransaction* suggestion = m_templateTransaction;
    if (!suggestion || !leg || !leg->journalEntry())
        return;
    JournalEntry* entry = leg->journalEntry();
    QList<TemplateTransaction*> chosen{suggestion};
    const Decimal amount = leg->amountValue();
    const bool replaceOthers =
        amount.isZero() || Currency::isNegligibleAmount(amount.subtracting(leg->unbalancedAmount()), leg->currency());
    if (replaceOthers) {
        chosen += suggestion->subordinateTransactions();
        for (LedgerTransaction* other : entry->transactions())
            if (other != leg) {
                other->setJournalEntry(nullptr);
                other->setAccount(nullptr);
                context()->deleteObject(other);
            }
    }
    for (TemplateTransaction* t : chosen) {
        if (t == suggestion) {
            fillFromTemplate(leg, t);
            leg->setSubordinate(false);
            continue;
        }
        auto* other = context()->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(other);
        other->setAccount(t->account());
        fillFromTemplate(other, t);
        other->setSubordinate(chosen.size() > 2);
    }
}

void LedgerTransactionsViewController::updateTemplateForTransaction(LedgerTransaction* leg) {
    if (!leg || m_templatesQueue.contains(leg))
        return;
    m_templatesQueue << leg;
    if (!m_templatesTimer.isActive())
        m_templatesTimer.start();
}

void LedgerTransactionsViewController::templatesUpdateTimerFired() {
    if (m_templatesQueue.isEmpty()) {
        m_templatesTimer.stop();
        return;
    }
    LedgerTransaction* leg = m_templatesQueue.takeFirst();
    if (leg->isDeleted())
        return;
    // Memorizing is invisible: Undo never takes it back.
    const UndoManager::Paused paused(undoManager());
    memorizeNow(leg);
    if (context())
        context()->processPendingChanges();
}

void LedgerTransactionsViewController::memorizeNow(LedgerTransaction* leg) {
    if (!leg || leg->name().isEmpty())
        return;
    if (!autoupdatesTemplateTransactions() && !leg->investmentTransaction())
        return;
    // Only an exact name (case ignored) is updated: "Gro" never overwrites "Groceries".
    TemplateTransaction* memorized = nullptr;
    if (LedgerAccount* account = leg->account())
        for (TemplateTransaction* t :
             account->membersForKey<TemplateTransaction>(QStringLiteral("templateTransactions")))
            if (t->name().compare(leg->name(), Qt::CaseInsensitive) == 0) {
                memorized = t;
                break;
            }
    if (!memorized) {
        memorized = context()->insert<TemplateTransaction>(TemplateTransaction::EntityName);
        memorized->setAccount(leg->account());
        memorized->setName(leg->name());
    }
    if (JournalEntry* entry = leg->journalEntry())
        memorized->setExplanation(entry->explanation());
    for (TemplateTransaction* sub : memorized->subordinateTransactions()) {
        sub->setParentTransaction(nullptr);
        sub->setAccount(nullptr);
        context()->deleteObject(sub);
    }
    auto copy = [&](LedgerTransaction* from, TemplateTransaction* to) {
        for (const QString& key : memorizedCopyKeys()) {
            const QVariant value = readIfKnown(from, key).value_or(QVariant());
            if (!value.isValid() || value.isNull())
                continue;
            if (value.typeId() == QMetaType::QVariantList && value.toList().isEmpty())
                continue;
            setIfAccepted(to, value, key);
        }
    };
    const QList<LedgerTransaction*> legs =
        leg->journalEntry() ? leg->journalEntry()->transactions() : QList<LedgerTransaction*>{leg};
    for (LedgerTransaction* l : legs) {
        if (l == leg) {
            copy(l, memorized);
        } else if (!l->isRealizedGainTransaction()) {
            auto* sub = context()->insert<TemplateTransaction>(TemplateTransaction::EntityName);
            copy(l, sub);
            memorized->addSubordinateTransactionsObject(sub);
        }
    }
}

bool LedgerTransactionsViewController::willEditNext(OutlineItem* fromItem, OutlineItem* itemBelow, bool nextFound,
                                                    const QString& fromColumn, int movement) {
    if (!UserDefaults::standard().boolForKey(QStringLiteral("BatchEntryModeEnabled")) || !fromItem || !m_view)
        return true;
    if (m_openSheets > 0)
        return false; // no next cell while a sheet is open
    bool mayStart = true;
    if (itemBelow && nextFound && m_view->tableColumnIdentifiers().contains(QStringLiteral("name"))) {
        const QVariant name = isGroup(*itemBelow) ? valueForKeyByGroupItem(QStringLiteral("name"), *itemBelow)
                                                  : valueForKey(QStringLiteral("name"), *itemBelow);
        mayStart = !textOf(name).isEmpty();
    }
    if (!mayStart)
        return true;
    if (movement == 17) {
        QString last;
        for (const QString& id : m_view->tableColumnIdentifiers())
            if (shouldEditColumn(id, *fromItem))
                last = id;
        if (fromColumn != last)
            return true;
    } else if (movement != 16) {
        return true;
    }
    m_view->setSelectedItems({fromItem->pointer()});
    addTransaction();
    return false;
}

} // namespace wf

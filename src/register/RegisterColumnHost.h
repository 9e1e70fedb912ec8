#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace wf {

class AccountingDocument;
class LedgerAccount;
class LedgerTransaction;
class LedgerView;
class ManagedObject;
class OutlineItem;
class TemplateTransaction;
struct Alert;

// What a register column may ask of the register it shows in: the books, the accounts shown and the view type,
// the cell being edited and the suggestion for it, a question to the user and an undo step. The register's
// controller implements it.
class RegisterColumnHost {
public:
    enum ViewType { LedgerViewType = 0, MemorizedViewType = 1, ScheduledViewType = 2 };

    static inline const QString BalanceKey = QStringLiteral("balance");
    static inline const QString ClearedBalanceKey = QStringLiteral("clearedBalance");
    static inline const QString CurrentBalanceKey = QStringLiteral("currentBalance");
    static const QStringList& completionKeys();
    // Off: a transfer account must be one that exists; no sheet offers to make it.
    static bool autocreatesAccounts();
    // Group sums are decimal: exposed for tests.
    static QString textOf(const QVariant& value);

    virtual AccountingDocument* document() const = 0;
    virtual const QList<LedgerAccount*>& accounts() const = 0;
    virtual LedgerAccount* editedAccount() const = 0;
    virtual int ledgerViewType() const = 0;
    // Null while the register has no view; the view knows the cell being edited.
    virtual LedgerView* view() const = 0;
    virtual int dateStyleForWidth(double width) const = 0;
    virtual bool displaysSignedBaseCurrencyAmounts() const = 0;
    // Whether the running balance of the row is still being worked out.
    virtual bool isRunningBalancePending(const QString& key, OutlineItem& item) const = 0;
    // The memorized transaction suggested while a name is typed, and what it holds for a column.
    virtual TemplateTransaction* templateTransaction() const = 0;
    virtual QVariant templateTransactionValueForKeyPath(const QString& identifier) const = 0;

    // Questions to the user: an alert, and the offers to make a missing account or security.
    virtual void openSheet(const Alert& alert, std::function<void(int)> handler) = 0;
    virtual void reopenCell(ManagedObject* object, const QString& identifier) = 0;
    virtual void autocreateAccount(LedgerTransaction* leg, const QString& name) = 0;
    virtual void autocreateSecurity(LedgerTransaction* leg, const QString& symbol) = 0;

    // Closes the event's open group, runs the change in a group of its own and names it when it recorded.
    virtual void undoGroup(const QString& name, const std::function<void()>& change) = 0;
    virtual QString undoNameFor(const QString& identifier, const QVariant& value) const = 0;

protected:
    ~RegisterColumnHost() = default;
};

} // namespace wf

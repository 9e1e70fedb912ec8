#pragma once

#include "foundation/MoneyFormatter.h"
#include "foundation/TypeAheadFormatter.h"
#include "platform/core/NotificationCenter.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace wf {

class Currency;
class LedgerAccount;
class ManagedObject;
class ObjectContext;

// What the transfers controller asks of its table. The widget table implements it; tests record.
class TransfersTableView {
public:
    virtual ~TransfersTableView() = default;
    virtual void reloadData() = 0;
    virtual void setStatusCaption(const QString& text) = 0;
    virtual void setAddEnabled(bool enabled) = 0;
    virtual void setRemoveEnabled(bool enabled) = 0;
    virtual QList<int> selectedRows() const = 0;
    virtual void deselectAll() = 0;
    // Makes the table's window key and the table the keyboard's; an open cell is committed first.
    virtual void focusTable() = 0;
    virtual bool isEditing() const = 0;
    // Selects the row alone and opens the cell's editor with its text selected.
    virtual void editCell(int row, const QString& column) = 0;
};

// The table of the other legs of the selected leg's posting: each with its account, its amount seen from the
// selected leg and its memo. Legs are added, deleted and edited here, each as one undo step; a caption tells what
// part of the selected leg is not assigned to an account. Entered, scheduled and memorized legs are served alike
// through their balancing operations; the posting is a journal entry, a calendar event, or a memorized
// transaction's primary with its subordinates. The table follows every change of the posting's legs, also those
// made elsewhere (the register's cells, undo).
class LedgerTransactionsViewTransfersController : public TypeAheadFormatterDelegate {
public:
    static inline const QString AccountColumn = QStringLiteral("account");
    static inline const QString AmountColumn = QStringLiteral("amount");
    static inline const QString MemoColumn = QStringLiteral("memo");

    struct EditResult {
        bool accepted = true;
        QString error;
    };
    // How a cell looks: its text, the grey placeholder of an empty account, and whether it is drawn disabled.
    struct Cell {
        QString text;
        QString placeholder;
        bool disabled = false;
    };

    LedgerTransactionsViewTransfersController();
    ~LedgerTransactionsViewTransfersController() override;
    LedgerTransactionsViewTransfersController(const LedgerTransactionsViewTransfersController&) = delete;
    LedgerTransactionsViewTransfersController& operator=(const LedgerTransactionsViewTransfersController&) = delete;

    void setView(TransfersTableView* view) { m_view = view; }
    // Told of the selected leg once the table has changed its posting (a cell committed, legs deleted).
    void setPostingEdited(std::function<void(ManagedObject* leg)> edited) { m_postingEdited = std::move(edited); }
    TransfersTableView* view() const { return m_view; }

    // The selected leg: an entered, scheduled or memorized leg, or none.
    ManagedObject* transaction() const { return m_transaction; }
    void setTransaction(ManagedObject* leg);
    const QString& journalEntryKeyPath() const { return m_journalEntryKeyPath; }
    const QString& transactionsKeyPath() const { return m_transactionsKeyPath; }

    // A subordinate leg of a split shows only the split's primary leg, its account read-only.
    bool displaysPrimaryTransactionOnly() const;
    QList<LedgerAccount*> availableAccounts() const;
    // The rows' legs, as last taken.
    const QList<ManagedObject*>& balancingTransactions() const { return m_rows; }
    int numberOfRows() const { return int(m_rows.size()); }
    // The posting and its legs the controller listens to.
    ManagedObject* observedPosting() const { return m_posting; }
    QSet<ManagedObject*> observedTransactions() const { return m_legs; }

    // Cells
    QVariant objectValue(int row, const QString& column) const;
    Cell cell(int row, const QString& column, bool selected) const;
    QString editingString(int row, const QString& column) const;
    bool shouldEdit(const QString& column, int row) const;
    static QString columnTitle(const QString& column);

    // A typed text: read by the column's formatter (an amount into a Decimal), committed as one undo step named
    // as the register names a commit. An unchanged text commits nothing; a refused one commits nothing and gives
    // the error to show at the cell.
    EditResult commitText(int row, const QString& column, const QString& text);
    // The commit proper, inside the caller's undo step.
    void setObjectValue(const QVariant& value, const QString& column, int row);

    // Commands: each one undo step.
    void addTransaction();
    // For a transaction being made: its first other leg, to be typed into, inside the caller's undo step.
    void addFirstLeg();
    void deleteSelectedTransactions();
    // Moves the keyboard into the table: its first row's account, or a new leg when there is none.
    void beginEditing();
    void selectionDidChange();
    bool canAdd() const;
    bool canRemove() const;

    void refreshStatusCaption();
    const QString& statusCaption() const { return m_caption; }

    TypeAheadFormatter& accountsFormatter() { return m_accountsFormatter; }
    const MoneyFormatter& amountFormatter() const { return m_amountFormatter; }
    void reloadAccountsFormatter();
    // A leg never transfers to its own account.
    bool shouldAcceptObjectValue(const TypeAheadFormatter& formatter, const QVariant& objectValue) override;

    // Counts the table's reloads: how tests see that a change was followed.
    int reloadCount() const { return m_reloads; }

private:
    void startListening();
    void stopListening();
    void listenToLegs();
    void handleUpdate(const Notification& n);
    void handleObjectsDidChange(const Notification& n);
    void reload();
    QList<ManagedObject*> takeRows() const;
    ManagedObject* rowLeg(int row) const;
    Currency* transactionCurrency() const;
    void prepareAmountFormatter(MoneyFormatter& formatter) const;
    QString undoNameFor(const QString& column, const QString& text) const;
    ManagedObject* insertLeg();
    // A new leg as the last row, ready to be typed into.
    ManagedObject* addRow();

    TransfersTableView* m_view = nullptr;
    ManagedObject* m_transaction = nullptr;
    ObjectContext* m_context = nullptr;
    QString m_journalEntryKeyPath;
    QString m_transactionsKeyPath;
    ManagedObject* m_posting = nullptr;
    QSet<ManagedObject*> m_legs;
    QList<ManagedObject*> m_rows;
    QString m_caption;
    TypeAheadFormatter m_accountsFormatter;
    MoneyFormatter m_amountFormatter;
    std::vector<NotificationObservation> m_observations;
    int m_reloads = 0;
    std::function<void(ManagedObject*)> m_postingEdited;
};

} // namespace wf

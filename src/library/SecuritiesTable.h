#pragma once

#include "platform/core/NotificationCenter.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <vector>

namespace wf {

class AccountingLibrary;
class Currency;
class ObjectContext;
class Security;

// The library's securities as table rows (name, symbol, currency), sorted by name since the library keeps
// them as a set. Adds securities under unique default names, deletes them with their investment
// transactions, and commits cell edits; each is one undo step. Follows the context's changes, so an undone
// step shows once the change notification arrives.
class SecuritiesTable : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SymbolColumn, CurrencyColumn, ColumnCount };
    // The currency cell's role for the currency object itself.
    static constexpr int CurrencyRole = Qt::UserRole + 1;

    SecuritiesTable(ObjectContext* context, AccountingLibrary* library, QObject* parent = nullptr);
    ~SecuritiesTable() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A name or symbol text, or a currency (a Currency* in a QVariant, or its name); refused values commit nothing.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    Security* securityAt(int row) const;
    int rowOf(const Security* security) const;
    const QList<Security*>& securities() const { return m_rows; }

    // Names of the library's securities, unnamed ones skipped.
    QSet<QString> existingSecurityNames() const;
    // "untitled security", else that text followed directly by 2, 3, ...
    QString nextUniqueSecurityName() const;
    // The enabled currencies sorted by name: the choices of the currency column.
    QList<Currency*> enabledCurrencies() const;
    // What the security's currency cell offers: the enabled currencies, and its own when that one is not
    // enabled, so that opening the pop-up never blanks the cell.
    QList<Currency*> currencyChoices(const Security* security) const;

    // A new stock security with the next unique name and the home currency.
    Security* addSecurity();
    static int investmentTransactionCount(const QList<Security*>& securities);
    // Deletes the securities and their investment transactions; legs stay, so the books stay balanced.
    void deleteSecurities(const QList<Security*>& securities);

    // The security's comment as one undo step; the same text commits nothing.
    void setComment(Security* security, const QString& comment);

    // Reads the library's securities again.
    void reload();

private:
    void dropContext();

    ObjectContext* m_context;
    QPointer<QObject> m_guard;
    AccountingLibrary* m_library;
    QList<Security*> m_rows;
    std::vector<NotificationObservation> m_observations;
};

} // namespace wf

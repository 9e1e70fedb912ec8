#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace wf {

class AccountingLibrary;
class Budget;
class Ledger;
class LedgerAccount;

// The sheet that creates an account in a ledger or edits one's name, type, description and currency.
// Its result code is 1 for OK and 0 for Cancel; apply() then does what OK means.
class NewAccountWindowController : public QDialog {
public:
    NewAccountWindowController(Ledger* targetLedger, LedgerAccount* editedAccount, bool editingTempAccount,
                               QWidget* parent = nullptr);

    LedgerAccount* editedAccount() const { return m_editedAccount; }
    bool isEditingTempAccount() const { return m_tempAccount; }
    QLineEdit* nameTextField() const { return m_name; }
    QLineEdit* descriptionTextField() const { return m_description; }
    QComboBox* typePopUpButton() const { return m_type; }
    QComboBox* currencyPopUpButton() const { return m_currency; }
    QString title() const;

    // Edits the account, asking before its currency changes, or creates the new one; answers it.
    LedgerAccount* apply();

private:
    void updateOutlets();
    void updateAccount(LedgerAccount* account);

    Ledger* m_targetLedger;
    LedgerAccount* m_editedAccount;
    bool m_tempAccount;
    QLabel* m_title;
    QLineEdit* m_name;
    QComboBox* m_type;
    QLineEdit* m_description;
    QComboBox* m_currency;
};

// The sheet that creates a budget or renames one and edits its description.
class NewBudgetWindowController : public QDialog {
public:
    NewBudgetWindowController(AccountingLibrary* targetLibrary, Budget* editedBudget, QWidget* parent = nullptr);

    QLineEdit* nameTextField() const { return m_name; }
    QLineEdit* descriptionTextField() const { return m_description; }
    QString title() const;
    Budget* apply();

private:
    AccountingLibrary* m_targetLibrary;
    Budget* m_editedBudget;
    QLabel* m_title;
    QLineEdit* m_name;
    QLineEdit* m_description;
};

} // namespace wf

/*
 * Builds the account and budget forms and carries their fields to the model. A constructor lays
 * out the fields and fills them from the edited object, if there is one; pressing OK or Cancel
 * only sets the result code. Nothing in the model changes until the caller runs apply(), which
 * updates the edited object in place or creates a new one through AccountSheet or BudgetSheet. No
 * undo step is opened here, so a caller that wants one must wrap apply() in it.
 */
#include "library/ui/LibrarySheetControllers.h"

#include "library/LibrarySheets.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/Object.h"
#include "platform/core/StringsTable.h"
#include "platform/desktop/SheetPresenter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wf {

namespace {

// The English wording is what gets looked up, so rewording a literal also changes the lookup.
QString text(const char* english) { return localizedString(QString::fromUtf8(english)); }

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // OK ends with 1, Cancel with 0.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->done(1); });
    // Escape goes through QDialog::reject, which also ends with 0, so both ways of leaving look
    // the same to the caller.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, [dialog] { dialog->done(0); });
    return buttons;
}

// The label is localized but the object name is not, so a field can be found by name in any
// language. The parent widget owns the field.
template <class Field> Field* addField(QFormLayout* form, QWidget* parent, const char* label, const char* name) {
    auto* field = new Field(parent);
    field->setObjectName(QString::fromLatin1(name));
    form->addRow(text(label), field);
    return field;
}

QLabel* heading(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("titleOutlet"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// For an existing account its own type decides m_tempAccount and the flag is ignored: an Income
// account opened with false still gives true. The flag counts only for a new account.
NewAccountWindowController::NewAccountWindowController(Ledger* targetLedger, LedgerAccount* editedAccount,
                                                       bool editingTempAccount, QWidget* parent)
    : QDialog(parent), m_targetLedger(targetLedger), m_editedAccount(editedAccount),
      m_tempAccount(editedAccount ? (editedAccount->type() == AccountType::Income ||
                                     editedAccount->type() == AccountType::Expense)
                                  : editingTempAccount) {
    setObjectName(QStringLiteral("NewAccountWindowController"));
    auto* layout = new QVBoxLayout(this);
    m_title = heading(this);
    layout->addWidget(m_title);
    auto* form = new QFormLayout;
    m_name = addField<QLineEdit>(form, this, "Name:", "nameTextField");
    m_type = addField<QComboBox>(form, this, "Type:", "typePopUpButton");
    m_description = addField<QLineEdit>(form, this, "Description:", "descriptionTextField");
    m_currency = addField<QComboBox>(form, this, "Currency:", "currencyPopUpButton");
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
    // Must come after the fields are made, because it writes to the title and both menus.
    updateOutlets();
}

QString NewAccountWindowController::title() const { return m_title->text(); }

// Fills the menus first and selects second, since findData can only find entries already added.
// Without a ledger or library the currency menu is left as it is.
void NewAccountWindowController::updateOutlets() {
    AccountingLibrary* library = m_targetLedger ? m_targetLedger->library() : nullptr;
    if (library) {
        m_currency->clear();
        const QList<Currency*> currencies = AccountSheet::currencyChoices(library);
        for (qsizetype i = 0; i < currencies.size(); ++i) {
            // The entry carries the currency object itself, which updateAccount and apply read
            // back with objectAs.
            m_currency->addItem(currencies[i]->name(), objectValue(currencies[i]));
            // The home currency stands apart.
            if (i == 0 && currencies[i] == library->homeCurrency())
                m_currency->insertSeparator(1);
        }
    }
    m_title->setText(m_editedAccount ? text("Edit Account") : text("Create a New Account"));
    // The menu is rebuilt from the full list each time, never trimmed in place.
    m_type->clear();
    for (FourCharCode type : AccountSheet::typeChoices(m_tempAccount))
        m_type->addItem(AccountType::title(type), qint64(type));
    if (m_editedAccount) {
        m_name->setText(m_editedAccount->name());
        m_description->setText(m_editedAccount->accountDescription());
        // The code is looked up as qint64, the type it was stored with. If the account's type is
        // not in the menu, findData gives -1, nothing is selected and updateAccount leaves the
        // type alone.
        m_type->setCurrentIndex(m_type->findData(qint64(m_editedAccount->type())));
        m_currency->setCurrentIndex(m_currency->findData(objectValue(m_editedAccount->currency())));
    }
    // Income and expense accounts cannot change currency here. The disabled menu still has a
    // current entry, which apply() passes on for a new account.
    m_currency->setEnabled(!m_tempAccount);
}

// Name, description and type are written before the currency question, so answering Cancel there
// keeps those edits and drops only the currency change.
void NewAccountWindowController::updateAccount(LedgerAccount* account) {
    account->setName(m_name->text());
    account->setAccountDescription(m_description->text());
    if (m_type->currentIndex() >= 0)
        account->setType(FourCharCode(m_type->currentData().toLongLong()));
    auto* currency = objectAs<Currency>(m_currency->currentData());
    // No question is asked when there is nothing to change.
    if (!currency || currency == account->currency())
        return;
    Alert alert{text("Change the selected account's currency?"),
                text("Changing an account's currency will reset the exchange rates for each transaction in the "
                     "account. This may take several minutes. Do you wish to continue?"),
                {text("Continue"), text("Cancel")}};
    // The first button is Continue, by its place in the list above.
    if (SheetPresenter::current().runAlert(alert) == Alert::FirstButton)
        account->setCurrency(currency);
}

LedgerAccount* NewAccountWindowController::apply() {
    if (m_editedAccount) {
        updateAccount(m_editedAccount);
        return m_editedAccount;
    }
    // Creating needs a ledger and a chosen type; an empty or unselected menu has index -1. The
    // caller gets null when either is lacking.
    if (!m_targetLedger || m_type->currentIndex() < 0)
        return nullptr;
    return AccountSheet::createAccount(m_targetLedger, m_name->text(), m_description->text(),
                                       FourCharCode(m_type->currentData().toLongLong()),
                                       objectAs<Currency>(m_currency->currentData()));
}

NewBudgetWindowController::NewBudgetWindowController(AccountingLibrary* targetLibrary, Budget* editedBudget,
                                                     QWidget* parent)
    : QDialog(parent), m_targetLibrary(targetLibrary), m_editedBudget(editedBudget) {
    setObjectName(QStringLiteral("NewBudgetWindowController"));
    auto* layout = new QVBoxLayout(this);
    m_title = heading(this);
    layout->addWidget(m_title);
    auto* form = new QFormLayout;
    m_name = addField<QLineEdit>(form, this, "Name:", "nameTextField");
    m_description = addField<QLineEdit>(form, this, "Description:", "descriptionTextField");
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
    m_title->setText(editedBudget ? text("Edit Budget") : text("Create a New Budget"));
    if (editedBudget) {
        m_name->setText(editedBudget->name());
        m_description->setText(editedBudget->userDescription());
    }
}

QString NewBudgetWindowController::title() const { return m_title->text(); }

// Editing never consults the library; it is needed only to create a budget, and null comes back
// when both are absent.
Budget* NewBudgetWindowController::apply() {
    if (m_editedBudget) {
        m_editedBudget->setName(m_name->text());
        m_editedBudget->setUserDescription(m_description->text());
        return m_editedBudget;
    }
    return m_targetLibrary ? BudgetSheet::createBudget(m_targetLibrary, m_name->text(), m_description->text())
                           : nullptr;
}

} // namespace wf

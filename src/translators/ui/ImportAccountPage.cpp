/*
 * Lets the user pick the account that receives the imported transactions and passes that choice to
 * the import controller. load() fills the menu, works out a proposal and selects it through
 * chooseImportAccount(), the same method that the menu entries call, so a proposed and a clicked
 * account take the same path. The button's "account" property holds the data of the chosen entry,
 * which lets the choice be found again after the menu is refilled. The entry for a new account
 * carries no data and therefore reaches the controller as a null account.
 */
#include "translators/ui/ImportAccountPage.h"

#include "document/DocumentRelation.h"
#include "model/AccountType.h"
#include "model/LedgerAccount.h"
#include "platform/core/Exception.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/ImportController.h"
#include "translators/ui/ImportWindowController.h"
#include "uikit/ui/GroupedMenu.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace wf {

namespace {

// Gives null for an entry without data, such as the one for a new account, because an empty
// variant yields a null pointer and the cast passes it on.
ManagedObject* managedObject(const QVariant& value) { return dynamic_cast<ManagedObject*>(value.value<Object*>()); }

} // namespace

ImportAccountPage::ImportAccountPage(ImportWindowController& assistant)
    : ImportAssistantPage(assistant, ImportPage::ImportAccount, tr("Import into an account")) {
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the account of your books that the file's transactions go into."), page));
    m_importAccountButton = new QPushButton(page);
    m_importAccountButton->setObjectName(QStringLiteral("importAccountsPopUpButton"));
    m_importAccountsMenu = new GroupedMenu(QString(), m_importAccountButton);
    groupByAccountType(m_importAccountsMenu);
    m_importAccountButton->setMenu(m_importAccountsMenu);
    auto* form = new QFormLayout;
    form->addRow(tr("Account:"), m_importAccountButton);
    layout->addLayout(form);
    m_recommendedImportAccounts = new QCheckBox(tr("Show only asset and liability accounts"), page);
    m_recommendedImportAccounts->setObjectName(QStringLiteral("recommendedImportAccountsButton"));
    m_recommendedImportAccounts->setChecked(true);
    layout->addWidget(m_recommendedImportAccounts);
    layout->addStretch(1);
    // The clicked signal comes from the user and not from setChecked(), so the call above does not
    // refill the menu.
    connect(m_recommendedImportAccounts, &QCheckBox::clicked, this, [this] {
        // The chosen account stays chosen when the new menu holds it.
        const QVariant chosen = m_importAccountButton->property("account");
        fillImportAccountsMenu();
        const QList<QAction*> items = m_importAccountsMenu->actions();
        // Entry 0 is the one for a new account and is skipped. The validity test matters because
        // separators have no data either, and an empty choice would compare equal to them.
        for (int i = 1; i < items.size(); ++i)
            if (chosen.isValid() && items[i]->data() == chosen) {
                m_importAccountButton->setText(items[i]->text());
                return;
            }
    });
}

void ImportAccountPage::load() {
    fillImportAccountsMenu();
    ImportController& importController = *m_assistant.importController();
    AccountingDocument* importDocument = m_assistant.importDocument();
    // The assistant's suggestion is the starting point; a match for the file's account replaces it
    // below.
    LedgerAccount* proposal = m_assistant.suggestedImportAccount();
    const QList<ManagedObject*> imported =
        ImportController::objectsForRelation(DocumentRelation::Accounts, importDocument);
    importController.setImportedDocument(importDocument);
    // With no account or several in the file there is no single one to match, so the suggestion
    // stands.
    if (imported.size() == 1) {
        const QList<ManagedObject*> matches =
            importController.matchesForAccount(static_cast<LedgerAccount*>(imported.first()), true);
        // The first match wins. If it is not a ledger account the proposal becomes null, and the
        // entry for a new account is chosen below.
        if (!matches.isEmpty())
            proposal = dynamic_cast<LedgerAccount*>(matches.first());
    }
    QAction* chosen = nullptr;
    const QList<QAction*> items = m_importAccountsMenu->actions();
    // The proposal can be missing from the menu, for example an equity account while the check box
    // limits the list to assets and liabilities. Then nothing is found and the first entry, the
    // new account, is taken.
    for (int i = 1; proposal && i < items.size(); ++i)
        if (managedObject(items[i]->data()) == proposal)
            chosen = items[i];
    if (!chosen && !items.isEmpty())
        chosen = items.first();
    chooseImportAccount(chosen);
}

void ImportAccountPage::fillImportAccountsMenu() {
    const bool recommended = m_recommendedImportAccounts->isChecked();
    QVariantList objects;
    if (AccountingDocument* document = m_assistant.accountingDocument()) {
        QList<LedgerAccount*> accounts;
        for (ManagedObject* object : ImportController::objectsForRelation(DocumentRelation::Accounts, document))
            if (auto* account = dynamic_cast<LedgerAccount*>(object))
                if (!recommended || account->accountClass() == AccountType::AssetClass ||
                    account->accountClass() == AccountType::LiabilityClass)
                    accounts << account;
        // The order follows the user's locale, and accounts with equal names keep the order in
        // which the document gave them.
        std::stable_sort(accounts.begin(), accounts.end(), [](const LedgerAccount* a, const LedgerAccount* b) {
            return a->name().localeAwareCompare(b->name()) < 0;
        });
        for (LedgerAccount* account : accounts)
            objects << wf::objectValue(account);
    }
    m_importAccountsMenu->setObjects(objects, [this](QAction* item) { chooseImportAccount(item); });
    auto* newAccount = new QAction(tr("New Account"), m_importAccountsMenu);
    connect(newAccount, &QAction::triggered, this, [this, newAccount] { chooseImportAccount(newAccount); });
    // This list is taken before the new entry is added, so its first item is still the first one
    // made from the accounts. Inserting the new entry and then the separator before that same item
    // gives: new account, separator, accounts.
    const QList<QAction*> items = m_importAccountsMenu->actions();
    if (items.isEmpty()) {
        m_importAccountsMenu->addAction(newAccount);
    } else {
        m_importAccountsMenu->insertAction(items.first(), newAccount);
        m_importAccountsMenu->insertSeparator(items.first());
    }
}

void ImportAccountPage::chooseImportAccount(QAction* item) {
    ImportController* importController = m_assistant.importController().get();
    AccountingDocument* importDocument = m_assistant.importDocument();
    // A missing entry, controller or import document leaves both the button and the controller
    // unchanged.
    if (!item || !importController || !importDocument)
        return;
    // A null result is a valid choice here: it is what the entry for a new account gives.
    auto* account = dynamic_cast<LedgerAccount*>(item->data().value<Object*>());
    m_importAccountButton->setText(item->text());
    m_importAccountButton->setProperty("account", item->data());
    // load() has already set the document when it gets here; this covers a controller that has
    // none yet.
    if (!importController->importedDocument())
        importController->setImportedDocument(importDocument);
    // A refusal by the controller is shown as a warning with its reason and does not travel on
    // into the menu's signal handling.
    try {
        importController->setImportAccount(account);
    } catch (const Exception& error) {
        SheetPresenter::current().runAlert({error.reason(), {}, {}, Alert::Warning});
    }
}

} // namespace wf

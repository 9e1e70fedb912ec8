/*
 * Lets the user tick the accounts an export will write and keeps that choice in step with a pop-up
 * of named account sets. Three fields hold the state: the chosen accounts, where an unset value
 * stands for all of them, the name of the current set, and whether that set is one saved in the
 * document. Choosing All, No or a saved set updates the three and then refills the outline and the
 * pop-up from them; ticking an account goes the other way and rereads the choice from the outline.
 * Saving, renaming and deleting finish in callbacks, which check again for a document before
 * touching its library.
 */
#include "translators/ui/ExportAccountsPage.h"

#include "document/DocumentRelation.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/LedgerAccount.h"
#include "platform/core/EventGuard.h"
#include "translators/ExportAccountSets.h"
#include "translators/ui/ExportWindowController.h"
#include "translators/ui/SetNameSheet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace wf {

namespace {

// Holds the account pointer on an outline item. The number equals SetKindRole, but that role is
// used on rows of the pop-up, so the two do not meet.
constexpr int kAccountRole = Qt::UserRole + 1;

} // namespace

ExportAccountsPage::ExportAccountsPage(ExportWindowController& assistant)
    : ExportAssistantPage(assistant, ExportPage::Accounts, tr("Accounts")) {
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Choose the accounts to export."), page));
    m_accountsOutline = new QTreeWidget(page);
    m_accountsOutline->setObjectName(QStringLiteral("accountSetsOutlineView"));
    m_accountsOutline->setHeaderLabels({tr("Account")});
    layout->addWidget(m_accountsOutline, 1);
    m_accountSetsPopUp = new QComboBox(page);
    m_accountSetsPopUp->setObjectName(QStringLiteral("accountSetsPopUpButton"));
    // rebuildAccountSetsMenu and chooseCustomAccountSet cast the pop-up's model to
    // QStandardItemModel, and single rows are greyed out through its items, so the model must stay
    // of this type.
    m_accountSetsPopUp->setModel(new QStandardItemModel(m_accountSetsPopUp));
    auto* sets = new QFormLayout;
    sets->addRow(tr("Account set:"), m_accountSetsPopUp);
    layout->addLayout(sets);
    // m_selectedAccounts starts unset, which is the All Accounts state. The name is matched
    // against the pop-up's row texts, so it must be the same translated string that the menu uses.
    m_accountSet = tr("All Accounts");
    // QComboBox emits activated only for the user's own choice, so the setCurrentIndex calls in
    // this class do not come back here.
    connectGuarded(
        m_accountSetsPopUp, &QComboBox::activated, this, [this](int index) { chooseAccountSetsItem(index); },
        "ExportWindowController account sets");
    connect(m_accountsOutline, &QTreeWidget::itemChanged, this, &ExportAccountsPage::accountItemChanged);
}

void ExportAccountsPage::load() {
    reloadAccountsOutline();
    // An empty set name means the choice is a custom one, and only then does the menu need its
    // Custom row.
    rebuildAccountSetsMenu(m_accountSet.isEmpty());
    m_accountsOutline->setFocus();
}

// A row without a kind reads as 0, which no SetsItem has because they start at 1; it falls to the
// default case and the pop-up merely returns to the current set.
void ExportAccountsPage::chooseAccountSetsItem(int index) {
    const int kind = m_accountSetsPopUp->itemData(index, SetKindRole).toInt();
    switch (kind) {
    case CustomSetItem:
        chooseCustomAccountSet();
        return;
    case AllAccountsItem:
        selectAllAccounts();
        return;
    case NoAccountsItem:
        selectNoAccounts();
        return;
    case SavedSetItem:
        chooseAccountSet(m_accountSetsPopUp->itemText(index));
        return;
    default:
        break;
    }
    // The pop-up shows the current set again; the sheet or alert does the rest.
    m_accountSetsPopUp->setCurrentIndex(std::max(0, m_accountSetsPopUp->findText(m_accountSet)));
    if (kind == SaveSetItem)
        saveAccountSet();
    else if (kind == RenameSetItem)
        renameAccountSet();
    else if (kind == DeleteSetItem)
        deleteCurrentAccountSet();
}

// Returns nullopt both when no restriction is set and when there is no document. An empty list is
// a different answer: a choice exists, but no account in the books belongs to it.
std::optional<QList<LedgerAccount*>> ExportAccountsPage::selectedAccounts() const {
    if (!m_selectedAccounts || !m_assistant.accountingDocument())
        return std::nullopt;
    // Only accounts still in the books: one deleted meanwhile is not written.
    QList<LedgerAccount*> accounts;
    for (ManagedObject* object : m_assistant.accountingDocument()->objectsForRelation(DocumentRelation::Accounts)) {
        auto* account = static_cast<LedgerAccount*>(object);
        // The stored pointers are only compared here, not followed, so one left over from a
        // removed account does no harm.
        if (m_selectedAccounts->contains(account))
            accounts << account;
    }
    return accounts;
}

void ExportAccountsPage::reloadAccountsOutline() {
    // Any itemChanged raised while the items are built must not count as a click by the user, or
    // accountItemChanged would replace the choice with a half-filled outline.
    m_fillingOutline = true;
    m_accountsOutline->clear();
    QMap<QString, QTreeWidgetItem*> groups;
    QList<LedgerAccount*> accounts;
    if (m_assistant.accountingDocument()) {
        for (ManagedObject* object : m_assistant.accountingDocument()->objectsForRelation(DocumentRelation::Accounts))
            accounts << static_cast<LedgerAccount*>(object);
    }
    std::sort(accounts.begin(), accounts.end(), [](const LedgerAccount* a, const LedgerAccount* b) {
        return a->name().localeAwareCompare(b->name()) < 0;
    });
    for (LedgerAccount* account : accounts) {
        const QString groupTitle = AccountType::title(account->type());
        // operator[] creates a null entry for a title seen for the first time, and the reference
        // lets the new group be stored straight into the map. Accounts are already sorted by name,
        // so the children of each group come out in that order too.
        QTreeWidgetItem*& group = groups[groupTitle];
        if (!group) {
            group = new QTreeWidgetItem(QStringList{groupTitle});
            // With auto-tristate, Qt derives the group's box from its children and passes a tick
            // on the group down to them, so no code here has to set the group's state.
            group->setFlags(group->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        }
        auto* item = new QTreeWidgetItem(group, QStringList{account->name()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The pointer goes in as void* made from a LedgerAccount*, and accountItemChanged must
        // cast it back to that same type.
        item->setData(0, kAccountRole, QVariant::fromValue<void*>(account));
        // An unset choice ticks everything, while a set that is present but empty ticks nothing.
        item->setCheckState(0,
                            !m_selectedAccounts || m_selectedAccounts->contains(account) ? Qt::Checked : Qt::Unchecked);
    }
    // QMap iterates by key, so the groups appear in order of their titles, whatever order the
    // accounts came in.
    for (QTreeWidgetItem* group : groups)
        m_accountsOutline->addTopLevelItem(group);
    m_accountsOutline->expandAll();
    m_fillingOutline = false;
}

// The changed item is ignored and the choice is read again from the whole outline. Ticking a group
// changes several accounts, and whichever of those signals comes last still leaves the complete
// choice behind.
void ExportAccountsPage::accountItemChanged(QTreeWidgetItem*) {
    if (m_fillingOutline)
        return;
    // A change to a set that is not a saved one makes it "Custom".
    if (!m_accountSetIsUserDefined) {
        // The rebuild has to come first, because chooseCustomAccountSet selects the Custom row
        // only if it is at index 0. Coming from All Accounts, the rebuild still selects row 2
        // (Custom, separator, All Accounts); the next call then clears the name and moves to row
        // 0.
        rebuildAccountSetsMenu(true);
        chooseCustomAccountSet();
    }
    QSet<LedgerAccount*> selected;
    for (int g = 0; g < m_accountsOutline->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_accountsOutline->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->checkState(0) == Qt::Checked)
                selected.insert(static_cast<LedgerAccount*>(group->child(i)->data(0, kAccountRole).value<void*>()));
        }
    }
    // While a saved set is current, its name stays and only this field changes. The stored set
    // keeps its old accounts until saveAccountSetDefaults runs.
    m_selectedAccounts = selected;
}

// ---- account sets

QList<LedgerAccount*> ExportAccountsPage::documentAccounts() const {
    QList<LedgerAccount*> accounts;
    if (m_assistant.accountingDocument())
        for (ManagedObject* object : m_assistant.accountingDocument()->objectsForRelation(DocumentRelation::Accounts))
            if (auto* account = dynamic_cast<LedgerAccount*>(object))
                accounts << account;
    return accounts;
}

// Refills the pop-up from the current name and flag, so callers must update both before calling.
void ExportAccountsPage::rebuildAccountSetsMenu(bool withCustom) {
    auto* model = static_cast<QStandardItemModel*>(m_accountSetsPopUp->model());
    model->clear();
    auto add = [&](const QString& title, int kind) {
        auto* item = new QStandardItem(title);
        item->setData(kind, SetKindRole);
        model->appendRow(item);
        return item;
    };
    if (withCustom) {
        add(tr("Custom"), CustomSetItem);
        m_accountSetsPopUp->insertSeparator(m_accountSetsPopUp->count());
    }
    add(tr("All Accounts"), AllAccountsItem);
    add(tr("No Accounts"), NoAccountsItem);
    const QStringList names = ExportAccountSets::names(
        m_assistant.accountingDocument() ? m_assistant.accountingDocument()->accountingLibrary() : nullptr);
    if (!names.isEmpty()) {
        m_accountSetsPopUp->insertSeparator(m_accountSetsPopUp->count());
        for (const QString& name : names)
            add(name, SavedSetItem);
    }
    m_accountSetsPopUp->insertSeparator(m_accountSetsPopUp->count());
    add(tr("Save Current Set..."), SaveSetItem);
    // Only a set saved in the document can be renamed or deleted; All, No and Custom have nothing
    // stored under them.
    add(tr("Rename Current Set..."), RenameSetItem)->setEnabled(m_accountSetIsUserDefined);
    add(tr("Delete Current Set"), DeleteSetItem)->setEnabled(m_accountSetIsUserDefined);
    // findText gives -1 for a name that is not in the menu, and the pop-up then falls back to row
    // 0.
    m_accountSetsPopUp->setCurrentIndex(std::max(0, m_accountSetsPopUp->findText(m_accountSet)));
}

void ExportAccountsPage::selectAllAccounts() {
    // The choice is unset rather than filled with the present accounts, so an account added later
    // is included as well.
    m_selectedAccounts.reset();
    m_accountSet = tr("All Accounts");
    m_accountSetIsUserDefined = false;
    reloadAccountsOutline();
    rebuildAccountSetsMenu(false);
}

void ExportAccountsPage::selectNoAccounts() {
    // This is an engaged but empty set. Resetting the optional instead would mean all accounts.
    m_selectedAccounts = QSet<LedgerAccount*>();
    m_accountSet = tr("No Accounts");
    m_accountSetIsUserDefined = false;
    reloadAccountsOutline();
    rebuildAccountSetsMenu(false);
}

void ExportAccountsPage::chooseAccountSet(const QString& name) {
    // Without a document, or for a name it does not hold, the current choice is left untouched.
    if (!m_assistant.accountingDocument() ||
        !ExportAccountSets::contains(m_assistant.accountingDocument()->accountingLibrary(), name))
        return;
    m_selectedAccounts =
        ExportAccountSets::accounts(m_assistant.accountingDocument()->accountingLibrary(), name, documentAccounts());
    m_accountSet = name;
    m_accountSetIsUserDefined = true;
    reloadAccountsOutline();
    rebuildAccountSetsMenu(false);
}

// Drops only the name and the saved flag. The ticks and m_selectedAccounts stay, so a custom
// choice starts from whatever was chosen before.
void ExportAccountsPage::chooseCustomAccountSet() {
    m_accountSet.clear();
    m_accountSetIsUserDefined = false;
    // The menu is not rebuilt here, so its rename and delete rows have to be disabled one by one.
    if (auto* model = static_cast<QStandardItemModel*>(m_accountSetsPopUp->model()))
        for (int row = 0; row < model->rowCount(); ++row)
            if (QStandardItem* item = model->item(row);
                item && (item->data(SetKindRole) == RenameSetItem || item->data(SetKindRole) == DeleteSetItem))
                item->setEnabled(false);
    if (m_accountSetsPopUp->itemData(0, SetKindRole) == CustomSetItem)
        m_accountSetsPopUp->setCurrentIndex(0);
}

// Does nothing for All, No or Custom, since they have no name to store under.
void ExportAccountsPage::saveAccountSetDefaults() {
    if (!m_accountSetIsUserDefined || m_accountSet.isEmpty() || !m_assistant.accountingDocument())
        return;
    QList<LedgerAccount*> accounts;
    // An unset choice is written out as the full list of accounts, so saving All Accounts under a
    // name stores the accounts that exist at that moment.
    for (LedgerAccount* account : documentAccounts())
        if (!m_selectedAccounts || m_selectedAccounts->contains(account))
            accounts << account;
    ExportAccountSets::store(m_assistant.accountingDocument()->accountingLibrary(), m_accountSet, accounts);
}

void ExportAccountsPage::saveAccountSet() { runAccountSetNameSheet(false); }

void ExportAccountsPage::renameAccountSet() {
    if (m_accountSetIsUserDefined)
        runAccountSetNameSheet(true);
}

// Serves both saving and renaming. The first callback reports whether a name is taken, the second
// applies the accepted name.
void ExportAccountsPage::runAccountSetNameSheet(bool renaming, const QString& typed) {
    const SetNameSheet words{QStringLiteral("saveAccountSetWindow"), QStringLiteral("saveAccountSetTextField"),
                             renaming ? tr("Rename Set") : tr("Save Set"), tr("Name of the account set:"),
                             tr("The account set \"%1\" already exists. Are you sure you want to replace it?")};
    runSetNameSheet(
        words, m_assistant.window(), this,
        SetNameSheet::firstName(renaming, typed, m_accountSet, m_accountSetIsUserDefined), m_accountSet,
        [this](const QString& name) {
            return m_assistant.accountingDocument() &&
                   ExportAccountSets::contains(m_assistant.accountingDocument()->accountingLibrary(), name);
        },
        [this, renaming](const QString& name) {
            if (!m_assistant.accountingDocument())
                return;
            // The old entry must go while m_accountSet still holds the old name. The accounts are
            // then stored afresh from the current ticks, so a rename also keeps changes not yet
            // stored.
            if (renaming)
                ExportAccountSets::remove(m_assistant.accountingDocument()->accountingLibrary(), m_accountSet);
            // Name and flag come before saveAccountSetDefaults, which returns without storing if
            // either is missing, and before the rebuild, which uses them to select the row and
            // enable rename and delete.
            m_accountSet = name;
            m_accountSetIsUserDefined = true;
            saveAccountSetDefaults();
            rebuildAccountSetsMenu(false);
        });
}

void ExportAccountsPage::deleteCurrentAccountSet() {
    if (!m_accountSetIsUserDefined)
        return;
    askToDeleteSet(tr("Are you sure you want to delete the account set \"%1\"?").arg(m_accountSet),
                   m_assistant.window(), this, [this] {
                       if (!m_assistant.accountingDocument())
                           return;
                       ExportAccountSets::remove(m_assistant.accountingDocument()->accountingLibrary(), m_accountSet);
                       // The flag is cleared before the rebuild so that rename and delete come up
                       // disabled, and the name only after the removal that needs it. The ticks
                       // remain as a custom choice.
                       m_accountSetIsUserDefined = false;
                       m_accountSet.clear();
                       rebuildAccountSetsMenu(true);
                       chooseCustomAccountSet();
                   });
}

} // namespace wf

#pragma once

#include "translators/ui/ExportAssistantPage.h"

#include <QSet>

#include <optional>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace wf {

class LedgerAccount;

// The export's accounts page: the accounts to write, grouped by type with tri-state groups, and the account
// sets (All, No, those saved in the document, Custom once changed), saved, chosen, renamed and deleted.
class ExportAccountsPage : public ExportAssistantPage {
    Q_OBJECT
public:
    explicit ExportAccountsPage(ExportWindowController& assistant);

    void load() override;

    QTreeWidget* accountsOutline() const { return m_accountsOutline; }
    QComboBox* accountSetsPopUp() const { return m_accountSetsPopUp; }
    const QString& accountSet() const { return m_accountSet; }
    bool accountSetIsUserDefined() const { return m_accountSetIsUserDefined; }
    // The accounts chosen; none means every account.
    std::optional<QList<LedgerAccount*>> selectedAccounts() const;

    void selectAllAccounts();
    void selectNoAccounts();
    void chooseAccountSet(const QString& name);
    void chooseCustomAccountSet();
    void saveAccountSet();
    void renameAccountSet();
    void deleteCurrentAccountSet();
    // The accounts of a saved set reach the document.
    void saveAccountSetDefaults();

private:
    void chooseAccountSetsItem(int index);
    void reloadAccountsOutline();
    void accountItemChanged(QTreeWidgetItem* item);
    QList<LedgerAccount*> documentAccounts() const;
    void rebuildAccountSetsMenu(bool withCustom);
    void runAccountSetNameSheet(bool renaming, const QString& typed = {});

    std::optional<QSet<LedgerAccount*>> m_selectedAccounts;
    QTreeWidget* m_accountsOutline = nullptr;
    QComboBox* m_accountSetsPopUp = nullptr;
    QString m_accountSet;
    bool m_accountSetIsUserDefined = false;
    bool m_fillingOutline = false;
};

} // namespace wf

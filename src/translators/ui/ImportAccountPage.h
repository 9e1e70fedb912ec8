#pragma once

#include "translators/ui/ImportAssistantPage.h"

class QAction;
class QCheckBox;
class QPushButton;

namespace wf {

// The import's account page: the account of the books that the file's transactions go into, proposed from the
// file's one account or the register in front, chosen from a menu grouped by type.
class ImportAccountPage : public ImportAssistantPage {
    Q_OBJECT
public:
    explicit ImportAccountPage(ImportWindowController& assistant);

    void load() override;

    QPushButton* accountButton() const { return m_importAccountButton; }
    GroupedMenu* accountsMenu() const { return m_importAccountsMenu; }
    QCheckBox* recommendedButton() const { return m_recommendedImportAccounts; }

private:
    void fillImportAccountsMenu();
    void chooseImportAccount(QAction* item);

    QPushButton* m_importAccountButton = nullptr;
    GroupedMenu* m_importAccountsMenu = nullptr;
    QCheckBox* m_recommendedImportAccounts = nullptr;
};

} // namespace wf

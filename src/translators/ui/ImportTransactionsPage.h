#pragma once

#include "translators/ui/ImportMatchingPage.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;

namespace wf {

// The import's transactions page: the file's legs of one account at a time, each matched with one of the books
// or made new; passed over when no imported account with transactions was matched.
class ImportTransactionsPage : public ImportMatchingPage {
    Q_OBJECT
public:
    explicit ImportTransactionsPage(ImportWindowController& assistant);

    void load() override;

    QPushButton* accountButton() const { return m_transactionAccountButton; }
    GroupedMenu* accountsMenu() const { return m_transactionAccountsMenu; }
    QLabel* caption() const { return m_caption; }
    void hideMatchingIndicator();

private:
    // Every imported leg under its account's row, by date.
    void makeOutlineController();
    void showTransactionsForAccount(QAction* item);

    QPushButton* m_transactionAccountButton = nullptr;
    GroupedMenu* m_transactionAccountsMenu = nullptr;
    QProgressBar* m_matchingIndicator = nullptr;
    QLabel* m_caption = nullptr;
};

} // namespace wf

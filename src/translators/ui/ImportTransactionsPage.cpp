/*
 * Lets the user match the file's transactions with those in the books, one imported account at a
 * time. load() fills the account menu with the imported accounts that have a match, builds one
 * outline holding the legs of the whole file, shows the first account and resumes the matching.
 * Choosing another account only moves the outline's virtual root, so the items and their state are
 * kept. Next stays off while matching runs; the assistant switches it on again when the controller
 * reports the end.
 */
#include "translators/ui/ImportTransactionsPage.h"

#include "document/DocumentRelation.h"
#include "foundation/CountText.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "translators/ImportController.h"
#include "translators/ui/ImportWindowController.h"
#include "translators/ui/ImportWindowModels.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineItem.h"
#include "uikit/ui/GroupedMenu.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace wf {

ImportTransactionsPage::ImportTransactionsPage(ImportWindowController& assistant)
    : ImportMatchingPage(assistant, ImportPage::Transactions, tr("Match transactions")) {
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Transactions of the file that are already in your books are matched with "
                                    "them; the others are made new."),
                                 page));
    auto* top = new QHBoxLayout;
    m_transactionAccountButton = new QPushButton(page);
    m_transactionAccountButton->setObjectName(QStringLiteral("transactionAccountsPopUpButton"));
    m_transactionAccountsMenu = new GroupedMenu(QString(), m_transactionAccountButton);
    groupByAccountType(m_transactionAccountsMenu);
    m_transactionAccountButton->setMenu(m_transactionAccountsMenu);
    m_matchingIndicator = new QProgressBar(page);
    // A range from 0 to 0 makes QProgressBar a busy indicator without a percentage, as the length
    // of the matching is not shown.
    m_matchingIndicator->setRange(0, 0);
    m_matchingIndicator->setMaximumWidth(80);
    m_matchingIndicator->setTextVisible(false);
    m_matchingIndicator->hide();
    top->addWidget(new QLabel(tr("Account:"), page));
    top->addWidget(m_transactionAccountButton, 1);
    top->addWidget(m_matchingIndicator);
    layout->addLayout(top);
    QTreeView* outline = makeOutline(page);
    outline->setObjectName(QStringLiteral("transactionsOutlineView"));
    layout->addWidget(outline, 1);
    auto* row = new QHBoxLayout;
    m_caption = plainLabel(QString(), page);
    row->addWidget(m_caption, 1);
    row->addWidget(makeRecommendedButton(page));
    layout->addLayout(row);
}

void ImportTransactionsPage::hideMatchingIndicator() { m_matchingIndicator->hide(); }

void ImportTransactionsPage::load() {
    // The amounts shown are those the import will book, from the figures as the reader read them.
    importController()->copier().setReader(m_assistant.translator());
    // Only accounts with a selected match are offered. The menu therefore holds accounts of the
    // import document, not their counterparts in the books.
    QVariantList matched;
    for (LedgerAccount* account : sortedByName<LedgerAccount>(
             ImportController::objectsForRelation(DocumentRelation::Accounts, m_assistant.importDocument())))
        if (importController()->selectedMatchForObject(account))
            matched << wf::objectValue(account);
    const QList<QAction*> items =
        m_transactionAccountsMenu->setObjects(matched, [this](QAction* item) { showTransactionsForAccount(item); });
    recommendedButton()->setChecked(importController()->recommendsTransactionMatches());
    // With no matched account the count is given as 0 whatever the menu itself holds.
    if (ImportAssistantFlow::passesOverTransactionsPage(
            matched.isEmpty() ? 0 : int(m_transactionAccountsMenu->actions().size()))) {
        // The turn waits for the event loop so that this page's own loading ends first. By then
        // the user may have gone elsewhere, hence the check that the page is still shown. Nothing
        // after this is set up for a page passed over.
        QTimer::singleShot(0, this, [this] {
            if (isShown())
                m_assistant.nextPage();
        });
        return;
    }
    // The outline has to exist before an account is shown, as showTransactionsForAccount() returns
    // at once without one.
    makeOutlineController();
    if (!items.isEmpty())
        showTransactionsForAccount(items.first());
    // The legs of the account chosen on the last page are matched before anything is imported, also when
    // the page was turned before their matching ran.
    importController()->resumeMatching();
    // Asked only after resumeMatching(), so that matching started just now counts too. If nothing
    // is running, Next is on and the indicator hidden from the start.
    const bool busy = importController()->isBusyMatchingObjects();
    m_assistant.setNextPageButtonEnabled(!busy);
    m_matchingIndicator->setVisible(busy);
}

// Builds a two-level tree, accounts above their legs. Because the legs are sorted before they are
// grouped, each account's legs come out by date and the accounts stand in the order of their
// earliest leg.
void ImportTransactionsPage::makeOutlineController() {
    QList<LedgerTransaction*> legs;
    for (ManagedObject* object :
         ImportController::objectsForRelation(QStringLiteral("entries"), m_assistant.importDocument()))
        if (auto* leg = dynamic_cast<LedgerTransaction*>(object))
            legs << leg;
    // A stable sort keeps legs of the same date in the order they were fetched. A leg without a
    // journal entry is compared by an empty QDateTime.
    std::stable_sort(legs.begin(), legs.end(), [](const LedgerTransaction* a, const LedgerTransaction* b) {
        const JournalEntry* ea = a->journalEntry();
        const JournalEntry* eb = b->journalEntry();
        return (ea ? ea->date() : QDateTime()) < (eb ? eb->date() : QDateTime());
    });
    auto controller = OutlineController::create();
    QHash<const LedgerAccount*, OutlineItemPtr> accountItems;
    for (LedgerTransaction* leg : legs) {
        // The reference points into the hash and holds only until the next insertion, so it is
        // used within this pass alone. Looking up a new account creates an empty pointer, which
        // the test below fills. Legs without an account share one item under the null key.
        OutlineItemPtr& accountItem = accountItems[leg->account()];
        if (!accountItem) {
            accountItem = OutlineItem::create(wf::objectValue(leg->account()));
            accountItem->setExpandable(true);
            controller->insertInItems(accountItem);
        }
        // Only a leg to be merged has candidates to open. Its mark makes them be fetched when the
        // row is first opened, rather than for the whole file here.
        const bool merges = importController()->actionForObject(leg) == ImportController::Merge;
        auto item = OutlineItem::create(wf::objectValue(leg));
        item->setExpandable(merges);
        if (merges)
            item->setAttributeValue(1, MatchingOutlineModel::NeedsUpdateKey);
        accountItem->insertInItems(item);
    }
    m_outlineController = controller;
}

// Serves both the menu's choice and the first account shown by load(). The account is compared by
// pointer with those the legs were grouped under, which works because both come from the import
// document.
void ImportTransactionsPage::showTransactionsForAccount(QAction* item) {
    if (!item || !m_outlineController)
        return;
    ManagedObject* account = dynamic_cast<ManagedObject*>(item->data().value<Object*>());
    m_transactionAccountButton->setText(item->text());
    OutlineItemPtr accountItem;
    for (const OutlineItemPtr& child : m_outlineController->items())
        if (dynamic_cast<ManagedObject*>(child->object().value<Object*>()) == account)
            accountItem = child;
    // A matched account without legs got no item in makeOutlineController(). An empty one stands
    // in as root, so the outline is blank and the count is 0 instead of the previous account's
    // rows staying on view.
    if (!accountItem) {
        accountItem = OutlineItem::create(wf::objectValue(account));
        accountItem->setExpandable(true);
    }
    m_outlineController->setVirtualRoot(accountItem);
    showOutline(m_outlineController);
    const qsizetype count = accountItem->numberOfItems();
    m_caption->setText(countText(count, tr("%1 transaction"), tr("%1 transactions")));
}

} // namespace wf

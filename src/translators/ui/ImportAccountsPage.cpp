/*
 * Shows the accounts of the imported file in an outline, together with what the import controller
 * decided for each. load() runs the matching first and builds the outline from its results
 * afterwards, so the rows depend on the controller's state at that moment. The check box for
 * recommended matches and the outline come from the base class, which also displays the finished
 * outline controller.
 */
#include "translators/ui/ImportAccountsPage.h"

#include "document/DocumentRelation.h"
#include "foundation/CountText.h"
#include "model/LedgerAccount.h"
#include "translators/ImportController.h"
#include "translators/ui/ImportWindowController.h"
#include "translators/ui/ImportWindowModels.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineItem.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace wf {

ImportAccountsPage::ImportAccountsPage(ImportWindowController& assistant)
    : ImportMatchingPage(assistant, ImportPage::Accounts, tr("Match accounts")) {
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plainLabel(tr("Each account of the file is matched with one of yours, or made new. Open a "
                                    "row for its candidates; double-click one to choose it."),
                                 page));
    QTreeView* outline = makeOutline(page);
    outline->setObjectName(QStringLiteral("accountsOutlineView"));
    layout->addWidget(outline, 1);
    auto* row = new QHBoxLayout;
    m_caption = plainLabel(QString(), page);
    row->addWidget(m_caption, 1);
    row->addWidget(makeRecommendedButton(page));
    layout->addLayout(row);
}

void ImportAccountsPage::load() {
    AccountingDocument* importDocument = m_assistant.importDocument();
    // Sorted by name here, so that matching and the outline both work through the accounts in the
    // same order.
    const QList<LedgerAccount*> accounts =
        sortedByName<LedgerAccount>(ImportController::objectsForRelation(DocumentRelation::Accounts, importDocument));
    // The steps build on each other: the document is set, the default currencies are matched, then
    // the accounts. The actions read in the loop below are the result.
    importController()->setImportedDocument(importDocument);
    importController()->matchDefaultCurrencies();
    QList<ManagedObject*> objects(accounts.begin(), accounts.end());
    importController()->matchObjects(objects, false);
    // The box takes its state from the controller on each load, so a setting left over from an
    // earlier visit is not kept.
    recommendedButton()->setChecked(importController()->recommendsAccountMatches());
    auto controller = OutlineController::create();
    controller->setSortKeyPaths({QStringLiteral("name")});
    for (LedgerAccount* account : accounts) {
        // Accounts with any other action still get a row, but without the update mark.
        const bool merges = importController()->actionForObject(account) == ImportController::Merge;
        OutlineItemPtr item = controller->addObject(wf::objectValue(account), merges);
        if (merges)
            item->setAttributeValue(1, MatchingOutlineModel::NeedsUpdateKey);
    }
    showOutline(controller);
    m_caption->setText(countText(accounts.size(), tr("%1 account"), tr("%1 accounts")));
}

} // namespace wf

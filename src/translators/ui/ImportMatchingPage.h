#pragma once

#include "platform/core/FourCharCode.h"
#include "translators/ui/ImportAssistantPage.h"
#include "uikit/ui/OutlineItemDataSource.h"

#include <memory>

class QCheckBox;
class QModelIndex;
class QTreeView;

namespace wf {

struct Notification;
class Currency;
class Decimal;
class ImportController;
class LedgerTransaction;
class OutlineController;
class OutlineItem;

// What the import's accounts and transactions pages share: an outline of imported rows over
// MatchingOutlineModel, the candidates fetched when a row first opens, the action column, choosing a match by
// a double click, and the rows kept current as the import controller reports its matching.
class ImportMatchingPage : public ImportAssistantPage, private OutlineItemDataSource {
    Q_OBJECT
public:
    ImportMatchingPage(ImportWindowController& assistant, ImportPage page, QString title);
    ~ImportMatchingPage() override;

    QTreeView* outline() const { return m_outline; }
    QCheckBox* recommendedButton() const { return m_recommended; }

    // The item of the imported object on this page's outline; null when none.
    OutlineItem* itemForObject(ManagedObject* object) const;
    void selectMatchingRow(const QModelIndex& index);
    void setActionOfRow(const QModelIndex& index, FourCharCode action);

    void handleDidSetAction(const Notification& notification);
    // The outline's rows read again.
    void reloadData();
    // The outline stops asking the page for cells: the assistant's import document is going.
    void detachOutline();

protected:
    // The outline and the recommended-only box of the page, made once by the subclass.
    QTreeView* makeOutline(QWidget* parent);
    QCheckBox* makeRecommendedButton(QWidget* parent);
    void showOutline(std::shared_ptr<OutlineController> controller);
    bool matchesAccounts() const { return page() == ImportPage::Accounts; }
    ImportController* importController() const;

    std::shared_ptr<OutlineController> m_outlineController;

private:
    QVariant objectValue(const QString& columnIdentifier, OutlineItem& item, int role) override;
    bool setObjectValue(const QVariant& value, const QString& columnIdentifier, OutlineItem& item) override;
    Qt::ItemFlags flags(const QString& columnIdentifier, OutlineItem& item) override;

    // The currency whose places an amount column shows the leg in.
    const Currency* currencyOfLeg(const LedgerTransaction* leg) const;
    QString amountText(const Decimal& amount, const LedgerTransaction* leg) const;
    // An imported leg's side of what its account will book, empty on the other side.
    QVariant bookedAmountText(const QString& identifier, const LedgerTransaction* leg) const;
    void fetchCandidates(OutlineItem* item);
    void reloadRow(OutlineItem* item, bool children);
    void confirmReservedMatch(ManagedObject* candidate, ManagedObject* object);
    void toggleRecommendedShown();
    // The outline while the page is shown; null otherwise.
    QTreeView* shownOutline() const;

    QTreeView* m_outline = nullptr;
    QCheckBox* m_recommended = nullptr;
};

} // namespace wf

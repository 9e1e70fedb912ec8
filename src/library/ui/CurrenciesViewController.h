#pragma once

#include "document/ui/AccountingLibraryViewController.h"
#include "library/CurrenciesTable.h"
#include "library/InspectorPanels.h"
#include "library/ui/CurrenciesCellEditing.h"
#include "library/ui/CurrencyInspector.h"
#include "library/ui/CurrencySearch.h"
#include "library/ui/ListPanePages.h"
#include "library/ui/PaneInspectorPanels.h"
#include "platform/core/NotificationCenter.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/ListPrinting.h"
#include "uikit/ui/OutlineItemDataSource.h"
#include "uikit/ui/StackedView.h"

#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class QTreeView;

namespace wf {

class Currency;
class OutlineItemModel;
struct PrintResult;

// The currencies pane: every currency of the document in one table sorted by header clicks, the home currency
// bold with a check mark, cells edited in place, currencies added and deleted (not while accounts, securities
// or the library rely on them), searched in time slices, printed under the pane's heading. The search, the
// inspector's fields and the editing of cells are objects of their own it owns. Settings in the domain
// "CurrenciesView".
class CurrenciesViewController : public AccountingLibraryViewController,
                                 public OutlineItemDataSource,
                                 private StackedViewDelegate {
    Q_OBJECT
public:
    explicit CurrenciesViewController(AccountingDocument* document);
    ~CurrenciesViewController() override;

    QString paneClassName() const override { return QStringLiteral("CurrenciesViewController"); }
    std::unique_ptr<AccountingLibraryViewController> clone() const override;

    OutlineController* outlineController() const { return m_outline.get(); }
    OutlineItemModel* model();
    QTreeView* outlineView();
    QLabel* headingCaption();
    QLabel* statusBarCaption();
    QToolButton* deleteSelectionButton();
    const QList<CurrencyColumn>& tableColumns() const { return m_columns; }
    const QStringList& allowedSortKeyPaths() const { return m_allowedSortKeyPaths; }

    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) override;
    void windowWillClose(QWidget* window) override;
    void viewControllerWillBecomeHidden() override;
    void reloadUserDefaults() override;
    bool refreshViewOptionsWindow() override;

    // The shown rows' currencies in order, and the selected ones.
    QList<Currency*> shownCurrencies() const;
    QList<Currency*> selectedCurrencies() const;
    void selectCurrencies(const QList<Currency*>& currencies);

    void clickTableColumn(int column);
    void addCurrency();
    // Refused with an alert while accounts, securities or the library rely on one of them.
    void deleteSelection();
    void hideSelection();
    void focusOnSelection();
    void showAll();
    void refreshStatusBarCaption();
    // Shows or hides a defined column, as its View Options check box does.
    void setColumnShown(int definitionIndex, bool shown);
    bool isColumnShown(const QString& identifier) const;
    QString sortIndicatorColumn() const;

    // Search: an empty text shows all; otherwise every shown cell's text is looked through in slices and only
    // the matching currencies show. A new search drops the running one.
    const QString& searchString() const { return m_searchString; }
    void setSearchString(const QString& text);
    void performSearch(const QString& text);
    bool isSearching() const { return m_search->isRunning(); }
    // The text a cell shows, as it is drawn.
    QString displayedText(OutlineItem& item, int column);

    PrintInfo printInfo() const { return m_pages.printInfo(); }
    void runPageLayout() { m_pages.runPageLayout(); }
    void print(std::function<void(const PrintResult&)> completion = {}) { m_pages.print(std::move(completion)); }
    bool pageBreaksShown() const { return m_pages.pageBreaksShown(); }
    void togglePageBreaksShown() { m_pages.togglePageBreaksShown(); }

    static const InspectorPanels& inspectorPanelInfo();
    QStringList inspectorPanelOrder() const { return m_inspectorPanels.order(); }
    StackedView* inspectorView();
    // The one selected currency's fields; empty and disabled with none or several selected.
    void refreshInspector() { m_inspectorFields->refresh(); }
    QWidget* attributesView() const { return m_inspectorFields->attributesView(); }
    QWidget* commentsView() const { return m_inspectorFields->commentsView(); }

    // OutlineItemDataSource
    QVariant objectValue(const QString& columnIdentifier, OutlineItem& item, int role) override;
    bool setObjectValue(const QVariant& value, const QString& columnIdentifier, OutlineItem& item) override;
    Qt::ItemFlags flags(const QString& columnIdentifier, OutlineItem& item) override;

protected:
    void loadView() override;
    QWidget* loadViewOptionsView() override;

private:
    void registerActions();
    void handleContextDidChange(const Notification& notification);
    void resetTableColumns();
    void loadColumnDefaults();
    void saveColumnDefaults();
    void synchroniseSortColumn();
    void reloadOutlineView();
    void outlineViewSelectionDidChange();
    void deselectAll();
    bool editingCell() const;
    Currency* currencyOf(const OutlineItem& item) const;
    QVariant settingsValue(const QString& key) const { return userDefaultsValueForKey(key); }

    void followPageBreaks(bool recalculate) { m_pages.followPageBreaks(recalculate); }
    void removePageBreaks() { m_pages.removePageBreaks(); }
    bool segmentIsInitiallyVisible(StackedView&, int) override { return true; }
    // What a shown column's cells show as text.
    CurrencyCellText cellTextFor(int column) const;
    void searchDidFinish(const QSet<Currency*>& matches);

    std::shared_ptr<OutlineController> m_outline;
    QPointer<OutlineItemModel> m_model;
    QPointer<QTreeView> m_outlineView;
    QPointer<QLabel> m_heading;
    QPointer<QLabel> m_status;
    QPointer<QToolButton> m_newButton;
    QPointer<QToolButton> m_deleteButton;
    QList<CurrencyColumn> m_columns;
    QStringList m_allowedSortKeyPaths;
    QStringList m_groupKeyPaths;
    QString m_searchString;
    std::unique_ptr<CurrencySearch> m_search;
    std::unique_ptr<CurrencyInspector> m_inspectorFields;
    CurrenciesCellEditing m_cellEditing;
    ListPanePages m_pages;
    PaneInspectorPanels m_inspectorPanels;
    QPointer<StackedView> m_inspector;
    std::vector<NotificationObservation> m_observations;
    bool m_loadingColumns = false;
};

} // namespace wf

#pragma once

#include "document/ui/AccountingLibraryViewController.h"
#include "library/CurrenciesTable.h"
#include "library/InspectorPanels.h"
#include "library/ui/ListPanePages.h"
#include "library/ui/PaneInspectorPanels.h"
#include "platform/core/NotificationCenter.h"
#include "uikit/CellNavigation.h"
#include "uikit/EnumerationList.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/ListPrinting.h"
#include "uikit/ui/OutlineItemDataSource.h"
#include "uikit/ui/StackedView.h"

#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QTreeView;

namespace wf {

class Currency;
class Formatter;
class OutlineItemModel;
class TimerQueue;
struct PrintResult;

// The currencies pane: every currency of the document in one table sorted by header clicks, the home currency
// bold with a check mark, cells edited in place, currencies added and deleted (not while accounts, securities
// or the library rely on them), searched in time slices, printed under the pane's heading. Settings in the
// domain "CurrenciesView".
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
    bool isSearching() const;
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
    void refreshInspector();
    QWidget* attributesView() const { return m_attributesView; }
    QWidget* commentsView() const { return m_commentsView; }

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
    void showCellError(const QString& reason);
    // Tab and Backtab move on as in the register, after the commit has sorted the rows again; Return stays.
    void willCommitCell(const QModelIndex& index, QWidget* editor);
    void didCloseCellEditor(int hint);
    QList<OutlineItem*> shownRows() const;
    void editCell(OutlineItem* item, int column);
    QLineEdit* openEditor() const;
    void reopenCell(OutlineItem* item, int column, const QString& text, const QString& reason);
    QVariant settingsValue(const QString& key) const { return userDefaultsValueForKey(key); }

    void followPageBreaks(bool recalculate) { m_pages.followPageBreaks(recalculate); }
    void removePageBreaks() { m_pages.removePageBreaks(); }
    bool segmentIsInitiallyVisible(StackedView&, int) override { return true; }
    void buildInspectorPanels();
    void commitPendingEdits();
    void commitAttribute(const QString& identifier, const QString& title, const QVariant& value);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void searchDidProcess(TimerQueue& queue, const QVariant& object);
    // What a cell shows as text, from the value it draws: the column's enumeration titles or formatter.
    struct CellText {
        QString identifier;
        std::shared_ptr<const Formatter> formatter;
        std::optional<EnumerationList> enumeration;
    };
    CellText cellTextFor(int column) const;
    static QString cellText(const Currency* currency, const CellText& column);
    static QVariant displayValue(const Currency* currency, const QString& identifier);
    void searchDidSuspend(TimerQueue& queue);
    void searchDidFinish(TimerQueue& queue);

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
    std::weak_ptr<TimerQueue> m_search;
    QSet<Currency*> m_matches;
    QList<CellText> m_searchColumns;
    ListPanePages m_pages;
    PaneInspectorPanels m_inspectorPanels;
    QPointer<StackedView> m_inspector;
    QPointer<QWidget> m_attributesView;
    QPointer<QWidget> m_commentsView;
    QPointer<QLineEdit> m_nameField;
    QPointer<QLineEdit> m_codeField;
    QPointer<QLineEdit> m_symbolField;
    QPointer<QLineEdit> m_rateField;
    QPointer<QCheckBox> m_enabledField;
    QPointer<QPlainTextEdit> m_commentField;
    Currency* m_inspected = nullptr;
    // The cell being committed: where it stood before the rows sorted again, and its text if refused.
    struct Edit {
        OutlineItemPtr item;
        int row = -1;
        int column = -1; // as the model counts
        CellNavigation::SavedEditState state;
        QString text;
        QString refusal;
    };
    std::optional<Edit> m_edit;
    std::vector<NotificationObservation> m_observations;
    bool m_loadingColumns = false;
};

} // namespace wf

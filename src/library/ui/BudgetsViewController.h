#pragma once

#include "document/ui/AccountingLibraryViewController.h"
#include "library/BudgetOutline.h"
#include "library/InspectorPanels.h"
#include "library/ui/LibraryPanes.h"
#include "library/ui/ListPanePages.h"
#include "library/ui/PaneInspectorPanels.h"
#include "uikit/ui/ListPrinting.h"
#include "uikit/ui/StackedView.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeView;

namespace wf {

class PageBreakView;
struct PrintResult;

// The frequency cell's editor: a pop-up whose items carry the frequency codes.
class BudgetFrequencyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// Every other cell's colours: a group row's figures in the disabled text colour, and a selected line's
// available figure in the lighter green or red that reads on the selection.
class BudgetCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The budgets pane: a budget's income and expense lines with their budgeted, actual and available figures
// over the range chosen in its pop-up of the document's named ranges. Settings in the domain "BudgetsView".
class BudgetsViewController : public AccountingLibraryViewController, public BudgetsPane, private StackedViewDelegate {
    Q_OBJECT
public:
    static inline const QString Domain = QStringLiteral("BudgetsView");

    explicit BudgetsViewController(AccountingDocument* document);
    ~BudgetsViewController() override;

    QString paneClassName() const override { return QStringLiteral("BudgetsViewController"); }
    std::unique_ptr<AccountingLibraryViewController> clone() const override;

    QList<Budget*> budgets() const override { return m_outline->budgets(); }
    void setBudgets(const QList<Budget*>& budgets) override { m_outline->setBudgets(budgets); }

    BudgetOutline* outline() const { return m_outline; }
    QTreeView* outlineView();
    QComboBox* rangePopUp();
    QLabel* headingCaption();
    QLabel* statusBarCaption();

    bool reloadWithTimeout(double budget, std::weak_ptr<PaneLoadDelegate> delegate) override;
    // A named range of the pop-up (by its index) becomes the pane's range, and the pane reloads.
    void focusOnDateRange(const std::optional<CalendarDateInterval>& range);

    PrintInfo printInfo() const { return m_pages.printInfo(); }
    void print(std::function<void(const PrintResult&)> completion = {}) { m_pages.print(std::move(completion)); }
    void runPageLayout() { m_pages.runPageLayout(); }
    bool pageBreaksShown() const { return m_pages.pageBreaksShown(); }
    void togglePageBreaksShown() { m_pages.togglePageBreaksShown(); }
    void viewControllerWillBecomeHidden() override;

    // The View Options page: which figure columns show, kept under "VisibleColumns".
    static inline const QString VisibleColumnsKey = QStringLiteral("VisibleColumns");
    bool isColumnShown(const QString& identifier) const;
    void setColumnShown(const QString& identifier, bool shown);
    bool refreshViewOptionsWindow() override;

    // Inspector panels from "BudgetsViewInspectorPanels" beside the outline: the one selected line's amount,
    // frequency and comment; empty and disabled otherwise.
    static const InspectorPanels& inspectorPanelInfo();
    void refreshInspector();
    QWidget* attributesPanel() const { return m_attributesPanel; }
    QWidget* commentsPanel() const { return m_commentsPanel; }

protected:
    void loadView() override;
    QWidget* loadViewOptionsView() override;

private:
    void refreshAuxiliaryOutlets();
    void applyStoredColumns();
    void fillRangePopUp();
    void followPageBreaks(bool recalculate) { m_pages.followPageBreaks(recalculate); }
    void removePageBreaks() { m_pages.removePageBreaks(); }
    bool segmentIsInitiallyVisible(StackedView&, int) override { return true; }
    void buildInspectorPanels();
    BudgetAmount* selectedLine() const;
    void commitPendingEdits();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<BudgetOutline> m_outline;
    QPointer<QTreeView> m_outlineView;
    QPointer<QComboBox> m_rangePopUp;
    QPointer<QLabel> m_heading;
    QPointer<QLabel> m_status;
    ListPanePages m_pages;
    PaneInspectorPanels m_inspectorPanels;
    QPointer<StackedView> m_inspector;
    QPointer<QWidget> m_attributesPanel;
    QPointer<QWidget> m_commentsPanel;
    QPointer<QLineEdit> m_amountField;
    QPointer<QComboBox> m_frequencyField;
    QPointer<QPlainTextEdit> m_commentField;
    // The line the panels show: text typed there goes to it even when the selection moved meanwhile.
    BudgetAmount* m_inspected = nullptr;
};

} // namespace wf

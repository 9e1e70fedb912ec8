#pragma once

#include "platform/core/SliceTimer.h"
#include "platform/desktop/Responder.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/LedgerView.h"
#include "register/RegisterNavigation.h"
#include "register/ui/RegisterCellEditor.h"
#include "uikit/ui/OutlineItemDataSource.h"

#include <QLineEdit>
#include <QWidget>
#include <memory>

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace wf {

class AccountingDocument;
class LedgerOutlineView;
class OutlineItemModel;
class RegisterCellDelegate;
class RegisterColumns;
class RegisterSplitWindow;
class RegisterInspectorSplit;
class RegisterInspectorView;
class RegisterPaneCommands;
class RegisterPrinting;

// The register's widgets: heading, the outline view of the rows, balances and status. It is the view of its
// LedgerTransactionsViewController and the link of the responder chain for the register's commands. Its one
// open cell is RegisterCellEditor's.
class LedgerTransactionsPane : public QWidget, public LedgerView, public OutlineItemDataSource, public Responder {
public:
    explicit LedgerTransactionsPane(AccountingDocument* document, QWidget* parent = nullptr);
    ~LedgerTransactionsPane() override;

    LedgerTransactionsViewController& controller() { return *m_controller; }
    LedgerOutlineView* outlineView() const { return m_view; }
    OutlineItemModel* model() const { return m_model; }
    QLineEdit* editor() const { return m_cellEditor->editor(); }
    QString balanceCaption(int index) const;
    QString statusCaption() const;
    QString headingCaption() const;
    // The error of the last refused text, shown in the cell until the text changes.
    QString editingError() const { return m_cellEditor->editingError(); }

    // Rows as the view shows them, top to bottom.
    QList<OutlineItem*> visibleRows() const;
    QString cellText(OutlineItem* item, const QString& identifier);

    // LedgerView
    void setTableColumns(const QStringList& identifiers, const QString& outlineColumn) override;
    QStringList tableColumnIdentifiers() const override;
    void setColumnWidths(const QMap<QString, double>& widths) override;
    double columnsAvailableWidth() const override;
    // After a reset of the rows the widening waits a turn (RegisterColumns), for the layout the paint makes anyway.
    bool widensColumnsAfterReload() const override { return true; }
    double columnContentWidth(const QString& identifier) const override;
    void setSortIndicator(const QString& identifier, bool ascending) override;
    void reloadData() override;
    void reloadItem(OutlineItem* item, bool children) override;
    void redrawItem(OutlineItem* item) override;
    void redrawColumn(const QString& identifier) override;
    void runningBalanceDidEnd(const QString& key) override;
    void holdDrawingWhileModal() override;
    bool isDrawingHeld() const { return m_drawingHeld && m_drawingHeld->isActive(); }
    OutlineItemList selectedItems() const override;
    void setSelectedItems(const OutlineItemList& items) override;
    KeptSelection keptSelection() const override;
    void restoreSelection(const KeptSelection& kept) override;
    bool isItemExpanded(const OutlineItem* item) const override;
    void expandItem(OutlineItem* item) override;
    OutlineItem* editedItem() const override;
    QString editedColumn() const override;
    void editCell(OutlineItem* item, const QString& identifier) override;
    void endEditing(bool commit) override;
    void resumeEditing() override;
    void willAddTransaction(ManagedObject* leg) override;
    void scrollColumnToVisible(const QString& identifier) override;
    std::unique_ptr<RegisterModalSession> beginModalSession() override;
    void beginAlert(const Alert& alert, std::function<void(int)> completion) override;
    void sendAction(const QString& action) override;
    void setHeadingCaption(const QString& text) override;
    void setStatusCaption(const QString& text) override;
    void setBalanceCaptions(const QStringList& captions) override;

    // OutlineItemDataSource
    QVariant objectValue(const QString& identifier, OutlineItem& item, int role) override;
    Qt::ItemFlags flags(const QString& identifier, OutlineItem& item) override;
    bool setObjectValue(const QVariant& value, const QString& identifier, OutlineItem& item) override;
    QStringList dropTypes() const override;
    QMimeData* writeItems(const QList<OutlineItem*>& items) override;
    Qt::DropAction validateDrop(OutlineDrop& drop) override;
    bool acceptDrop(const OutlineDrop& drop) override;
    void collapseItem(OutlineItem* item) override;
    bool drawsGroupLevels() const override;
    void setDrawsGroupLevels(bool draws) override;
    void scrollToSelection() override;

    // The open cell's editor: its keys, commits and moves to the next cell.
    RegisterCellEditor& cellEditor() { return *m_cellEditor; }
    // The split-transaction window of the selected row.
    RegisterSplitWindow* splitWindow() const { return m_splitWindow; }

    // Search, pages, the inspector beside the rows (RegisterInspectorSplit), view switching and text size.
    void performSearch(const QString& text);
    void hideSelection();
    void focusOnSelection();
    void showAll();
    RegisterPrinting& printing() { return *m_printing; }
    RegisterInspectorView* inspectorView() const;
    QSplitter* mainSplitView() const;
    QPushButton* doneButton() const { return m_doneButton; }
    QComboBox* balancesPopUpButton() const { return m_balances; }
    bool isInspectorVisible() const;
    void toggleInspectorShown();
    void restoreInspectorDefaults();
    void refreshInspector();
    // The ledger, memorized or scheduled view, reloaded with its own settings.
    void switchViewType(int type);
    void changeTextSize(double size);
    void setColumnShown(const QString& identifier, bool shown);
    void setAutohidesHorizontalScroller(bool autohides);
    void enableHorizontalScrollerIfNeeded();
    // The settings were read again: inspector, text size and scroller follow them.
    // The stored text size, with the rows and date widths that follow from it.
    void applyStoredTextSize();
    void userDefaultsDidReload();
    // The balances pop-up as wide as its chosen title and 30 points; its right edge stays.
    void sizeBalancesPopUpToFit();
    int rowHeight() const;

private:
    void buildTools(QBoxLayout* top, QBoxLayout* main);
    void setRowHeight(int height);
    void applyTextSize(double size);

    AccountingDocument* m_document;
    std::unique_ptr<LedgerTransactionsViewController> m_controller;
    LedgerOutlineView* m_view = nullptr;
    OutlineItemModel* m_model = nullptr;
    RegisterCellDelegate* m_delegate = nullptr;
    std::unique_ptr<RegisterCellEditor> m_cellEditor;
    // The columns: widths, measures, the sort indicator and the horizontal scroller.
    RegisterColumns* m_columns = nullptr;
    RegisterSplitWindow* m_splitWindow = nullptr;
    // The menu commands and drags; made once the split window is.
    std::unique_ptr<RegisterPaneCommands> m_commands;
    QLabel* m_heading = nullptr;
    QLabel* m_status = nullptr;
    QComboBox* m_balances = nullptr;
    // The rows beside the inspector.
    RegisterInspectorSplit* m_inspectorSplit = nullptr;
    QPushButton* m_doneButton = nullptr;
    RegisterPrinting* m_printing = nullptr;
    // Ticks once no modal session is open: the rows draw again.
    std::unique_ptr<SliceTimer> m_drawingHeld;
};

} // namespace wf

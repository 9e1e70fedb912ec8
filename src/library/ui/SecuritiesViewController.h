#pragma once

#include "document/ui/AccountingLibraryViewController.h"
#include "library/InspectorPanels.h"
#include "library/SecuritiesTable.h"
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
class QTableView;

namespace wf {

class PageBreakView;
class UndoManager;
struct PrintResult;

// The currency cell's editor: a pop-up of the enabled currencies by name.
class SecurityCurrencyDelegate : public QStyledItemDelegate {
public:
    explicit SecurityCurrencyDelegate(SecuritiesTable* table, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_table(table) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QPointer<SecuritiesTable> m_table;
};

// The securities pane: the library's securities in a table edited in place, added under unique names,
// deleted with a warning that counts the investment transactions going with them, printed with the pane's
// heading over each page. Its settings are user-defaults values under their bare keys.
class SecuritiesViewController : public AccountingLibraryViewController, private StackedViewDelegate {
    Q_OBJECT
public:
    explicit SecuritiesViewController(AccountingDocument* document);
    ~SecuritiesViewController() override;

    QString paneClassName() const override { return QStringLiteral("SecuritiesViewController"); }

    SecuritiesTable* table() const { return m_table; }
    QTableView* tableView();
    QLabel* headingCaption();
    QLabel* statusBarCaption();

    QList<Security*> selectedSecurities() const;
    void addSecurity();
    // Asks first when investment transactions go with the selection.
    void deleteSelection();

    PrintInfo printInfo() const { return m_pages.printInfo(); }
    void runPageLayout() { m_pages.runPageLayout(); }
    void print(std::function<void(const PrintResult&)> completion = {}) { m_pages.print(std::move(completion)); }
    bool pageBreaksShown() const { return m_pages.pageBreaksShown(); }
    void togglePageBreaksShown() { m_pages.togglePageBreaksShown(); }

    // Inspector panels beside the table, from "SecuritiesInspectorPanels", in the order the setting
    // "InspectorPanelOrder" gives when it is a list.
    static const InspectorPanels& inspectorPanelInfo();
    StackedView* inspectorView();
    // Shows the selected security's fields; empty and disabled with none or several selected.
    void refreshInspector();
    QWidget* attributesPanel() const { return m_attributesPanel; }
    QWidget* commentsPanel() const { return m_commentsPanel; }

    void viewControllerWillBecomeHidden() override;
    void windowWillClose(QWidget* window) override;

    // The View Options page: whether the symbol and currency columns show, kept under this key.
    static inline const QString VisibleColumnsKey = QStringLiteral("SecuritiesVisibleColumns");
    bool isColumnShown(const QString& identifier) const;
    void setColumnShown(const QString& identifier, bool shown);
    bool refreshViewOptionsWindow() override;

protected:
    void loadView() override;
    QWidget* loadViewOptionsView() override;

private:
    void registerActions();
    void refreshStatus();
    void selectSecurity(Security* security);
    void followPageBreaks(bool recalculate) { m_pages.followPageBreaks(recalculate); }
    void removePageBreaks() { m_pages.removePageBreaks(); }
    bool editingCell() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool segmentIsInitiallyVisible(StackedView&, int) override { return true; }
    void buildInspectorPanels();
    Security* inspectedSecurity() const;
    void commitAttribute(int column, const QVariant& value);
    void commitPendingEdits();
    void applyStoredColumns();

    QPointer<SecuritiesTable> m_table;
    QPointer<QTableView> m_tableView;
    QPointer<QLabel> m_heading;
    QPointer<QLabel> m_status;
    ListPanePages m_pages;
    PaneInspectorPanels m_inspectorPanels;
    QPointer<StackedView> m_inspector;
    QPointer<QWidget> m_attributesPanel;
    QPointer<QWidget> m_commentsPanel;
    QPointer<QLineEdit> m_nameField;
    QPointer<QLineEdit> m_symbolField;
    QPointer<QComboBox> m_currencyField;
    QPointer<QPlainTextEdit> m_commentField;
    // The security the panels show: what is typed there goes to it even when the selection moved meanwhile.
    Security* m_inspected = nullptr;
};

} // namespace wf

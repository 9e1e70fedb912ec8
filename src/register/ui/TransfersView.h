#pragma once

#include "register/LedgerTransactionsViewTransfersController.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace wf {

class TransfersView;

// The transfers table's rows as Qt sees them: three columns, "account", "amount" and "memo", read from the
// controller. Commits go through the view's editor, never through setData.
class TransfersTableModel : public QAbstractTableModel {
public:
    TransfersTableModel(LedgerTransactionsViewTransfersController& controller, TransfersView* view);
    static const QStringList& columnIdentifiers();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void reload();

private:
    LedgerTransactionsViewTransfersController& m_controller;
    TransfersView* m_view;
};

// The table of the other legs of a posting, its add and remove buttons and its "Unassigned:" caption: the view of
// a LedgerTransactionsViewTransfersController. A cell is edited in one QLineEdit; Return, Tab and Backtab commit
// it, Escape drops it, and a refused text stays in the cell with its error. The account cell completes what is
// typed to a name that begins with it, as the controller's type-ahead formatter answers.
class TransfersView : public QWidget, public TransfersTableView {
public:
    explicit TransfersView(LedgerTransactionsViewTransfersController& controller, QWidget* parent = nullptr);
    ~TransfersView() override;

    LedgerTransactionsViewTransfersController& controller() { return m_controller; }
    QTableView* tableView() const { return m_table; }
    TransfersTableModel* model() const { return m_model; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QLabel* captionLabel() const { return m_caption; }
    QLineEdit* editor() const { return m_editor; }
    QString editedColumn() const { return m_editor ? m_editedColumn : QString(); }
    QString editingError() const { return m_error; }
    // Commits the open cell; false, with the editor left open, when its text is refused.
    bool commitEditing();
    // Closes the open cell without committing.
    void abortEditing();

    // TransfersTableView
    void reloadData() override;
    void setStatusCaption(const QString& text) override;
    void setAddEnabled(bool enabled) override;
    void setRemoveEnabled(bool enabled) override;
    QList<int> selectedRows() const override;
    void deselectAll() override;
    void focusTable() override;
    bool isEditing() const override { return m_editor != nullptr; }
    void editCell(int row, const QString& column) override;

    // The editor's events.
    void editorOpened(QLineEdit* editor, const QModelIndex& index);
    bool editorEvent(QLineEdit* editor, QEvent* event);

private:
    void accountTextEdited(const QString& text);
    void moveTo(int row, int column, bool forward);

    LedgerTransactionsViewTransfersController& m_controller;
    QTableView* m_table;
    TransfersTableModel* m_model;
    QToolButton* m_add;
    QToolButton* m_remove;
    QLabel* m_caption;
    QPointer<QLineEdit> m_editor;
    int m_editedRow = -1;
    QString m_editedColumn;
    QString m_error;
    bool m_committing = false;
    // The last key deleted: what is left is not completed again.
    bool m_deleting = false;
};

} // namespace wf

/*
 * Shows the other legs of a posting in an editable table and passes what the user does on to a
 * controller that holds the rows. The model keeps no copy: it asks the controller for each cell,
 * so a change appears after reloadData resets the model. Opening a cell runs from the delegate's
 * createEditor to editorOpened, and the editor's events come back through the delegate's filter to
 * editorEvent, which commits, drops or moves on. m_editor marks the open cell and m_committing
 * holds back reloads and second commits while the controller takes the text. The controller must
 * outlive the view, whose destructor still reads it.
 */
#include "register/ui/TransfersView.h"

#include "platform/core/EventGuard.h"
#include "uikit/ui/OutlineViewAdditions.h"
#include "uikit/ui/RowTabbingView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

namespace wf {

using Transfers = LedgerTransactionsViewTransfersController;

namespace {

// The role that carries a cell's placeholder ("unassigned").
constexpr int PlaceholderRole = Qt::UserRole + 1;

// One QLineEdit per edit; the view commits, so Qt's own commit writes nothing.
class TransfersCellDelegate : public QStyledItemDelegate {
public:
    explicit TransfersCellDelegate(TransfersView* view) : QStyledItemDelegate(view), m_view(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        if (index.column() == 1)
            editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_view->editorOpened(editor, index);
        return editor;
    }
    // Left empty because editorOpened has already put the controller's editing string into the
    // field; the base version would write it again from the model.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        const QString placeholder = index.data(PlaceholderRole).toString();
        if (!placeholder.isEmpty()) {
            // The style is called directly here, since the base paint fills its own copy of the
            // option from the index again and would lose the placeholder text set below.
            initStyleOption(&opt, index);
            opt.text = placeholder;
            opt.font.setItalic(true);
            opt.palette.setColor(QPalette::Text, opt.palette.color(QPalette::PlaceholderText));
            const QWidget* widget = option.widget;
            (widget ? widget->style() : QApplication::style())
                ->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
    // The base filter is not called, so Qt's own handling of Tab, Return, Escape and lost focus in
    // an editor does not run; editorEvent alone decides. True swallows the event, false lets the
    // line edit have it.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (auto* editor = qobject_cast<QLineEdit*>(object))
            return m_view->editorEvent(editor, event);
        return false;
    }

private:
    TransfersView* m_view;
};

} // namespace

// --- Model ---

TransfersTableModel::TransfersTableModel(Transfers& controller, TransfersView* view)
    : QAbstractTableModel(view), m_controller(controller), m_view(view) {}

// The order of this list is the column numbering. The delegate's right-aligned column 1 and the
// widths set for columns 0, 1 and 2 in the view's constructor rely on it, so a reordering has to
// change them as well.
const QStringList& TransfersTableModel::columnIdentifiers() {
    static const QStringList identifiers{Transfers::AccountColumn, Transfers::AmountColumn, Transfers::MemoColumn};
    return identifiers;
}

// A flat table: a valid parent is a cell, and cells have no children.
int TransfersTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_controller.numberOfRows();
}

int TransfersTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columnIdentifiers().size());
}

QVariant TransfersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columnIdentifiers().size())
        return {};
    const QString& column = columnIdentifiers()[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ForegroundRole:
    case PlaceholderRole: {
        // The controller is told whether the row is selected, as a cell's look may depend on it.
        // While the table has no selection model, as before its first setModel, the row counts as
        // unselected.
        const bool selected = m_view->tableView()->selectionModel() &&
                              m_view->tableView()->selectionModel()->isRowSelected(index.row(), {});
        const auto cell = m_controller.cell(index.row(), column, selected);
        if (role == Qt::DisplayRole)
            return cell.text;
        if (role == PlaceholderRole)
            return cell.placeholder;
        return cell.disabled ? QVariant(m_view->palette().color(QPalette::Disabled, QPalette::Text)) : QVariant();
    }
    case Qt::EditRole:
        return m_controller.editingString(index.row(), column);
    case Qt::TextAlignmentRole:
        return column == Transfers::AmountColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant TransfersTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnIdentifiers().size())
        return {};
    if (role == Qt::DisplayRole)
        return Transfers::columnTitle(columnIdentifiers()[section]);
    if (role == Qt::TextAlignmentRole && columnIdentifiers()[section] == Transfers::AmountColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// The controller decides cell by cell what may be edited. Qt checks this flag before it opens an
// editor, so it governs double clicks and editCell alike.
Qt::ItemFlags TransfersTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.isValid() && index.column() < columnIdentifiers().size() &&
        m_controller.shouldEdit(columnIdentifiers()[index.column()], index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

// A full reset, as nothing here tells which rows changed. It also makes the table forget its
// selection, which is why reloadData saves the selected rows first.
void TransfersTableModel::reload() {
    beginResetModel();
    endResetModel();
}

// --- View ---

TransfersView::TransfersView(Transfers& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_table(new QTableView(this)),
      m_model(new TransfersTableModel(controller, this)), m_add(new QToolButton(this)), m_remove(new QToolButton(this)),
      m_caption(new QLabel(this)) {
    setObjectName(QStringLiteral("TransfersView"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new TransfersCellDelegate(this));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 150);
    m_table->setColumnWidth(1, 90);
    // Account names and amounts whole; the memo gives way, and past its least the table scrolls sideways.
    OutlineViewAdditions::keepColumnsFitted(m_table, 2, 60);
    m_add->setText(QStringLiteral("+"));
    m_add->setToolTip(QCoreApplication::translate("LedgerTransactionsView", "Add a transfer"));
    m_remove->setText(QStringLiteral("\u2212"));
    m_remove->setToolTip(QCoreApplication::translate("LedgerTransactionsView", "Delete the selected transfers"));
    // Both buttons start disabled and change only through setAddEnabled and setRemoveEnabled.
    m_add->setEnabled(false);
    m_remove->setEnabled(false);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(m_add);
    bottom->addWidget(m_remove);
    bottom->addStretch(1);
    bottom->addWidget(m_caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);

    connectGuarded(
        m_add, &QToolButton::clicked, this, [this] { m_controller.addTransaction(); }, "transfers add");
    connectGuarded(
        m_remove, &QToolButton::clicked, this, [this] { m_controller.deleteSelectedTransactions(); },
        "transfers remove");
    // This has to follow setModel, which creates the selection model connected here.
    connectGuarded(
        m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { m_controller.selectionDidChange(); }, "transfers selection");
    // The view is handed over only once its table, buttons and caption exist, since from here on
    // the controller can call any of the TransfersTableView methods.
    m_controller.setView(this);
    reloadData();
    setStatusCaption(m_controller.statusCaption());
}

// Lets go only if the controller still points at this view, so that a view set in its place, or a
// null set earlier by the owner, is left alone.
TransfersView::~TransfersView() {
    if (m_controller.view() == this)
        m_controller.setView(nullptr);
}

void TransfersView::reloadData() {
    // The editor's own commit reloads once it has closed its editor.
    if (m_committing)
        return;
    // A reload under an open editor would leave it on a row that may be gone.
    if (m_editor)
        abortEditing();
    // The selection is kept by row number. With rows 1 and 3 selected and three rows left after
    // the reload, row 1 is selected again and row 3 is dropped, as 3 is not below 3. Each row
    // selected again emits selectionChanged, so the controller's selectionDidChange runs from
    // within the loop.
    const QList<int> selected = selectedRows();
    m_model->reload();
    for (int row : selected)
        if (row < m_model->rowCount())
            m_table->selectionModel()->select(m_model->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TransfersView::setStatusCaption(const QString& text) { m_caption->setText(text); }
void TransfersView::setAddEnabled(bool enabled) { m_add->setEnabled(enabled); }
void TransfersView::setRemoveEnabled(bool enabled) { m_remove->setEnabled(enabled); }

QList<int> TransfersView::selectedRows() const {
    QList<int> rows;
    if (!m_table->selectionModel())
        return rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // Qt gives the rows in no promised order; callers get them ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TransfersView::deselectAll() { m_table->clearSelection(); }

void TransfersView::focusTable() {
    if (m_editor)
        commitEditing();
    if (QWidget* top = window())
        top->activateWindow();
    m_table->setFocus(Qt::OtherFocusReason);
}

void TransfersView::editCell(int row, const QString& column) {
    // An unknown column name gives -1 and falls back to column 0, the account. A row out of range
    // gives an invalid index, and nothing happens.
    const int c = int(TransfersTableModel::columnIdentifiers().indexOf(column));
    const QModelIndex index = m_model->index(row, c < 0 ? 0 : c);
    if (!index.isValid())
        return;
    if (m_editor)
        commitEditing();
    m_table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->setCurrentIndex(index);
    m_table->scrollTo(index);
    m_table->setFocus(Qt::OtherFocusReason);
    // Opens an editor only where flags() allows it; otherwise the cell is just selected and
    // focused.
    m_table->edit(index);
}

// --- Editing ---

void TransfersView::editorOpened(QLineEdit* editor, const QModelIndex& index) {
    m_editor = editor;
    m_editedRow = index.row();
    m_editedColumn = TransfersTableModel::columnIdentifiers().value(index.column());
    m_error.clear();
    // Qt's view installs the delegate as a filter too. Installing the same object twice only moves
    // it, so each event still arrives once.
    editor->installEventFilter(m_table->itemDelegate());
    // setText emits no textEdited, so filling the field neither completes a name nor counts as
    // typing.
    editor->setText(m_controller.editingString(m_editedRow, m_editedColumn));
    editor->selectAll();
    // The editor is the context of both connections, so they end with it and cannot fire for a
    // later cell.
    if (m_editedColumn == Transfers::AccountColumn)
        QObject::connect(editor, &QLineEdit::textEdited, editor, [this](const QString& text) {
            guarded([&] { accountTextEdited(text); }, "transfers typing");
        });
    // The first edit after a refusal takes away the error and its colours; the text is judged
    // again at the next commit.
    QObject::connect(editor, &QLineEdit::textEdited, editor, [this] {
        if (!m_error.isEmpty() && m_editor) {
            m_error.clear();
            m_editor->setStyleSheet(QString());
            m_editor->setToolTip(QString());
        }
    });
}

void TransfersView::accountTextEdited(const QString& text) {
    if (!m_editor)
        return;
    // Only typing at the end completes: a deletion or an edit inside the text stays as it is, and so does a text
    // that no name begins with; the commit then says why it is refused.
    const bool deleting = m_deleting;
    // Used up by one edit, so that a later change made without a key, such as a paste from the
    // menu, is not taken for a deletion. Without the flag, Backspace over the completed "sh" of
    // "Cash" would leave "Ca" with the cursor at its end, and "sh" would come straight back.
    m_deleting = false;
    if (deleting || m_editor->cursorPosition() != text.size())
        return;
    const QString completion = m_controller.accountsFormatter().completionForTypedText(text);
    if (completion.isNull())
        return;
    // For a typed "Ca" completed to "Cash", the field shows "Cash" and setSelection(2, 2) marks
    // "sh", so the next letter replaces the suggested part. setText emits no textEdited, so this
    // does not call itself.
    m_editor->setText(completion);
    m_editor->setSelection(int(text.size()), int(completion.size() - text.size()));
}

bool TransfersView::commitEditing() {
    if (!m_editor)
        return true;
    const QString text = m_editor->text();
    const int row = m_editedRow;
    const QString column = m_editedColumn;
    // While this is set, a reload asked for by the controller returns at once instead of closing
    // the editor, which must survive to show a refusal, and a loss of focus does not start a
    // second commit.
    m_committing = true;
    Transfers::EditResult result;
    guarded([&] { result = m_controller.commitText(row, column, text); }, "transfers commit");
    m_committing = false;
    if (!result.accepted) {
        // The text stays and the cell tells why.
        m_error = result.error;
        if (m_editor) {
            m_editor->setStyleSheet(QStringLiteral("color: #c00000; background: #fff0f0;"));
            m_editor->setToolTip(result.error);
            m_editor->setFocus();
        }
        return false;
    }
    // Only closes the editor, as the text is already with the controller. It comes before the
    // reload, which would otherwise find a cell still open.
    abortEditing();
    // The rows the commit changed show now the editor is gone.
    reloadData();
    return true;
}

void TransfersView::abortEditing() {
    QPointer<QLineEdit> editor = m_editor;
    // Cleared before the editor closes, so that a focus loss caused by the closing no longer
    // matches m_editor in editorEvent and cannot commit the dropped text.
    m_editor = nullptr;
    m_error.clear();
    if (editor)
        emit m_table->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TransfersView::moveTo(int row, int column, bool forward) {
    // Across the row, then on to the next row's first editable cell, as in every editable table.
    const QModelIndex next = nextTabbedCell(*m_table, m_model->index(row, column), forward);
    // No further cell to edit in that direction: the focus rests on the table and no editor opens.
    if (next.isValid())
        editCell(next.row(), TransfersTableModel::columnIdentifiers().value(next.column()));
    else
        m_table->setFocus(Qt::OtherFocusReason);
}

bool TransfersView::editorEvent(QLineEdit* editor, QEvent* event) {
    if (editor != m_editor)
        return false;
    bool handled = false;
    guarded(
        [&] {
            if (event->type() == QEvent::KeyPress) {
                auto* key = static_cast<QKeyEvent*>(event);
                const int column = int(TransfersTableModel::columnIdentifiers().indexOf(m_editedColumn));
                const int row = m_editedRow;
                switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    if (commitEditing())
                        m_table->setFocus(Qt::OtherFocusReason);
                    handled = true;
                    break;
                case Qt::Key_Tab:
                case Qt::Key_Backtab:
                    // On a refusal the key still counts as handled, so the focus does not move and
                    // the user stays in the cell with the error.
                    if (commitEditing())
                        moveTo(row, column, key->key() == Qt::Key_Tab);
                    handled = true;
                    break;
                case Qt::Key_Escape:
                    // Dropped first, focus second: the other way round, the focus loss would
                    // commit the text that Escape is meant to discard.
                    abortEditing();
                    m_table->setFocus(Qt::OtherFocusReason);
                    handled = true;
                    break;
                default:
                    // Noted before the line edit acts on the key, so accountTextEdited finds it
                    // when the text changes. The event stays unhandled and reaches the field.
                    m_deleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
                    break;
                }
            } else if (event->type() == QEvent::ShortcutOverride) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                    key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    // Accepting the override makes Qt deliver the key to the editor as a key press
                    // rather than trigger a shortcut bound to it, such as one on Escape or Return.
                    event->accept();
                    handled = true;
                }
            } else if (event->type() == QEvent::FocusOut) {
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                // Losing activation keeps the editor open; focus moving elsewhere commits, and a refused text
                // stays in its cell.
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !m_committing)
                    commitEditing();
                handled = true;
            }
        },
        "transfers editing");
    return handled;
}

} // namespace wf

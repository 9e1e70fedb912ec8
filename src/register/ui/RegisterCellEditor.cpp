/*
 * Runs the life of the register's single open cell, from opening through typing to commit and the
 * move onwards. editCell asks the view to edit, the delegate creates the line edit, and
 * editorOpened records it with its item and column and fills it. Keys and focus loss arrive in
 * editorEvent and mostly end in finishEditing, which commits, closes and hands the movement to
 * moveOn, which may call editCell again. If the commit opened a sheet, the movement waits until
 * resumeEditing is called. m_editor being null means no cell is open, even though the item and
 * column of the last edit are kept.
 */
#include "register/ui/RegisterCellEditor.h"

#include "document/AccountingDocument.h"
#include "platform/core/EventGuard.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/RegisterCellDelegate.h"
#include "uikit/OutlineController.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"

#include <QApplication>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace wf {

RegisterCellEditor::RegisterCellEditor(LedgerTransactionsViewController& controller, AccountingDocument& document,
                                       LedgerOutlineView& view, OutlineItemModel& model, RegisterCellDelegate& delegate,
                                       std::function<void(const QString&)> showStatus)
    : m_controller(controller), m_document(document), m_view(view), m_model(model), m_delegate(delegate),
      m_showStatus(std::move(showStatus)) {}

// The callback given to the document captures this object, so it has to be withdrawn before the
// object goes.
RegisterCellEditor::~RegisterCellEditor() { setEditorRegistered(false); }

// Lists the rows in display order, leaving out children of collapsed items. Row numbers in
// finishEditing and moveOn are positions in this list, so it is built again after a commit.
QList<OutlineItem*> RegisterCellEditor::visibleRows() const {
    QList<OutlineItem*> rows;
    for (QModelIndex i = m_model.index(0, 0); i.isValid(); i = m_view.indexBelow(i))
        rows << m_model.itemForIndex(i);
    return rows;
}

void RegisterCellEditor::editCell(OutlineItem* item, const QString& identifier) {
    if (!item)
        return;
    // An unknown column gives -1: the row is still selected and scrolled to through column 0, but
    // no editor opens.
    const int column = m_model.columnForIdentifier(identifier);
    for (OutlineItem* c = item->container(); c && c != m_controller.outlineController()->virtualRoot();
         c = c->container())
        m_view.expand(m_model.indexForItem(c));
    const QModelIndex index = m_model.indexForItem(item, column < 0 ? 0 : column);
    if (!index.isValid())
        return;
    if (m_editor)
        endEditing(true);
    OutlineViewAdditions::setSelectedItems(&m_view, {item->pointer()});
    // The cell becomes current without touching the selection: the view's own setCurrentIndex reads the keys
    // held, and the Ctrl of Ctrl+T would toggle the row just selected off again.
    m_view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_view.scrollTo(index);
    if (column >= 0) {
        m_view.setFocus(Qt::OtherFocusReason);
        // Leads through the delegate's createEditor to editorOpened, which sets the state of the
        // new edit.
        m_view.edit(index);
    }
}

void RegisterCellEditor::endEditing(bool commit) {
    if (!m_editor)
        return;
    if (commit) {
        finishEditing(RegisterNavigation::NoMovement);
    } else {
        const OutlineItemPtr item = m_editedItem;
        closeEditor();
        didLeaveRow(item);
    }
}

// Called after any next cell has been opened, so a Tab to another cell of the same row finds the
// item still being edited and does not end the row.
void RegisterCellEditor::didLeaveRow(const OutlineItemPtr& item) {
    // Still typing in the row, or waiting for a sheet's answer to go on: the row is not done yet.
    if (!item || m_pendingMovement || (m_editor && m_editedItem == item))
        return;
    m_controller.rowEditDidEnd(item.get());
}

void RegisterCellEditor::editorOpened(QLineEdit* editor, const QModelIndex& index) {
    m_editor = editor;
    m_editedItem = m_model.itemForIndex(index) ? m_model.itemForIndex(index)->pointer() : nullptr;
    m_editedColumn =
        index.column() < m_model.columns().size() ? m_model.columns()[index.column()].identifier : QString();
    m_editingError.clear();
    setEditorRegistered(true);
    editor->installEventFilter(&m_delegate);
    if (m_editedItem)
        editor->setText(m_controller.editingString(m_editedColumn, *m_editedItem));
    editor->selectAll();
    const QStringList completions = m_controller.editing().completionsForColumn(m_editedColumn);
    if (!completions.isEmpty()) {
        auto* completer = new QCompleter(completions, editor);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::InlineCompletion);
        editor->setCompleter(completer);
    }
    // textEdited comes only from the user's changes, so the setText of a completion doesn't call
    // back into it. textChanged comes from both, so the editor also grows for a completion. Both
    // are connected after the first fill and end with the editor.
    QObject::connect(editor, &QLineEdit::textEdited, editor,
                     [this](const QString& text) { guarded([&] { textEdited(text); }, "register typing"); });
    QObject::connect(editor, &QLineEdit::textChanged, editor, [this] { fitEditor(); });
}

// Starts from the cell's own rectangle, not the editor's present one, so the editor shrinks back
// when text is deleted.
void RegisterCellEditor::fitEditor() {
    if (!m_editor || !m_editedItem)
        return;
    const QModelIndex index = m_model.indexForItem(m_editedItem.get(), m_model.columnForIdentifier(m_editedColumn));
    if (index.isValid())
        m_editor->setGeometry(RegisterCellDelegate::fittedEditorRect(m_editor, m_view.visualRect(index)));
}

void RegisterCellEditor::textEdited(const QString& text) {
    if (!m_editor)
        return;
    if (!m_editingError.isEmpty()) {
        m_editingError.clear();
        m_editor->setStyleSheet(QString());
        m_editor->setToolTip(QString());
    }
    // m_deleting was set by the key press that led to this edit, and is cleared so that it counts
    // once.
    const auto completed = m_controller.memorizer().suggestCompletion(text, m_deleting);
    m_deleting = false;
    if (completed && completed->size() >= text.size()) {
        m_editor->setText(*completed);
        // For "Gro" completed to "Groceries", the selection starts at 3 and covers 6 characters,
        // so the next key typed replaces the suggested tail.
        m_editor->setSelection(int(text.size()), int(completed->size() - text.size()));
    }
}

bool RegisterCellEditor::editorEvent(QLineEdit* editor, QEvent* event) {
    // An editor already given up may still send events, such as its loss of focus while closing;
    // they must not act on the current edit.
    if (editor != m_editor)
        return false;
    bool handled = false;
    guarded(
        [&] {
            if (event->type() == QEvent::KeyPress) {
                auto* key = static_cast<QKeyEvent*>(event);
                m_deleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
                switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    finishEditing(RegisterNavigation::ReturnMovement);
                    handled = true;
                    break;
                case Qt::Key_Tab:
                    finishEditing(RegisterNavigation::TabMovement);
                    handled = true;
                    break;
                case Qt::Key_Backtab:
                    finishEditing(RegisterNavigation::BacktabMovement);
                    handled = true;
                    break;
                case Qt::Key_Escape: {
                    // Only Escape drops what was typed; a new row nothing was put into goes with it.
                    m_controller.memorizer().setSuggestion(nullptr);
                    const OutlineItemPtr item = m_editedItem;
                    closeEditor();
                    clearStatusError(item.get(), m_editedColumn);
                    m_controller.commands().cancelNewTransaction(item.get());
                    handled = true;
                    break;
                }
                default:
                    break;
                }
            } else if (event->type() == QEvent::ShortcutOverride) {
                auto* key = static_cast<QKeyEvent*>(event);
                // Accepting the override makes Qt deliver the key as an ordinary key press instead
                // of firing a shortcut bound to it.
                if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                    event->accept();
                    handled = true;
                }
            } else if (event->type() == QEvent::FocusOut) {
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                // Losing activation (a dialog, another window) or the completion list keeps the editor open.
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                    !m_controller.editing().isSheetOpen() && QApplication::activeModalWidget() == nullptr &&
                    !m_finishing)
                    finishEditing(RegisterNavigation::NoMovement);
            }
        },
        "register editing");
    // A focus loss stays unhandled even when it committed, so the line edit still does its own
    // focus-out work.
    return handled;
}

// Token 0 means not registered, and repeated calls change nothing. The callback's commit closes
// the editor, so removeEditor can run while the document is still calling that callback.
void RegisterCellEditor::setEditorRegistered(bool registered) {
    if (registered && !m_editorToken) {
        // Saving and closing the document commit the open cell; false keeps an unreadable text in the cell.
        m_editorToken = m_document.addEditor([this] {
            endEditing(true);
            return !m_editor;
        });
    } else if (!registered && m_editorToken) {
        m_document.removeEditor(m_editorToken);
        m_editorToken = 0;
    }
}

void RegisterCellEditor::closeEditor() {
    QPointer<QLineEdit> editor = m_editor;
    // Cleared before the signal: closing moves the focus, and the resulting focus-out would
    // otherwise reach finishEditing as a second commit. The item and column stay set, and callers
    // still read them afterwards.
    m_editor = nullptr;
    setEditorRegistered(false);
    if (editor)
        emit m_delegate.closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void RegisterCellEditor::finishEditing(int movement) {
    if (!m_editor || !m_editedItem || m_finishing)
        return;
    m_finishing = true;
    // Whatever happens below, the next edit may finish again.
    struct Finishing {
        bool& flag;
        ~Finishing() { flag = false; }
    } finishing{m_finishing};
    const QString text = m_editor->text();
    // Copies are needed because moveOn may open another cell, which overwrites m_editedItem and
    // m_editedColumn before didLeaveRow runs.
    OutlineItemPtr item = m_editedItem;
    const QString identifier = m_editedColumn;
    // The position and the neighbours are read before the commit, which may change the order of
    // the rows.
    QList<OutlineItem*> rows = visibleRows();
    const int row = int(rows.indexOf(item.get()));
    const int column = m_model.columnForIdentifier(identifier);
    // Only the edited row and its two neighbours are asked for.
    const auto state =
        RegisterNavigation::savedEditStateForRow(row, int(rows.size()), [&](int r) { return rows[r]->pointer(); });
    const auto result = m_controller.editing().commitEditedText(*item, identifier, text);
    if (!result.accepted) {
        // The text stays, the error shows in the cell, nothing moves.
        m_editingError = result.error;
        m_editor->setStyleSheet(QStringLiteral("color: #c00000; background: #fff0f0;"));
        m_editor->setToolTip(result.error);
        // The commit may have come from a loss of focus, so the focus is brought back to the
        // refused text.
        m_editor->setFocus();
        m_showStatus(result.error);
        m_statusErrorItem = item;
        m_statusErrorColumn = identifier;
        m_finishing = false;
        return;
    }
    closeEditor();
    clearStatusError(item.get(), identifier);
    m_controller.memorizer().nameDidEndEditing(item.get(), identifier);
    // Released before moving on, so that the next cell's editor isn't opened while finishing is
    // still blocked.
    m_finishing = false;
    // The commit may have re-sorted: the row is whatever now stands where the edit was.
    rows = visibleRows();
    setLastEditedIdentifier(column >= 0 ? identifier : QString());
    // With an edit in row 9 and only 9 rows left after the commit, there is no such row and the
    // item becomes null.
    setLastEditedItem(row >= 0 && row < rows.size() ? rows[row] : nullptr);
    // A movement still held from an earlier edit would make didLeaveRow return at once.
    m_pendingMovement.reset();
    if (movement == RegisterNavigation::NoMovement) {
        didLeaveRow(item);
        return;
    }
    const Movement from{item, identifier, row, column, state, movement};
    // The row isn't reported as left here either; resumeEditing does both the move and the report.
    if (m_controller.editing().isSheetOpen()) {
        m_pendingMovement = from;
        return;
    }
    moveOn(from);
    didLeaveRow(item);
}

void RegisterCellEditor::resumeEditing() {
    if (!m_pendingMovement || m_editor)
        return;
    // Copied and reset first, since didLeaveRow does nothing while a movement is held. An item
    // without a root container gets neither step, and its movement is dropped.
    const Movement from = *m_pendingMovement;
    m_pendingMovement.reset();
    if (from.item->rootContainer()) {
        moveOn(from);
        didLeaveRow(from.item);
    }
}

// Both item and column must match, so a commit in another cell leaves the message of a refused one
// standing.
void RegisterCellEditor::clearStatusError(OutlineItem* item, const QString& identifier) {
    if (!m_statusErrorItem || m_statusErrorItem.get() != item || m_statusErrorColumn != identifier)
        return;
    m_statusErrorItem.reset();
    m_statusErrorColumn.clear();
    m_controller.captions().refreshStatusBarCaption();
}

void RegisterCellEditor::moveOn(const Movement& from) {
    const OutlineItemPtr& item = from.item;
    const QString& identifier = from.identifier;
    const int row = from.row, column = from.column, movement = from.movement;
    const auto& state = from.state;
    const QList<OutlineItem*> rows = visibleRows();
    const int columnCount = m_model.columnCount();
    // The range check comes first because the row and column index the lists below it.
    auto editable = [&](int r, int c) {
        if (r < 0 || r >= rows.size() || c < 0 || c >= columnCount)
            return false;
        const auto* col = m_controller.tableColumnWithIdentifier(m_model.columns()[c].identifier);
        return col && col->editable && !col->isCheckBox &&
               m_controller.shouldEditColumn(m_model.columns()[c].identifier, *rows[r]);
    };
    const auto next =
        RegisterNavigation::nextCellForMovement({row, column}, movement, int(rows.size()), columnCount, editable);
    // The edited item is looked up again because the commit may have moved it; below is null when
    // it is last or no longer shown.
    const int nowRow = int(rows.indexOf(item.get()));
    OutlineItem* below = nowRow >= 0 && nowRow + 1 < rows.size() ? rows[nowRow + 1] : nullptr;
    // A false answer ends the move before another cell is opened.
    if (!m_controller.commands().willEditNext(item.get(), below, next.row >= 0, identifier, movement))
        return;
    // next.row is reckoned from the row number taken before the commit. The saved state and a
    // lookup of where an item stands now, -1 when it isn't shown, let it be turned into a present
    // row.
    const int mapped = RegisterNavigation::sortedRow(
        next.row, state, [&](const OutlineItem* i) { return int(rows.indexOf(const_cast<OutlineItem*>(i))); });
    if (mapped >= 0 && next.column >= 0 && mapped < rows.size())
        editCell(rows[mapped], m_model.columns()[next.column].identifier);
}
} // namespace wf

#pragma once

#include "register/RegisterNavigation.h"
#include "uikit/OutlineItem.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QEvent;
class QLineEdit;
class QModelIndex;

namespace wf {

class AccountingDocument;
class LedgerOutlineView;
class LedgerTransactionsViewController;
class OutlineItemModel;
class RegisterCellDelegate;

// The register's one open cell: a QLineEdit opened by RegisterCellDelegate, its keys mapped to text movements
// (Return, Tab, Backtab and focus moving elsewhere in the window commit; Escape drops the text), the commit
// through the controller's editing, a refused text kept in its cell, and the move to the next cell. A refused
// text's message is told to the owner, which shows it in the status line.
class RegisterCellEditor {
public:
    RegisterCellEditor(LedgerTransactionsViewController& controller, AccountingDocument& document,
                       LedgerOutlineView& view, OutlineItemModel& model, RegisterCellDelegate& delegate,
                       std::function<void(const QString&)> showStatus);
    ~RegisterCellEditor();
    RegisterCellEditor(const RegisterCellEditor&) = delete;
    RegisterCellEditor& operator=(const RegisterCellEditor&) = delete;

    QLineEdit* editor() const { return m_editor; }
    OutlineItem* editedItem() const { return m_editor ? m_editedItem.get() : nullptr; }
    QString editedColumn() const { return m_editor ? m_editedColumn : QString(); }
    // The error of the last refused text, shown in the cell until the text changes.
    QString editingError() const { return m_editingError; }

    void editCell(OutlineItem* item, const QString& identifier);
    void endEditing(bool commit);
    // The movement held while the commit's sheet was open goes on once it is answered.
    void resumeEditing();

    // The editor's events, mapped to text movements.
    void editorOpened(QLineEdit* editor, const QModelIndex& index);
    bool editorEvent(QLineEdit* editor, QEvent* event);
    // Ends the edit with a movement: commits, then moves on unless refused.
    void finishEditing(int movement);
    // The row shown, after the commit, where the last ended edit was, and that edit's column (none when it had
    // none).
    OutlineItem* lastEditedItem() const { return m_lastEditedItem.get(); }
    void setLastEditedItem(OutlineItem* item) { m_lastEditedItem = item ? item->pointer() : nullptr; }
    QString lastEditedIdentifier() const { return m_lastEditedIdentifier; }
    void setLastEditedIdentifier(const QString& identifier) { m_lastEditedIdentifier = identifier; }
    // Saving and closing the document commit the open cell while it is registered with the document.
    void setEditorRegistered(bool registered);

private:
    // Where an ended edit goes next: the cell the movement leads to, or a new transaction.
    struct Movement {
        OutlineItemPtr item;
        QString identifier;
        int row = -1;
        int column = -1;
        RegisterNavigation::SavedEditState state;
        int movement = 0;
    };
    QList<OutlineItem*> visibleRows() const;
    void textEdited(const QString& text);
    void closeEditor();
    void moveOn(const Movement& from);
    // The edit ended in the row and went elsewhere or nowhere.
    void didLeaveRow(const OutlineItemPtr& item);
    // A refused text's message leaves the status line once its cell is fixed or given up.
    void clearStatusError(OutlineItem* item, const QString& identifier);
    // The open editor grows with its text, away from its aligned edge.
    void fitEditor();

    LedgerTransactionsViewController& m_controller;
    AccountingDocument& m_document;
    LedgerOutlineView& m_view;
    OutlineItemModel& m_model;
    RegisterCellDelegate& m_delegate;
    std::function<void(const QString&)> m_showStatus;
    QPointer<QLineEdit> m_editor;
    OutlineItemPtr m_editedItem;
    QString m_editedColumn;
    QString m_editingError;
    OutlineItemPtr m_lastEditedItem;
    QString m_lastEditedIdentifier;
    bool m_deleting = false;
    bool m_finishing = false;
    int m_editorToken = 0;
    // A movement held while the commit's sheet is open.
    std::optional<Movement> m_pendingMovement;
    // The cell whose refused text the status line tells of.
    OutlineItemPtr m_statusErrorItem;
    QString m_statusErrorColumn;
};

} // namespace wf

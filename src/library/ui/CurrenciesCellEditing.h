#pragma once

#include "uikit/CellNavigation.h"
#include "uikit/OutlineItem.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QTreeView;
class QWidget;

namespace wf {

class OutlineItemModel;

// The editing of the currencies table's cells: Tab and Backtab move on as in the register, after the commit has
// sorted the rows again; Return ends the edit on its row; a refused text goes back into its cell, which says why.
class CurrenciesCellEditing {
public:
    // Where a refusal's reason shows besides the cell.
    explicit CurrenciesCellEditing(std::function<void(const QString& reason)> showStatus);

    // The table, which tells this of each commit and of the key that closed each editor.
    QTreeView* makeOutlineView(OutlineItemModel* model);

    void editCell(OutlineItem* item, int column);
    // The cell's value was refused: the edit keeps the reason, and the cell says it.
    void cellWasRefused(const QString& reason);

private:
    void willCommitCell(const QModelIndex& index, QWidget* editor);
    void didCloseCellEditor(int hint);
    QList<OutlineItem*> shownRows() const;
    QLineEdit* openEditor() const;
    void reopenCell(OutlineItem* item, int column, const QString& text, const QString& reason);
    void showCellError(const QString& reason);

    std::function<void(const QString&)> m_showStatus;
    QPointer<QTreeView> m_outlineView;
    QPointer<OutlineItemModel> m_model;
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
};

} // namespace wf

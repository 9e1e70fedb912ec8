#pragma once

#include "platform/core/Alert.h"
#include "uikit/KeptSelection.h"
#include "uikit/OutlineItem.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace wf {

class ManagedObject;

// A modal session on the register's window, held while a long command runs: the window's events are handled
// when it runs, other windows take no input.
class RegisterModalSession {
public:
    virtual ~RegisterModalSession() = default;
    // Handles the pending events once.
    virtual void run() = 0;
};

// What the register asks of its outline view. The widget view implements it on a QTreeView; tests use a
// recording fake. Rows are items; the view maps them to its rows.
class LedgerView {
public:
    virtual ~LedgerView() = default;

    // Columns shown, in display order; the outline column carries the disclosure triangles.
    virtual void setTableColumns(const QStringList& identifiers, const QString& outlineColumn) = 0;
    virtual QStringList tableColumnIdentifiers() const = 0;
    // Widths of the shown columns, by identifier.
    virtual void setColumnWidths(const QMap<QString, double>& widths) { Q_UNUSED(widths); }
    // True when the view widens the columns to the rows in sight itself once reloaded rows are laid out; else the
    // register widens them as the rows come, which makes the view lay out every row at once to find those in sight.
    virtual bool widensColumnsAfterReload() const { return false; }
    // Where the columns must end to stay clear of the vertical scroller; 0 while the view is not laid out.
    virtual double columnsAvailableWidth() const { return 0; }
    // The width the column needs to show its heading and the widest of the rows in sight whole; 0 when unknown.
    virtual double columnContentWidth(const QString& identifier) const {
        Q_UNUSED(identifier);
        return 0;
    }
    // The column that shows the sort indicator; none for an empty identifier.
    virtual void setSortIndicator(const QString& identifier, bool ascending) {
        Q_UNUSED(identifier);
        Q_UNUSED(ascending);
    }
    virtual void reloadData() = 0;
    virtual void reloadItem(OutlineItem* item, bool children) = 0;
    virtual void redrawItem(OutlineItem* item) = 0;
    virtual void redrawColumn(const QString& identifier) = 0;
    // The walk of the running balance reached the end: every row's figure for it is whole.
    virtual void runningBalanceDidEnd(const QString& key) { (void)key; }
    // A large change placed while a modal session holds the books, as an import's slices are: the rows draw nothing
    // until the session ends, the entries they show being still under way.
    virtual void holdDrawingWhileModal() {}

    virtual OutlineItemList selectedItems() const = 0;
    virtual void setSelectedItems(const OutlineItemList& items) = 0;
    // The selection held by its rows' items, taken before the tree changes and given back once the view has
    // followed it, onto the rows where those items then stand (see KeptSelection).
    virtual KeptSelection keptSelection() const { return KeptSelection(selectedItems()); }
    virtual void restoreSelection(const KeptSelection& kept) { setSelectedItems(kept.items()); }
    virtual bool isItemExpanded(const OutlineItem* item) const = 0;
    virtual void expandItem(OutlineItem* item) = 0;
    virtual void collapseItem(OutlineItem* item) { (void)item; }
    // Whether group rows and their members are drawn with their nesting levels.
    virtual bool drawsGroupLevels() const { return false; }
    virtual void setDrawsGroupLevels(bool draws) { (void)draws; }
    // Brings the first selected row into view.
    virtual void scrollToSelection() {}
    // Brings the column into view, once the columns are laid out.
    virtual void scrollColumnToVisible(const QString& identifier) { (void)identifier; }

    // The cell being edited: null and empty when none is.
    virtual OutlineItem* editedItem() const = 0;
    virtual QString editedColumn() const = 0;
    // Selects the item's row alone and opens the cell's editor with its text selected.
    virtual void editCell(OutlineItem* item, const QString& identifier) = 0;
    // Ends editing; commit false drops the typed text.
    virtual void endEditing(bool commit) = 0;

    // A sheet a commit opened ended with the change made: the edit goes on where that commit was going.
    virtual void resumeEditing() {}
    // A new transaction is being made, inside its undo step: a split shown for editing gives it its first other
    // leg now, so that one Undo takes back both.
    virtual void willAddTransaction(ManagedObject* leg) { (void)leg; }

    // Null when the view has no window to hold modal.
    virtual std::unique_ptr<RegisterModalSession> beginModalSession() { return nullptr; }

    virtual void beginAlert(const Alert& alert, std::function<void(int returnCode)> completion) = 0;
    // Sends an action along the window's responder chain, up to the document. Without a window: nothing.
    virtual void sendAction(const QString& action) { (void)action; }
    virtual void setHeadingCaption(const QString& text) = 0;
    virtual void setStatusCaption(const QString& text) = 0;
    // The balance, cleared balance and current balance captions.
    virtual void setBalanceCaptions(const QStringList& captions) = 0;
};

} // namespace wf

#pragma once

#include "uikit/OutlineItem.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

namespace wf {

class LedgerTransactionsViewController;
class LedgerView;
class ManagedObject;
class OutlineController;

// The register's clipboard and drags: the copied rows (closure, tab-separated text, archive, ids), pastes,
// insertion with the sort anchor, drop ranges and drop validation, Copy, Cut, Paste, Duplicate and Delete.
// Rows travel as archived object graphs; within this program a drag also carries the rows' object ids.
class RegisterClipboard {
public:
    static inline const QString TransactionsType = QStringLiteral("LedgerTransactions");
    static inline const QString PointersType = QStringLiteral("LedgerTransactionPointers");

    explicit RegisterClipboard(LedgerTransactionsViewController& pane);
    RegisterClipboard(const RegisterClipboard&) = delete;
    RegisterClipboard& operator=(const RegisterClipboard&) = delete;

    // The rows to copy: each given row, followed at once by the shown children of each expanded one, depth
    // first; no row twice.
    OutlineItemList transitiveClosureOfSelectedItems(const OutlineItemList& items) const;
    // One line of tab-separated text (with its "\n"), the outline column indented by nesting level.
    QString stringRepresentationOfItem(OutlineItem& item) const;
    // The heading line, then one line per row.
    QString stringRepresentationOfItems(const OutlineItemList& items) const;
    struct PasteboardRows {
        QList<ManagedObject*> objects; // the closure's objects, in order
        QByteArray archive;            // their graphs, for any paste
        QByteArray pointers;           // their ids, for a drop inside this program
        QString text;
    };
    PasteboardRows pasteboardRowsForItems(const OutlineItemList& items) const;
    // The entities an archive may hold here: the view's rows and groups and what their graphs refer to.
    QSet<QString> pasteboardEntities() const;
    // The live row objects and groups the ids name in this document; none when any does not.
    std::optional<QList<ManagedObject*>> objectsForPointers(const QByteArray& pointers) const;
    // New copies of the archive's rows put into the container (null: the top) at the shown child index (-1:
    // where sorting puts them). Damaged data inserts nothing and logs an error; the result is the inserted
    // rows, in the archive's order.
    OutlineItemList insertArchive(const QByteArray& archive, OutlineItem* container, int index, bool updateSortValue);
    OutlineItemList moveObjects(const QList<ManagedObject*>& objects, OutlineItem* container, int index,
                                bool updateSortValue);
    // The identifier of the column the rows are sorted by, when it is shown; empty otherwise.
    QString sortedColumnIdentifier() const;
    // The run of the container's shown children, in shown order, whose sorted value equals the value:
    // (location, length).
    std::pair<int, int> dropRangeInContainer(OutlineItem* container, const QVariant& value) const;
    // Where a drop goes: on a group row it stays; on a leaf it goes after the leaf; among sorted rows it is kept
    // to the run of the first dragged object's value. container null is the top.
    struct DropTarget {
        OutlineItem* container = nullptr;
        int index = -1;
    };
    DropTarget validateDrop(OutlineItem* item, int index, ManagedObject* firstDragged) const;
    // The drop itself, one undo step: moved objects, or copies of the archive. Selects the inserted rows.
    OutlineItemList acceptDrop(const DropTarget& target, const std::optional<QList<ManagedObject*>>& moved,
                               const QByteArray& archive);

    // What Copy puts on the pasteboard: the selection's rows.
    PasteboardRows copySelection() const;
    // Copies of the archive at the selection, one undo step named after the command; the copies are selected.
    OutlineItemList pasteArchive(const QByteArray& archive, const QString& actionName);
    // Remembers the edited column, pastes the archive as a duplicate and edits that column in the copy.
    void duplicateSelection(const QByteArray& archive);
    // A leg goes with its whole entry, a group with its members' entries, a scheduled leg with its event.
    void deleteSelection(const QString& actionName);

private:
    LedgerView* view() const;
    // before: the container's shown children before the objects came.
    OutlineItemList insertObjects(const QList<ManagedObject*>& objects, OutlineItem* container, int index,
                                  bool updateSortValue, const OutlineItemList& before);
    OutlineItemList shownChildren(OutlineItem* container) const;
    std::pair<int, int> dropRange(const OutlineItemList& children, const QVariant& value) const;
    QVariant sortedValue(const QString& identifier, OutlineItem& item) const;
    int compareSorted(const QVariant& a, const QVariant& b) const;

    LedgerTransactionsViewController& m_pane;
    std::shared_ptr<OutlineController> m_tree;
};

} // namespace wf

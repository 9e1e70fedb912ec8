#pragma once

#include "uikit/OutlineItem.h"

#include <QList>
#include <QModelIndex>
#include <memory>

class QAbstractItemModel;
class QItemSelectionModel;

namespace wf {

// How a model's rows and the objects they show find each other, so that a selection can follow its objects.
class RowObjects {
public:
    virtual ~RowObjects() = default;
    // The object the index's row shows, held for as long as the caller keeps it; null for none.
    virtual std::shared_ptr<const void> objectOfRow(const QModelIndex& index) const = 0;
    // The first cell of the row that shows the object now; invalid when no row does.
    virtual QModelIndex rowOfObject(const void* object) const = 0;
};

// The rows of a flat model whose first cells keep their object's address under a role (a `void*`).
class PointerRowObjects : public RowObjects {
public:
    explicit PointerRowObjects(const QAbstractItemModel& model, int role = Qt::UserRole);
    std::shared_ptr<const void> objectOfRow(const QModelIndex& index) const override;
    QModelIndex rowOfObject(const void* object) const override;

private:
    const QAbstractItemModel& m_model;
    int m_role;
};

// A selection held by the objects its rows show across a change of the rows (a reload, a re-sort, an insertion, a
// rename), never by their numbers: taken before the rows change and given back after, onto the rows where those
// objects then stand. Objects no longer shown drop out; the current row follows its object too, so the view does
// not scroll to another. It is taken before the rows change because a model told of a change afterwards leaves
// Qt's selection to find the rows of a range by their old numbers.
class KeptSelection {
public:
    KeptSelection() = default;
    // The selected rows, in the order the model gives them, and the current row.
    KeptSelection(const QItemSelectionModel& selection, const RowObjects& rows);
    // A selection read as outline items, the first of them the current row.
    explicit KeptSelection(const OutlineItemList& items);

    bool isEmpty() const { return m_selected.isEmpty(); }
    // The objects taken as outline items (for rows that are outline items), those still in an outline, the
    // current one first.
    OutlineItemList items() const;

    // Selects the rows now showing the objects taken and makes the current object's row current again (else the
    // first selected row). Listeners hear the selection change once.
    void restore(QItemSelectionModel& selection, const RowObjects& rows) const;

private:
    QList<std::shared_ptr<const void>> m_selected;
    std::shared_ptr<const void> m_current;
};

} // namespace wf

/*
 * Carries a selection over a change of rows by holding the objects shown instead of indexes.
 * RowObjects translates both ways: rows to objects when the selection is taken, objects back to
 * rows in restore(). The current object is held apart from the selected ones, because a row can be
 * current without being selected.
 */
#include "uikit/KeptSelection.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>

namespace wf {

PointerRowObjects::PointerRowObjects(const QAbstractItemModel& model, int role) : m_model(model), m_role(role) {}

std::shared_ptr<const void> PointerRowObjects::objectOfRow(const QModelIndex& index) const {
    // Such a holder keeps nothing alive. It serves for comparing addresses, so a destroyed object
    // is harmless to look up but must not be dereferenced.
    const void* object = index.siblingAtColumn(0).data(m_role).value<void*>();
    // Not owned: an empty holder that still carries the address.
    return object ? std::shared_ptr<const void>(std::shared_ptr<const void>(), object) : nullptr;
}

QModelIndex PointerRowObjects::rowOfObject(const void* object) const {
    // A linear scan per lookup; if two rows carry the same address, the first is found.
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QModelIndex index = m_model.index(row, 0);
        if (index.data(m_role).value<void*>() == object)
            return index;
    }
    return {};
}

KeptSelection::KeptSelection(const QItemSelectionModel& selection, const RowObjects& rows) {
    // Rows without an object are passed over, as nothing could find them again.
    for (const QModelIndex& index : selection.selectedRows())
        if (auto object = rows.objectOfRow(index))
            m_selected.append(std::move(object));
    m_current = rows.objectOfRow(selection.currentIndex());
}

KeptSelection::KeptSelection(const OutlineItemList& items) {
    for (const OutlineItemPtr& item : items)
        m_selected.append(item);
    if (!items.isEmpty())
        m_current = items.first();
}

OutlineItemList KeptSelection::items() const {
    OutlineItemList result;
    auto add = [&](const std::shared_ptr<const void>& object) {
        // The type was erased to void, so this cast is valid only if the holders were made from
        // OutlineItem pointers; with other objects items() must not be called.
        auto item = std::const_pointer_cast<OutlineItem>(std::static_pointer_cast<const OutlineItem>(object));
        if (item && item->rootContainer())
            result.append(std::move(item));
    };
    // A current object that was not selected is left out of the result, not put first.
    const bool currentSelected = m_current && m_selected.contains(m_current);
    if (currentSelected)
        add(m_current);
    for (const auto& object : m_selected)
        if (!currentSelected || object != m_current)
            add(object);
    return result;
}

void KeptSelection::restore(QItemSelectionModel& selection, const RowObjects& rows) const {
    QModelIndexList found;
    for (const auto& object : m_selected) {
        const QModelIndex index = rows.rowOfObject(object.get());
        if (index.isValid())
            found.append(index);
    }
    const QModelIndex current = m_current ? rows.rowOfObject(m_current.get()) : QModelIndex();
    // With no selected object left, the current row is still put back, but without selecting it.
    if (found.isEmpty()) {
        selection.clearSelection();
        if (current.isValid())
            selection.setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        return;
    }
    // The current row's is selected last, the one change listeners hear; the first selected row stands in for a
    // current row that is gone or was not selected.
    const QModelIndex last = found.contains(current) ? current : found.first();
    const auto rowsFlag = QItemSelectionModel::Rows;
    {
        // With A, B and C selected and B current, A and C are selected in silence here and B below
        // with signals on, so listeners hear one change and by then find all three selected.
        const QSignalBlocker blocker(&selection);
        selection.clearSelection();
        for (const QModelIndex& index : std::as_const(found))
            if (index != last)
                selection.select(index, QItemSelectionModel::Select | rowsFlag);
    }
    // Either the current row was itself selected, or it is gone and the first selected row becomes
    // current in its place.
    if (last == current || !current.isValid()) {
        selection.setCurrentIndex(last, QItemSelectionModel::Select | rowsFlag);
        return;
    }
    // The current row is shown but was not selected: it is made current with NoUpdate, so that it
    // stays unselected, and the last row is selected separately.
    selection.setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selection.select(last, QItemSelectionModel::Select | rowsFlag);
}

} // namespace wf

/*
 * Puts selected rows under a group, or dissolves groups, by writing the parent object into each
 * row's object under the tree's group key; it also handles collapsing, expanding, level drawing
 * and colours. Long runs hold back reloads and reinsertion, pass the rows one by one to the pane's
 * progress runner, then process the pending changes and bring the view up to date. After a run the
 * lifetime token is tested first, and while it lives both switches go back on, even when the run
 * was stopped. groupItem and ungroupItem change objects only, so their callers open the undo step.
 */
#include "register/RegisterGroups.h"

#include "model/GenericGroup.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterProgressRunner.h"

#include <QCoreApplication>
#include <QHash>
#include <algorithm>

namespace wf {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
ManagedObject* managed(const QVariant& value) { return objectAs<ManagedObject>(value); }
bool isGroupRow(const OutlineItem& item) { return objectAs<GenericGroup>(item.object()) != nullptr; }
const QString GroupLevelsShown = QStringLiteral("GroupLevelsShown");

// The first group key is used as the one place that holds a row's parent. With no key or several,
// this raises before any object has been changed.
void assertSingleGroupKey(const OutlineController& tree) {
    if (tree.groupKeyPaths().size() != 1)
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("User-defined groups should not be setup with multiple group keys."));
}

// The rows without those whose container is selected too: a selected group brings its selected members.
OutlineItemList withoutSelectedChildren(const OutlineItemList& rows) {
    QSet<const OutlineItem*> selected;
    for (const OutlineItemPtr& row : rows)
        selected.insert(row.get());
    OutlineItemList result;
    for (const OutlineItemPtr& row : rows) {
        bool inner = false;
        // Walks up through all the containers, not just the nearest one. With group A holding
        // group B holding row r, selecting A and r drops r although B is not selected; otherwise r
        // would be pulled out of B.
        for (OutlineItem* c = row->container(); c && !inner; c = c->container())
            inner = selected.contains(c);
        if (!inner)
            result.append(row);
    }
    return result;
}

// A stable sort, so rows at the same level keep the order they had in the selection. The list is
// taken by value and the caller's own stays as it was.
OutlineItemList byNestingLevel(OutlineItemList rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const OutlineItemPtr& a, const OutlineItemPtr& b) {
        return a->nestingLevel() < b->nestingLevel();
    });
    return rows;
}

QVariantList itemValues(const OutlineItemList& rows) {
    QVariantList values;
    for (const OutlineItemPtr& row : rows)
        values.append(QVariant::fromValue(row));
    return values;
}

} // namespace

RegisterGroups::RegisterGroups(LedgerTransactionsViewController& pane)
    : m_pane(pane), m_tree(pane.outlineController()) {}

LedgerView* RegisterGroups::view() const { return m_pane.view(); }

void RegisterGroups::groupItem(OutlineItem& item, ManagedObject* group) {
    assertSingleGroupKey(*m_tree);
    if (ManagedObject* object = managed(item.object()))
        object->setValueForKey(objectValue(group), m_tree->groupKeyPaths().first());
}

// Hands the direct members to the group's own parent, then deletes the group. A nested group moves
// as one member and keeps its contents.
void RegisterGroups::ungroupItem(OutlineItem& item) {
    assertSingleGroupKey(*m_tree);
    auto* group = objectAs<GenericGroup>(item.object());
    // A plain row, or a group that is already deleted, is passed over, so a repeated call does no
    // harm.
    if (!group || group->isDeleted())
        return;
    const QString key = m_tree->groupKeyPaths().first();
    OutlineItem* container = item.container();
    // The container of a top-level group is the virtual root, which stands for no group. The
    // parent is then null and the members leave the group without joining another.
    ManagedObject* parent = container && container != m_tree->virtualRoot() ? managed(container->object()) : nullptr;
    for (const OutlineItemPtr& child : item.items())
        if (ManagedObject* member = managed(child->object()))
            member->setValueForKey(objectValue(parent), key);
    // The group is taken off its own parent only after its members have moved, and is deleted
    // last.
    group->setValueForKey(QVariant(), key);
    m_pane.context()->deleteObject(group);
}

// The index counts from zero, so the first of four items shows 25 and the last shows 100.
void RegisterGroups::groupProgress(const QString& format, const QVariantList& items, int index) {
    if (!view() || items.isEmpty())
        return;
    view()->setStatusCaption(format.arg(double(index + 1) / double(items.size()) * 100.0, 0, 'f', 0));
}

ManagedObject* RegisterGroups::makeGroup(const OutlineItemList& selected) {
    static const QString entities[] = {QStringLiteral("LedgerTransactionGroup"),
                                       QStringLiteral("TemplateTransactionGroup"),
                                       QStringLiteral("ScheduledTransactionGroup")};
    // The view type picks the entity by its position in the array. Clamping keeps the index inside
    // the three entries: -1 gives the first and 5 the last.
    ManagedObject* group = m_pane.context()->insert(entities[std::clamp(m_pane.ledgerViewType(), 0, 2)]);
    group->setValueForKey(tr("untitled group"), GenericGroup::Key::name);
    group->setValueForKey(objectValue(m_pane.editedAccount()), LedgerTransaction::Key::account);
    // Beside the shallowest selected row.
    const OutlineItemList sorted = byNestingLevel(selected);
    // With rows at levels 3 and 1 selected, the parent of the level 1 row is taken. If that row
    // has no parent, or nothing is selected, the group key is left unset.
    if (!sorted.isEmpty())
        if (ManagedObject* first = managed(sorted.first()->object()))
            if (ManagedObject* parent = managed(first->valueForKey(m_pane.currentGroupKeyPath())))
                group->setValueForKey(objectValue(parent), m_pane.currentGroupKeyPath());
    return group;
}

// Expects the group to have its row in the tree already. Without one, the outline is reloaded and
// nothing is edited or selected.
void RegisterGroups::showNewGroup(ManagedObject* group) {
    const OutlineItemPtr row = m_tree->itemForObject(objectValue(group));
    m_pane.reloadOutlineView();
    if (!row || !view())
        return;
    if (row->container() && row->container() != m_tree->virtualRoot())
        view()->reloadItem(row->container(), true);
    view()->expandItem(row.get());
    // The name cell opens for typing over the placeholder name. When the name column is not
    // displayed there is no cell to edit, so the row is selected instead.
    if (view()->tableColumnIdentifiers().contains(GenericGroup::Key::name))
        view()->editCell(row.get(), GenericGroup::Key::name);
    else
        view()->setSelectedItems({row});
}

void RegisterGroups::groupSelection() {
    if (!view() || !m_pane.context() || m_pane.editedAccount() == nullptr)
        return;
    // The selection is copied before it is cleared below; the shared pointers in the list keep the
    // rows alive while they are out of the tree.
    const OutlineItemList rows = withoutSelectedChildren(view()->selectedItems());
    if (rows.isEmpty())
        return;
    view()->endEditing(true);
    view()->setSelectedItems({});
    // The token dies with this object, so an expired copy on the stack tells that the object went
    // away during the run.
    const std::weak_ptr<int> alive = m_lifetime;
    UndoManager::Step step(m_pane.undoManager(), tr("Group"), UndoManager::Step::Separate);
    // The step closes whatever ends the run; with the books gone meanwhile there is nothing left to close.
    const NotificationObservation booksGone(ObjectContext::WillGoAwayNotification, m_pane.context(),
                                            [&step](const Notification&) { step.release(); });
    m_pane.setNotificationsShouldReloadViews(false);
    ManagedObject* group = makeGroup(rows);
    // Gives the inserted group the chance to get its row before the lookup that follows. If there
    // is still none, the rows are not moved here and only their objects change.
    m_pane.context()->processPendingChanges();
    // The rows go under the group's row at once, one pass over each container: moved one by one as each change
    // is told, every move would pass over all the register's rows.
    if (const OutlineItemPtr groupRow = m_tree->itemForObject(objectValue(group))) {
        // Rows are collected by container so that each container is asked once: 300 rows out of
        // two groups need two removals, not 300.
        QHash<OutlineItem*, QSet<const OutlineItem*>> byContainer;
        for (const OutlineItemPtr& row : rows)
            if (row->container() && row != groupRow)
                byContainer[row->container()].insert(row.get());
        for (auto it = byContainer.cbegin(); it != byContainer.cend(); ++it)
            it.key()->removeItems(it.value());
        // Only a row that no longer has a container is inserted, so no row can sit in two places.
        for (const OutlineItemPtr& row : rows)
            if (row != groupRow && !row->container())
                groupRow->insertInItems(row);
    }
    // The rows already stand under the group, so the key changes made by the run must not place
    // them again one by one.
    m_pane.setShouldReinsertObjects(false);
    const QString format = tr("Grouping transactions... (%1% complete)");
    const bool done = m_pane.progress().performSelector(
        [this, group](const QVariant& item, const QVariant&) {
            if (const auto row = item.value<OutlineItemPtr>())
                groupItem(*row, group);
        },
        itemValues(rows), false,
        [this, format](const QVariantList& items, int index) { groupProgress(format, items, index); }, {});
    // Comes before any member is used, as the run may have ended because the window closed.
    if (alive.expired())
        return;
    m_pane.setShouldReinsertObjects(true);
    // After a stop the tree can show all the rows under the group while only the objects reached
    // so far carry its key. Those objects stay in the group, for nothing is taken back here.
    if (!done) {
        // Stopped part way: the rows follow the books again.
        m_pane.setNotificationsShouldReloadViews(true);
        m_pane.reloadWithTimeout(86400);
        m_pane.reloadOutlineView();
        return;
    }
    // The changes are processed while reloads are still held back. The group then goes to its
    // sorted place, and only after that do notifications reload the views again.
    m_pane.context()->processPendingChanges();
    m_pane.reinsertSortedObject(objectValue(group));
    m_pane.setNotificationsShouldReloadViews(true);
    m_pane.captions().refreshStatusBarCaption();
    showNewGroup(group);
}

void RegisterGroups::newGroup() {
    if (!m_pane.context() || m_pane.editedAccount() == nullptr)
        return;
    // The selected rows serve only to choose where the group goes. Unlike in groupSelection, they
    // are not moved into it.
    const OutlineItemList rows = view() ? withoutSelectedChildren(view()->selectedItems()) : OutlineItemList();
    if (view()) {
        view()->endEditing(true);
        view()->setSelectedItems({});
    }
    ManagedObject* group = nullptr;
    // The group is read after this call, which relies on the block having run by the time
    // undoGroup returns.
    m_pane.undoGroup(tr("New Group"), [&] {
        m_pane.setNotificationsShouldReloadViews(false);
        group = makeGroup(rows);
        m_pane.context()->processPendingChanges();
        m_pane.reinsertSortedObject(objectValue(group));
        m_pane.setNotificationsShouldReloadViews(true);
    });
    m_pane.captions().refreshStatusBarCaption();
    showNewGroup(group);
}

void RegisterGroups::ungroupSelection() {
    if (!view() || !m_pane.context())
        return;
    // Sorted with the shallowest first; the run below goes through this list backwards.
    const OutlineItemList rows = byNestingLevel(view()->selectedItems());
    // Without a group in the selection there is nothing to dissolve, and no undo step is opened.
    if (std::none_of(rows.begin(), rows.end(), [](const OutlineItemPtr& r) { return isGroupRow(*r); }))
        return;
    view()->endEditing(true);
    view()->setSelectedItems({});
    // The members are noted now for reselecting, as the groups will be gone later. A child group
    // that is itself selected is left out because it dissolves too: outer group G with row a and
    // selected inner group H with row b gives a and b.
    OutlineItemList members;
    for (const OutlineItemPtr& row : rows)
        if (isGroupRow(*row))
            for (const OutlineItemPtr& child : row->items())
                if (!isGroupRow(*child) || !rows.contains(child))
                    members.append(child);
    const std::weak_ptr<int> alive = m_lifetime;
    UndoManager::Step step(m_pane.undoManager(), tr("Ungroup"), UndoManager::Step::Separate);
    // The step closes whatever ends the run; with the books gone meanwhile there is nothing left to close.
    const NotificationObservation booksGone(ObjectContext::WillGoAwayNotification, m_pane.context(),
                                            [&step](const Notification&) { step.release(); });
    m_pane.setShouldReinsertObjects(false);
    m_pane.setNotificationsShouldReloadViews(false);
    const QString format = tr("Ungrouping transactions... (%1% complete)");
    // The deepest first: an inner group's members reach the outer one before it goes too.
    const bool done = m_pane.progress().performSelector(
        [this](const QVariant& item, const QVariant&) {
            // Events are handled during the run and may take a row out of the tree, so a row is
            // ungrouped only while it still belongs to this one.
            if (const auto row = item.value<OutlineItemPtr>(); row && row->rootContainer() == m_tree.get())
                ungroupItem(*row);
        },
        itemValues(rows), true,
        [this, format](const QVariantList& items, int index) {
            // The run counts down, so the index is turned round: of four items, index 3 comes
            // first and becomes 0, which shows 25.
            groupProgress(format, items, int(items.size()) - 1 - index);
        },
        {});
    if (alive.expired())
        return;
    m_pane.setShouldReinsertObjects(true);
    m_pane.context()->processPendingChanges();
    // Sorting waits for the pending changes and comes before the reload, so the view is filled
    // once from a settled order.
    m_tree->sort();
    m_pane.setNotificationsShouldReloadViews(true);
    m_pane.reloadOutlineView();
    // After a stop some groups remain, so the members are not reselected. Groups dissolved by then
    // stay dissolved.
    if (!done)
        return;
    OutlineItemList reselected;
    // A member that left the tree during the run cannot be selected any more.
    for (const OutlineItemPtr& member : members)
        if (member->rootContainer() == m_tree.get())
            reselected.append(member);
    view()->setSelectedItems(reselected);
    view()->scrollToSelection();
}

void RegisterGroups::collapseSelection() {
    if (!view())
        return;
    // Kept before the selection is cleared, and put back once the groups have closed.
    const KeptSelection kept = view()->keptSelection();
    const OutlineItemList selected = view()->selectedItems();
    view()->setSelectedItems({});
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        OutlineItem* row = it->get();
        // A plain row stands for the group around it, and a top-level row for none. When two rows
        // of one group are selected, the second finds it collapsed and does nothing.
        if (!isGroupRow(*row))
            row = row->container() != m_tree->virtualRoot() ? row->container() : nullptr;
        if (row && view()->isItemExpanded(row))
            view()->collapseItem(row);
    }
    view()->restoreSelection(kept);
}

void RegisterGroups::expandSelection() {
    if (!view())
        return;
    for (const OutlineItemPtr& row : view()->selectedItems())
        if (isGroupRow(*row))
            view()->expandItem(row.get());
}

void RegisterGroups::toggleGroupLevelsShown() {
    if (!view())
        return;
    // Turns round what the view draws now, not the stored setting, and then stores the result.
    const bool draws = !view()->drawsGroupLevels();
    view()->setDrawsGroupLevels(draws);
    UserDefaults::standard().setBool(draws, GroupLevelsShown);
}

// An invalid colour clears as white does. Only the red, green and blue parts are compared, so a
// half-transparent white also clears.
void RegisterGroups::changeColour(const QColor& colour) {
    if (!view() || !m_pane.context())
        return;
    // White takes the colour away.
    const QVariant value = colour.isValid() && colour.rgb() != QColor(Qt::white).rgb() ? QVariant(colour) : QVariant();
    const OutlineItemList selected = view()->selectedItems();
    QList<ManagedObject*> coloured;
    // Objects whose entity has no highlight colour are passed over. If none is left, no undo step
    // is made.
    for (const OutlineItemPtr& row : selected)
        if (ManagedObject* object = managed(row->object());
            object && object->entity()->attribute(LedgerTransaction::Key::highlightColour))
            coloured.append(object);
    if (coloured.isEmpty())
        return;
    m_pane.undoGroup(tr("Colour"), [&] {
        for (ManagedObject* object : coloured)
            object->setValueForKey(value, LedgerTransaction::Key::highlightColour);
    });
    for (const OutlineItemPtr& row : selected)
        m_pane.redraw(row.get());
}

} // namespace wf

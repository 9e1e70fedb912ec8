/*
 * Moves register rows between the outline tree and the pasteboard, and carries out paste,
 * duplicate, drop and delete. Copying gives three forms of the same rows: an archive, a list of
 * object ids and delimited text. Archives come in through insertArchive and moves through
 * moveObjects; both end in insertObjects, which sets group and account and orders the new rows
 * among their equals. The sorted column ties these together: it limits where a drop may land and
 * supplies the value that dropped rows take on. Changes made by drop, paste and delete run inside
 * an undo group of the pane.
 */
#include "register/RegisterClipboard.h"

#include "document/AccountingDocument.h"
#include "foundation/RelationalPasteboard.h"
#include "model/GenericGroup.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/LegWorths.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "register/LedgerTransactionsViewController.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <algorithm>

namespace wf {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
ManagedObject* managed(const QVariant& value) { return objectAs<ManagedObject>(value); }
bool isGroupRow(const OutlineItem& item) { return objectAs<GenericGroup>(item.object()) != nullptr; }

// The ids' form: the same as the source list's drops read.
constexpr quint32 PointersMagic = 0x57464c50;

// A group's check box: on when all its leaves are on, mixed when some are.
Qt::CheckState groupCheckState(const LedgerTransactionsViewController& pane, const QString& identifier,
                               OutlineItem& group) {
    // Nested groups wait on a list of pending groups instead of being recursed into. Only visible
    // leaves are counted, each by the check its own cell shows.
    int on = 0, off = 0;
    std::vector<OutlineItem*> pending{&group};
    while (!pending.empty()) {
        OutlineItem* item = pending.back();
        pending.pop_back();
        for (const OutlineItemPtr& child : item->visibleItems()) {
            if (isGroupRow(*child))
                pending.push_back(child.get());
            else
                ++(pane.prepareCell(identifier, *child).checked ? on : off);
        }
    }
    // Tested first, so a group without any visible leaf reads as unchecked, not as checked.
    if (on == 0)
        return Qt::Unchecked;
    return off == 0 ? Qt::Checked : Qt::PartiallyChecked;
}

} // namespace

// The tree is fetched once, here, and used from then on. The view is asked of the pane at each use
// and may be null, which is why the methods test it.
RegisterClipboard::RegisterClipboard(LedgerTransactionsViewController& pane)
    : m_pane(pane), m_tree(pane.outlineController()) {}

LedgerView* RegisterClipboard::view() const { return m_pane.view(); }

// --- The rows and their text ---

OutlineItemList RegisterClipboard::transitiveClosureOfSelectedItems(const OutlineItemList& items) const {
    OutlineItemList rows;
    // A row selected together with its expanded group is reached twice, once through the group and
    // once by itself; it is listed the first time only.
    QSet<const OutlineItem*> listed;
    std::function<void(const OutlineItemPtr&)> add = [&](const OutlineItemPtr& item) {
        if (!item || item->hidden() || listed.contains(item.get()))
            return;
        listed.insert(item.get());
        rows.append(item);
        // The contents of a collapsed group are left out and, without a view, those of all groups.
        // A group comes before its children, an order insertObjects relies on to recognise rows
        // that travel with their group.
        if (item->expandable() && view() && view()->isItemExpanded(item.get()))
            for (const OutlineItemPtr& child : item->visibleItems())
                add(child);
    };
    for (const OutlineItemPtr& item : items)
        add(item);
    return rows;
}

// Makes one line of the cells as the register shows them, in the order of the table's columns. The
// separator and the indent come from the user defaults.
QString RegisterClipboard::stringRepresentationOfItem(OutlineItem& item) const {
    const QStringList columns = view() ? view()->tableColumnIdentifiers() : QStringList();
    const auto& defaults = UserDefaults::standard();
    const QString separator = defaults.stringForKey(QStringLiteral("DelimitedTextSeparator"));
    const QString indent = defaults.stringForKey(QStringLiteral("DelimitedTextIndentString"));
    const QString outline = m_pane.columnLayout().outlineColumn();
    QString line;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += separator;
        const QString& identifier = columns[i];
        const CellContent cell = m_pane.prepareCell(identifier, item);
        // The depth is counted from the virtual root: with the root at level 0, a row at level 1
        // gets no indent and one at level 2 gets one. The lower bound keeps the count from going
        // negative.
        if (identifier == outline)
            line += indent.repeated(std::max(0, item.nestingLevel() - m_tree->virtualRoot()->nestingLevel() - 1));
        if (cell.checkBox) {
            // A group's state is gathered from its leaves, a leaf's is its own. An unchecked box
            // writes nothing, so its field stays empty between the separators.
            const Qt::CheckState state = isGroupRow(item) ? groupCheckState(m_pane, identifier, item)
                                         : cell.checked   ? Qt::Checked
                                                          : Qt::Unchecked;
            if (state == Qt::Checked)
                line += tr("Y");
            else if (state == Qt::PartiallyChecked)
                line += tr("Mixed");
        } else {
            line += cell.text;
        }
    }
    return line + QLatin1Char('\n');
}

QString RegisterClipboard::stringRepresentationOfItems(const OutlineItemList& items) const {
    const QString separator = UserDefaults::standard().stringForKey(QStringLiteral("DelimitedTextSeparator"));
    QString text;
    if (view())
        for (const QString& identifier : view()->tableColumnIdentifiers()) {
            if (!text.isEmpty())
                text += separator;
            if (const RegisterColumn* column = m_pane.tableColumnWithIdentifier(identifier))
                text += column->title;
        }
    // Ends the line of column titles. It is written without a view too, when that line is empty.
    text += QLatin1Char('\n');
    for (const OutlineItemPtr& item : items)
        text += stringRepresentationOfItem(*item);
    return text;
}

RegisterClipboard::PasteboardRows RegisterClipboard::pasteboardRowsForItems(const OutlineItemList& items) const {
    PasteboardRows rows;
    // The text is made from this whole closure, while the archive and the ids take only rows with
    // a live managed object.
    const OutlineItemList closure = transitiveClosureOfSelectedItems(items);
    for (const OutlineItemPtr& item : closure)
        if (ManagedObject* object = managed(item->object()); object && !object->isDeleted())
            rows.objects.append(object);
    // With no live object all three forms stay empty, the text included.
    if (rows.objects.isEmpty())
        return rows;
    rows.archive = RelationalPasteboard::archive(rows.objects, m_pane.document()->documentIdentifier());
    QDataStream out(&rows.pointers, QIODevice::WriteOnly);
    // The layout is the magic, the count, then an entity name and a serial for each object.
    // objectsForPointers reads the same order with the same stream defaults, so a change here
    // needs the same change there.
    out << PointersMagic << quint32(rows.objects.size());
    for (ManagedObject* object : std::as_const(rows.objects)) {
        const ObjectId id = object->objectId();
        out << (id.entity ? id.entity->name() : QString()) << id.serial;
    }
    rows.text = stringRepresentationOfItems(closure);
    return rows;
}

// The entity names insertArchive hands to the paste: a common set of what rows may refer to, then
// the kinds that go with the rows of the current view.
QSet<QString> RegisterClipboard::pasteboardEntities() const {
    QSet<QString> entities{QStringLiteral("LedgerAccount"), QStringLiteral("Currency"),
                           QStringLiteral("LedgerSubaccount"), QStringLiteral("LedgerTransactionAttachment"),
                           QStringLiteral("LedgerTransactionKeyword")};
    switch (m_pane.ledgerViewType()) {
    case LedgerTransactionsViewController::MemorizedViewType:
        entities += {QStringLiteral("TemplateTransaction"), QStringLiteral("TemplateTransactionGroup")};
        break;
    case LedgerTransactionsViewController::ScheduledViewType:
        entities += {QStringLiteral("ScheduledTransaction"), QStringLiteral("ScheduledTransactionGroup"),
                     QStringLiteral("CalendarEvent"), QStringLiteral("Calendar")};
        break;
    default:
        entities += {QStringLiteral("LedgerTransaction"),     QStringLiteral("LedgerTransactionGroup"),
                     QStringLiteral("JournalEntry"),          QStringLiteral("Journal"),
                     QStringLiteral("InvestmentTransaction"), QStringLiteral("Security"),
                     QStringLiteral("CurrencyLotAllocation"), QStringLiteral("InvestmentLotAllocation"),
                     QStringLiteral("TemplateTransaction")};
        break;
    }
    return entities;
}

// All or nothing: an id that names no object, a deleted one or something that is no row of this
// register fails the whole list, so a drag is not moved in part.
std::optional<QList<ManagedObject*>> RegisterClipboard::objectsForPointers(const QByteArray& pointers) const {
    ObjectContext* ctx = m_pane.context();
    if (!ctx)
        return std::nullopt;
    QDataStream in(pointers);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    // Each id takes at least 12 bytes: a count beyond the data is damage.
    if (in.status() != QDataStream::Ok || magic != PointersMagic || count == 0 || count > quint32(pointers.size() / 12))
        return std::nullopt;
    const QString groupKey = m_pane.currentGroupKeyPath();
    QList<ManagedObject*> objects;
    for (quint32 i = 0; i < count; ++i) {
        QString entity;
        quint64 serial = 0;
        in >> entity >> serial;
        // Checked after each id, because a read past the end leaves empty values behind and does
        // not throw.
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        const EntityDescription* description = ctx->model().entity(entity);
        // An entity name the model does not know gives no description and so no object, which ends
        // the whole read below.
        ManagedObject* object = description ? ctx->objectWithId(ObjectId{description, serial}) : nullptr;
        // A group passes only if its entity has the current view's group key as a property, since
        // insertObjects reads and writes that key on it.
        const bool row = object && (m_pane.isTransactionRowObject(object) ||
                                    (dynamic_cast<GenericGroup*>(object) && object->entity()->property(groupKey)));
        if (!row || object->isDeleted())
            return std::nullopt;
        objects.append(object);
    }
    return objects;
}

// --- Sorted columns and drop ranges ---

QString RegisterClipboard::sortedColumnIdentifier() const {
    // Only the first sort key counts. The result is empty when the tree is unsorted, when there is
    // no view, or when no shown column sorts by that key.
    const QStringList keys = m_tree->sortKeyPaths();
    if (keys.isEmpty() || !view())
        return {};
    QString found;
    // A column whose identifier is the key itself wins over one that merely sorts by it, wherever
    // it stands: the second kind is taken only while nothing has been found.
    for (const QString& id : view()->tableColumnIdentifiers())
        if (id == keys.first() || (found.isEmpty() && m_pane.columnFor(id).sortKeyPath() == keys.first()))
            found = id;
    return found;
}

QVariant RegisterClipboard::sortedValue(const QString& identifier, OutlineItem& item) const {
    return isGroupRow(item) ? m_pane.valueForKeyByGroupItem(identifier, item) : m_pane.valueForKey(identifier, item);
}

// Compares as sort values of the outline, with the tree's own local instants, so that drop places
// are judged in the terms of the sort.
int RegisterClipboard::compareSorted(const QVariant& a, const QVariant& b) const {
    LocalInstants* instants = m_tree->localInstants();
    return compareSortValues(OutlineSortValue(a, instants), OutlineSortValue(b, instants));
}

// Indexes used for drops in this class are positions in this list, that is, in shown order. Only
// the local list is reversed, not the tree's.
OutlineItemList RegisterClipboard::shownChildren(OutlineItem* container) const {
    OutlineItemList children = container->visibleItems();
    // The view shows a descending sort's children last first.
    if (!m_tree->sortsInAscendingOrder())
        std::reverse(children.begin(), children.end());
    return children;
}

// A null container means the top level. The caller must know that a sorted column exists, as
// validateDrop checks beforehand; without one there is no value to compare and this raises.
std::pair<int, int> RegisterClipboard::dropRangeInContainer(OutlineItem* container, const QVariant& value) const {
    if (sortedColumnIdentifier().isEmpty())
        Exception::raise(ExceptionName::InternalInconsistency,
                         QStringLiteral("-[LedgerTransactionViewController dropRangeInContainer:forSortedValue:] "
                                        "incorrectly invoked for an unsorted data source."));
    return dropRange(shownChildren(container ? container : m_tree->virtualRoot()), value);
}

// Finds the run of children equal to the value, as its first index and its length. Shown values of
// 10, 20, 20, 30 give {1, 2} for 20, and {3, 0} for 25, the place where it would go. Both searches
// halve the list, so the children must already be in shown sort order.
std::pair<int, int> RegisterClipboard::dropRange(const OutlineItemList& children, const QVariant& value) const {
    const QString column = sortedColumnIdentifier();
    // Shown order: a descending column's values fall down the rows.
    const int direction = m_tree->sortsInAscendingOrder() ? 1 : -1;
    // Above zero when the value belongs below the child at that index, below zero when it belongs
    // above it, in either sort direction.
    auto order = [&](int index) { return direction * compareSorted(value, sortedValue(column, *children[index])); };
    int start = 0, span = int(children.size());
    while (span > 0) {
        const int half = span / 2, middle = start + half;
        if (order(middle) > 0) {
            start = middle + 1;
            span -= half + 1;
        } else {
            span = half;
        }
    }
    // The first search stopped at the first child not above the value. The second starts there and
    // stops at the first child beyond the run, so the difference of the two is the run's length.
    const int location = start;
    span = int(children.size()) - location;
    while (span > 0) {
        const int half = span / 2, middle = start + half;
        if (order(middle) < 0) {
            span = half;
        } else {
            start = middle + 1;
            span -= half + 1;
        }
    }
    return {location, start - location};
}

RegisterClipboard::DropTarget RegisterClipboard::validateDrop(OutlineItem* item, int index,
                                                              ManagedObject* firstDragged) const {
    OutlineItem* root = m_tree->virtualRoot();
    DropTarget target{item ? item : root, index};
    // A negative index means a drop on the row itself: on a group the rows go into it, on a leaf
    // the target becomes the place just below the leaf in its container.
    const bool onGroup = index < 0 && item && item->expandable();
    if (index < 0 && item && !item->expandable()) {
        OutlineItem* container = item->container() ? item->container() : root;
        const OutlineItemList shown = shownChildren(container);
        const auto at =
            std::find_if(shown.begin(), shown.end(), [&](const OutlineItemPtr& p) { return p.get() == item; });
        // A leaf that is not among the shown children has no position, so the index stays -1.
        target = {container, at == shown.end() ? -1 : int(at - shown.begin()) + 1};
    }
    const QString column = sortedColumnIdentifier();
    // A drop on a group, an unsorted table or a drag without a known object has no place to be
    // fitted to. Leaving here also keeps dropRangeInContainer from raising.
    if (onGroup || column.isEmpty() || !firstDragged || target.index < 0)
        return target;
    // An item outside the tree lets the dragged object be read by sortedValue as though it were a
    // row.
    const OutlineItemPtr probe = OutlineItem::create(objectValue(firstDragged));
    const QVariant value = sortedValue(column, *probe);
    const auto [location, length] = dropRangeInContainer(target.container, value);
    // The index is held within the run of equal values and its two ends: for a run at 3 of length
    // 2, an index of 1 becomes 3, 4 stays and 9 becomes 5.
    target.index = location > target.index ? location : std::min(target.index, location + length);
    return target;
}

// --- Insertion ---

OutlineItemList RegisterClipboard::insertObjects(const QList<ManagedObject*>& objects, OutlineItem* container,
                                                 int index, bool updateSortValue, const OutlineItemList& before) {
    // Works in two passes: first each object gets the target's group and account and, if asked,
    // the sort value at the drop; then the run of equal rows is renumbered and put back in order.
    // The list before must hold the container's shown rows from before the objects arrived, and
    // index counts in that list.
    OutlineItem* root = m_tree->virtualRoot();
    if (!container)
        container = root;
    // Holds the group's item, so the container pointer stays good while the loop below regroups
    // rows and processes changes. Null stands for the virtual root.
    OutlineItemPtr keepContainer = container == root ? nullptr : container->pointer();
    ObjectContext* ctx = m_pane.context();
    OutlineItemList inserted;
    if (!ctx || objects.isEmpty())
        return inserted;
    const bool reload = m_pane.notificationsShouldReloadViews(), reinsert = m_pane.shouldReinsertObjects();
    // No view reloads and no row re-sorted one by one: the tree is sorted and the view reloaded once at the end.
    m_pane.setNotificationsShouldReloadViews(false);
    m_pane.setShouldReinsertObjects(false);
    // Puts both flags back on any way out, an exception included.
    struct Restore {
        LedgerTransactionsViewController& pane;
        bool reload, reinsert;
        ~Restore() {
            pane.setNotificationsShouldReloadViews(reload);
            pane.setShouldReinsertObjects(reinsert);
        }
    } restore{m_pane, reload, reinsert};

    // With several levels of grouping the last key path is used, that of the innermost group.
    const QString groupKey =
        m_tree->groupKeyPaths().isEmpty() ? m_pane.currentGroupKeyPath() : m_tree->groupKeyPaths().last();
    ManagedObject* targetGroup = container == root ? nullptr : managed(container->object());
    // Rows put into a group take the group's account; at the top level they take the account being
    // edited.
    ManagedObject* targetAccount = targetGroup ? managed(targetGroup->valueForKey(LedgerTransaction::Key::account))
                                               : static_cast<ManagedObject*>(m_pane.editedAccount());

    // The anchor: the sorted value of the row below the drop, and that of the row above.
    const QString column = sortedColumnIdentifier();
    const int n = int(before.size());
    std::optional<QVariant> anchor, upper;
    index = std::min(index, n);
    // A negative index, an empty container or an unsorted table leaves the anchor unset. Then no
    // sort value is written and no run is renumbered.
    if (index >= 0 && n > 0 && !column.isEmpty()) {
        // Beyond the last row there is none below, so the last row serves as the anchor and the
        // one before it as the upper. Of five rows, index 2 gives rows 2 and 1, and index 5 gives
        // rows 4 and 3.
        const int below = index < n ? index : n - 1;
        const int above = index < n ? index - 1 : n - 2;
        anchor = sortedValue(column, *before[below]);
        if (above >= 0 && (index < n ? index > 0 : index - 1 > 0))
            upper = sortedValue(column, *before[above]);
    }
    // Remembers which rows stood over the drop, so that the run can later be split at that place
    // even after rows have left it.
    QSet<const OutlineItem*> rowsAbove;
    for (int i = 0; i < std::min(std::max(index, 0), n); ++i)
        rowsAbove.insert(before[i].get());

    // Holds what earlier rounds have placed. A member is known to travel with its group only if
    // the group came before it in the list.
    QList<ManagedObject*> handled;
    for (ManagedObject* object : objects) {
        if (!object || object->isDeleted())
            continue;
        ManagedObject* group = managed(object->valueForKey(groupKey));
        ManagedObject* account = managed(object->valueForKey(LedgerTransaction::Key::account));
        LegWorths worths;
        // Recorded before the group and the account are written and restored right after, so that
        // these writes do not leave the leg with other worths.
        worths.record(object);
        if (group && handled.contains(group)) {
            // Its group came along: it stays in it.
            if (account == targetAccount && m_pane.itemFor(object)) {
                // Nothing on the object is written in this case, so its row is taken out and added
                // again by hand to place it anew.
                m_tree->removeObject(objectValue(object));
                m_tree->addObject(objectValue(object), dynamic_cast<GenericGroup*>(object) != nullptr);
            }
        } else if (group != targetGroup) {
            // At the top level the target group is null, which takes the object out of the group
            // it was in.
            object->setValueForKey(objectValue(targetGroup), groupKey);
        }
        if (account != targetAccount)
            object->setValueForKey(objectValue(targetAccount), LedgerTransaction::Key::account);
        worths.restore();
        handled.append(object);
        // Done for each object, so that its changes have been processed before its row is looked
        // up.
        ctx->processPendingChanges();
        const OutlineItemPtr row = m_tree->itemForObject(objectValue(object));
        // An object without a row in the tree keeps its new group and account, but is neither
        // ordered nor returned.
        if (!row)
            continue;
        if (anchor) {
            const QVariant value = sortedValue(column, *row);
            // Between two different values a row that already equals the upper one keeps its
            // value: a 10 dropped between 10 and 20 stays 10, while a 15 becomes 20. Once
            // switched, the anchor stays on the upper value for the objects that follow.
            if (upper && compareSorted(*upper, value) == 0)
                anchor = upper;
            // A paste passes false here and its rows keep their own values. Group rows are left
            // alone in either case.
            if (updateSortValue && !isGroupRow(*row) &&
                (!value.isValid() || value.isNull() || compareSorted(value, *anchor) != 0))
                // A by-key write inside the drop's step: a drop asks nothing.
                m_pane.editing().setValueForKeyByItem(*anchor, column, *row);
        }
        inserted.append(row);
    }
    ctx->processPendingChanges();

    // A group's item that has dropped out of this tree in the meantime has no rows left to put in
    // order.
    if (anchor && (!keepContainer || keepContainer->rootContainer() == m_tree.get())) {
        // The run of equal values, among the rows that were there, takes the inserted rows at the drop; its order
        // is kept as entered.
        QSet<const OutlineItem*> insertedSet;
        for (const OutlineItemPtr& row : std::as_const(inserted))
            insertedSet.insert(row.get());
        OutlineItemList stayed;
        // Built from before, so the rows keep the shown order that dropRange needs. Rows being
        // inserted, and those that have left the container, are passed over.
        for (const OutlineItemPtr& row : before)
            if (!insertedSet.contains(row.get()) && row->container() == container)
                stayed.append(row);
        const auto [location, length] = dropRange(stayed, *anchor);
        OutlineItemList run;
        int count = 0;
        for (int i = location; i < location + length; ++i) {
            // Counts the rows of the run that stood above the drop; the new rows go in right after
            // them. For a run A B C with X and Y dropped below A, the result is A X Y B C.
            if (rowsAbove.contains(stayed[i].get()))
                ++count;
            run.append(stayed[i]);
        }
        for (qsizetype k = 0; k < inserted.size(); ++k)
            if (inserted[k]->container() == container)
                run.insert(count++, inserted[k]);
        // The index counts in ascending order, while the run was gathered as shown. In a
        // descending sort A X Y B C is turned round, so C gets 0 and A gets 4.
        if (!m_tree->sortsInAscendingOrder())
            std::reverse(run.begin(), run.end());
        // An index is written only where it differs, so rows that keep their number are not marked
        // as changed.
        for (qsizetype k = 0; k < run.size(); ++k)
            if (ManagedObject* o = managed(run[k]->object()))
                if (o->valueForKey(LedgerTransaction::Key::sortedIndex).toInt() != int(k))
                    o->setValueForKey(int(k), LedgerTransaction::Key::sortedIndex);
        ctx->processPendingChanges();
        // Only these rows changed place: each goes where its values now sort, no whole sort of the register.
        m_tree->discardCachedSortValues();
        // The whole run comes out before any of it goes back, so that no row is placed by
        // comparison with one still standing in its old order.
        for (const OutlineItemPtr& row : std::as_const(run))
            container->removeFromItems(row.get());
        for (const OutlineItemPtr& row : std::as_const(run))
            container->insertInItems(row);
        // Running balances follow the order of the rows, so they are invalidated once the rows
        // stand in their new places.
        m_tree->invalidateAllRunningBalances(nullptr);
    }
    // Set back by hand because the restorer acts only on return, after the reload below.
    m_pane.setNotificationsShouldReloadViews(reload);
    m_pane.setShouldReinsertObjects(reinsert);
    m_pane.reloadOutlineView();
    return inserted;
}

OutlineItemList RegisterClipboard::insertArchive(const QByteArray& archive, OutlineItem* container, int index,
                                                 bool updateSortValue) {
    ObjectContext* ctx = m_pane.context();
    if (!ctx || archive.isEmpty())
        return {};
    // The rows as they stood before the paste brought its own.
    const OutlineItemList before = shownChildren(container ? container : m_tree->virtualRoot());
    // Names only the view's own row kinds, its transaction and its group, where pasteboardEntities
    // also lists what such rows refer to.
    const QSet<QString> roots{m_pane.currentTransactionEntityName(),
                              m_pane.ledgerViewType() == LedgerTransactionsViewController::LedgerViewType
                                  ? QStringLiteral("LedgerTransactionGroup")
                              : m_pane.ledgerViewType() == LedgerTransactionsViewController::MemorizedViewType
                                  ? QStringLiteral("TemplateTransactionGroup")
                                  : QStringLiteral("ScheduledTransactionGroup")};
    Error error;
    // The rows come as the paste makes them; the view is brought up to date once, at the end.
    const bool reload = m_pane.notificationsShouldReloadViews();
    m_pane.setNotificationsShouldReloadViews(false);
    const auto pasted = RelationalPasteboard::paste(archive, *ctx, pasteboardEntities(),
                                                    m_pane.document()->documentIdentifier(), &error, roots);
    // Put back before the result is examined, so the early return on failure does not leave
    // reloading switched off. insertObjects then switches it off again for its own part.
    m_pane.setNotificationsShouldReloadViews(reload);
    if (!pasted) {
        log::error(QStringLiteral("Error: the pasted transactions could not be read: ") + error.localizedDescription());
        return {};
    }
    // Objects that were left out do not fail the paste; the rest is inserted.
    if (!pasted->skipped.isEmpty())
        log::warning(
            QStringLiteral("Some pasted objects were left out: %1").arg(pasted->skipped.join(QLatin1Char(' '))));
    return insertObjects(pasted->objects, container, index, updateSortValue, before);
}

OutlineItemList RegisterClipboard::moveObjects(const QList<ManagedObject*>& objects, OutlineItem* container, int index,
                                               bool updateSortValue) {
    // The moved rows may themselves be among these children. insertObjects needs them there to
    // count the index, and leaves them out when it gathers the rows that stayed.
    return insertObjects(objects, container, index, updateSortValue,
                         shownChildren(container ? container : m_tree->virtualRoot()));
}

OutlineItemList RegisterClipboard::acceptDrop(const DropTarget& target,
                                              const std::optional<QList<ManagedObject*>>& moved,
                                              const QByteArray& archive) {
    // The open edit is committed before the target is examined and outside the undo group of the
    // drop.
    m_pane.commitEditing();
    OutlineItemList rows;
    const OutlineItemPtr keep = target.container ? target.container->pointer() : nullptr;
    OutlineItem* container = keep && keep->rootContainer() == m_tree.get() ? keep.get() : m_tree->virtualRoot();
    // A container without a root has left the tree, so the drop is given up and the selection
    // stays as it was. Without any container the rows go to the top level.
    if (keep && !keep->rootContainer() && keep.get() != m_tree->virtualRoot())
        return rows;
    // A list of moved objects makes this a move, no list a copy from the archive. Either way the
    // rows take the sort value at the drop.
    m_pane.undoGroup(moved ? tr("Move") : tr("Copy"), [&] {
        rows = moved ? moveObjects(*moved, container, target.index, true)
                     : insertArchive(archive, container, target.index, true);
    });
    if (view())
        view()->setSelectedItems(rows);
    return rows;
}

// --- Edit commands ---

RegisterClipboard::PasteboardRows RegisterClipboard::copySelection() const {
    return pasteboardRowsForItems(view() ? view()->selectedItems() : OutlineItemList());
}

OutlineItemList RegisterClipboard::pasteArchive(const QByteArray& archive, const QString& actionName) {
    OutlineItemList rows;
    if (!m_pane.context() || archive.isEmpty())
        return rows;
    const OutlineItemList selected = view() ? view()->selectedItems() : OutlineItemList();
    OutlineItem* container = m_tree->virtualRoot();
    // Stays -1 when nothing is selected or an expanded group takes the rows. insertObjects then
    // sets no anchor, and the rows stand wherever their own values sort.
    int index = -1;
    if (!selected.isEmpty()) {
        OutlineItem* first = selected.first().get();
        if (first->expandable() && view() && view()->isItemExpanded(first)) {
            container = first;
        } else {
            // Otherwise the paste goes to the place of the first selected row, within that row's
            // container. The index is its position in shown order, as insertObjects expects.
            container = first->container() ? first->container() : m_tree->virtualRoot();
            const OutlineItemList shown = shownChildren(container);
            for (int i = 0; i < shown.size(); ++i)
                if (shown[i].get() == first)
                    index = i;
        }
    }
    // Holds the container through the undo group, while the paste changes the tree around it.
    const OutlineItemPtr keep = container->pointer();
    m_pane.undoGroup(actionName, [&] { rows = insertArchive(archive, keep.get(), index, false); });
    if (view()) {
        view()->setSelectedItems(rows);
        view()->scrollToSelection();
    }
    return rows;
}

void RegisterClipboard::duplicateSelection(const QByteArray& archive) {
    // Read before the editor is closed below; it is needed again to open the same column in the
    // first copy.
    const QString column = view() ? view()->editedColumn() : QString();
    if (view())
        view()->endEditing(true);
    const OutlineItemList rows = pasteArchive(archive, tr("Duplicate"));
    if (view() && !rows.isEmpty() && !column.isEmpty() && m_pane.shouldEditColumn(column, *rows.first()))
        view()->editCell(rows.first().get(), column);
}

void RegisterClipboard::deleteSelection(const QString& actionName) {
    if (!view() || !m_pane.context())
        return;
    // The selection is kept in a local list, then the edit is ended and the view's selection
    // emptied, before any object is deleted.
    const OutlineItemList selected = view()->selectedItems();
    view()->endEditing(false);
    view()->setSelectedItems({});
    QList<ManagedObject*> doomed;
    QList<GenericGroup*> nested;
    // Two selected legs of one entry both lead to that entry, and a leg may also be reached
    // through its group, so duplicates are turned away here.
    auto add = [&](ManagedObject* object) {
        if (object && !doomed.contains(object))
            doomed << object;
    };
    // A leg goes with its whole entry, so no posting is left unbalanced.
    auto addLeg = [&](ManagedObject* object) {
        auto* leg = dynamic_cast<LedgerTransaction*>(object);
        // The entry takes the leg's place in the list. A leg without an entry, or an object that
        // is no entered leg, is listed itself.
        add(leg && leg->journalEntry() ? leg->journalEntry() : object);
    };
    for (const OutlineItemPtr& item : selected) {
        ManagedObject* object = managed(item->object());
        if (!object)
            continue;
        if (m_pane.ledgerViewType() == LedgerTransactionsViewController::LedgerViewType) {
            if (auto* group = dynamic_cast<GenericGroup*>(object)) {
                add(group);
                // Remembered so that the groups inside it can be let go before it is deleted. In
                // the ledger view its transactions are deleted along with it.
                nested.append(group);
                for (ManagedObject* member : group->objectsForKey(QStringLiteral("transactions")))
                    addLeg(member);
            } else {
                addLeg(object);
            }
        } else if (m_pane.ledgerViewType() == LedgerTransactionsViewController::MemorizedViewType) {
            // Here only what the pane counts as a transaction row is deleted; a selected object of
            // another kind is passed over.
            if (m_pane.isTransactionRowObject(object))
                add(object);
        } else if (m_pane.isTransactionRowObject(object)) {
            // A scheduled leg goes with its event and every leg of it.
            ManagedObject* event = managed(object->valueForKey(QStringLiteral("calendarEvent")));
            add(object);
            if (event) {
                add(event);
                for (ManagedObject* leg : event->objectsForKey(QStringLiteral("scheduledTransactions")))
                    add(leg);
            }
        }
    }
    // Returning here avoids an undo step that does nothing.
    if (doomed.isEmpty())
        return;
    // The key by which a row names its group. With an s added it is the key of the groups within a
    // group, used below.
    const QString groupKey = m_pane.currentGroupKeyPath();
    m_pane.undoGroup(actionName, [&] {
        // A deleted group's groups move to the top, as the nullify rule leaves them, in plain sight of the rows.
        for (GenericGroup* group : std::as_const(nested))
            for (ManagedObject* inner : group->objectsForKey(groupKey + QLatin1Char('s')))
                if (!doomed.contains(inner))
                    inner->setValueForKey(QVariant(), groupKey);
        // Runs after the inner groups have been let go. Deleting one object may already have taken
        // another in the list with it, hence the test before each deletion.
        for (ManagedObject* object : doomed)
            if (!object->isDeleted())
                m_pane.context()->deleteObject(object);
    });
}

} // namespace wf

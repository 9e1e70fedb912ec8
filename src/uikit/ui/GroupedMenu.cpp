/*
 * Builds a menu whose flat action list stands for groups: a disabled heading, its items sorted by
 * title, then a separator. The list of value and heading pairs in m_groupItems says which groups
 * exist, while group membership is read from the positions of the actions, so the separators are
 * part of the structure. Objects come in singly through addObject, which finds or makes the
 * heading and searches for the item's place, or all at once through setObjects, which sorts first
 * and adds the actions in one call. Both read titles and group values from the objects by key
 * path.
 */
#include "uikit/ui/GroupedMenu.h"

#include "foundation/Sorting.h"
#include "foundation/ValueTransformer.h"
#include "platform/core/EventGuard.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Object.h"

#include <QPixmap>

namespace wf {

namespace {

// Objects match by identity, and an object never matches a plain value. Plain values match when
// compareValues finds them equal; for a pair it throws on, QVariant's own equality decides, so a
// mixed list of group values can still be searched.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (toObject(a) || toObject(b))
        return toObject(a) == toObject(b);
    try {
        return compareValues(a, b) == 0;
    } catch (const Exception&) {
        return a == b;
    }
}

// Items are indented under their headings by an empty icon, shared by all of them.
const QIcon& blankIcon() {
    static const QIcon icon = [] {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }();
    return icon;
}

QString titleOf(const QVariant& object, const QString& titleKey) {
    const QVariant title = valueForKeyPath(object, titleKey);
    // A missing title becomes the empty string, so the item is still made and sorts before the
    // titled ones.
    return title.isValid() ? title.toString() : QStringLiteral("");
}

} // namespace

GroupedMenu::GroupedMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

QAction* GroupedMenu::groupItemForValue(const QVariant& value) const {
    for (const auto& [v, heading] : m_groupItems) {
        if (sameValue(v, value))
            return heading;
    }
    return nullptr;
}

// Keeps at most one entry for each value: a known value has its heading replaced, or its entry
// dropped when the heading is null, and an unknown value is added only with a heading. The menu's
// actions are not touched.
void GroupedMenu::setGroupItem(QAction* heading, const QVariant& value) {
    for (qsizetype i = 0; i < m_groupItems.size(); ++i) {
        if (sameValue(m_groupItems[i].first, value)) {
            if (heading)
                m_groupItems[i].second = heading;
            else
                m_groupItems.removeAt(i);
            return;
        }
    }
    if (heading)
        m_groupItems.append({value, heading});
}

QList<QAction*> GroupedMenu::itemsForGroupItem(QAction* heading) const {
    const QList<QAction*> all = actions();
    QList<QAction*> items;
    // A heading not in the menu gives indexOf -1, so i starts at 0 and the i > 0 test ends the
    // loop at once with an empty list.
    for (qsizetype i = all.indexOf(heading) + 1; i > 0 && i < all.size() && !all[i]->isSeparator(); ++i)
        items.append(all[i]);
    return items;
}

int GroupedMenu::proposedIndexForGroupValue(const QVariant& value) const {
    qsizetype i = m_groupValues.size(); // a value not among them goes past every group
    for (qsizetype k = 0; k < m_groupValues.size(); ++k) {
        if (sameValue(m_groupValues[k], value)) {
            i = k;
            break;
        }
    }
    // Looks only at groups after the value's own. With values A, B, C and headings for A and C, B
    // starts at 1, steps to 2 and answers C's index. For the last value, or one not in the list,
    // the loop does not run and the end is answered.
    while (i < m_groupValues.size() - 1) {
        ++i;
        if (QAction* next = groupItemForValue(m_groupValues[i]))
            return int(actions().indexOf(next));
    }
    return int(actions().size());
}

void GroupedMenu::insertAt(int index, QAction* action) {
    const QList<QAction*> all = actions();
    // An index at or past the end passes null, which makes insertAction append.
    insertAction(index < all.size() ? all[index] : nullptr, action);
}

void GroupedMenu::addSeparatorsForGroupItemIfNeeded(QAction* heading) {
    QList<QAction*> all = actions();
    const int i = int(all.indexOf(heading));
    if (i < 0)
        return;
    // The separator after the heading goes in first, because inserting at i + 1 leaves i and the
    // action before it in place. Next to an existing separator, or at either end of the menu, none
    // is added.
    if (i + 1 < all.size() && !all[i + 1]->isSeparator()) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        insertAt(i + 1, separator);
    }
    if (i > 0 && !all[i - 1]->isSeparator()) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        insertAt(i, separator);
    }
}

int GroupedMenu::compareMenuItemByTitle(const QAction* item, const QAction* other) {
    // Every item made here has a title, the empty one included (a nil title key gives ""), which sorts first.
    const bool titled = item != nullptr;
    const bool otherTitled = other != nullptr;
    if (titled && otherTitled) {
        // Case-sensitive order follows the character codes, so "Zebra" comes before "apple".
        const int r = item->text().compare(other->text(), Qt::CaseSensitive);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    return titled ? -1 : (otherTitled ? 1 : 0);
}

// Without a transformer the title is the group value as a string. The group value is also kept as
// the action's data, which is how removeItem finds the heading's entry again.
QAction* GroupedMenu::makeHeading(const QVariant& groupValue) {
    const QVariant title =
        m_valueTransformer ? m_valueTransformer->transformedValue(groupValue) : QVariant(groupValue.toString());
    auto* heading = new QAction(title.toString(), this);
    // No one answers a heading: it shows disabled.
    heading->setEnabled(false);
    heading->setData(groupValue);
    return heading;
}

QAction* GroupedMenu::makeItem(const QVariant& object, const QString& title,
                               const std::function<void(QAction*)>& triggered, const QKeySequence& keyEquivalent) {
    auto* item = new QAction(title, this);
    item->setIcon(blankIcon());
    if (!keyEquivalent.isEmpty())
        item->setShortcut(keyEquivalent);
    if (triggered)
        connectGuarded(
            item, &QAction::triggered, item, [item, triggered] { triggered(item); }, "grouped menu item");
    item->setData(object);
    return item;
}

QAction* GroupedMenu::addObject(const QVariant& object, std::function<void(QAction*)> triggered,
                                const QKeySequence& keyEquivalent) {
    const QVariant groupValue = valueForKeyPath(object, m_groupKey);
    QAction* heading = groupItemForValue(groupValue);
    if (!heading) {
        heading = makeHeading(groupValue);
        insertAt(proposedIndexForGroupValue(groupValue), heading);
        // The separators must be in place before the members are gathered below. A heading put in
        // front of another group would otherwise have that group's heading and items counted as
        // its own.
        addSeparatorsForGroupItemIfNeeded(heading);
        setGroupItem(heading, groupValue);
    }
    QAction* item = makeItem(object, titleOf(object, m_titleKey), triggered, keyEquivalent);

    // The new item is not in the menu yet, so the search runs over the existing members only, and
    // the position found counts from the first place after the heading. Item pointers travel
    // through the variant list as void pointers.
    int index = int(actions().indexOf(heading)) + 1;
    const QList<QAction*> members = itemsForGroupItem(heading);
    if (!members.isEmpty()) {
        QVariantList list;
        for (QAction* member : members)
            list.append(QVariant::fromValue(static_cast<void*>(member)));
        index += int(Sorting::sortedIndexOfObject(
            list, QVariant::fromValue(static_cast<void*>(item)), [](const QVariant& element, const QVariant& probe) {
                return compareMenuItemByTitle(static_cast<QAction*>(element.value<void*>()),
                                              static_cast<QAction*>(probe.value<void*>()));
            }));
    }
    insertAt(index, item);
    return item;
}

QList<QAction*> GroupedMenu::setObjects(const QVariantList& objects, std::function<void(QAction*)> triggered) {
    // Clearing the entries first lets the loop below append headings directly, without looking for
    // an existing entry.
    removeAllItems();
    // Each object's group rank: its value's place in the fixed order, values not among them after all, in the
    // order they first come.
    struct Row {
        qsizetype rank;
        QString title;
        qsizetype index;
    };
    QVariantList rankedValues = m_groupValues;
    std::vector<Row> rows;
    rows.reserve(size_t(objects.size()));
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const QVariant groupValue = valueForKeyPath(objects[i], m_groupKey);
        qsizetype rank = 0;
        // With group values A, B and objects of groups X, B, A, X the ranks are 2, 1, 0, 2: X is
        // appended when first met and found again the second time.
        while (rank < rankedValues.size() && !sameValue(rankedValues[rank], groupValue))
            ++rank;
        if (rank == rankedValues.size())
            rankedValues.append(groupValue);
        rows.push_back({rank, titleOf(objects[i], m_titleKey), i});
    }
    // The sort must be stable, so that rows of equal rank and title keep the objects' order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.title.compare(b.title, Qt::CaseSensitive) < 0;
    });

    QList<QAction*> all;
    all.reserve(qsizetype(rows.size()) + 3 * rankedValues.size());
    QList<QAction*> items(objects.size(), nullptr);
    qsizetype group = -1;
    for (const Row& row : rows) {
        // Rows are sorted by rank, so a change of rank starts a new group. The separator goes
        // before each group but the first, which leaves none at the end of the menu.
        if (row.rank != group) {
            if (!all.isEmpty()) {
                auto* separator = new QAction(this);
                separator->setSeparator(true);
                all.append(separator);
            }
            QAction* heading = makeHeading(rankedValues[row.rank]);
            m_groupItems.append({rankedValues[row.rank], heading});
            all.append(heading);
            group = row.rank;
        }
        QAction* item = makeItem(objects[row.index], row.title, triggered, {});
        // Stored under the object's original index, since the rows are now in menu order and the
        // caller expects its own order.
        items[row.index] = item;
        all.append(item);
    }
    addActions(all);
    return items;
}

void GroupedMenu::removeAllItems() {
    m_groupItems.clear();
    const QList<QAction*> all = actions();
    // Deleted later: one may be the item being chosen.
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        removeAction(all[i]);
        // An action that belongs to someone else is only taken out of the menu; its owner keeps
        // it.
        if (all[i]->parent() == this)
            all[i]->deleteLater();
    }
}

void GroupedMenu::removeItem(QAction* item) {
    if (!item)
        return;
    // Only the heading itself forgets its entry: an object equal to a group value must not take it along.
    if (groupItemForValue(item->data()) == item)
        setGroupItem(nullptr, item->data());
    removeAction(item);
    // Deletion waits for the event loop, so an item's own callback may remove it.
    item->deleteLater();
}

} // namespace wf

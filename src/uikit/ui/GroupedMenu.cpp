#include "uikit/ui/GroupedMenu.h"

#include "foundation/Sorting.h"
#include "foundation/ValueTransformer.h"
#include "platform/core/EventGuard.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Object.h"

#include <QPixmap>

namespace wf {

namespace {

bool sameValue(const QVariant& a, const QVariant& b) {
    if (toObject(a) || toObject(b))
        return toObject(a) == toObject(b);
    try {
        return compareValues(a, b) == 0;
    } catch (const Exception&) {
        return a == b;
    }
}

QIcon blankIcon() {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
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
    while (i < m_groupValues.size() - 1) {
        ++i;
        if (QAction* next = groupItemForValue(m_groupValues[i]))
            return int(actions().indexOf(next));
    }
    return int(actions().size());
}

void GroupedMenu::insertAt(int index, QAction* action) {
    const QList<QAction*> all = actions();
    insertAction(index < all.size() ? all[index] : nullptr, action);
}

void GroupedMenu::addSeparatorsForGroupItemIfNeeded(QAction* heading) {
    QList<QAction*> all = actions();
    const int i = int(all.indexOf(heading));
    if (i < 0)
        return;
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
        const int r = item->text().compare(other->text(), Qt::CaseSensitive);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    return titled ? -1 : (otherTitled ? 1 : 0);
}

QAction* GroupedMenu::addObject(const QVariant& object, std::function<void(QAction*)> triggered,
                                const QKeySequence& keyEquivalent) {
    const QVariant groupValue = valueForKeyPath(object, m_groupKey);
    QAction* heading = groupItemForValue(groupValue);
    if (!heading) {
        const QVariant title =
            m_valueTransformer ? m_valueTransformer->transformedValue(groupValue) : QVariant(groupValue.toString());
        heading = new QAction(title.toString(), this);
        // No one answers a heading: it shows disabled.
        heading->setEnabled(false);
        insertAt(proposedIndexForGroupValue(groupValue), heading);
        addSeparatorsForGroupItemIfNeeded(heading);
        setGroupItem(heading, groupValue);
        heading->setData(groupValue);
    }
    const QVariant titleValue = valueForKeyPath(object, m_titleKey);
    auto* item = new QAction(titleValue.isValid() ? titleValue.toString() : QStringLiteral(""), this);
    item->setIcon(blankIcon());
    item->setShortcut(keyEquivalent);
    if (triggered)
        connectGuarded(
            item, &QAction::triggered, item, [item, triggered] { triggered(item); }, "grouped menu item");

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
    item->setData(object);
    return item;
}

void GroupedMenu::removeItem(QAction* item) {
    if (!item)
        return;
    // Only the heading itself forgets its entry: an object equal to a group value must not take it along.
    if (groupItemForValue(item->data()) == item)
        setGroupItem(nullptr, item->data());
    removeAction(item);
    item->deleteLater();
}

} // namespace wf

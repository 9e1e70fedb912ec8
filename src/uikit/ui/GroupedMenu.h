#pragma once

#include <QMenu>
#include <QVariantList>
#include <functional>
#include <memory>

namespace wf {

class ValueTransformer;

// A menu of objects under disabled group headings: each object's item is titled by its title key and goes under
// the heading of its group key's value, headings in the fixed order of the group values (a value not among them
// after all others), separators between groups, items of a group sorted by title. A heading is made when its
// group's first object arrives.
class GroupedMenu : public QMenu {
public:
    explicit GroupedMenu(const QString& title = {}, QWidget* parent = nullptr);

    QString titleKey() const { return m_titleKey; }
    void setTitleKey(const QString& key) { m_titleKey = key; }
    QString groupKey() const { return m_groupKey; }
    void setGroupKey(const QString& key) { m_groupKey = key; }
    QVariantList groupValues() const { return m_groupValues; }
    void setGroupValues(const QVariantList& values) { m_groupValues = values; }
    // Turns a group value into its heading's title; shared with whoever made it.
    std::shared_ptr<const ValueTransformer> valueTransformer() const { return m_valueTransformer; }
    void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer) {
        m_valueTransformer = std::move(transformer);
    }

    // The object's item under its heading; triggered is called with the item when it is chosen.
    QAction* addObject(const QVariant& object, std::function<void(QAction*)> triggered = {},
                       const QKeySequence& keyEquivalent = {});
    // Forgets the heading of the item's represented object, if any, then removes the item. Removing a heading
    // leaves its items and separators.
    void removeItem(QAction* item);
    // Replaces every item by the objects' items, built in one pass: the menu adding them one by one gives, with
    // groups outside the group values after all others in the order they first come, and equal titles in the
    // objects' order. Answers the items in the objects' order.
    QList<QAction*> setObjects(const QVariantList& objects, std::function<void(QAction*)> triggered = {});
    // Removes every item, heading and separator.
    void removeAllItems();

    QAction* groupItemForValue(const QVariant& value) const;
    void setGroupItem(QAction* heading, const QVariant& value);
    // The items after the heading up to the next separator or the end.
    QList<QAction*> itemsForGroupItem(QAction* heading) const;
    // Just before the next group of the fixed order that has a heading, else at the end.
    int proposedIndexForGroupValue(const QVariant& value) const;
    void addSeparatorsForGroupItemIfNeeded(QAction* heading);
    // Title order: both titled, the plain comparison of the titles; else a titled item first.
    static int compareMenuItemByTitle(const QAction* item, const QAction* other);

private:
    void insertAt(int index, QAction* action);
    QAction* makeHeading(const QVariant& groupValue);
    QAction* makeItem(const QVariant& object, const QString& title, const std::function<void(QAction*)>& triggered,
                      const QKeySequence& keyEquivalent);

    QString m_titleKey;
    QString m_groupKey;
    QVariantList m_groupValues;
    QList<std::pair<QVariant, QAction*>> m_groupItems;
    std::shared_ptr<const ValueTransformer> m_valueTransformer;
};

} // namespace wf

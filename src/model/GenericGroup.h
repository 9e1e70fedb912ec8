#pragma once

#include "foundation/OutlineItemValueSource.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QString>

namespace wf {

// A named, nestable group of the objects of a list. The groups of accounts, budgets, calendars, cheque
// templates, currencies, report templates and securities are plain groups of their own entities; the groups of
// the register's three kinds of legs have classes of their own (they push their account down).
class GenericGroup : public ManagedObject, public OutlineItemValueSource {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey userDescription{QStringLiteral("userDescription")};
        static inline const PropertyKey comments{QStringLiteral("comments")};
        static inline const PropertyKey commentsData{QStringLiteral("commentsData")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey expanded{QStringLiteral("expanded")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
    };
    static inline const QString EntityName = QStringLiteral("GenericGroup");

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(Key::name); }
    // Posts "name" with the old and the new name.
    void setName(const QString& name);
    QString userDescription() const { return primitive<QString>(Key::userDescription); }
    void setUserDescription(const QString& description);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    // Whether the group's row is open in outline views.
    bool expanded() const { return primitive<bool>(Key::expanded); }
    void setExpanded(bool expanded);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);

    // The group's own value when it has a key named exactly like the path; otherwise the first value that is
    // not nothing among the members below its row, depth first, sub-groups themselves skipped.
    QVariant outlineItemValueForKeyPath(const ObjectWalk& objectsBelow, const QString& keyPath) const override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

protected:
    // Whether a push of an account is already at this group: a damaged file may hold a cycle of groups, and
    // each group is pushed once.
    class PushGuard {
    public:
        explicit PushGuard(const GenericGroup* group);
        ~PushGuard();
        PushGuard(const PushGuard&) = delete;
        PushGuard& operator=(const PushGuard&) = delete;
        bool alreadyPushing() const { return m_repeat; }

    private:
        bool m_outermost = false;
        bool m_repeat = false;
    };
};

} // namespace wf

#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>

namespace wf {

class AccountingLibrary;
class JournalEntry;

// A book of journal entries: the library's general journal or a subsidiary one. Nothing it sets posts.
class Journal : public ManagedObject {
public:
    static constexpr FourCharCode GeneralJournal = fourCC("GnJr");
    static constexpr FourCharCode SubsidiaryJournal = fourCC("SbJr");

    using ManagedObject::ManagedObject;

    static inline const QString EntityName = QStringLiteral("Journal");

    QString name() const { return primitive<QString>(QStringLiteral("name")); }
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(QStringLiteral("comment")); }
    void setComment(const QString& comment);
    QString userDescription() const { return primitive<QString>(QStringLiteral("userDescription")); }
    void setUserDescription(const QString& description);
    QColor highlightColour() const { return primitive<QColor>(QStringLiteral("highlightColour")); }
    void setHighlightColour(const QColor& colour);
    bool active() const { return primitive<bool>(QStringLiteral("active")); }
    void setActive(bool active);
    FourCharCode journalType() const { return primitive<FourCharCode>(QStringLiteral("journalType")); }
    void setJournalType(FourCharCode type);
    bool marked() const { return primitive<bool>(QStringLiteral("marked")); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index);

    AccountingLibrary* library() const;
    void setLibrary(AccountingLibrary* library);

    QList<JournalEntry*> journalEntries() const;
    void setJournalEntries(const QList<JournalEntry*>& entries);
    void addJournalEntriesObject(JournalEntry* entry);
    void removeJournalEntriesObject(JournalEntry* entry);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
    // By name, plain and case-sensitive.
    int compare(const ManagedObject* other) const override;
};

} // namespace wf

/*
 * Declares the journal entity on top of ManagedObject, which holds the values: the class adds no
 * data members of its own. Getters read the stored primitive under a key from Key, and setters
 * write under the same key. The virtual keyTable and conventions let code that knows only the base
 * class work with a journal's properties.
 */
#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>

namespace wf {

// Pointers to these are all this header needs; the source file includes the full types for its
// typed member and primitive calls.
class AccountingLibrary;
class JournalEntry;

// A book of journal entries: the library's general journal or a subsidiary one. Nothing it sets posts.
class Journal : public ManagedObject {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey comment{QStringLiteral("comment")};
        static inline const PropertyKey userDescription{QStringLiteral("userDescription")};
        static inline const PropertyKey active{QStringLiteral("active")};
        static inline const PropertyKey journalType{QStringLiteral("journalType")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        // Has no getter or setter here: conventions() names it as the archived companion of
        // highlightColour.
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey library{QStringLiteral("library")};
        static inline const PropertyKey journalEntries{QStringLiteral("journalEntries")};
    };

    // These codes are stored as the journal's type, so changing one would leave journals already
    // saved with the old code matching neither constant.
    static constexpr FourCharCode GeneralJournal = fourCC("GnJr");
    static constexpr FourCharCode SubsidiaryJournal = fourCC("SbJr");

    using ManagedObject::ManagedObject;

    static inline const QString EntityName = QStringLiteral("Journal");

    // The inline getters read the stored value and announce nothing; change notices belong to the
    // setters.
    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QString comment() const { return primitive<QString>(Key::comment); }
    void setComment(const QString& comment);
    QString userDescription() const { return primitive<QString>(Key::userDescription); }
    void setUserDescription(const QString& description);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    bool active() const { return primitive<bool>(Key::active); }
    void setActive(bool active);
    FourCharCode journalType() const { return primitive<FourCharCode>(Key::journalType); }
    void setJournalType(FourCharCode type);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);

    AccountingLibrary* library() const;
    void setLibrary(AccountingLibrary* library);

    QList<JournalEntry*> journalEntries() const;
    void setJournalEntries(const QList<JournalEntry*>& entries);
    void addJournalEntriesObject(JournalEntry* entry);
    void removeJournalEntriesObject(JournalEntry* entry);

    static const KeyValueTable& staticKeyTable();
    // Virtual, so a reader holding a plain Object pointer still gets the journal's rows. A
    // subclass with properties of its own has to override this as well as supply its own static
    // table.
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
    // By name, plain and case-sensitive.
    int compare(const ManagedObject* other) const override;
};

} // namespace wf

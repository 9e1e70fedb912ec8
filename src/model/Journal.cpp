/*
 * Stores a journal's properties and tells the store how to treat them. The property setters hand
 * their value to SetterOrder::set, while the journal's entries go through the inherited member
 * calls. Generic code reaches the same getters and setters by key through a static table, and
 * static conventions say which keys are cached, paired or defaulted.
 */
#include "model/Journal.h"

#include "model/AccountingLibrary.h"
#include "model/JournalEntry.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {} // namespace

void Journal::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void Journal::setComment(const QString& comment) { SetterOrder::set(this, Key::comment, comment, Posting::None); }
void Journal::setUserDescription(const QString& description) {
    SetterOrder::set(this, Key::userDescription, description, Posting::None);
}
void Journal::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, Key::highlightColour, colour, Posting::None);
}
void Journal::setActive(bool active) { SetterOrder::set(this, Key::active, active, Posting::None); }
void Journal::setJournalType(FourCharCode type) { SetterOrder::set(this, Key::journalType, type, Posting::None); }
void Journal::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void Journal::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }

AccountingLibrary* Journal::library() const { return primitive<AccountingLibrary*>(Key::library); }
void Journal::setLibrary(AccountingLibrary* library) { SetterOrder::set(this, Key::library, library, Posting::None); }

// This key has no row in staticKeyTable, so KeyPathReader can reach it only through the entity's
// properties. Unlike JournalEntry's calls for its transactions, the mutators below make no post
// call of their own.
QList<JournalEntry*> Journal::journalEntries() const { return membersForKey<JournalEntry>(Key::journalEntries); }
void Journal::setJournalEntries(const QList<JournalEntry*>& entries) { setMembersForKey(Key::journalEntries, entries); }
void Journal::addJournalEntriesObject(JournalEntry* entry) { addObjectForKey(Key::journalEntries, entry); }
void Journal::removeJournalEntriesObject(JournalEntry* entry) { removeObjectForKey(Key::journalEntries, entry); }

const KeyValueTable& Journal::staticKeyTable() {
    // Built once, on the first call, on top of ManagedObject's table. CachedKeyPath keeps the
    // addresses of the table and its accessors between reads, so both must stay in place once
    // handed out.
    static const KeyTable<Journal> table =
        KeyTable<Journal>(&ManagedObject::staticKeyTable())
            .property(Key::name, &Journal::name, &Journal::setName, KeyNotification::Manual)
            .property(Key::comment, &Journal::comment, &Journal::setComment, KeyNotification::Manual)
            .property(Key::userDescription, &Journal::userDescription, &Journal::setUserDescription,
                      KeyNotification::Manual)
            .property(Key::highlightColour, &Journal::highlightColour, &Journal::setHighlightColour,
                      KeyNotification::Manual)
            .property(Key::active, &Journal::active, &Journal::setActive, KeyNotification::Manual)
            .property(Key::journalType, &Journal::journalType, &Journal::setJournalType, KeyNotification::Manual)
            .property(Key::marked, &Journal::marked, &Journal::setMarked, KeyNotification::Manual)
            .property(Key::sortedIndex, &Journal::sortedIndex, &Journal::setSortedIndex, KeyNotification::Manual)
            .property(Key::library, &Journal::library, &Journal::setLibrary, KeyNotification::Manual);
    return table;
}

const EntityConventions& Journal::conventions() const {
    // A journal with no stored type counts as SubsidiaryJournal, so a general journal needs its
    // type set explicitly.
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::active, Key::journalType, Key::marked, Key::sortedIndex})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::active, false)
            .nilDefault(Key::journalType, SubsidiaryJournal)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0);
    return c;
}

int Journal::compare(const ManagedObject* other) const {
    const auto* journal = dynamic_cast<const Journal*>(other);
    // Null fails the cast too, and goes to the base ordering like an object of another class.
    if (!journal)
        return ManagedObject::compare(other);
    // Compares character codes, so "Zinc" sorts before "apple" (Z is 90, a is 97). Equal names
    // give 0, with no tie-break by identity such as JournalEntry has.
    const int c = name().compare(journal->name(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace wf

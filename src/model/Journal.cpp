#include "model/Journal.h"

#include "model/AccountingLibrary.h"
#include "model/JournalEntry.h"
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {
const QString EntriesKey = QStringLiteral("journalEntries");

template <class T> QList<T*> membersAs(const QList<ManagedObject*>& objects) {
    QList<T*> out;
    out.reserve(objects.size());
    for (ManagedObject* o : objects)
        out.append(static_cast<T*>(o));
    return out;
}
} // namespace

void Journal::setName(const QString& name) { SetterOrder::set(this, QStringLiteral("name"), name, Posting::None); }
void Journal::setComment(const QString& comment) {
    SetterOrder::set(this, QStringLiteral("comment"), comment, Posting::None);
}
void Journal::setUserDescription(const QString& description) {
    SetterOrder::set(this, QStringLiteral("userDescription"), description, Posting::None);
}
void Journal::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, QStringLiteral("highlightColour"), colour, Posting::None);
}
void Journal::setActive(bool active) { SetterOrder::set(this, QStringLiteral("active"), active, Posting::None); }
void Journal::setJournalType(FourCharCode type) {
    SetterOrder::set(this, QStringLiteral("journalType"), type, Posting::None);
}
void Journal::setMarked(bool marked) { SetterOrder::set(this, QStringLiteral("marked"), marked, Posting::None); }
void Journal::setSortedIndex(int index) { SetterOrder::set(this, QStringLiteral("sortedIndex"), index, Posting::None); }

AccountingLibrary* Journal::library() const { return primitive<AccountingLibrary*>(QStringLiteral("library")); }
void Journal::setLibrary(AccountingLibrary* library) {
    SetterOrder::set(this, QStringLiteral("library"), library, Posting::None);
}

QList<JournalEntry*> Journal::journalEntries() const { return membersAs<JournalEntry>(objectsForKey(EntriesKey)); }
void Journal::setJournalEntries(const QList<JournalEntry*>& entries) {
    setObjectsForKey(EntriesKey, QList<ManagedObject*>(entries.begin(), entries.end()));
}
void Journal::addJournalEntriesObject(JournalEntry* entry) { addObjectForKey(EntriesKey, entry); }
void Journal::removeJournalEntriesObject(JournalEntry* entry) { removeObjectForKey(EntriesKey, entry); }

const KeyValueTable& Journal::staticKeyTable() {
    static const KeyTable<Journal> table =
        KeyTable<Journal>(&ManagedObject::staticKeyTable())
            .property("name", &Journal::name, &Journal::setName, KeyNotification::Manual)
            .property("comment", &Journal::comment, &Journal::setComment, KeyNotification::Manual)
            .property("userDescription", &Journal::userDescription, &Journal::setUserDescription,
                      KeyNotification::Manual)
            .property("highlightColour", &Journal::highlightColour, &Journal::setHighlightColour,
                      KeyNotification::Manual)
            .property("active", &Journal::active, &Journal::setActive, KeyNotification::Manual)
            .property("journalType", &Journal::journalType, &Journal::setJournalType, KeyNotification::Manual)
            .property("marked", &Journal::marked, &Journal::setMarked, KeyNotification::Manual)
            .property("sortedIndex", &Journal::sortedIndex, &Journal::setSortedIndex, KeyNotification::Manual)
            .property("library", &Journal::library, &Journal::setLibrary, KeyNotification::Manual);
    return table;
}

const EntityConventions& Journal::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .cached({"active", "journalType", "marked", "sortedIndex"})
            .companion("highlightColour", "highlightColourData", ArchivedCompanion::Kind::Colour)
            .nilDefault("active", false)
            .nilDefault("journalType", SubsidiaryJournal)
            .nilDefault("marked", false)
            .nilDefault("sortedIndex", 0);
    return c;
}

int Journal::compare(const ManagedObject* other) const {
    const auto* journal = dynamic_cast<const Journal*>(other);
    if (!journal)
        return ManagedObject::compare(other);
    const int c = name().compare(journal->name(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace wf

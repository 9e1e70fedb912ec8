#include "model/JournalEntry.h"
#include "foundation/CalendarDateFormatter.h"

#include "model/Journal.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/KeyValueObservers.h"
#include "platform/core/LocalInstants.h"
#include "platform/store/Notifying.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"
#include "platform/store/Validation.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <cstdlib>
#include <limits>
#include <vector>

namespace wf {

namespace {

constexpr size_t KeptNoons = 1 << 14;

} // namespace

QDateTime JournalEntry::noonOfDay(const QDateTime& moment) {
    // Noon of the local calendar day, built from the day itself rather than by adding hours, so that a
    // day with a daylight-saving change still lands on its own noon. A moment given in local time has its day
    // without a conversion.
    if (moment.timeSpec() != Qt::LocalTime || !moment.isValid()) {
        const QDateTime local = moment.toLocalTime();
        return QDateTime(local.date(), QTime(12, 0, 0, local.time().msec()), Qt::LocalTime);
    }
    // A local noon already (a date read, or one set before) is its own day's noon: no zone to ask.
    const QTime time = moment.time();
    if (time.hour() == 12 && time.minute() == 0 && time.second() == 0)
        return moment;
    return noonOfDay(moment.date(), time.msec());
}

QDateTime JournalEntry::noonOfDay(const QDate& day, int msec) {
    // Each conversion asks the C library for the zone again, so noons are kept by day, per zone setting and for
    // as long as the program's cache of local instants holds, in a table read straight by the day's number (a
    // day takes the place of an older one sharing it, so the table keeps its size over a book of decades). A day
    // keeps the noon of the millisecond last asked for: within a stretch of work the clock's "now" stands still,
    // and read dates have none.
    struct Noon {
        qint64 day = std::numeric_limits<qint64>::min();
        int msec = -1;
        QDateTime value;
    };
    thread_local std::vector<Noon> noons;
    thread_local QByteArray zoneSetting;
    thread_local quint64 generation = 0;
    const char* tz = std::getenv("TZ");
    const QByteArrayView zone = tz ? QByteArrayView(tz) : QByteArrayView("\0", 1);
    LocalInstants& instants = LocalInstants::shared();
    LocalInstants::today(); // a new local day or a change of zone shows in the generation
    if (noons.empty() || zone != zoneSetting || instants.generation() != generation) {
        zoneSetting = zone.toByteArray();
        generation = instants.generation();
        noons.assign(KeptNoons, Noon{});
    }
    const qint64 julian = day.toJulianDay();
    Noon& noon = noons[size_t(julian) & (KeptNoons - 1)];
    if (noon.day != julian || noon.msec != msec) {
        const QTime time(12, 0, 0, msec);
        QDateTime value;
        // Where the zone's offset is known to hold steady the instant is known too, and the local time read back
        // from it costs the C library less than finding the instant of a local time, which searches.
        if (const std::optional<qint64> instant = instants.steadyInstantOf(day, time)) {
            value = QDateTime::fromMSecsSinceEpoch(*instant, Qt::LocalTime);
            if (value.date() != day || value.time() != time)
                value = QDateTime();
        }
        noon = {julian, msec, value.isValid() ? value : QDateTime(day, time, Qt::LocalTime)};
    }
    return noon.value;
}

QDateTime JournalEntry::willSetDate(const QDateTime& proposed) const {
    if (!proposed.isValid())
        return date();
    return noonOfDay(proposed);
}

void JournalEntry::setDate(const QDateTime& date) {
    // SetterOrder's steps, with the date kept as itself: a missing one is stored as nil and stays out of the
    // notification, and a valid one takes the typed store.
    const QDateTime oldDate = this->date();
    willChangeValueForKey(Key::date);
    QDateTime value;
    try {
        value = willSetDate(date);
        if (!value.isValid() || !storePrimitive(value, Key::date))
            setPrimitiveValueForKey(value.isValid() ? QVariant(value) : QVariant(), Key::date);
        didSetDate(oldDate);
    } catch (...) {
        KeyValueObservers::abandonChange(*this, Key::date);
        throw;
    }
    didChangeValueForKey(Key::date);
    if (Notifying::updatesObserved(this))
        postUpdateForKey(Key::date, oldDate.isValid() ? QVariant(oldDate) : QVariant(),
                         value.isValid() ? QVariant(value) : QVariant());
}

void JournalEntry::didSetDate(const QDateTime& oldDate) {
    const QList<LedgerTransaction*> legs = transactions();
    for (LedgerTransaction* leg : legs)
        leg->willChangeValueForKey(Key::date);
    for (LedgerTransaction* leg : legs)
        leg->didSetDate(oldDate);
    for (LedgerTransaction* leg : legs)
        leg->didChangeValueForKey(Key::date);
}

void JournalEntry::setExplanation(const QString& explanation) {
    SetterOrder::set(this, Key::explanation, explanation, Posting::None, nullptr, &JournalEntry::didSetExplanation);
}

void JournalEntry::didSetExplanation(const QString&) {
    // Legs read their explanation from the entry; their observers are told here.
    const QList<LedgerTransaction*> legs = transactions();
    for (LedgerTransaction* leg : legs)
        leg->willChangeValueForKey(Key::explanation);
    for (LedgerTransaction* leg : legs)
        leg->didChangeValueForKey(Key::explanation);
}

void JournalEntry::setComment(const QString& comment) { SetterOrder::set(this, Key::comment, comment, Posting::None); }
void JournalEntry::setJournalEntryType(FourCharCode type) {
    SetterOrder::set(this, Key::journalEntryType, type, Posting::None);
}
void JournalEntry::setLocked(bool locked) { SetterOrder::set(this, Key::locked, locked, Posting::None); }
void JournalEntry::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void JournalEntry::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
void JournalEntry::setHighlightColour(const QColor& colour) {
    SetterOrder::set(this, Key::highlightColour, colour, Posting::None);
}

Journal* JournalEntry::journal() const { return primitive<Journal*>(Key::journal); }
void JournalEntry::setJournal(Journal* journal) { SetterOrder::set(this, Key::journal, journal, Posting::None); }

QList<LedgerTransaction*> JournalEntry::transactions() const {
    // Listed from the set in place, by the key's remembered slot: no list of the set's own copied, no look-up.
    const MembersInPlace<LedgerTransaction> legs = transactionsInPlace();
    QList<LedgerTransaction*> out;
    out.reserve(legs.size());
    for (LedgerTransaction* leg : legs)
        out.append(leg);
    return out;
}

qsizetype JournalEntry::transactionsCount() const { return transactionsInPlace().size(); }

void JournalEntry::setTransactions(const QList<LedgerTransaction*>& transactions) {
    const QList<ManagedObject*> former = objectsForKey(Key::transactions);
    const QList<ManagedObject*> legs(transactions.begin(), transactions.end());
    setObjectsForKey(Key::transactions, legs);
    postRemoveForKey(Key::transactions, former);
    postInsertForKey(Key::transactions, legs);
}

void JournalEntry::addTransactionsObject(LedgerTransaction* transaction) {
    addObjectForKey(Key::transactions, transaction);
    postInsertForKey(Key::transactions, {transaction});
}

void JournalEntry::removeTransactionsObject(LedgerTransaction* transaction) {
    removeObjectForKey(Key::transactions, transaction);
    postRemoveForKey(Key::transactions, {transaction});
}

void JournalEntry::awakeFromInsert() {
    ManagedObject::awakeFromInsert();
    // An entry made with its date keeps it.
    if (!date().isValid())
        setDate(Clock::current().currentDateTime());
}

JournalEntry* JournalEntry::insertDated(ObjectContext* context, const QDateTime& date) {
    // Nobody can have seen the entry yet: its date is stored as setDate would store it, without the now it
    // would otherwise be made with.
    const QDateTime noon = date.isValid() ? noonOfDay(date) : QDateTime();
    return dynamic_cast<JournalEntry*>(context->insert(EntityName, [&noon](ManagedObject* made) {
        if (noon.isValid() && !made->storePrimitive(noon, Key::date))
            made->setPrimitiveValueForKey(QVariant(noon), Key::date);
    }));
}

bool JournalEntry::validateValue(const QString& key, QVariant* value, Error* error) {
    if (key == Key::transactions)
        return validateTransactions(error);
    return ManagedObject::validateValue(key, value, error);
}

bool JournalEntry::validateTransactions(Error* error) const {
    for (ManagedObject* o : objectsForKey(Key::transactions))
        if (static_cast<LedgerTransaction*>(o)->account())
            return true;
    const QString day = CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(date());
    setError(error, Validation::unusableObject(const_cast<JournalEntry*>(this), Key::transactions,
                                               QStringLiteral("Inaccessible journal entry occurring on %@"), {day},
                                               QStringLiteral("None of its transactions have been assigned to an "
                                                              "account")));
    return false;
}

const KeyValueTable& JournalEntry::staticKeyTable() {
    using E = JournalEntry;
    static const KeyTable<E> table =
        KeyTable<E>(&ManagedObject::staticKeyTable())
            .property(Key::date, &E::date, &E::setDate, KeyNotification::Manual)
            .property(Key::explanation, &E::explanation, &E::setExplanation, KeyNotification::Manual)
            .property(Key::comment, &E::comment, &E::setComment, KeyNotification::Manual)
            .property(Key::journalEntryType, &E::journalEntryType, &E::setJournalEntryType, KeyNotification::Manual)
            .property(Key::locked, &E::locked, &E::setLocked, KeyNotification::Manual)
            .property(Key::marked, &E::marked, &E::setMarked, KeyNotification::Manual)
            .property(Key::sortedIndex, &E::sortedIndex, &E::setSortedIndex, KeyNotification::Manual)
            .property(Key::highlightColour, &E::highlightColour, &E::setHighlightColour, KeyNotification::Manual)
            .property(Key::journal, &E::journal, &E::setJournal, KeyNotification::Manual);
    return table;
}

QStringList JournalEntry::seldomKeys() { return {Key::comment, Key::highlightColour, Key::highlightColourData}; }

const EntityConventions& JournalEntry::conventions() const {
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::locked, Key::marked, Key::sortedIndex})
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::locked, false)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0)
            .nilDefault(Key::journalEntryType, GeneralEntry)
            .recovers(Validation::UnusableObject, Key::transactions);
    return c;
}

int JournalEntry::compare(const ManagedObject* other) const {
    const auto* entry = dynamic_cast<const JournalEntry*>(other);
    if (!entry)
        return ManagedObject::compare(other);
    const QDateTime a = date(), b = entry->date();
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return compareByIdentity(this, other);
}

} // namespace wf

/*
 * Builds object graphs over the test model, compares two graphs, and derives a repeatable edit of
 * a large book. Records are filled through small helpers that ask the entity's description for the
 * slot of a key. A relationship is only a stored id, so the builders set the inverse side
 * themselves where there is one. In the large books every value and serial follows from the entry
 * number, so a second process given the same count arrives at the same records, and editBook() can
 * regenerate the old tail to learn which ids it deletes.
 */
#include "StoreTestSupport.h"

#include "platform/core/Decimal.h"
#include "support/Fixtures.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace wf::test {

// Reads the fixture anew on each call and throws when that fails, so callers can dereference the
// result at once. Keep the model alive as long as its records are in use, since they refer to its
// entity descriptions.
std::shared_ptr<const ObjectModel> testModel() {
    Error error;
    auto model = ObjectModel::fromFile(fixturePath(QStringLiteral("store/TestModel.json")), &error);
    if (!model)
        throw std::runtime_error(error.localizedDescription().toStdString());
    return model;
}

ObjectRecord record(const ObjectModel& model, const QString& entity, quint64 serial) {
    return ObjectRecord::forEntity(model.entity(entity), serial);
}

// The key has to be an attribute of the record's own entity. The value is stored with the type it
// is given, which same() later compares too.
void setValue(ObjectRecord& record, const QString& key, const QVariant& value) {
    record.attributes.at(size_t(record.id.entity->attribute(key)->recordIndex())) = value;
}

QVariant value(const ObjectRecord& record, const QString& key) {
    return record.attributes.at(size_t(record.id.entity->attribute(key)->recordIndex()));
}

// Sets this side only; the caller sets the inverse on the target's record.
void setToOne(ObjectRecord& record, const QString& key, const ObjectId& target) {
    record.toOne.at(size_t(record.id.entity->relationship(key)->recordIndex())) = target;
}

void setToMany(ObjectRecord& record, const QString& key, std::vector<ObjectId> targets) {
    record.toMany.at(size_t(record.id.entity->relationship(key)->recordIndex())) = std::move(targets);
}

namespace {
// UTC keeps the samples independent of the time zone of the machine.
QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }
// Taken from text because a double holds only about 17 significant digits, far fewer than the
// longest amounts here. The text must be a readable number, as the result is dereferenced
// directly.
QVariant dec(const char* text) { return QVariant::fromValue(*Decimal::fromString(std::string_view(text))); }
} // namespace

std::vector<ObjectRecord> sampleRecords(const ObjectModel& model) {
    std::vector<ObjectRecord> out;
    ObjectRecord book = record(model, "Book", 1);
    // Mixes characters outside Latin-1, an emoji that takes two UTF-16 units, the characters XML
    // has to escape, and white space that a parser might normalise.
    setValue(book, "title", QStringLiteral("Grand livre — 総勘定元帳 \U0001F4D2 <&\"'>\ttab\nline"));
    // Integers of every width go in as qint64; a store that hands back a plain int fails the type
    // check in same(), even when the number is equal.
    setValue(book, "count16", QVariant::fromValue<qint64>(-32768));
    setValue(book, "count32", QVariant::fromValue<qint64>(2147483647));
    setValue(book, "count64", QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min()));
    setValue(book, "flag", true);
    // Equal to 0.0 under ==, so only a comparison of the bits notices a lost sign.
    setValue(book, "ratio", -0.0);
    setValue(book, "amount", dec("-12345678901234567890123456789.012345678"));
    setValue(book, "opened", at(1709647629250));
    // The length is given because the first byte is zero and would end a C string: three bytes and
    // the seven characters of " binary" make 10.
    setValue(book, "blob", QByteArray("\x00\x01\xff binary", 10));
    setValue(book, "archived", QByteArray(""));
    // nil: name and stamp of Item are not on Book.

    ObjectRecord book2 = record(model, "Book", 2);
    setValue(book2, "title", QString(""));
    setValue(book2, "count16", QVariant::fromValue<qint64>(0));
    setValue(book2, "flag", false);
    setValue(book2, "ratio", std::numeric_limits<double>::denorm_min());
    setValue(book2, "amount", QVariant::fromValue(Decimal::notANumber()));
    // One day and one millisecond before the epoch, 1969-12-30T23:59:59.999. Splitting it into
    // seconds and milliseconds by truncating towards zero gives negative parts.
    setValue(book2, "opened", at(-86400001)); // before 1970, odd millisecond
    setValue(book2, "blob", QVariant());      // nil stays nil, apart from the empty value of book 1

    ObjectRecord note = record(model, "Note", 3);
    // XML 1.0 has no way to write \x01, even as a character reference, and a parser turns a bare
    // carriage return into a line feed.
    setValue(note, "name", QStringLiteral("control \x01 and \r carriage"));
    // Half of a surrogate pair has no valid UTF-8 form, so an ordinary conversion would replace
    // it.
    setValue(note, "text", QString(QChar(0xD800)) + QStringLiteral(" lone surrogate"));
    setValue(note, "stamp", at(253402300799999)); // 9999-12-31T23:59:59.999

    ObjectRecord entry = record(model, "Entry", 4);
    // Text that merely spells a special number has to come back as text.
    setValue(entry, "name", QStringLiteral("NaN"));
    setValue(entry, "total", dec("0.10"));
    ObjectRecord leg1 = record(model, "Leg", 10);
    setValue(leg1, "amount", dec("99999999999999999999999999999999999999"));
    setValue(leg1, "memo", QStringLiteral("  leading and trailing  "));
    ObjectRecord leg2 = record(model, "Leg", 11);
    setValue(leg2, "amount", dec("-0.00000000000000000000000000000000000001"));

    ObjectRecord tagA = record(model, "Tag", 20);
    setValue(tagA, "label", QStringLiteral("a"));
    ObjectRecord tagB = record(model, "Tag", 21);

    // Doubles that text forms get wrong easily.
    ObjectRecord book3 = record(model, "Book", 5);
    setValue(book3, "title", QStringLiteral("doubles"));
    double nan;
    // A quiet NaN with payload bits. The text "nan" would lose them, and memcpy sets the bits
    // without any arithmetic on the value.
    const quint64 nanBits = 0x7ff8000000000abcULL;
    std::memcpy(&nan, &nanBits, sizeof nan);
    setValue(book3, "ratio", nan);
    ObjectRecord book4 = record(model, "Book", 6);
    setValue(book4, "ratio", -std::numeric_limits<double>::infinity());
    setValue(book4, "title", QStringLiteral("x"));
    ObjectRecord book5 = record(model, "Book", 7);
    // This sum is 0.30000000000000004; written with 15 significant digits it would come back as
    // 0.3.
    setValue(book5, "ratio", 0.1 + 0.2);
    setValue(book5, "title", QStringLiteral("y"));
    ObjectRecord book6 = record(model, "Book", 8);
    // The literal is 2^53 + 1, which a double rounds to 2^53. Times 1024 that makes 2^63, one more
    // than the largest qint64, so a detour through an integer would overflow.
    setValue(book6, "ratio", 9007199254740993.0 * 1024);
    setValue(book6, "title", QStringLiteral("z"));

    // Book 1 owns the note and the entry (a to-many over an abstract destination); its favourite is the entry.
    setToOne(note, "owner", book.id);
    setToOne(entry, "owner", book.id);
    setToMany(book, "items", {note.id, entry.id});
    setToOne(book, "favourite", entry.id);
    setToOne(leg1, "entry", entry.id);
    setToOne(leg2, "entry", entry.id);
    setToMany(entry, "legs", {leg1.id, leg2.id});
    // Many-to-many.
    setToMany(book, "tags", {tagA.id, tagB.id});
    setToMany(book2, "tags", {tagA.id});
    setToMany(tagA, "books", {book.id, book2.id});
    setToMany(tagB, "books", {book.id});

    // Moved out only now, since the links above still read the ids of these records. The result is
    // not in serial order; differences() sorts by serial itself.
    for (ObjectRecord* r : {&book, &book2, &note, &entry, &leg1, &leg2, &tagA, &tagB, &book3, &book4, &book5, &book6})
        out.push_back(std::move(*r));
    return out;
}

namespace {
// The type name is included because two values may print alike and still differ in type.
QString describe(const QVariant& v) {
    return v.isValid() ? QStringLiteral("%1 (%2)").arg(v.toString(), v.typeName()) : QStringLiteral("nil");
}

// Nil equals only nil, so an empty string or empty data never passes for it. Types must match
// before values are looked at.
bool same(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.metaType() != b.metaType())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // Tells -0.0 from 0.0 and lets a NaN equal itself when its payload is the same; == would
        // do neither.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case QMetaType::QString:
        return a.toString() == b.toString();
    case QMetaType::QByteArray:
        return a.toByteArray() == b.toByteArray();
    case QMetaType::QDateTime:
        // QDateTime compares the instant, so the same moment in another time zone counts as equal.
        return a.toDateTime() == b.toDateTime();
    default:
        // Decimal's type id is assigned at run time, so it cannot be a case label.
        if (a.metaType() == QMetaType::fromType<Decimal>())
            return a.value<Decimal>() == b.value<Decimal>();
        return a == b;
    }
}
} // namespace

QString differences(const std::vector<ObjectRecord>& expected, const std::vector<ObjectRecord>& actual) {
    // Sorts pointers rather than records, which leaves the inputs untouched and avoids copying
    // them.
    auto sorted = [](const std::vector<ObjectRecord>& in) {
        std::vector<const ObjectRecord*> out;
        for (const ObjectRecord& r : in)
            out.push_back(&r);
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id.serial < b->id.serial; });
        return out;
    };
    const auto e = sorted(expected), a = sorted(actual);
    if (e.size() != a.size())
        return QStringLiteral("%1 objects instead of %2").arg(a.size()).arg(e.size());
    for (size_t i = 0; i < e.size(); ++i) {
        const ObjectRecord& x = *e[i];
        const ObjectRecord& y = *a[i];
        const QString where = QStringLiteral("object %1").arg(x.id.serial);
        if (x.id != y.id)
            return where + QStringLiteral(": id differs");
        for (const AttributeDescription* attr : x.id.entity->storedAttributes()) {
            const QVariant& u = x.attributes[size_t(attr->recordIndex())];
            const QVariant& v = y.attributes[size_t(attr->recordIndex())];
            if (!same(u, v))
                return QStringLiteral("%1.%2: %3 instead of %4").arg(where, attr->name(), describe(v), describe(u));
        }
        if (x.toOne != y.toOne)
            return where + QStringLiteral(": a to-one relationship differs");
        for (size_t k = 0; k < x.toMany.size(); ++k) {
            auto p = x.toMany[k], q = y.toMany[k];
            std::sort(p.begin(), p.end());
            if (p != q)
                return QStringLiteral("%1.%2: to-many differs")
                    .arg(where, x.id.entity->toManyRelationships()[k]->name());
        }
    }
    return {};
}

namespace {
// Uses three serials: the entry takes serial, its legs the next two. Callers therefore step by 3:
// entry 0 has 2, 3 and 4, entry 1 has 5, 6 and 7.
void addEntry(const ObjectModel& model, std::vector<ObjectRecord>& out, ObjectRecord& book, quint64 serial, int n) {
    ObjectRecord entry = record(model, "Entry", serial);
    setValue(entry, "name", QStringLiteral("Entry %1").arg(n));
    setValue(entry, "stamp", at(1700000000000 + qint64(n) * 86400000));
    setToOne(entry, "owner", book.id);
    std::vector<ObjectId> legs;
    for (int side = 0; side < 2; ++side) {
        ObjectRecord leg = record(model, "Leg", serial + 1 + quint64(side));
        // The legs carry opposite amounts and so cancel out: entry 1234 gives 1234.34 and
        // -1234.34, entry 7 gives 7.07 and -7.07.
        const QString amount =
            QStringLiteral("%1%2.%3").arg(side ? "-" : "").arg(n % 9973).arg(n % 100, 2, 10, QLatin1Char('0'));
        setValue(leg, "amount", QVariant::fromValue(*Decimal::fromString(amount)));
        setValue(leg, "memo", QStringLiteral("leg %1 of entry %2").arg(side).arg(n));
        setToOne(leg, "entry", entry.id);
        legs.push_back(leg.id);
        out.push_back(std::move(leg));
    }
    setToMany(entry, "legs", std::move(legs));
    book.toMany[size_t(book.id.entity->relationship("items")->recordIndex())].push_back(entry.id);
    out.push_back(std::move(entry));
}

// Entries first to last, then count new ones numbered from newFirst.
std::vector<ObjectRecord> bookOf(const ObjectModel& model, int first, int last, int newFirst = 0, int count = 0) {
    std::vector<ObjectRecord> out;
    ObjectRecord book = record(model, "Book", 1);
    setValue(book, "title", QStringLiteral("Household"));
    // The upper bound is exclusive: first 0 and last 90 give entries 0 to 89.
    for (int n = first; n < last; ++n)
        addEntry(model, out, book, 2 + quint64(n) * 3, n);
    for (int n = newFirst; n < newFirst + count; ++n)
        addEntry(model, out, book, 2 + quint64(n) * 3, n);
    // Added last because each addEntry() call still appends to the book's items.
    out.push_back(std::move(book));
    return out;
}
} // namespace

std::vector<ObjectRecord> bookRecords(const ObjectModel& model, int entries) { return bookOf(model, 0, entries); }

BookEdit editBook(const ObjectModel& model, int entries) {
    // The division rounds down: 100 entries keep 90 and swap 10, while fewer than ten swap none.
    const int kept = entries - entries / 10;
    BookEdit edit;
    edit.after = bookOf(model, 0, kept, entries, entries / 10);
    // The new entries take serials above every old one.
    for (ObjectRecord& r : edit.after) {
        // With 100 entries the old serials end at 301, the second leg of entry 99, and the first
        // new one is 302.
        if (r.id.serial >= 2 + quint64(entries) * 3) {
            edit.inserted.push_back(r);
            continue;
        }
        // Entries can have serials divisible by 5 as well, hence the test of the entity; the first
        // leg to match is 10, which gets 10.5. The change is made in edit.after itself before the
        // copy, so both lists agree.
        if (r.id.entity->name() == QLatin1String("Leg") && r.id.serial % 5 == 0) {
            setValue(r, "amount", QVariant::fromValue(*Decimal::fromString(QStringLiteral("%1.5").arg(r.id.serial))));
            setValue(r, "memo", QStringLiteral("edited, and longer than it was, so rows move: %1").arg(r.id.serial));
            edit.updated.push_back(r);
        }
        // The book record holds the list of its items, which changes when entries come and go.
        if (r.id.serial == 1)
            edit.updated.push_back(r);
    }
    // Every result of bookOf() contains book 1, which must be left out here or the edit would
    // delete the book itself.
    for (const ObjectRecord& r : bookOf(model, kept, entries))
        if (r.id.serial != 1)
            edit.deleted.push_back(r.id);
    return edit;
}

const std::vector<StoreKind>& allKinds() {
    static const std::vector<StoreKind> kinds{StoreKind::Binary, StoreKind::SQLite, StoreKind::XML};
    return kinds;
}

QString kindName(StoreKind kind) { return PersistentStore::kindName(kind); }

} // namespace wf::test

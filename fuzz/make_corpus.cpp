// Writes the seed corpora with the project's own writers: wf_fuzz_corpus <fuzz/corpus folder>.
#include "platform/core/AttributedText.h"
#include "platform/core/Decimal.h"
#include "platform/core/Object.h"
#include "platform/core/PropertyList.h"
#include "platform/core/TypedStreamCodable.h"
#include "platform/core/TypedStreamWriter.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/PersistentStore.h"
#include "support/FuzzSupport.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <cstdio>

using namespace wf;

namespace {

// Set by main before a writer runs; put and stores resolve their paths against it.
QDir root;

// Replaces the named seed under root. A failed open or a short write ends the program with status
// 1, so that a half-written corpus is not taken for a finished one.
void put(const QString& folder, const QString& name, const QByteArray& bytes) {
    // Creates missing parents too, root itself included, and does nothing harmful when the folder
    // is already there.
    root.mkpath(folder);
    QFile file(root.filePath(folder + QLatin1Char('/') + name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Files are numbered from 0 in list order, so inserting a text in the middle shifts the contents
// of the later seeds.
void putLines(const QString& folder, const QStringList& texts) {
    for (qsizetype i = 0; i < texts.size(); ++i)
        put(folder, QStringLiteral("seed%1").arg(i), texts[i].toUtf8());
}

// UTC keeps the seeds the same whatever time zone the machine is set to.
QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

// The custom class the typed-stream target registers.
class Node : public Object, public TypedStreamCodable {
public:
    QVariant first;
    // Not owned. It may lead back to this node, as typedStreams arranges.
    Node* peer = nullptr;
    // The first name must be the one the typed-stream target registers its decoder under;
    // otherwise the seed would not reach that decoder.
    QList<TypedStreamClass> archiveClassChain() const override {
        return {{QStringLiteral("Node"), 2}, {QStringLiteral("NSObject"), 0}};
    }
    // The order is a contract with the decoder in the typed-stream target, which reads two
    // objects, then the values "i*", then a real. A change here needs the same change there.
    void encodeContent(TypedStreamWriter& writer) const override {
        writer.encodeObject(first);
        writer.encodeObject(objectValue(peer));
        writer.encodeValues("i*", {7, QByteArray("bytes")});
        writer.encodeReal(2.5);
    }
};

// Writes each plain value in both byte orders, then a small object graph, to the folder of the
// typed-stream target.
void typedStreams() {
    QFont font(QStringLiteral("Sans"), 12);
    font.setBold(true);
    AttributedText text(QStringLiteral("Plain bold"));
    // Run lengths add up to the length of the text: 6 for "Plain " and 4 for "bold" make its 10
    // characters. The first run carries no attributes.
    text.runs = {{6, {}}, {4, {{QStringLiteral("NSFont"), font}, {QStringLiteral("NSColor"), QColor(Qt::red)}}}};
    // The values reach different encodings: text beyond ASCII, an integer too large for 32 bits (1
    // << 40), a null inside a list, nested maps, two colour models and styled text. The byte array
    // is given its length of 3 because its first byte is zero, where a C string would end.
    const QVariantList values{
        QStringLiteral("Grand livre — 総勘定元帳"),
        QVariantList{1, -2, qint64(1) << 40, 3.25, true, QVariant()},
        QVariantMap{{QStringLiteral("name"), QStringLiteral("Cash")},
                    {QStringLiteral("nested"), QVariantMap{{QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)}}},
                    {QStringLiteral("when"), at(1709647629250)}},
        QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.8f),
        QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f),
        QVariant::fromValue(text),
    };
    // Advances once per value, not per file, so a pair shares its number: six values give
    // value0-be and value0-le up to value5-be and value5-le.
    int n = 0;
    for (const QVariant& v : values) {
        put(QStringLiteral("typedstream"), QStringLiteral("value%1-be").arg(n), TypedStreamWriter::archive(v));
        put(QStringLiteral("typedstream"), QStringLiteral("value%1-le").arg(n),
            TypedStreamWriter::archive(v, ByteOrder::Little));
        ++n;
    }
    // Two objects that refer to each other, and one shared value.
    Node a, b;
    a.first = QStringLiteral("entry");
    b.first = QVariantList{QStringLiteral("shared"), QStringLiteral("shared")};
    // Only a is archived below; b is reached through a.peer, and b.peer leads back to a, so the
    // writer has to refer to an object it has already begun.
    a.peer = &b;
    b.peer = &a;
    put(QStringLiteral("typedstream"), QStringLiteral("nodes"), TypedStreamWriter::archive(objectValue(&a)));
}

void propertyLists() {
    // Covers what a text format must escape or convert: markup characters, a negative integer, a
    // fraction with no exact binary form, and bytes with a leading zero, whose length of 11 is
    // therefore explicit. The time lies one millisecond more than a day before the epoch, so it is
    // negative and not a whole second. The second value holds an empty map and an empty string.
    const QVariantList values{
        QVariantMap{{QStringLiteral("name"), QStringLiteral("Cash <&>")},
                    {QStringLiteral("count"), qint64(-42)},
                    {QStringLiteral("ratio"), 0.1},
                    {QStringLiteral("flags"), QVariantList{true, false}},
                    {QStringLiteral("when"), at(-86400001)},
                    {QStringLiteral("data"), QByteArray("\x00\x01\x02\xff binary", 11)}},
        QVariantList{QVariantList{QVariantMap{}}, QString(), QStringLiteral("総勘定元帳")},
        QStringLiteral("just text"),
    };
    int n = 0;
    for (const QVariant& v : values)
        put(QStringLiteral("plist"), QStringLiteral("seed%1").arg(n++), PropertyList::write(v));
}

void stringsTables() {
    // The first text is well formed and has both comment styles, the second mixes escapes with an
    // entry that has no value, and the third leaves its quote open.
    putLines(
        QStringLiteral("strings"),
        {QStringLiteral("/* A comment */\n\"Cash\" = \"Caisse\";\n// line comment\n\"Bank\" = \"Banque\";\n"),
         QStringLiteral("\"esc\\\"aped\" = \"tab\\there\\nnew \\\\ \\U00E9\\u00e8\";\n\"bad\" = ;\n\"k\" = \"v\";"),
         QStringLiteral("\"unterminated\" = \"value\n")});
    // UTF-16 with a byte-order mark, both orders.
    const QString text = QStringLiteral("\"Ledger\" = \"総勘定元帳\";\n");
    QByteArray le("\xff\xfe", 2), be("\xfe\xff", 2);
    // Each QChar is one 16-bit unit, split by hand so that the result does not depend on the
    // machine's byte order. The letter L, 0x004C, becomes 4C 00 in le and 00 4C in be.
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    put(QStringLiteral("strings"), QStringLiteral("utf16le"), le);
    put(QStringLiteral("strings"), QStringLiteral("utf16be"), be);
}

void predicates() {
    // Placeholders such as %@ and %K stay in the text as they are; the seeds carry no arguments
    // for them. The last one uses the alternative operator spellings =<, => and <>.
    putLines(QStringLiteral("predicate"),
             {QStringLiteral("name == %@ AND amount > %d"),
              QStringLiteral("NOT (name BEGINSWITH[cd] 'ca' OR name ENDSWITH \"sh\") && amount BETWEEN {1, 20}"),
              QStringLiteral("ANY tags IN %@ OR ALL tags == 3 OR NONE tags LIKE 'a*?'"),
              QStringLiteral("%K MATCHES '[A-Z][a-z]+' AND amount <= %f"),
              QStringLiteral("SELF.name CONTAINS[c] $X OR TRUEPREDICATE OR #name != nil"),
              QStringLiteral("CAST(0, \"NSDate\") < CAST(86400, \"NSDate\") || FALSEPREDICATE"),
              QStringLiteral("amount =< -1.5e3 OR amount => 0x10 OR amount <> YES")});
}

void arithmetic() {
    // Besides sums that work out, there are a division by zero, an operator without its right
    // operand, and a product of a very long number.
    putLines(QStringLiteral("arithmetic"),
             {QStringLiteral("12.50*3"), QStringLiteral("200+10%"), QStringLiteral("(40-5)/2"),
              QStringLiteral("-(1,234.50 - -3) * 2"), QStringLiteral("1/0"), QStringLiteral("5+"),
              QStringLiteral("99999999999999999999999999999999999999*10")});
}

// Builds five linked records and saves them with each kind of store, then copies the bytes of the
// saved file into that kind's seed folder.
void stores() {
    Error error;
    // The same model path the store targets load with, so the seeds match the entities those
    // targets expect.
    auto model = ObjectModel::fromFile(QString::fromUtf8(fuzz::modelPath), &error);
    if (!model) {
        std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
        std::exit(1);
    }
    // Finds the slot by name: the entity maps the key to an attribute, whose recordIndex is the
    // position in the record. The key must name an attribute of that record's entity.
    auto set = [](ObjectRecord& r, const char* key, const QVariant& v) {
        r.attributes.at(size_t(r.id.entity->attribute(QString::fromLatin1(key))->recordIndex())) = v;
    };
    auto one = [](ObjectRecord& r, const char* key, const ObjectId& id) {
        r.toOne.at(size_t(r.id.entity->relationship(QString::fromLatin1(key))->recordIndex())) = id;
    };
    auto many = [](ObjectRecord& r, const char* key, std::vector<ObjectId> ids) {
        r.toMany.at(size_t(r.id.entity->relationship(QString::fromLatin1(key))->recordIndex())) = std::move(ids);
    };
    // Given a value for several attribute types, among them 1 << 50, which needs more than 32
    // bits, and bytes that begin with zero.
    ObjectRecord book = ObjectRecord::forEntity(model->entity(QStringLiteral("Book")), 1);
    set(book, "title", QStringLiteral("Ledger <&> 総勘定元帳"));
    set(book, "count16", qint64(-7));
    set(book, "count64", qint64(1) << 50);
    set(book, "flag", true);
    set(book, "ratio", 1.5);
    set(book, "amount", QVariant::fromValue(*Decimal::fromString(std::string_view("-12.50"))));
    set(book, "opened", at(1709647629250));
    set(book, "blob", QByteArray("\x00\x01", 2));
    ObjectRecord note = ObjectRecord::forEntity(model->entity(QStringLiteral("Note")), 2);
    set(note, "text", QStringLiteral("a note"));
    ObjectRecord entry = ObjectRecord::forEntity(model->entity(QStringLiteral("Entry")), 3);
    set(entry, "total", QVariant::fromValue(*Decimal::fromString(std::string_view("0.10"))));
    ObjectRecord leg = ObjectRecord::forEntity(model->entity(QStringLiteral("Leg")), 4);
    set(leg, "memo", QStringLiteral("leg"));
    ObjectRecord tag = ObjectRecord::forEntity(model->entity(QStringLiteral("Tag")), 5);
    set(tag, "label", QStringLiteral("t"));
    // Links are written by hand from both ends: a note's owner is matched by the book's items, a
    // leg's entry by the entry's legs, and the book's tags by the tag's books. Only favourite is
    // set from one side.
    one(note, "owner", book.id);
    one(entry, "owner", book.id);
    one(book, "favourite", entry.id);
    many(book, "items", {note.id, entry.id});
    one(leg, "entry", entry.id);
    many(entry, "legs", {leg.id});
    many(book, "tags", {tag.id});
    many(tag, "books", {book.id});
    // Copies the records, so the links must be in place before this line; a later change to book
    // would not show up here.
    const std::vector<ObjectRecord> full{book, note, entry, leg, tag};
    const StoreMetadata metadata{
        {MetadataKey::DocumentVersion, 3},
        {QStringLiteral("Nested"), QVariantMap{{QStringLiteral("list"), QVariantList{1, "x"}}}}};

    const std::pair<StoreKind, const char*> kinds[] = {
        {StoreKind::Binary, "store_binary"}, {StoreKind::SQLite, "store_sqlite"}, {StoreKind::XML, "store_xml"}};
    for (const auto& [kind, folder] : kinds) {
        auto store = PersistentStore::create(kind, model);
        // Kept in root rather than in a seed folder, so that the working file does not become an
        // input itself.
        const QString scratch = root.filePath(QStringLiteral("scratch.store"));
        int n = 0;
        // Seeds 0, 1 and 2 hold the five records, the tag alone, and none. The lone tag still
        // names the book, which is not saved with it.
        for (const std::vector<ObjectRecord>& records :
             {full, std::vector<ObjectRecord>{tag}, std::vector<ObjectRecord>{}}) {
            // Each save starts without a file, so nothing from the previous set of records can
            // carry over.
            QFile::remove(scratch);
            if (!store->saveTo(scratch, metadata, records, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error.localizedDescription()));
                std::exit(1);
            }
            // Closed at the end of each pass, before the scratch file is removed again.
            QFile file(scratch);
            file.open(QIODevice::ReadOnly);
            put(QString::fromLatin1(folder), QStringLiteral("seed%1").arg(n++), file.readAll());
        }
        QFile::remove(scratch);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    root = QDir(QString::fromLocal8Bit(argv[1]));
    // A GUI application, because typedStreams makes a QFont.
    fuzz::startApplication(&argc, &argv, /*gui=*/true);
    typedStreams();
    propertyLists();
    stringsTables();
    predicates();
    arithmetic();
    stores();
    return 0;
}

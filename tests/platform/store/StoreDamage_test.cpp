/*
 * Saves sample stores, spoils the files on disk and checks that reading them gives an error of the
 * right code that carries the file's path. A table of cases drives this: each pairs a store kind
 * with a function that damages the file at a given path, and one parameterized test saves,
 * damages, loads and compares. The tests after it work on the binary checksums byte by byte and
 * piece by piece, on a file cut back to format 1, and on telling store kinds apart by content.
 * Some damage goes through the checksums and some is made to fit them again, so that both the
 * checksums and the reader behind them are tried.
 */
#include "platform/store/BinaryStore.h"
#include "platform/store/Checksum.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/StoreError.h"
#include "support/StoreTestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace wf;

namespace {

// A file that cannot be opened reads as empty, just like an empty one; the callers that look for
// some text in the bytes then fail on that.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. ASSERT_TRUE needs a function returning void, and on failure it
// leaves only this function: the test is marked failed but its caller goes on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The new length is rounded down: 0.3 of 1001 bytes keeps 300, and 0.0 leaves an empty file.
void truncateTo(const QString& path, double fraction) {
    const QByteArray bytes = readAll(path);
    writeAll(path, bytes.left(qsizetype(double(bytes.size()) * fraction)));
}

// Replaces every occurrence, not just the first. The text must be there, or a case would go on
// with an undamaged file and blame the reader for accepting it.
void replaceText(const QString& path, const QByteArray& from, const QByteArray& to) {
    QByteArray bytes = readAll(path);
    ASSERT_TRUE(bytes.contains(from)) << from.constData();
    writeAll(path, bytes.replace(from, to));
}

// A binary store edited as its writer would have written it: the checksums made to fit again, so that what is
// tried is the reader behind them.
void replaceInBinary(const QString& path, const QByteArray& from, const QByteArray& to) {
    // The replacement must be as long as the text it replaces: the metadata length at offset 12 is
    // read back as it stands, not computed anew, and a shift inside the metadata would make it
    // wrong.
    QByteArray bytes = readAll(path);
    ASSERT_TRUE(bytes.contains(from)) << from.constData();
    bytes.replace(from, to);
    const quint32 metadataLength = qFromLittleEndian<quint32>(bytes.constData() + 12);
    // The header checksum covers bytes 8 to 15 (format version and metadata length) and the
    // metadata, which starts at 32. The magic before them and the two checksums at 16 and 24 stay
    // out. With 100 bytes of metadata, 108 bytes are summed.
    const QByteArray header = bytes.mid(8, 8) + bytes.mid(32, metadataLength);
    qToLittleEndian<quint64>(Checksum::of(header.constData(), header.size()), bytes.data() + 16);
    // The second checksum runs from offset 32 to the end of the file, so it takes in the metadata
    // again together with the objects.
    qToLittleEndian<quint64>(Checksum::of(bytes.constData() + 32, bytes.size() - 32), bytes.data() + 24);
    writeAll(path, bytes);
}

// Puts a zero after each character, which is little-endian UTF-16 for ASCII text only: "Book"
// becomes the eight bytes 42 00 6F 00 6F 00 6B 00.
QByteArray utf16(const char* text) {
    QByteArray out;
    for (const char* p = text; *p; ++p)
        out.append(*p).append('\0');
    return out;
}

void sql(const QString& path, const char* statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // EXPECT rather than ASSERT, so that the close below still runs. An UPDATE that matches no row
    // also returns SQLITE_OK; a case whose row is gone therefore shows up only later, as a load
    // that succeeds.
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

void randomBytes(const QString& path) {
    QByteArray bytes(4096, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(42);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    writeAll(path, bytes);
}

// A store of another kind at the same path.
void otherKind(const QString& path, StoreKind kind) {
    auto model = test::testModel();
    ASSERT_TRUE(PersistentStore::create(kind, model)->saveTo(path, {}, test::sampleRecords(*model), nullptr));
}

// One row of the table. The damage function gets the path of a complete store and may rewrite it
// in any way; the code is what load must give, and readMetadata too where that has to fail.
struct DamageCase {
    StoreKind kind;
    const char* name;
    std::function<void(const QString& path)> damage;
    // False asks nothing of readMetadata: it may succeed or fail.
    bool metadataUnreadable; // readMetadata must fail too
    int code = StoreError::FileReadCorruptFile;
};

std::vector<DamageCase> damageCases() {
    using K = StoreKind;
    std::vector<DamageCase> cases;
    for (K kind : test::allKinds()) {
        // Only 0.0 and 0.01 are below 0.02, so only there must the metadata be lost as well. The
        // lambda copies the fraction because it runs long after this loop has ended.
        for (double fraction : {0.0, 0.01, 0.3, 0.6, 0.97})
            cases.push_back({kind, fraction == 0.0 ? "empty" : "truncated",
                             [fraction](const QString& p) { truncateTo(p, fraction); }, fraction < 0.02});
        cases.push_back({kind, "random bytes", randomBytes, true});
        cases.push_back({kind, "text file", [](const QString& p) { writeAll(p, "just some text\n"); }, true});
    }
    cases.push_back({K::Binary, "one byte short", [](const QString& p) { writeAll(p, readAll(p).chopped(1)); }, false});
    cases.push_back({K::Binary, "extra bytes", [](const QString& p) { writeAll(p, readAll(p) + "x"); }, false});
    cases.push_back({K::Binary, "wrong magic", [](const QString& p) { writeAll(p, "X" + readAll(p).mid(1)); }, true});
    // Byte 8 is the low byte of the format version. The header checksum is not mended and no
    // longer fits, yet the expected code is IncompatibleModel, so the version has to be judged
    // before the checksums.
    cases.push_back({K::Binary, "newer format",
                     [](const QString& p) {
                         QByteArray b = readAll(p);
                         b[8] = 9;
                         writeAll(p, b);
                     },
                     true, StoreError::IncompatibleModel});
    cases.push_back({K::Binary, "XML store under its name", [](const QString& p) { otherKind(p, K::XML); }, true});
    // The same edit as in the next case, but with the checksums left stale: here it must count as
    // damage, there as a model that does not know the entity.
    cases.push_back(
        {K::Binary, "changed name", [](const QString& p) { replaceText(p, utf16("Book"), utf16("Bool")); }, false});
    cases.push_back({K::Binary, "unknown entity",
                     [](const QString& p) { replaceInBinary(p, utf16("Book"), utf16("Bool")); }, false,
                     StoreError::IncompatibleModel});
    cases.push_back({K::Binary, "unknown attribute",
                     [](const QString& p) { replaceInBinary(p, utf16("ratio"), utf16("ratia")); }, false,
                     StoreError::IncompatibleModel});
    cases.push_back({K::Binary, "absent metadata",
                     [](const QString& p) {
                         QByteArray b = readAll(p);
                         // Sets the metadata length to zero while the metadata bytes stay where
                         // they are.
                         b.replace(12, 4, QByteArray(4, '\0'));
                         writeAll(p, b);
                     },
                     true});

    cases.push_back({K::SQLite, "wrong magic", [](const QString& p) { writeAll(p, "X" + readAll(p).mid(1)); }, true});
    cases.push_back(
        {K::SQLite, "binary store under its name", [](const QString& p) { otherKind(p, K::Binary); }, true});
    // The file stays a sound SQLite database with all its tables; only the application id tells
    // that it is not a store.
    cases.push_back({K::SQLite, "database of another program",
                     [](const QString& p) { sql(p, "PRAGMA application_id = 7"); }, true});
    cases.push_back({K::SQLite, "unknown entity", [](const QString& p) { sql(p, "CREATE TABLE \"Bogus\" (x)"); }, false,
                     StoreError::IncompatibleModel});
    cases.push_back({K::SQLite, "absent metadata", [](const QString& p) { sql(p, "DROP TABLE \"_metadata\""); }, true});
    // SQLite keeps text that is no number as text even in an integer column, so the statement
    // succeeds and the reader has to check the type of the value itself.
    cases.push_back(
        {K::SQLite, "text in an integer column",
         [](const QString& p) { sql(p, "UPDATE \"Book\" SET \"count32\" = 'seven' WHERE \"_serial\" = 1"); }, false});
    cases.push_back({K::SQLite, "damaged decimal",
                     [](const QString& p) { sql(p, "UPDATE \"Leg\" SET \"amount\" = '1.2.3' WHERE \"_serial\" = 10"); },
                     false});
    cases.push_back({K::SQLite, "dangling reference",
                     [](const QString& p) { sql(p, "UPDATE \"Leg\" SET \"entry\" = 999 WHERE \"_serial\" = 10"); },
                     false});
    cases.push_back({K::SQLite, "reference to a wrong entity",
                     [](const QString& p) { sql(p, "UPDATE \"Book\" SET \"favourite\" = 20 WHERE \"_serial\" = 1"); },
                     false});
    // Serial 1 already belongs to a Book. The rows are in different tables, where no key of a
    // single table can see the clash: serials must be unique across all entities.
    cases.push_back({K::SQLite, "serial used twice",
                     [](const QString& p) { sql(p, "INSERT INTO \"Tag\" (\"_serial\") VALUES (1)"); }, false});

    cases.push_back({K::XML, "wrong root", [](const QString& p) { replaceText(p, "<store ", "<stare "); }, true});
    cases.push_back({K::XML, "SQLite store under its name", [](const QString& p) { otherKind(p, K::SQLite); }, true});
    cases.push_back(
        {K::XML, "absent metadata", [](const QString& p) { replaceText(p, "<metadata>", "<metadatum>"); }, true});
    cases.push_back(
        {K::XML, "missing objects element", [](const QString& p) { replaceText(p, "<objects ", "<object "); }, false});
    cases.push_back({K::XML, "unknown entity", [](const QString& p) { replaceText(p, "<Tag ", "<Bogus "); }, false,
                     StoreError::IncompatibleModel});
    cases.push_back({K::XML, "unknown attribute", [](const QString& p) { replaceText(p, " label=", " lapel="); }, false,
                     StoreError::IncompatibleModel});
    cases.push_back({K::XML, "damaged double",
                     [](const QString& p) { replaceText(p, "ratio=\"-inf\"", "ratio=\"-infinite\""); }, false});
    // Two digits would still make a readable fraction of a second, but the reader must insist on
    // the three that are written.
    cases.push_back({K::XML, "damaged date", [](const QString& p) { replaceText(p, ".250Z", ".25Z"); }, false});
    // The shape of the date stays right and only the calendar rules it out, so matching the
    // pattern is not enough.
    cases.push_back(
        {K::XML, "impossible date", [](const QString& p) { replaceText(p, "2024-03-05T", "2023-02-30T"); }, false});
    cases.push_back(
        {K::XML, "missing serial", [](const QString& p) { replaceText(p, "<Tag _serial=\"21\"", "<Tag"); }, false});
    cases.push_back(
        {K::XML, "dangling reference", [](const QString& p) { replaceText(p, "entry=\"4\"", "entry=\"44\""); }, false});
    cases.push_back({K::XML, "serial used twice",
                     [](const QString& p) { replaceText(p, "_serial=\"21\"", "_serial=\"20\""); }, false});
    cases.push_back(
        {K::XML, "entity expansion in a DTD",
         [](const QString& p) {
             // Only declarations are added and nothing refers to b, so the refusal must come from
             // the DTD itself and not from the size of an expansion.
             replaceText(p, "<store ",
                         "<!DOCTYPE store [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>\n<store ");
         },
         true});
    cases.push_back({K::XML, "metadata nested too deeply",
                     [](const QString& p) {
                         // With the outer value this makes 201 lists inside one another. Every tag
                         // is closed, so the XML is well formed and depth alone is the reason to
                         // refuse it.
                         QByteArray deep;
                         for (int i = 0; i < 200; ++i)
                             deep += "<value type=\"list\">";
                         for (int i = 0; i < 200; ++i)
                             deep += "</value>";
                         replaceText(p, "<metadata>",
                                     "<metadata><value key=\"deep\" type=\"list\">" + deep + "</value>");
                     },
                     true});
    cases.push_back({K::XML, "elements after the objects",
                     [](const QString& p) { replaceText(p, "</store>", "<more/></store>"); }, false});
    return cases;
}

class StoreDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(StoreDamageTest, DamagedFileGivesAnErrorNamingIt) {
    const DamageCase& c = GetParam();
    auto model = test::testModel();
    auto store = PersistentStore::create(c.kind, model);
    QTemporaryDir dir;
    // The extension is that of another kind: only the content counts.
    const QString path = dir.filePath("damaged.ledgerxml");
    // The store is saved whole first; each damage starts from a good file of its own in a fresh
    // folder.
    ASSERT_TRUE(store->saveTo(path, {{"DocumentVersion", 3}}, test::sampleRecords(*model), nullptr));
    c.damage(path);

    Error error;
    EXPECT_FALSE(store->load(path, &error));
    EXPECT_EQ(error.domain, ErrorDomain::Cocoa);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath).toString(), path);
    EXPECT_TRUE(error.localizedDescription().contains(path)) << error.localizedDescription().toStdString();
    // The metadata has a road of its own through the reader, so its error is checked apart from
    // that of load: same code, same path.
    if (c.metadataUnreadable) {
        Error metadataError;
        EXPECT_FALSE(store->readMetadata(path, &metadataError));
        EXPECT_EQ(metadataError.userInfo.value(ErrorKey::FilePath).toString(), path);
        EXPECT_EQ(metadataError.code, c.code);
    }
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one unique.
// The index keeps the several "truncated" cases of one kind apart; "one byte short" ends as
// "one_byte_short".
std::string caseName(const ::testing::TestParamInfo<DamageCase>& info) {
    std::string name =
        test::kindName(info.param.kind).toStdString() + "_" + std::to_string(info.index) + "_" + info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Damage, StoreDamageTest, ::testing::ValuesIn(damageCases()), caseName);

// Every single byte changed, anywhere in a binary book, is refused, whatever it reads as; the metadata alone
// still reads where the change lies outside it, and then reads unchanged.
TEST(BinaryStoreChecksum, EveryChangedByteIsRefused) {
    auto model = test::testModel();
    BinaryStore store(model);
    QTemporaryDir dir;
    const QString path = dir.filePath("book.ledger");
    ASSERT_TRUE(store.saveTo(path, {{"DocumentVersion", 3}}, test::sampleRecords(*model), nullptr));
    const QByteArray original = readAll(path);
    const StoreMetadata metadata = *store.readMetadata(path, nullptr);
    for (qsizetype at = 0; at < original.size(); ++at) {
        // XOR with a bit that is set always changes the byte, once at its lowest bit and once at
        // its highest: 0x41 becomes 0x40, then 0xC1.
        for (char flip : {char(0x01), char(0x80)}) {
            QByteArray damaged = original;
            damaged[at] = char(damaged[at] ^ flip);
            // A new file each time: rewriting one file waits for the disk.
            const QString path = dir.filePath(QStringLiteral("damaged-%1-%2").arg(at).arg(int(uchar(flip))));
            writeAll(path, damaged);
            Error error;
            ASSERT_FALSE(store.load(path, &error)) << "byte " << at;
            // The version field tells of a format this program does not know; everything else is damage.
            const int expected = at >= 8 && at < 12 ? StoreError::IncompatibleModel : StoreError::FileReadCorruptFile;
            ASSERT_EQ(error.code, expected) << "byte " << at;
            // Reading the metadata may fail here, but if it succeeds it must equal the original; a
            // change that slips through as different metadata fails the test.
            if (const auto read = store.readMetadata(path, nullptr))
                ASSERT_EQ(*read, metadata) << "byte " << at;
            // Without this the folder would gather two files for every byte of the store.
            QFile::remove(path);
        }
    }
}

// The checksum taken piece by piece, as the writer streams, is the one of the whole, whatever the pieces.
TEST(BinaryStoreChecksum, PiecewiseEqualsWhole) {
    QRandomGenerator random(27);
    // The sizes include zero, where no piece is added at all and the untouched stream must still
    // equal the checksum of no bytes.
    for (qsizetype size : {0, 1, 7, 31, 32, 33, 64, 95, 1000, 70000}) {
        QByteArray bytes(size, '\0');
        for (char& c : bytes)
            c = char(random.bounded(256));
        for (int round = 0; round < 8; ++round) {
            Checksum::Stream stream;
            for (qsizetype at = 0; at < size;) {
                // Adding 1 to the random number keeps a piece from being empty, which would leave
                // the loop in place; the minimum trims the last one to what is left. Rounds 0 to 3
                // take pieces of 1 to 40 bytes, rounds 4 to 7 up to 5000.
                const qsizetype piece = std::min<qsizetype>(size - at, random.bounded(round < 4 ? 40 : 5000) + 1);
                stream.add(bytes.constData() + at, piece);
                at += piece;
            }
            ASSERT_EQ(stream.value(), Checksum::of(bytes.constData(), size)) << "size " << size;
        }
    }
}

// Books written before the checksums came still open.
TEST(BinaryStoreChecksum, FormatOneStillReads) {
    auto model = test::testModel();
    BinaryStore store(model);
    QTemporaryDir dir;
    const QString path = dir.filePath("book.ledger");
    const auto records = test::sampleRecords(*model);
    ASSERT_TRUE(store.saveTo(path, {{"DocumentVersion", 3}}, records, nullptr));
    QByteArray bytes = readAll(path);
    // Makes sure that byte 8 is where the version is and that the file was written in the current
    // format before it is turned into the older one.
    ASSERT_EQ(bytes[8], char(BinaryStore::FormatVersion));
    // Bytes 16 to 31 go, so the metadata moves from 32 to 16. The metadata length at 12 lies
    // before the cut and still fits.
    bytes.remove(16, 16); // the two checksums
    bytes[8] = 1;
    writeAll(path, bytes);
    Error error;
    const auto contents = store.load(path, &error);
    ASSERT_TRUE(contents) << error.localizedDescription().toStdString();
    // No differences give an empty text; comparing it with "" prints them when there are some.
    EXPECT_EQ(test::differences(records, contents->records).toStdString(), "");
    EXPECT_EQ(store.readMetadata(path, nullptr)->value("DocumentVersion").toInt(), 3);
}

TEST(StoreDetect, TellsKindsByContentAndRefusesOthers) {
    auto model = test::testModel();
    QTemporaryDir dir;
    for (StoreKind kind : test::allKinds()) {
        const QString path = dir.filePath("store.ledger"); // the binary store's extension for all three
        // Saved without metadata or records, so the kind must show even in an empty store. Each
        // round saves over the store of the kind before.
        ASSERT_TRUE(PersistentStore::create(kind, model)->saveTo(path, {}, {}, nullptr));
        EXPECT_EQ(PersistentStore::detect(path), kind);
    }
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {{"empty", {}}, {"text", "hello"}, {"other XML", "<?xml version=\"1.0\"?><plist/>"}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        writeAll(path, c.content);
        Error error;
        EXPECT_EQ(PersistentStore::detect(path, &error), StoreKind::Unknown) << c.name;
        EXPECT_EQ(error.code, StoreError::FileReadCorruptFile) << c.name;
        EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath).toString(), path);
    }
    Error error;
    // A missing file has a code of its own, so a caller can tell it from a damaged one, in detect
    // as well as in load.
    EXPECT_EQ(PersistentStore::detect(dir.filePath("missing"), &error), StoreKind::Unknown);
    EXPECT_EQ(error.code, StoreError::FileReadNoSuchFile);
    for (StoreKind kind : test::allKinds()) {
        Error loadError;
        EXPECT_FALSE(PersistentStore::create(kind, model)->load(dir.filePath("missing"), &loadError));
        EXPECT_EQ(loadError.code, StoreError::FileReadNoSuchFile);
        // A folder in place of a file must fail too; only the path in the error is checked, not
        // the code.
        EXPECT_FALSE(PersistentStore::create(kind, model)->load(dir.path(), &loadError));
        EXPECT_EQ(loadError.userInfo.value(ErrorKey::FilePath).toString(), dir.path());
    }
}

} // namespace

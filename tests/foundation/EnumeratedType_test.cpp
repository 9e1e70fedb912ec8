/*
 * Tests enumerated types whose values are keyed by integer: building a type from a map of entries,
 * going from a value to its type and display name, and loading a registry from a property list. A
 * registry takes a whole file or nothing, so one bad entry leaves it empty with a load error. The
 * helpers compose property list text, which the registry tests write to a temporary directory and
 * load by path; the shared registry is tested with the resource types.
 */
#include "foundation/EnumeratedType.h"
#include "foundation/EnumeratedTypeRegistry.h"
#include "platform/core/FourCharCode.h"
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

QVariantMap entry(const QString& identifier, QVariant sortedIndex) {
    return {{QStringLiteral("identifier"), identifier}, {QStringLiteral("sortedIndex"), sortedIndex}};
}

QString plist(const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">") + body +
           QStringLiteral("</plist>");
}

// Both texts go in through one arg call, so a percent sign in the key or the entry is not expanded
// again.
QString typeWithEntry(const QString& key, const QString& entryBody) {
    return plist(QStringLiteral("<dict><key>T</key><dict><key>%1</key>%2</dict></dict>").arg(key, entryBody));
}

const QString goodEntry = QStringLiteral("<dict><key>identifier</key><string>a</string>"
                                         "<key>sortedIndex</key><integer>0</integer></dict>");

} // namespace

TEST(EnumeratedType, ValuesByInteger) {
    Error error;
    // The map key is the integer as text, and the sort order is independent of it: Large is 2 but
    // has place 0, ahead of Small.
    const auto type = EnumeratedType::withTypeName(
        QStringLiteral("Size"), QVariantMap{{"1", entry("Small", 1)}, {"2", entry("Large", 0)}}, &error);
    ASSERT_TRUE(type) << error.localizedDescription().toStdString();
    EXPECT_EQ(type->name(), QStringLiteral("Size"));
    EXPECT_EQ(type->values().size(), 2);
    const auto large = type->enumeratedTypeValueForIntValue(2);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->identifier(), QStringLiteral("Large"));
    EXPECT_EQ(large->intValue(), 2);
    EXPECT_EQ(large->sortedIndex(), 0);
    EXPECT_EQ(large->typeName(), QStringLiteral("Size"));
    EXPECT_TRUE(type->enumeratedTypeValueForIntValue(1));
    EXPECT_FALSE(type->enumeratedTypeValueForIntValue(3));
}

// Each unequal case changes a single field, so a comparison that left one field out would fail on
// that field's line.
TEST(EnumeratedType, ValuesAreEqualOnlyWhenEveryFieldIs) {
    const EnumeratedTypeValue a(QStringLiteral("T"), QStringLiteral("x"), 1, 0);
    EXPECT_EQ(a, EnumeratedTypeValue(QStringLiteral("T"), QStringLiteral("x"), 1, 0));
    EXPECT_NE(a, EnumeratedTypeValue(QStringLiteral("T"), QStringLiteral("x"), 1, 1));
    EXPECT_NE(a, EnumeratedTypeValue(QStringLiteral("U"), QStringLiteral("x"), 1, 0));
    EXPECT_NE(a, EnumeratedTypeValue(QStringLiteral("T"), QStringLiteral("y"), 1, 0));
    EXPECT_NE(a, EnumeratedTypeValue(QStringLiteral("T"), QStringLiteral("x"), 2, 0));
}

TEST(EnumeratedType, ResourceTypesFindTheirNamesAndTheirType) {
    const EnumeratedType* methods = EnumeratedType::typeNamed(QStringLiteral("CapitalGainsMethod"));
    ASSERT_TRUE(methods);
    // The value is a four-character code packed into 32 bits, cast because values are looked up as
    // signed integers.
    const auto fifo = methods->enumeratedTypeValueForIntValue(int32_t(fourCC("CGFF")));
    ASSERT_TRUE(fifo);
    EXPECT_EQ(fifo->sortedIndex(), 0);
    EXPECT_EQ(fifo->localisedName(), QStringLiteral("First in, first out"));
    // Compares pointers: the value must find the registered type object itself, not an equal copy.
    EXPECT_EQ(fifo->type(), methods);
    EXPECT_FALSE(EnumeratedType::typeNamed(QStringLiteral("NoSuchType")));

    // Without an entry in the strings table, the identifier shows; a value of an unregistered
    // type has no type.
    const EnumeratedTypeValue unlisted(QStringLiteral("Elsewhere"), QStringLiteral("Unlisted"), 1, 0);
    EXPECT_EQ(unlisted.localisedName(), QStringLiteral("Unlisted"));
    EXPECT_EQ(unlisted.type(), nullptr);
}

TEST(EnumeratedType, EveryResourceValueHasADisplayNameAndItsOwnPlace) {
    const EnumeratedTypeRegistry& registry = EnumeratedTypeRegistry::shared();
    EXPECT_TRUE(registry.loadError().isNull());
    // An empty registry would let the loops below pass with nothing checked.
    ASSERT_FALSE(registry.typeNames().isEmpty());
    const StringsTable& strings = StringsTable::named(QStringLiteral("EnumeratedTypes"));
    for (const QString& name : registry.typeNames()) {
        // A new set for each type, as places must differ within a type but may repeat between
        // types.
        QSet<int32_t> places;
        for (const EnumeratedTypeValue& value : registry.typeNamed(name)->values()) {
            // Asks the strings table directly, since localisedName() falls back to the identifier
            // and would hide an absent entry. The key is the type name and the identifier joined
            // by a slash.
            EXPECT_TRUE(strings.contains(name + QLatin1Char('/') + value.identifier()))
                << value.identifier().toStdString();
            EXPECT_FALSE(places.contains(value.sortedIndex())) << name.toStdString();
            places.insert(value.sortedIndex());
        }
    }
}

// 4294967296 is 2^32, one more than 32 bits can hold, and would turn into 0 if cut down to them.
// The keys "1" and "01" differ as text but are both the integer 1, so that clash shows up only
// after conversion. The same file also holds a well-formed type, Good, which must be refused along
// with the rest.
TEST(EnumeratedTypeRegistry, MalformedOrMissingFileLeavesItEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        QString contents;
    } cases[] = {
        {"not XML", QStringLiteral("<plist version=\"1.0\"><dict><key>T</key>")},
        {"root is not a dictionary", plist(QStringLiteral("<array/>"))},
        {"type is not a dictionary", plist(QStringLiteral("<dict><key>T</key><string>x</string></dict>"))},
        {"key is not an integer", typeWithEntry(QStringLiteral("one"), goodEntry)},
        {"key beyond 32 bits", typeWithEntry(QStringLiteral("4294967296"), goodEntry)},
        {"key with blanks", typeWithEntry(QStringLiteral(" 1"), goodEntry)},
        {"entry is not a dictionary", typeWithEntry(QStringLiteral("1"), QStringLiteral("<integer>1</integer>"))},
        {"no identifier",
         typeWithEntry(QStringLiteral("1"), QStringLiteral("<dict><key>sortedIndex</key><integer>0</integer></dict>"))},
        {"sortedIndex is text",
         typeWithEntry(QStringLiteral("1"), QStringLiteral("<dict><key>identifier</key><string>a</string>"
                                                           "<key>sortedIndex</key><string>0</string></dict>"))},
        {"one value twice", plist(QStringLiteral("<dict><key>T</key><dict><key>1</key>%1<key>01</key>%1</dict>"
                                                 "<key>Good</key><dict><key>2</key>%1</dict></dict>")
                                      .arg(goodEntry))},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("case%1.plist").arg(n++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.contents.toUtf8());
        // Closing writes out buffered text, so the registry below reads the complete file.
        file.close();

        // A new capture for each file, so a message logged for an earlier one cannot satisfy the
        // check.
        log::Capture capture;
        const EnumeratedTypeRegistry registry(path);
        EXPECT_TRUE(registry.typeNames().isEmpty()) << c.what;
        EXPECT_FALSE(registry.typeNamed(QStringLiteral("Good"))) << c.what;
        EXPECT_FALSE(registry.loadError().isNull()) << c.what;
        EXPECT_EQ(registry.loadError().userInfo.value(ErrorKey::FilePath).toString(), path) << c.what;
        EXPECT_TRUE(capture.contains(QStringLiteral("Error: "))) << c.what;
    }

    log::Capture capture;
    const EnumeratedTypeRegistry missing(dir.filePath(QStringLiteral("absent.plist")));
    EXPECT_TRUE(missing.typeNames().isEmpty());
    // The shared registry knows this type; a registry with a path of its own must not fall back to
    // it.
    EXPECT_FALSE(missing.typeNamed(QStringLiteral("CapitalGainsMethod")));
    EXPECT_FALSE(missing.loadError().isNull());
}

// A negative key is valid, and a type with an empty dictionary is registered with no values rather
// than refused.
TEST(EnumeratedTypeRegistry, WellFormedFileGivesEveryType) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("types.plist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        plist(QStringLiteral("<dict><key>A</key><dict><key>-1</key>%1</dict><key>B</key><dict/></dict>").arg(goodEntry))
            .toUtf8());
    file.close();
    const EnumeratedTypeRegistry registry(path);
    EXPECT_TRUE(registry.loadError().isNull());
    EXPECT_EQ(registry.typeNames(), (QStringList{"A", "B"}));
    ASSERT_TRUE(registry.typeNamed(QStringLiteral("A")));
    EXPECT_TRUE(registry.typeNamed(QStringLiteral("A"))->enumeratedTypeValueForIntValue(-1));
    EXPECT_TRUE(registry.typeNamed(QStringLiteral("B"))->values().isEmpty());
}

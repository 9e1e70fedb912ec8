/*
 * Checks that what TypedStreamWriter archives comes back from TypedStreamReader and that the bytes
 * follow a fixed layout. The round-trip tests run once per byte order and compare type as well as
 * value, using a table that also lists the inputs whose type changes on the way. The format tests
 * look at the bytes themselves, comparing them with a hand-written stream or counting shared
 * names. The last test covers values with no archived form, which the writer refuses with an
 * exception.
 */
#include "platform/core/AttributedText.h"
#include "platform/core/Exception.h"
#include "platform/core/TypedStreamReader.h"
#include "platform/core/TypedStreamWriter.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPoint>
#include <gtest/gtest.h>

using namespace wf;

namespace {

QString describe(const QVariant& v) {
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(v.metaType().name()), v.toString());
}

struct RoundTrip {
    const char* name;
    QVariant input;
    // The nil row works under this rule too, since its input is itself the invalid variant that
    // must come back.
    QVariant expected; // invalid: same as input
};

// The integer rows sit on both sides of each change in width. One byte reaches from -110 (0x92) to
// 127, because the bytes 0x80 to 0x91 are kept for labels, so -111 and 128 need a wider form. The
// binary data contains label bytes such as 0x84 and 0x86, which must pass through as plain
// content; its length is given because it starts with a zero byte. Types that are not kept, such
// as int, float and QStringList, name what they turn into.
std::vector<RoundTrip> roundTrips() {
    QVariantMap nested{{QStringLiteral("list"), QVariantList{qint64(1), QStringLiteral("two"), QVariant()}},
                       {QStringLiteral("map"), QVariantMap{{QStringLiteral("x"), 2.5}}},
                       {QStringLiteral("empty"), QVariantMap()}};
    return {
        {"empty string", QString(), QString("")},
        {"unicode string", QStringLiteral("Grüße, ✓ 𝄞"), {}},
        {"long string", QString(400, QLatin1Char('a')), {}},
        {"true", true, {}},
        {"false", false, {}},
        {"int becomes qint64", 42, qint64(42)},
        {"smallest one-byte integer", qint64(-110), {}},
        {"just below it", qint64(-111), {}},
        {"127", qint64(127), {}},
        {"128", qint64(128), {}},
        {"16-bit limit", qint64(-32768), {}},
        {"32-bit", qint64(70000), {}},
        {"32-bit minimum", qint64(INT32_MIN), {}},
        {"64-bit", qint64(1) << 40, {}},
        {"64-bit minimum", std::numeric_limits<qint64>::min(), {}},
        {"unsigned 64-bit maximum", QVariant::fromValue(std::numeric_limits<quint64>::max()), {}},
        {"half", 0.5, {}},
        {"whole double", 3.0, {}},
        {"negative zero", -0.0, {}},
        {"huge double", -1e300, {}},
        {"float becomes double", 0.25f, 0.25},
        {"empty data", QByteArray(""), {}},
        {"binary data", QByteArray("\x00\x84\x85\x86\xff", 5), {}},
        {"date with milliseconds", QDateTime(QDate(2007, 3, 4), QTime(5, 6, 7, 890), Qt::UTC), {}},
        {"date before 2001", QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC), {}},
        {"nested collections", nested, {}},
        {"string list", QStringList{QStringLiteral("a"), QStringLiteral("b")},
         QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
        {"colour", QColor(10, 20, 30, 40), {}},
        {"opaque colour", QColor(Qt::red), {}},
        {"nil", QVariant(), {}},
    };
}

class TypedStreamRoundTrip : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(TypedStreamRoundTrip, KeepsEveryValueTypeAndValue) {
    for (const RoundTrip& row : roundTrips()) {
        SCOPED_TRACE(row.name);
        const QByteArray data = TypedStreamWriter::archive(row.input, GetParam());
        Error error;
        const QVariant back = TypedStreamReader::unarchive(data, &error);
        ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
        const QVariant& expected = row.expected.isValid() ? row.expected : row.input;
        // QVariant compares numbers across types, so int 42 equals qint64 42. The type therefore
        // needs a check of its own.
        EXPECT_EQ(back.metaType(), expected.metaType()) << describe(back).toStdString();
        EXPECT_EQ(back, expected) << describe(back).toStdString();
    }
}

// Equality cannot test these two: -0.0 equals 0.0, and a NaN does not even equal itself. The sign
// bit and isnan are checked instead.
TEST_P(TypedStreamRoundTrip, KeepsNegativeZeroAndNotANumber) {
    const QVariant zero = TypedStreamReader::unarchive(TypedStreamWriter::archive(-0.0, GetParam()), nullptr);
    EXPECT_TRUE(std::signbit(zero.toDouble()));
    const QVariant nan = TypedStreamReader::unarchive(TypedStreamWriter::archive(std::nan(""), GetParam()), nullptr);
    EXPECT_TRUE(std::isnan(nan.toDouble()));
}

TEST_P(TypedStreamRoundTrip, KeepsAttributedTextWithFontsColoursAndSharedRuns) {
    QFont font;
    font.setFamily(QStringLiteral("Helvetica-Bold"));
    font.setPointSizeF(13.5);
    const QVariantMap bold{{QStringLiteral("NSFont"), font}, {QStringLiteral("NSColor"), QColor(Qt::blue)}};
    const QVariantMap plain{{QStringLiteral("NSUnderline"), qint64(1)}};
    AttributedText text;
    text.text = QStringLiteral("Bold plain bold 𝄞");
    // Run lengths count UTF-16 units and add up to the whole text: 5 for "Bold ", 6 for "plain "
    // and 7 for "bold 𝄞", whose last character takes two units. The first and third run share
    // their attributes.
    text.runs = {{5, bold}, {6, plain}, {7, bold}};
    const QByteArray data = TypedStreamWriter::archive(QVariant::fromValue(text), GetParam());
    Error error;
    const AttributedText back = TypedStreamReader::unarchive(data, &error).value<AttributedText>();
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_EQ(back.text, text.text);
    ASSERT_EQ(back.runs.size(), 3);
    EXPECT_EQ(back.runs[2].length, 7);
    const QFont backFont = back.attributesAt(0).value(QStringLiteral("NSFont")).value<QFont>();
    EXPECT_EQ(backFont.family(), QStringLiteral("Helvetica-Bold"));
    EXPECT_DOUBLE_EQ(backFont.pointSizeF(), 13.5);
    // Position 16 is the first unit of the final surrogate pair, in the third run (11 to 17),
    // whose attributes were read through a reference.
    EXPECT_EQ(back.attributesAt(16).value(QStringLiteral("NSColor")).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(back.runs[1].attributes, plain);
    // The shared attributes are written once.
    EXPECT_EQ(data.count("Helvetica-Bold"), 1);

    // Text without attributes has to compare equal as a whole, so the read must not change its
    // runs either.
    const AttributedText bare(QStringLiteral("no attributes"));
    const QVariant bareBack =
        TypedStreamReader::unarchive(TypedStreamWriter::archive(QVariant::fromValue(bare)), nullptr);
    EXPECT_EQ(bareBack.value<AttributedText>(), bare);
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, TypedStreamRoundTrip, ::testing::Values(ByteOrder::Big, ByteOrder::Little),
                         [](const auto& info) { return info.param == ByteOrder::Big ? "Big" : "Little"; });

// The signature itself tells the byte order: the little-endian stream starts with "streamtyped",
// the big-endian one with "typedstream". The system version 1000 is 0x03e8, so its bytes are e8 03
// in the first and 03 e8 in the second.
TEST(TypedStreamFormat, WritesTheClassicLayout) {
    // A string as the classic archiver lays it out on a little-endian machine.
    const QByteArray expected = QByteArray::fromHex("040b73747265616d747970656481e803"
                                                    "840140"                   // type "@"
                                                    "8484"                     // new object, new class
                                                    "84084e53537472696e6701"   // "NSString" version 1
                                                    "8484084e534f626a65637400" // "NSObject" version 0
                                                    "85"                       // end of the class chain
                                                    "84012b"                   // type "+"
                                                    "0568656c6c6f"             // 5 bytes "hello"
                                                    "86");                     // end of object
    EXPECT_EQ(TypedStreamWriter::archive(QStringLiteral("hello"), ByteOrder::Little).toHex(), expected.toHex());

    // Reads the hand-written bytes, not the writer's output, so an error made alike on both sides
    // would show. The class versions are asked for after the read, and NSNumber has none because
    // it does not occur in the stream.
    TypedStreamReader reader(expected);
    EXPECT_EQ(reader.decodeObject(), QVariant(QStringLiteral("hello")));
    EXPECT_EQ(reader.byteOrder(), ByteOrder::Little);
    EXPECT_EQ(reader.systemVersion(), 1000);
    EXPECT_EQ(reader.classVersion(QStringLiteral("NSString")), 1u);
    EXPECT_FALSE(reader.classVersion(QStringLiteral("NSNumber")).has_value());

    const QByteArray big = TypedStreamWriter::archive(QStringLiteral("hello"), ByteOrder::Big);
    EXPECT_TRUE(big.startsWith(QByteArray::fromHex("040b") + "typedstream" + QByteArray::fromHex("8103e8")));
}

// Three strings and the array share one NSObject, and the strings one NSString. Each name is
// spelled out at its first use and referred to by number afterwards.
TEST(TypedStreamFormat, SharesStringsAndClassesAcrossObjects) {
    const QVariantList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QByteArray data = TypedStreamWriter::archive(list);
    EXPECT_EQ(data.count("NSString"), 1);
    EXPECT_EQ(data.count("NSObject"), 1);
    EXPECT_EQ(TypedStreamReader::unarchive(data, nullptr), QVariant(list));
}

// canArchive looks inside collections, so one QPoint makes the whole list unfit. An invalid date
// has no archived form either, although its type does.
TEST(TypedStreamWriter, RejectsValuesWithoutAnArchivedForm) {
    EXPECT_TRUE(TypedStreamWriter::canArchive(QVariantMap{{QStringLiteral("k"), QVariantList{1, QColor(Qt::red)}}}));
    EXPECT_FALSE(TypedStreamWriter::canArchive(QVariantList{1, QPoint(1, 2)}));
    EXPECT_FALSE(TypedStreamWriter::canArchive(QDateTime()));
    try {
        TypedStreamWriter::archive(QVariantList{QPoint(1, 2)});
        // Reached if archive returns normally. FAIL records the failure and returns, so the catch
        // below cannot hide it.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), ExceptionName::InvalidArgument);
    }
}

} // namespace

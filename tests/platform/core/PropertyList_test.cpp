/*
 * Checks that values written as property list XML read back equal, that the reader accepts the
 * looser forms people write by hand, and that refused input gives an Error together with an empty
 * or invalid result. Accepted values go through roundTrip, which writes, reads and expects no
 * error on either side. Malformed documents sit in a table that one parameterised test runs
 * through. The error codes tell the cases apart: 3851 for a value that cannot be written, 3840 for
 * content that cannot be read, 260 for a file that is not there.
 */
#include "platform/core/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace wf;

namespace {

QByteArray plist(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// Uses EXPECT and not ASSERT because ASSERT returns without a value, which a function returning a
// QVariant does not allow. After a failed write the read therefore still runs, and both errors are
// reported.
QVariant roundTrip(const QVariant& value) {
    Error error;
    const QByteArray xml = PropertyList::write(value, &error);
    EXPECT_FALSE(error) << error.localizedDescription().toStdString();
    const QVariant back = PropertyList::read(xml, &error);
    EXPECT_FALSE(error) << error.localizedDescription().toStdString() << "\n" << xml.toStdString();
    return back;
}

} // namespace

TEST(PropertyList, RoundTripsEveryTypeNested) {
    const QDateTime date(QDate(2004, 2, 29), QTime(23, 59, 58), QTimeZone::utc());
    // The values sit at the edges of their types: the least and greatest qint64, the smallest
    // positive double, and bytes that start with a zero and so need an explicit length. The least
    // integer is written as a subtraction because its digits without the sign do not fit a long
    // long. The text ends in a carriage return, which an XML parser turns into a newline unless it
    // was written as a character reference.
    const QVariantMap value{
        {QStringLiteral("string"), QStringLiteral("a < b & \"c\" 'd' > é 😀 \n\ttabbed\r")},
        {QStringLiteral("empty string"), QString()},
        {QStringLiteral("integer"), qint64(-9223372036854775807LL - 1)},
        {QStringLiteral("max"), qint64(9223372036854775807LL)},
        {QStringLiteral("real"), 2.675},
        {QStringLiteral("tiny"), 5e-324},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("date"), date},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff binary", 10)},
        {QStringLiteral("empty data"), QByteArray()},
        {QStringLiteral("array"), QVariantList{qint64(1), QStringLiteral("two"), QVariantList{}, QVariantMap{}}},
        {QStringLiteral("dict"), QVariantMap{{QStringLiteral("k/with <odd> chars"), QVariantList{true}}}},
        {QString(), QStringLiteral("empty key")},
    };
    const QVariant back = roundTrip(value);
    EXPECT_EQ(back, QVariant(value));
    // Equality of QVariants converts between number types, so an int in place of a qint64 would
    // pass the comparison above. The types are therefore checked on their own.
    EXPECT_EQ(back.toMap().value(QStringLiteral("integer")).metaType(), QMetaType::fromType<qint64>());
    EXPECT_EQ(back.toMap().value(QStringLiteral("real")).metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(back.toMap().value(QStringLiteral("date")).toDateTime().timeSpec(), Qt::UTC);
}

TEST(PropertyList, ConvertsOtherQtTypesOnWrite) {
    // Plain ints, string lists, hashes, local-time dates and special reals come back in plist form.
    const QDateTime local(QDate(2020, 6, 1), QTime(12, 0), QTimeZone(3600));
    // An int and an unsigned int must both come back as qint64, and the hash as a map, since the
    // format has one integer and one dictionary form.
    QVariantHash hash{{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1U}};
    const QVariantMap back = roundTrip(QVariantMap{{QStringLiteral("int"), 7},
                                                   {QStringLiteral("list"), QStringList{QStringLiteral("x")}},
                                                   {QStringLiteral("hash"), hash},
                                                   {QStringLiteral("local"), local},
                                                   {QStringLiteral("ms"), local.addMSecs(250)},
                                                   {QStringLiteral("inf"), -std::numeric_limits<double>::infinity()},
                                                   {QStringLiteral("nan"), std::nan("")}})
                                 .toMap();
    EXPECT_EQ(back.value(QStringLiteral("int")), QVariant(qint64(7)));
    EXPECT_EQ(back.value(QStringLiteral("list")), QVariant(QVariantList{QStringLiteral("x")}));
    EXPECT_EQ(back.value(QStringLiteral("hash")),
              QVariant(QVariantMap{{QStringLiteral("a"), qint64(1)}, {QStringLiteral("b"), qint64(2)}}));
    // QDateTime compares instants, so this holds although the value comes back in UTC.
    EXPECT_EQ(back.value(QStringLiteral("local")).toDateTime(), local);
    // Noon at one hour ahead of UTC is 11:00 in UTC; the instant is kept and the offset is not.
    EXPECT_EQ(back.value(QStringLiteral("local")).toDateTime().time(), QTime(11, 0));
    // The 250 milliseconds must survive too, so writing whole seconds alone would fail here.
    EXPECT_EQ(back.value(QStringLiteral("ms")).toDateTime(), local.addMSecs(250));
    EXPECT_EQ(back.value(QStringLiteral("inf")).toDouble(), -std::numeric_limits<double>::infinity());
    // A NaN is unequal to itself, so a comparison with QVariant or double equality could not show
    // that it came back.
    EXPECT_TRUE(std::isnan(back.value(QStringLiteral("nan")).toDouble()));
}

TEST(PropertyList, WritesSortedKeysInClassicForm) {
    const QByteArray xml = PropertyList::write(
        QVariantMap{{QStringLiteral("zeta"), true}, {QStringLiteral("alpha"), 1}, {QStringLiteral("Mid"), 1.5}});
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(xml.contains("<plist version=\"1.0\">"));
    const qsizetype mid = xml.indexOf("<key>Mid</key>"), alpha = xml.indexOf("<key>alpha</key>"),
                    zeta = xml.indexOf("<key>zeta</key>");
    // Checking the first position is enough: a missing key gives -1, which would break one of the
    // two comparisons that follow. The order is by character code, so the capital M of "Mid" comes
    // before the small a of "alpha".
    ASSERT_GE(mid, 0);
    EXPECT_LT(mid, alpha);
    EXPECT_LT(alpha, zeta);
    EXPECT_TRUE(xml.contains("<true/>"));
    EXPECT_TRUE(xml.contains("<real>1.5</real>"));
}

TEST(PropertyList, ReadsHandWrittenFormsWithDoctypeAndComments) {
    // Gathers forms the reader must take: blanks around a number, base64 broken over lines, named
    // and numeric character references, an empty pair of tags in place of a self-closing one, an
    // exponent, a plus sign, and text split by a comment and a CDATA section.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"http://example.com/p.dtd\">\n"
                           "<!-- leading comment -->\n"
                           "<plist version=\"1.0\"><dict>\n"
                           "  <key>n</key> <integer> 42 </integer>\n"
                           "  <key>d</key> <data>\n  aGVs\n  bG8=\n  </data>\n"
                           "  <key>e</key> <string>&lt;&amp;&gt;&quot;&apos;&#65;&#x1F600;</string>\n"
                           "  <key>t</key> <true></true>\n"
                           "  <key>r</key> <real>-1e3</real>\n"
                           "  <key>s</key> <string><!-- c -->x<![CDATA[<y>]]></string>\n"
                           "  <key>n</key> <integer>+7</integer>\n"
                           "</dict></plist>";
    Error error;
    const QVariantMap map = PropertyList::read(xml, &error).toMap();
    ASSERT_FALSE(error) << error.localizedDescription().toStdString();
    EXPECT_EQ(map.value(QStringLiteral("n")), QVariant(qint64(7))); // a repeated key: the last wins
    EXPECT_EQ(map.value(QStringLiteral("d")).toByteArray(), QByteArray("hello"));
    // The references &#65; and &#x1F600; give "A" and the emoji, which lies above U+FFFF and so
    // takes two QChars.
    EXPECT_EQ(map.value(QStringLiteral("e")).toString(), QStringLiteral("<&>\"'A😀"));
    EXPECT_EQ(map.value(QStringLiteral("t")), QVariant(true));
    EXPECT_EQ(map.value(QStringLiteral("r")).toDouble(), -1000.0);
    // The comment vanishes and the CDATA text joins what precedes it, with its angle brackets
    // taken literally.
    EXPECT_EQ(map.value(QStringLiteral("s")).toString(), QStringLiteral("x<y>"));
}

TEST(PropertyList, RefusesValuesItCannotWrite) {
    // Each value has no form in a plist: an invalid variant, alone or inside a list, a type
    // without an element, an invalid date, an integer above the qint64 range, control characters
    // that XML 1.0 forbids, in a text and in a key, and half of a surrogate pair.
    const QVariant cases[] = {
        QVariant(),
        QVariantList{QVariant()},
        QVariant::fromValue(QSize(1, 2)),
        QVariant(QDateTime()),
        QVariant(std::numeric_limits<quint64>::max()),
        QVariant(QStringLiteral("bell \a")),
        QVariantMap{{QStringLiteral("key\x01"), 1}},
        QVariant(QString(QChar(0xD800))),
    };
    for (const QVariant& value : cases) {
        Error error;
        // The result must be empty even when the bad value is nested, so that a caller never
        // stores half a document.
        EXPECT_TRUE(PropertyList::write(value, &error).isEmpty()) << value.typeName();
        EXPECT_EQ(error.domain, QStringLiteral("NSCocoaErrorDomain"));
        EXPECT_EQ(error.code, 3851);
    }
}

TEST(PropertyList, DepthIsBoundedBothWays) {
    QVariant deep = QStringLiteral("leaf");
    // MaxDepth - 1 lists around the leaf make MaxDepth levels, as the leaf counts as one. The
    // extra list further down makes one level too many.
    for (int i = 0; i < PropertyList::MaxDepth - 1; ++i)
        deep = QVariantList{deep};
    EXPECT_EQ(roundTrip(deep), deep); // exactly at the bound

    Error error;
    EXPECT_TRUE(PropertyList::write(QVariantList{deep}, &error).isEmpty());
    EXPECT_EQ(error.code, 3851);
}

// One row of the table. The description also becomes the test's name, so it must stay unique once
// its punctuation is replaced.
struct Malformed {
    const char* what;
    QByteArray xml;
    int line; // the line the error names; 0 = not checked
};

class PropertyListMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(PropertyListMalformed, FailsWithErrorNamingTheLine) {
    const Malformed& c = GetParam();
    Error error;
    const QVariant value = PropertyList::read(c.xml, &error);
    EXPECT_FALSE(value.isValid());
    EXPECT_EQ(error.domain, QStringLiteral("NSCocoaErrorDomain"));
    EXPECT_EQ(error.code, 3840);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("line ")))
        << error.localizedDescription().toStdString();
    if (c.line)
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("line %1:").arg(c.line)))
            << error.localizedDescription().toStdString();
}

// Opens and closes the same number of arrays, so the XML is well formed and only its depth can
// make it fail: nested(2) holds one empty array inside another.
QByteArray nested(int levels) {
    return plist(QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels));
}

// Entity a is 10 letters and each of the seven after it repeats the one before ten times, so
// expanding &h; in full would give 10^8 letters from a very short document. The reader has to
// refuse it with an ordinary error.
const QByteArray billionLaughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n"
                                 " <!ENTITY a \"aaaaaaaaaa\">\n"
                                 " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                                 " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                                 " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
                                 " <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
                                 " <!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
                                 " <!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
                                 " <!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n"
                                 "]>\n<plist version=\"1.0\"><string>&h;</string></plist>";

INSTANTIATE_TEST_SUITE_P(
    Table, PropertyListMalformed,
    ::testing::Values(
        Malformed{"empty", "", 0}, Malformed{"not xml", "hello", 0},
        Malformed{"truncated", plist("<dict><key>a</key><string>b</str").left(60), 0},
        Malformed{"unclosed tag", "<plist version=\"1.0\">\n<array>\n<string>x</string>\n</plist>", 4},
        Malformed{"mismatched tag", plist("<string>x</integer>"), 0},
        Malformed{"wrong root", "<?xml version=\"1.0\"?>\n<dict></dict>", 2},
        Malformed{"two roots", plist("<true/>") + "<plist><true/></plist>", 0}, Malformed{"empty plist", plist(""), 0},
        Malformed{"two values", plist("<true/><false/>"), 0},
        Malformed{"text after root", plist("<true/>") + "junk", 0},
        Malformed{"unknown element", plist("<float>1</float>"), 0},
        Malformed{"bad base64", plist("<data>@@@@</data>"), 0},
        Malformed{"base64 with non-ascii", plist("<data>aGVs\xc3\xa9</data>"), 0},
        Malformed{"bad integer", plist("<integer>12abc</integer>"), 0},
        Malformed{"empty integer", plist("<integer></integer>"), 0},
        Malformed{"integer overflow", plist("<integer>9223372036854775808</integer>"), 0},
        Malformed{"bad real", plist("<real>1.5.5</real>"), 0},
        Malformed{"date without zone", plist("<date>2004-02-29T10:00:00</date>"), 0},
        Malformed{"bad date", plist("<date>2004-02-30T10:00:00Z</date>"), 0},
        Malformed{"true with content", plist("<true>yes</true>"), 0},
        Malformed{"element in string", plist("<string>a<b/>c</string>"), 0},
        Malformed{"dict value without key", plist("<dict><string>x</string></dict>"), 0},
        Malformed{"dict key without value", plist("<dict><key>x</key></dict>"), 0},
        Malformed{"text in array", plist("<array>stray</array>"), 0},
        Malformed{"undeclared entity", plist("<string>&nbsp;</string>"), 0},
        Malformed{"deep nesting 10000", nested(10000), 0},
        Malformed{"one past the depth bound", nested(PropertyList::MaxDepth + 1), 0},
        Malformed{"external entity",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n <!ENTITY x SYSTEM \"file:///etc/passwd\">\n]>\n"
                  "<plist version=\"1.0\"><string>&x;</string></plist>",
                  0},
        Malformed{
            "parameter entity",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n <!ENTITY % p SYSTEM \"http://example.com/x\">\n %p;\n]>\n"
            "<plist version=\"1.0\"><string>x</string></plist>",
            0},
        Malformed{"billion laughs", billionLaughs, 0}),
    [](const ::testing::TestParamInfo<Malformed>& info) {
        std::string name;
        // GoogleTest allows only letters, digits and underscores here, so "base64 with non-ascii"
        // becomes "base64_with_non_ascii". The cast is needed because std::isalnum is undefined
        // for negative char values.
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(PropertyList, ReadFileReportsThePath) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.plist"));
    const QString bad = dir.filePath(QStringLiteral("bad.plist"));
    {
        // Both files close at the end of this block, which flushes them before they are read by
        // path.
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(PropertyList::write(QVariantList{qint64(1)}));
        QFile b(bad);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("<plist>\n<array>");
    }
    Error error;
    EXPECT_EQ(PropertyList::readFile(good, &error), QVariant(QVariantList{qint64(1)}));
    EXPECT_FALSE(error);

    // The same Error serves all the calls from here on, so each failure must replace what the one
    // before left in it.
    EXPECT_FALSE(PropertyList::readFile(bad, &error).isValid());
    EXPECT_EQ(error.code, 3840);
    // The path is given twice: under its key for code, and within the message for the person
    // reading it.
    EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath).toString(), bad);
    EXPECT_TRUE(error.localizedDescription().contains(bad));

    const QString missing = dir.filePath(QStringLiteral("missing.plist"));
    EXPECT_FALSE(PropertyList::readFile(missing, &error).isValid());
    EXPECT_EQ(error.domain, QStringLiteral("NSCocoaErrorDomain"));
    EXPECT_EQ(error.code, 260);
    EXPECT_EQ(error.userInfo.value(ErrorKey::FilePath).toString(), missing);

    // A path starting with ":/" names a Qt resource; a missing one must give the same code as a
    // missing file on disk.
    EXPECT_FALSE(PropertyList::readFile(QStringLiteral(":/no/such/resource.plist"), &error).isValid());
    EXPECT_EQ(error.code, 260);
}

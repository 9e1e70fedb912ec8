/*
 * Tests how StringsTable parses text of quoted keys and values and looks the entries up. Most
 * cases hand text straight to parse, and a log capture opened before the parse collects the
 * warnings it causes. The parameterized cases put one broken entry beside two good ones and expect
 * parsing to warn and go on. The last test goes through named and localizedString, where an
 * unknown table or key gives back the key.
 */
#include "platform/core/Log.h"
#include "platform/core/StringsTable.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace wf;

TEST(StringsTable, ReadsEntriesCommentsAndEscapes) {
    const QByteArray text = "/* A header\n   over lines */\n"
                            "\"Save\" = \"Sichern\";\n"
                            "// a line comment with \"quotes\" = \"x\";\n"
                            "\"Quote \\\"%@\\\"\"=\"\\\"%@\\\" \\\\ done\";   /* trailing */\n"
                            "\"Lines\" = \"one\\ntwo\\tthree\\r\";\n"
                            "\"Unicode\" = \"\\U00e9 \\u20AC \\UD83D\\UDE00\";\n"
                            "\"Multi\nline\" =\n  \"value\non two\";\n"
                            "\"Empty\" = \"\";\n"
                            "\"Save\" = \"Speichern\";\n";
    log::Capture capture;
    const StringsTable table = StringsTable::parse(text, QStringLiteral("Test"));
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(QLatin1Char('\n')).toStdString();
    const QHash<QString, QString> expected{
        {QStringLiteral("Save"), QStringLiteral("Speichern")},
        {QStringLiteral("Quote \"%@\""), QStringLiteral("\"%@\" \\ done")},
        {QStringLiteral("Lines"), QStringLiteral("one\ntwo\tthree\r")},
        {QStringLiteral("Unicode"), QStringLiteral("é € 😀")},
        {QStringLiteral("Multi\nline"), QStringLiteral("value\non two")},
        {QStringLiteral("Empty"), QString()},
    };
    EXPECT_EQ(table.entries(), expected);
    // QString() compares equal to an empty string, so contains is what tells a key with an empty
    // value from an absent one.
    EXPECT_TRUE(table.contains(QStringLiteral("Empty")));
    EXPECT_EQ(table.lookup(QStringLiteral("Empty")), QString());
    EXPECT_FALSE(table.contains(QStringLiteral("Absent")));
    EXPECT_EQ(table.lookup(QStringLiteral("Absent")), QStringLiteral("Absent"));
}

// The encoders write no byte order mark by default, so the marks are put in front by hand. The
// first case has none and must be read as UTF-8.
TEST(StringsTable, DecodesByByteOrderMark) {
    const QString source = QStringLiteral("\"Währung\" = \"Currency €\";\n");
    const QByteArray utf8 = source.toUtf8();
    QByteArray le = QStringEncoder(QStringEncoder::Utf16LE)(source);
    QByteArray be = QStringEncoder(QStringEncoder::Utf16BE)(source);
    const QByteArray cases[] = {utf8, "\xEF\xBB\xBF" + utf8, "\xFF\xFE" + le, "\xFE\xFF" + be};
    for (const QByteArray& bytes : cases) {
        const StringsTable table = StringsTable::parse(bytes);
        EXPECT_EQ(table.lookup(QStringLiteral("Währung")), QStringLiteral("Currency €")) << bytes.toHex().toStdString();
        EXPECT_EQ(table.entries().size(), 1);
    }
}

// One row of broken input. Good entries map a letter to its upper case, warnedLine counts from 1,
// and keptKeys must be listed in sorted order because the test sorts the table's keys before
// comparing.
struct BadEntry {
    const char* what;
    QByteArray text;
    int warnedLine;
    QStringList keptKeys;
};

class StringsTableBadEntry : public ::testing::TestWithParam<BadEntry> {};

TEST_P(StringsTableBadEntry, WarnsWithTableAndLineAndKeepsTheGoodEntries) {
    const BadEntry& c = GetParam();
    log::Capture capture;
    const StringsTable table = StringsTable::parse(c.text, QStringLiteral("Broken"));
    // Exactly one line shows that recovery causes no follow-up warnings. The assert also protects
    // first(), which needs a non-empty list.
    ASSERT_EQ(capture.lines().size(), 1) << capture.lines().join(QLatin1Char('\n')).toStdString();
    const QString line = capture.lines().first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Warning: "))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Broken"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("line %1:").arg(c.warnedLine))) << line.toStdString();
    QStringList keys = table.entries().keys();
    keys.sort();
    EXPECT_EQ(keys, c.keptKeys);
    for (const QString& key : keys)
        EXPECT_EQ(table.lookup(key), key.toUpper());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringsTableBadEntry,
    ::testing::Values(
        BadEntry{"missing semicolon", "\"a\" = \"A\";\n\"b\" = \"B\"\n\"c\" = \"C\";\n", 2, {"a", "c"}},
        BadEntry{"missing equals", "\"a\" = \"A\";\n\"b\" \"B\";\n\"c\" = \"C\";\n", 2, {"a", "c"}},
        BadEntry{"missing value", "\"a\" = \"A\";\n\"b\" = ;\n\"c\" = \"C\";\n", 2, {"a", "c"}},
        BadEntry{"unquoted key", "\"a\" = \"A\";\nb = \"B\";\n\"c\" = \"C\";\n", 2, {"a", "c"}},
        BadEntry{"bad unicode escape", "\"a\" = \"A\";\n\"b\" = \"\\UZZ\";\n\"c\" = \"C\";\n", 2, {"a", "c"}},
        BadEntry{"unterminated string at the end", "\"a\" = \"A\";\n\"c\" = \"C\";\n\"b\" = \"B;\n", 3, {"a", "c"}},
        BadEntry{"unterminated comment", "\"a\" = \"A\";\n\"c\" = \"C\";\n/* open\n\"b\" = \"B\";\n", 3, {"a", "c"}},
        BadEntry{"nothing after the key at the end", "\"a\" = \"A\";\n\"c\" = \"C\";\n\"b\"", 3, {"a", "c"}}),
    [](const ::testing::TestParamInfo<BadEntry>& info) {
        // gtest allows letters, digits and underscores in these names, so "missing equals" becomes
        // "missing_equals". The cast is needed because isalnum is undefined for negative char
        // values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(StringsTable, MissingNamedTableIsEmptyAndCached) {
    // Holding the reference lets the next call be compared by address, which shows that even an
    // empty table is stored.
    const StringsTable& table = StringsTable::named(QStringLiteral("NoSuchTable"));
    EXPECT_TRUE(table.entries().isEmpty());
    EXPECT_EQ(&StringsTable::named(QStringLiteral("NoSuchTable")), &table);
    EXPECT_EQ(localizedString(QStringLiteral("Cancel"), QStringLiteral("NoSuchTable")), QStringLiteral("Cancel"));
    EXPECT_EQ(localizedString(QStringLiteral("Key")), QStringLiteral("Key"));
    EXPECT_TRUE(StringsTable::named(QStringLiteral("../strings/NoSuchTable")).entries().isEmpty());
}

/*
 * Checks how the columns of a delimited file get the attributes they are read into. attributeMenu
 * offers the attributes of a relation, namedFromTitles fills empty columns from the file's title
 * row, movedColumn reorders them, and readerAttributes gives the resulting keys by field position.
 * encodeLayout and decodeLayout store such a list and bring it back, with titles looked up again
 * from the keys. The functions take and return lists by value, so a test carries a changed list on
 * by assigning the result.
 */
#include "translators/DelimitedText.h"
#include "translators/ImportColumns.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::ImportColumns;

namespace {

// Answers an empty string for a key the menu lacks, so the tests can check for a missing attribute
// by the title alone.
QString titleOfKey(const QList<ImportAttributeItem>& menu, const QString& key) {
    for (const ImportAttributeItem& item : menu)
        if (item.key == key)
            return item.title;
    return {};
}

} // namespace

TEST(ImportColumnsMenu, NoneThenTheRelationsAttributesWithUsedOnesDisabled) {
    const QList<ImportAttributeItem> menu = attributeMenu(QStringLiteral("accounts"), {});
    ASSERT_GT(menu.size(), 2);
    EXPECT_TRUE(menu.first().key.isEmpty());
    const QString nameTitle = titleOfKey(menu, QStringLiteral("name"));
    EXPECT_EQ(nameTitle, QStringLiteral("Name"));
    EXPECT_FALSE(titleOfKey(menu, QStringLiteral("accountNumber")).isEmpty());
    for (const ImportAttributeItem& item : menu) {
        EXPECT_TRUE(item.enabled) << item.title.toStdString();
        EXPECT_FALSE(item.title.isEmpty()) << item.key.toStdString();
    }
    // The first column already uses "name" and the second is set to None. None stays enabled for
    // further columns, since several may be left unread, while an attribute in use is greyed out.
    const QList<ImportAttributeItem> used =
        attributeMenu(QStringLiteral("accounts"), {{60, nameTitle, "name"}, {60, menu.first().title, QString()}});
    for (const ImportAttributeItem& item : used)
        EXPECT_EQ(item.enabled, item.key != QLatin1String("name")) << item.title.toStdString();
    // An unknown relation offers only "None".
    EXPECT_EQ(attributeMenu(QStringLiteral("nothing"), {}).size(), 1);
}

TEST(ImportColumnsTitles, TitleRowNamesEmptyColumnsIgnoringCaseAndMovesHandAttributesOn) {
    const QString relation = QStringLiteral("accounts");
    QList<ImportColumnInfo> columns = resetColumns(3, 300);
    ASSERT_EQ(columns.size(), 3);
    // The width of 300 is shared evenly: three columns of 100.
    EXPECT_FLOAT_EQ(columns[0].width, 100);
    const QList<ImportAttributeItem> menu = attributeMenu(relation, columns);
    const QString numberTitle = titleOfKey(menu, QStringLiteral("accountNumber"));
    columns[2].identifier = QStringLiteral("name"); // chosen before: left alone
    columns[2].title = QStringLiteral("Name");
    columns = namedFromTitles(columns, {" NAME ", numberTitle.toUpper(), "whatever"}, menu);
    // " NAME " matches after trimming and without regard to case. Column 2 already held "name" and
    // keeps it, so the same key stands twice: filling from titles does not look for duplicates.
    EXPECT_EQ(readerAttributes(columns), QStringList({"name", "accountNumber", "name"}));
    EXPECT_EQ(columns[1].title, numberTitle);
    // Titles that name nothing and records shorter than the columns leave columns empty.
    EXPECT_EQ(readerAttributes(namedFromTitles(resetColumns(3, 300), {"bogus"}, menu)), QStringList({"", "", ""}));

    // Dragging the first column to the end: field 0 is now read into what column 1 carried.
    const QList<ImportColumnInfo> moved = movedColumn(columns, 0, 2);
    EXPECT_EQ(readerAttributes(moved), QStringList({"accountNumber", "name", "name"}));
    // A target past the last column leaves the list as it was.
    EXPECT_EQ(movedColumn(columns, 0, 7), columns);
}

TEST(ImportColumnsLimits, WideRecordsCappedRowsAndStoredLayouts) {
    // The cap keeps a broken file with one enormous record from making a column for each of its
    // fields.
    EXPECT_EQ(resetColumns(100000, 1000).size(), MaxColumns);
    EXPECT_TRUE(resetColumns(0, 1000).isEmpty());
    // With a title row one record is not data, so 5 records show 4 rows; the count stops at 0
    // instead of going to -1 for an empty file.
    EXPECT_EQ(previewRowCount(0, true), 0);
    EXPECT_EQ(previewRowCount(1, true), 0);
    EXPECT_EQ(previewRowCount(5, true), 4);
    EXPECT_EQ(previewRowCount(5, false), 5);

    const QList<ImportColumnInfo> layout{{80, "Name", "name"}, {70, "Gone", "noSuchKey"}, {60, "None", ""}};
    // Starts at -1 so that the 1 checked below must have been written by decodeLayout.
    int unknown = -1;
    const QList<ImportColumnInfo> loaded = decodeLayout(encodeLayout(layout), QStringLiteral("accounts"), &unknown);
    EXPECT_EQ(unknown, 1);
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0], layout[0]);
    // A key the relation does not know turns into None but the column keeps its place and its
    // width of 70, so the columns after it still line up with their fields. The third column had
    // no key from the start and is not counted as unknown.
    EXPECT_TRUE(loaded[1].identifier.isEmpty());
    EXPECT_EQ(loaded[1].title, QStringLiteral("None"));
    EXPECT_FLOAT_EQ(loaded[1].width, 70);
    EXPECT_TRUE(decodeLayout(QVariant(QStringLiteral("not a list")), QStringLiteral("accounts"), &unknown).isEmpty());
}

TEST(ImportColumnsTitles, EveryAttributeOfEveryRelationHasATitleWrittenForPeople) {
    // A key name left on screen: camel case, a single letter standing alone, an acronym split into letters.
    const QRegularExpression keyLike(QStringLiteral("[a-z][A-Z]|\\b[A-Z] [A-Z]\\b|^[a-z]"));
    for (const char* relation : {"accounts", "currencies", "entries"}) {
        const QStringList keys = attributesForRelation(QString::fromLatin1(relation));
        ASSERT_FALSE(keys.isEmpty()) << relation;
        // Each from the one table of titles, none made up from its key.
        const QString recordClass = DelimitedText::recordClassForRelation(QString::fromLatin1(relation));
        // A missing step in these nested maps gives an empty map and finally an empty string, so a
        // key without a title fails the check below by name.
        const QVariantMap named =
            DelimitedText::scriptTerminology()["Classes"].toMap()[recordClass].toMap()["Attributes"].toMap();
        for (const QString& key : keys)
            EXPECT_FALSE(named[key].toMap()["Name"].toString().isEmpty()) << relation << " " << key.toStdString();
        // Titles must differ within one relation, as they are all a user sees in the menu. The set
        // is new for each relation, so two relations may share a title.
        QSet<QString> seen;
        for (const ImportAttributeItem& item : attributeMenu(QString::fromLatin1(relation), {})) {
            EXPECT_FALSE(item.title.isEmpty()) << relation << " " << item.key.toStdString();
            EXPECT_FALSE(item.title.contains(keyLike)) << relation << ": " << item.title.toStdString();
            EXPECT_FALSE(item.title.contains(QLatin1Char('%')));
            EXPECT_FALSE(seen.contains(item.title)) << "two attributes read the same: " << item.title.toStdString();
            seen.insert(item.title);
        }
    }
    // The same key "ofxID" has one title for accounts and another for entries, so a title cannot
    // be looked up from the key alone.
    const struct {
        const char *relation, *key, *title;
    } named[] = {{"accounts", "ofxID", "Online Account ID"},
                 {"accounts", "ofxBankID", "Bank ID"},
                 {"entries", "refNum", "Reference Number"},
                 {"entries", "ofxID", "Online Transaction ID"},
                 {"currencies", "decimalPlaces", "Decimal Places"}};
    for (const auto& n : named)
        EXPECT_EQ(titleForAttribute(QString::fromLatin1(n.key), QString::fromLatin1(n.relation)),
                  QString::fromUtf8(n.title));
    // A layout stored by an older version shows today's title.
    const QList<ImportColumnInfo> loaded =
        decodeLayout(QVariantList{QVariantMap{{"width", 80}, {"title", "Ofx I D"}, {"identifier", "ofxID"}}},
                     QStringLiteral("accounts"), nullptr);
    // The stored title is dropped in favour of the one for the key. The null pointer shows that a
    // caller may do without the count of unknown keys.
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].title, QStringLiteral("Online Account ID"));
}

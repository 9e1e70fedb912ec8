/*
 * Checks two ways of keeping a typed value as text in a UserDefaultsValue record. The record's own
 * setObjectValue and objectValue use kind names such as "integer" and "real", while the static
 * functions of ManagedObjectUserDefaults use class names such as "NSNumber" and find the record
 * through its owner, a key and a domain. Neither reads the other's number names: each logs the
 * unknown one and gives an invalid QVariant. The table-driven tests pin what a round trip keeps or
 * loses; the later ones cover replacing, removing, refusing and saving. Each test builds its own
 * LedgerBooks, so nothing carries over between them.
 */
#include "model/ManagedObjectUserDefaults.h"
#include "support/LedgerBooks.h"

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "support/TemporaryDocument.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace wf {
namespace {

using test::LedgerBooks;
using test::TemporaryDocument;
using UD = ManagedObjectUserDefaults;

// Whole seconds on purpose: the settings encoding drops fractions, so this value can come back
// equal.
const QDateTime March15 = QDateTime(QDate(2007, 3, 15), QTime(17, 0, 0), Qt::UTC);

// One row for the record's own encoding. A null text skips the check of the stored text, as the
// date row does; an empty text, as in the nil row, is still checked.
struct ByKindCase {
    const char* name;
    QVariant value;
    const char* type;
    const char* text;
    // Differs from value where the encoding loses the type: true is stored as "1" and comes back
    // as the int 1.
    QVariant readBack;
};

class RecordEncoding : public ::testing::TestWithParam<ByKindCase> {};

TEST_P(RecordEncoding, WritesKindAndTextAndReadsBack) {
    LedgerBooks books;
    auto* record = books.context->insert<UserDefaultsValue>(UserDefaultsValue::EntityName);
    const ByKindCase& c = GetParam();
    record->setObjectValue(c.value);
    EXPECT_EQ(record->type(), QString::fromLatin1(c.type));
    if (c.text)
        EXPECT_EQ(record->value(), QString::fromUtf8(c.text));
    const QVariant back = record->objectValue();
    // Compared apart from the value because QVariant's == converts between numeric types: an int 3
    // and a double 3.0 are equal to it, so a changed read type would slip through.
    EXPECT_EQ(back.metaType(), c.readBack.metaType());
    EXPECT_EQ(back, c.readBack);
}

// The value decides the kind, not its C++ type: the double 3.0 is written as integer "3" and reads
// as an int, while 2.5 is written as real and reads as a float. Nil does not come back as nil: it
// is stored as an empty string and reads as a valid QVariant holding an empty QString.
INSTANTIATE_TEST_SUITE_P(ByKind, RecordEncoding,
                         ::testing::Values(ByKindCase{"yes", QVariant(true), "integer", "1", QVariant(1)},
                                           ByKindCase{"wholeDouble", QVariant(3.0), "integer", "3", QVariant(3)},
                                           ByKindCase{"negativeInt", QVariant(-42), "integer", "-42", QVariant(-42)},
                                           ByKindCase{"fraction", QVariant(2.5), "real", "2.5",
                                                      QVariant::fromValue(2.5f)},
                                           ByKindCase{"tenth", QVariant(0.1), "real", "0.1", QVariant::fromValue(0.1f)},
                                           ByKindCase{"nil", QVariant(), "string", "", QVariant(QString())},
                                           ByKindCase{"text", QVariant(QStringLiteral("Ledger A")), "string",
                                                      "Ledger A", QVariant(QStringLiteral("Ledger A"))},
                                           ByKindCase{"date", QVariant(March15), "date", nullptr, QVariant(March15)}),
                         [](const auto& info) { return std::string(info.param.name); });

// "NSNumber" is a type the settings functions write, yet the record's own decoder does not know
// it, even with a readable "5" as its text.
TEST(RecordEncoding, UnknownKindLogsAndReadsNil) {
    LedgerBooks books;
    auto* record = books.context->insert<UserDefaultsValue>(UserDefaultsValue::EntityName);
    record->setValue(QStringLiteral("5"));
    record->setType(QStringLiteral("NSNumber"));
    log::Capture capture;
    EXPECT_FALSE(record->objectValue().isValid());
    EXPECT_TRUE(capture.contains(QStringLiteral("Debug: Unsupported user defaults value type: NSNumber")));
}

// One row for the settings encoding, where type is a class name. The stored text is not part of
// the row.
struct ByClassCase {
    const char* name;
    QVariant value;
    const char* type;
    QVariant readBack;
};

class SettingRoundTrip : public ::testing::TestWithParam<ByClassCase> {};

TEST_P(SettingRoundTrip, ReadsBackWhatTheEncodingKeeps) {
    LedgerBooks books;
    const ByClassCase& c = GetParam();
    UD::setUserDefaultsValue(books.library, c.value, QStringLiteral("k"), QStringLiteral("Pane"));
    // Must stop the test on failure, since first() on an empty collection is not valid.
    ASSERT_EQ(books.library->defaultValues().size(), 1);
    EXPECT_EQ(books.library->defaultValues().first()->type(), QString::fromLatin1(c.type));
    const QVariant back = UD::userDefaultsValueForKey(books.library, QStringLiteral("k"), QStringLiteral("Pane"));
    // Only values are compared here, not metatypes, so a change of numeric type alone would not
    // fail this line.
    EXPECT_EQ(back, c.readBack) << back.toString().toStdString();
}

// The comma inside the title shows that a string within a dictionary survives with its separator
// characters intact.
const QVariantMap Layout{{QStringLiteral("width"), qint64(640)}, {QStringLiteral("title"), QStringLiteral("A, B")}};

// Numbers pass through a float, whose significand has 24 bits: 16777217 is 2^24 + 1 and comes back
// as 16777216. Dates lose their 750 ms. Array elements come back as strings, so {1, 2.5} reads as
// "1" and "2.5", and an empty array reads as a list of one empty string.
INSTANTIATE_TEST_SUITE_P(
    ByClass, SettingRoundTrip,
    ::testing::Values(ByClassCase{"string", QStringLiteral("exact, text"), "NSString", QStringLiteral("exact, text")},
                      ByClassCase{"yes", true, "NSNumber", QVariant::fromValue(1.0f)},
                      ByClassCase{"tenthAsFloat", 0.1, "NSNumber", QVariant::fromValue(0.1f)},
                      ByClassCase{"beyondFloatInteger", qint64(16777217), "NSNumber", QVariant::fromValue(16777216.0f)},
                      ByClassCase{"dateDropsFraction", QDateTime(QDate(2007, 3, 15), QTime(17, 0, 0, 750), Qt::UTC),
                                  "NSDate", QDateTime(QDate(2007, 3, 15), QTime(17, 0, 0), Qt::UTC)},
                      ByClassCase{"emptyArray", QVariantList{}, "NSArray", QVariantList{QString()}},
                      ByClassCase{"arrayOfNumbers", QVariantList{1, 2.5}, "NSArray",
                                  QVariantList{QStringLiteral("1"), QStringLiteral("2.5")}},
                      ByClassCase{"dictionary", Layout, "NSDictionary", Layout}),
    [](const auto& info) { return std::string(info.param.name); });

// The digits depend on the time zone of the machine, so only the shape of the text is matched.
TEST(SettingDateText, IsTheStandardDescriptionInLocalTime) {
    const QString text = UD::dateDescription(March15);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4}$)")).match(text).hasMatch())
        << text.toStdString();
    // 12:00 at -0500 is 17:00 UTC. QDateTime compares instants, so this holds whatever zone the
    // parsed value is expressed in.
    EXPECT_EQ(UD::dateFromDescription(QStringLiteral("2007-03-15 12:00:00 -0500")), March15);
    EXPECT_FALSE(UD::dateFromDescription(QStringLiteral("15/03/2007")).isValid());
}

TEST(Settings, SecondWriteReplacesValueInTheSameRecord) {
    LedgerBooks books;
    UD::setUserDefaultsValue(books.library, QStringLiteral("one"), QStringLiteral("k"), QStringLiteral("D"));
    // The new value also changes class, from string to number, so the record's type has to be
    // replaced along with its text.
    UD::setUserDefaultsValue(books.library, 2, QStringLiteral("k"), QStringLiteral("D"));
    ASSERT_EQ(books.library->defaultValues().size(), 1);
    EXPECT_EQ(UD::userDefaultsValueForKey(books.library, QStringLiteral("k"), QStringLiteral("D")).toInt(), 2);
}

TEST(Settings, NilDomainIsADomainOfItsOwn) {
    LedgerBooks books;
    const QString key = QStringLiteral("DocumentPassword");
    // QString() is null, and QString's == holds null and empty to be equal. A lookup comparing
    // domains by == alone would return this record for the empty domain probed below.
    UD::setUserDefaultsValue(books.library, QStringLiteral("no domain"), key, QString());
    UD::setUserDefaultsValue(books.library, QStringLiteral("window"), key, QStringLiteral("AccountingLibraryWindow"));
    EXPECT_EQ(books.library->defaultValues().size(), 2);
    EXPECT_EQ(UD::userDefaultsValueForKey(books.library, key, QString()).toString(), QStringLiteral("no domain"));
    EXPECT_EQ(UD::userDefaultsValueForKey(books.library, key, QStringLiteral("AccountingLibraryWindow")).toString(),
              QStringLiteral("window"));
    EXPECT_FALSE(UD::userDefaultsValueForKey(books.library, key, QStringLiteral("Other")).isValid());
    // An empty domain is a domain, not the absence of one.
    EXPECT_FALSE(UD::userDefaultsValueForKey(books.library, key, QStringLiteral("")).isValid());
    // A null domain selects the records that have none; it does not mean records of every domain,
    // which would give 2 here.
    EXPECT_EQ(UD::defaultValuesForDomain(books.library, QString()).size(), 1);
}

TEST(Settings, NilRemovesTheRecordFromOwnerAndContext) {
    LedgerBooks books;
    UD::setUserDefaultsValue(books.library, QStringLiteral("x"), QStringLiteral("k"), QStringLiteral("D"));
    // Fetched before the removal, because afterwards the owner no longer lists the record and
    // isDeleted() could not be asked of it.
    UserDefaultsValue* record = books.library->defaultValues().first();
    UD::setUserDefaultsValue(books.library, QVariant(), QStringLiteral("k"), QStringLiteral("D"));
    EXPECT_TRUE(books.library->defaultValues().isEmpty());
    EXPECT_TRUE(record->isDeleted());
    EXPECT_FALSE(UD::userDefaultsValueForKey(books.library, QStringLiteral("k"), QStringLiteral("D")).isValid());
    // Removing what is not there changes nothing.
    UD::setUserDefaultsValue(books.library, QVariant(), QStringLiteral("k"), QStringLiteral("D"));
}

TEST(Settings, OwnerWithoutDefaultValuesHasNoneAndTakesNone) {
    LedgerBooks books;
    Currency* cad = books.currency(QStringLiteral("CAD"), 1.0);
    EXPECT_TRUE(UD::defaultValuesForDomain(cad, QStringLiteral("D")).isEmpty());
    // Counted after the currency is made, so the comparison covers the write alone: a record
    // inserted and then left without an owner would show up as one more.
    const qsizetype before = books.context->registeredObjectCount();
    UD::setUserDefaultsValue(cad, QStringLiteral("x"), QStringLiteral("k"), QStringLiteral("D"));
    EXPECT_EQ(books.context->registeredObjectCount(), before);
    EXPECT_FALSE(UD::userDefaultsValueForKey(cad, QStringLiteral("k"), QStringLiteral("D")).isValid());
}

// Two paths are tried: a key that already has a record, whose value must survive, and a new key,
// for which no half-made record may remain.
TEST(Settings, UnsupportedClassRaisesBeforeAnythingChanges) {
    LedgerBooks books;
    UD::setUserDefaultsValue(books.library, QStringLiteral("kept"), QStringLiteral("k"), QStringLiteral("D"));
    try {
        UD::setUserDefaultsValue(books.library, QByteArray("raw"), QStringLiteral("k"), QStringLiteral("D"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), ExceptionName::InvalidArgument);
        EXPECT_EQ(e.reason(), QStringLiteral("Warning: Unsupported user defaults type: QByteArray"));
    }
    EXPECT_THROW(UD::setUserDefaultsValue(books.library, QByteArray("raw"), QStringLiteral("new"), QStringLiteral("D")),
                 Exception);
    EXPECT_EQ(books.library->defaultValues().size(), 1);
    EXPECT_EQ(UD::userDefaultsValueForKey(books.library, QStringLiteral("k"), QStringLiteral("D")).toString(),
              QStringLiteral("kept"));
}

TEST(Settings, UnknownKindInARecordReadsAsAbsentWithAWarning) {
    LedgerBooks books;
    UD::setUserDefaultsValue(books.library, QStringLiteral("x"), QStringLiteral("k"), QStringLiteral("D"));
    UD::setUserDefaultsValue(books.library, QStringLiteral("y"), QStringLiteral("other"), QStringLiteral("D"));
    // "real" is valid in the record's own encoding but not here. The test needs first() to be the
    // record of "k", the one written first; the record of "other" must stay readable.
    books.library->defaultValues().first()->setType(QStringLiteral("real"));
    log::Capture capture;
    EXPECT_FALSE(UD::userDefaultsValueForKey(books.library, QStringLiteral("k"), QStringLiteral("D")).isValid());
    EXPECT_TRUE(capture.contains(QStringLiteral("Warning: Unsupported user defaults type: real")));
    EXPECT_EQ(UD::userDefaultsValueForKey(books.library, QStringLiteral("other"), QStringLiteral("D")).toString(),
              QStringLiteral("y"));
}

TEST(Settings, DictionaryThatIsNoPropertyListKeepsAnEmptyValueAndReadsNil) {
    LedgerBooks books;
    // A managed object has no property list form. Unlike an unsupported class, this raises
    // nothing: the class is accepted, and the conversion fails only when the text is made.
    const QVariantMap unwritable{{QStringLiteral("owner"), objectValue(books.library)}};
    // Spans both the write and the read, as each logs its own warning. The expected texts stop at
    // "(Error: " so that the wording of the underlying error is not pinned.
    log::Capture capture;
    UD::setUserDefaultsValue(books.library, unwritable, QStringLiteral("k"), QStringLiteral("D"));
    ASSERT_EQ(books.library->defaultValues().size(), 1);
    EXPECT_EQ(books.library->defaultValues().first()->type(), QStringLiteral("NSDictionary"));
    EXPECT_TRUE(books.library->defaultValues().first()->value().isEmpty());
    EXPECT_TRUE(capture.contains(
        QStringLiteral("Warning: NSManagedObject unable to convert NSDictionary to a string value (Error: ")));
    EXPECT_FALSE(UD::userDefaultsValueForKey(books.library, QStringLiteral("k"), QStringLiteral("D")).isValid());
    EXPECT_TRUE(capture.contains(QStringLiteral(
        "Warning: NSManagedObject unable to convert NSDictionary string representation to an object (Error: ")));
}

TEST(Settings, SurviveSaveAndOpen) {
    TemporaryDocument file;
    {
        // The inner scope destroys the books before the file is opened, so what is read below can
        // only come from the file.
        LedgerBooks books;
        UD::setUserDefaultsValue(books.library, QStringLiteral("secret-hash"), QStringLiteral("DocumentPassword"),
                                 QString());
        UD::setUserDefaultsValue(books.library, 12, QStringLiteral("TextSize"), QStringLiteral("Register"));
        ASSERT_TRUE(file.save(*books.context));
    }
    const auto reopened = file.reopen(LedgerBooks::model());
    ASSERT_TRUE(reopened);
    // The library pointer went with the books, so the owner has to be fetched anew from the
    // reopened context.
    FetchRequest request(AccountingLibrary::EntityName);
    const QList<ManagedObject*> libraries = reopened->executeFetch(request);
    ASSERT_EQ(libraries.size(), 1);
    // The absent domain has to survive the file as absent: were it to come back as an empty
    // string, this lookup would find nothing.
    EXPECT_EQ(UD::userDefaultsValueForKey(libraries.first(), QStringLiteral("DocumentPassword"), QString()).toString(),
              QStringLiteral("secret-hash"));
    EXPECT_EQ(
        UD::userDefaultsValueForKey(libraries.first(), QStringLiteral("TextSize"), QStringLiteral("Register")).toInt(),
        12);
}

} // namespace
} // namespace wf

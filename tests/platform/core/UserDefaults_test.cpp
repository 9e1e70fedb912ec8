/*
 * Checks a key-value store kept in a settings file by writing through one instance and, where
 * persistence matters, reading through a second one opened on the same path. Reads go from the
 * stored value to a registered default and then to an invalid or empty answer, and hasStoredValue
 * tells the first two layers apart. A parameterised table covers the typed getters, each row with
 * a temporary directory of its own. The last test uses the process-wide standard() instance, so it
 * must remove what it stores there.
 */
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wf;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // Gives the same path on each call, so two instances made within a test share one file.
    QString path() const { return m_dir.filePath(QStringLiteral("defaults.conf")); }
    // GoogleTest builds a new fixture for each test, and QTemporaryDir deletes its directory on
    // destruction, so no stored value leaks from one test to the next.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(UserDefaultsTest, StoredValuesKeepTheirTypesAcrossReopening) {
    const QDateTime date(QDate(2005, 4, 29), QTime(18, 0, 1), QTimeZone::utc());
    // The strings are picked to collide with the file syntax: INI separators, quotes and a
    // newline, the "@Variant(" form QSettings uses itself, and text shaped like a typed integer,
    // which must come back as text and not as 5. The byte array needs its explicit length because
    // it starts with a zero byte and would otherwise be empty.
    const QVariantMap values{
        {QStringLiteral("text"), QStringLiteral("a, b; \"c\" = d\n@e")},
        {QStringLiteral("at"), QStringLiteral("@Variant(x)")},
        {QStringLiteral("markup"), QStringLiteral("<integer>5</integer>")},
        {QStringLiteral("integer"), qint64(-42)},
        {QStringLiteral("real"), 2.675},
        {QStringLiteral("flag"), false},
        {QStringLiteral("date"), date},
        {QStringLiteral("data"), QByteArray("\0\1\2", 3)},
        {QStringLiteral("array"), QVariantList{QStringLiteral("x"), qint64(1), QVariantList{true}}},
        {QStringLiteral("dict"), QVariantMap{{QStringLiteral("a/b"), 1.5}}},
    };
    {
        // The inner scope destroys the writer before the second instance opens the file, so the
        // later reads depend on what was saved.
        UserDefaults defaults(path());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            defaults.setObject(it.value(), it.key());
        // The values must already read back correctly from the writing instance, before anything
        // is synchronized.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            EXPECT_EQ(defaults.objectForKey(it.key()), it.value()) << it.key().toStdString();
        EXPECT_TRUE(defaults.synchronize());
    }
    UserDefaults reopened(path());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        EXPECT_TRUE(reopened.hasStoredValue(it.key()));
        EXPECT_EQ(reopened.objectForKey(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST_F(UserDefaultsTest, KeysRoundTripExactly) {
    // Slashes separate groups in QSettings, which also folds repeated ones and drops them at the
    // ends, while "%" introduces an escape in INI keys and "General" names a special section. Each
    // of these keys must survive such treatment unchanged.
    const QStringList keys{QStringLiteral("With Blanks"), QStringLiteral("a/b"),   QStringLiteral("/lead"),
                           QStringLiteral("trail/"),      QStringLiteral("a//b"),  QStringLiteral("back\\slash"),
                           QStringLiteral("%2F"),         QStringLiteral("%"),     QStringLiteral("x=y;#[z]"),
                           QStringLiteral("General"),     QStringLiteral("Ünï ☃"), QStringLiteral(" ")};
    {
        UserDefaults defaults(path());
        // Each key is stored as its own value, so two keys sharing a slot would show up as a wrong
        // string.
        for (const QString& key : keys)
            defaults.setObject(key, key);
        defaults.synchronize();
    }
    UserDefaults reopened(path());
    for (const QString& key : keys)
        EXPECT_EQ(reopened.stringForKey(key), key) << key.toStdString();
    // No key landed in another's place ("a/b" vs "a//b", "%2F" vs "/").
    const QVariantMap all = reopened.dictionaryRepresentation();
    for (const QString& key : keys)
        EXPECT_EQ(all.value(key).toString(), key);
    // Removing one key must not touch its near neighbours, nor the key that spells an escaped
    // slash literally.
    reopened.removeObject(QStringLiteral("a/b"));
    EXPECT_FALSE(reopened.hasStoredValue(QStringLiteral("a/b")));
    EXPECT_TRUE(reopened.hasStoredValue(QStringLiteral("a//b")));
    EXPECT_TRUE(reopened.hasStoredValue(QStringLiteral("%2F")));
}

TEST_F(UserDefaultsTest, StoredWinsOverRegisteredWhichWinsOverAbsent) {
    UserDefaults defaults(path());
    const QString key = QStringLiteral("ShowsSplash");
    EXPECT_FALSE(defaults.objectForKey(key).isValid());
    EXPECT_FALSE(defaults.boolForKey(key));
    EXPECT_EQ(defaults.stringForKey(key), QString());
    // A null QString compares equal to an empty one, so the comparison above cannot tell them
    // apart and isNull is checked too.
    EXPECT_TRUE(defaults.stringForKey(key).isNull());

    defaults.registerDefaults({{key, true}});
    EXPECT_EQ(defaults.objectForKey(key), QVariant(true));
    EXPECT_FALSE(defaults.hasStoredValue(key));

    // A stored false must hide the registered true: a present false is not the same as an absent
    // value.
    defaults.setBool(false, key);
    EXPECT_TRUE(defaults.hasStoredValue(key));
    EXPECT_FALSE(defaults.boolForKey(key));

    // Removal uncovers the registered default again instead of leaving the key without a value.
    defaults.removeObject(key);
    EXPECT_FALSE(defaults.hasStoredValue(key));
    EXPECT_TRUE(defaults.boolForKey(key));

    defaults.setObject(qint64(3), key);
    defaults.setObject(QVariant(), key); // nil removes
    EXPECT_FALSE(defaults.hasStoredValue(key));

    // Registration never writes to the file.
    defaults.synchronize();
    EXPECT_FALSE(UserDefaults(path()).hasStoredValue(key));
}

// One table row: a value to store and the answer expected from each typed getter.
struct Conversion {
    // Also the source of the test's name, so it must stay unique once its punctuation and blanks
    // become underscores.
    const char* what;
    QVariant value;
    bool asBool;
    qint64 asInteger;
    double asDouble;
    const char* asString; // nullptr: no string
};

class UserDefaultsConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(UserDefaultsConversion, TypedGettersReadAnyStoredForm) {
    const Conversion& c = GetParam();
    // Declared before the defaults so that it is destroyed after them and the directory outlives
    // the instance using it.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("d.conf")));
    defaults.setObject(c.value, QStringLiteral("k"));
    EXPECT_EQ(defaults.boolForKey(QStringLiteral("k")), c.asBool);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("k")), c.asInteger);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("k")), c.asDouble);
    if (c.asString)
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("k")), QString::fromUtf8(c.asString));
    else
        EXPECT_TRUE(defaults.stringForKey(QStringLiteral("k")).isNull());
}

// Text counts as true by word or by leading number: "YES" is true yet reads as integer 0, while "
// 12.5abc" gives true, 12 and 12.5. Reals truncate toward zero, so -2.5 gives -2, and 0.25 is true
// although its integer is 0. Arrays and data give false, zero and a null string, even when the
// bytes spell "1".
INSTANTIATE_TEST_SUITE_P(
    Table, UserDefaultsConversion,
    ::testing::Values(Conversion{"YES", QStringLiteral("YES"), true, 0, 0, "YES"},
                      Conversion{"yes", QStringLiteral("yes"), true, 0, 0, "yes"},
                      Conversion{"NO", QStringLiteral("NO"), false, 0, 0, "NO"},
                      Conversion{"true", QStringLiteral("true"), true, 0, 0, "true"},
                      Conversion{"false", QStringLiteral("false"), false, 0, 0, "false"},
                      Conversion{"text one", QStringLiteral("1"), true, 1, 1, "1"},
                      Conversion{"text zero", QStringLiteral("0"), false, 0, 0, "0"},
                      Conversion{"leading number", QStringLiteral(" 12.5abc"), true, 12, 12.5, " 12.5abc"},
                      Conversion{"plain text", QStringLiteral("abc"), false, 0, 0, "abc"},
                      Conversion{"integer", qint64(7), true, 7, 7, "7"},
                      Conversion{"integer zero", 0, false, 0, 0, "0"}, Conversion{"real", -2.5, true, -2, -2.5, "-2.5"},
                      Conversion{"real fraction", 0.25, true, 0, 0.25, "0.25"},
                      Conversion{"bool true", true, true, 1, 1, "1"}, Conversion{"bool false", false, false, 0, 0, "0"},
                      Conversion{"array", QVariantList{qint64(1)}, false, 0, 0, nullptr},
                      Conversion{"data", QByteArray("1"), false, 0, 0, nullptr}),
    [](const ::testing::TestParamInfo<Conversion>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores here, so "text one" becomes
        // "text_one". The cast matters because isalnum is undefined for negative char values.
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_F(UserDefaultsTest, CollectionGettersAnswerEmptyForOtherTypes) {
    UserDefaults defaults(path());
    // Stored as a QStringList but expected back as a list of variants.
    defaults.setObject(QStringList{QStringLiteral("a")}, QStringLiteral("list"));
    defaults.setObject(QVariantMap{{QStringLiteral("k"), qint64(1)}}, QStringLiteral("map"));
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("list")), QVariantList{QStringLiteral("a")});
    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("map")), (QVariantMap{{QStringLiteral("k"), qint64(1)}}));
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("map")).isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("list")).isEmpty());
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("absent")).isEmpty());
}

TEST_F(UserDefaultsTest, RefusesWhatItCannotStoreAndKeepsTheOldValue) {
    UserDefaults defaults(path());
    defaults.setObject(QStringLiteral("kept"), QStringLiteral("k"));
    // The capture and the observer start after the valid store, so they count just the two refused
    // calls.
    log::Capture capture;
    int changes = 0;
    NotificationObservation observation(UserDefaultsDidChangeNotification, &defaults,
                                        [&](const Notification&) { ++changes; });
    // A time zone is no storable type, and the next call has a storable value but an empty key.
    // Each refusal logs one line and posts no change.
    defaults.setObject(QVariant::fromValue(QTimeZone::utc()), QStringLiteral("k"));
    defaults.setObject(QStringLiteral("value"), QString());
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("k")), QStringLiteral("kept"));
    EXPECT_EQ(capture.lines().size(), 2);
    EXPECT_TRUE(capture.lines().value(0).startsWith(QStringLiteral("Warning: ")));
    EXPECT_EQ(changes, 0);
}

TEST_F(UserDefaultsTest, HandEditedFileIsReadLeniently) {
    {
        // Writes the file directly through QSettings, whose destructor flushes it before the
        // defaults open the same path.
        QSettings raw(path(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("Plain"), QStringLiteral("YES"));
        raw.setValue(QStringLiteral("Broken"), QStringLiteral("<integer>x</integer>"));
    }
    UserDefaults defaults(path());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("Plain")));
    // Started after the first read, so the single line expected below comes from reading the
    // malformed integer, which falls back to its raw text.
    log::Capture capture;
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("Broken")), QStringLiteral("<integer>x</integer>"));
    EXPECT_EQ(capture.lines().size(), 1);
}

TEST_F(UserDefaultsTest, PostsChangeNotificationOnSetAndRemove) {
    UserDefaults defaults(path());
    QList<const void*> senders;
    // A null sender observes all instances, so the recorded pointers prove which one posted.
    NotificationObservation observation(UserDefaultsDidChangeNotification, nullptr,
                                        [&](const Notification& n) { senders.append(n.sender); });
    // Registering defaults is not a change of stored values and posts nothing.
    defaults.registerDefaults({{QStringLiteral("r"), 1}});
    EXPECT_TRUE(senders.isEmpty());
    defaults.setObject(qint64(1), QStringLiteral("k"));
    defaults.removeObject(QStringLiteral("k"));
    defaults.removeObject(QStringLiteral("k")); // nothing stored: no change
    EXPECT_EQ(senders, (QList<const void*>{&defaults, &defaults}));
}

TEST(UserDefaultsStandard, RunsOnTheTestFileWithEnUsGlobals) {
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_NE(defaults.filePath(), QString());
    // The shared instance must not run on the user's own configuration.
    EXPECT_FALSE(defaults.filePath().contains(QStringLiteral("/.config/")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("NSThousandsSeparator")), QStringLiteral(","));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("NSDecimalSeparator")), QStringLiteral("."));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("NSPositiveCurrencyFormatString")), QStringLiteral("$9,999.00"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("NSShortDateFormatString")), QStringLiteral("%m/%d/%y"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("NSDateFormatString")), QStringLiteral("%A, %B %e, %Y"));
    // The separators above come from the registered layer, not from the file.
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("NSDecimalSeparator")));

    // A user's own setting shadows the global one; the instance stays the same object.
    defaults.setObject(QStringLiteral(";"), QStringLiteral("NSThousandsSeparator"));
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("NSThousandsSeparator")), QStringLiteral(";"));
    EXPECT_EQ(&UserDefaults::standard(), &defaults);
    // Other tests in the process share this instance, so the override is taken back.
    defaults.removeObject(QStringLiteral("NSThousandsSeparator"));

    // Instances made on other files get the same fixed globals.
    QTemporaryDir dir;
    // Nothing was registered on this new instance, so equality shows that it starts with exactly
    // the globals.
    EXPECT_EQ(UserDefaults(dir.filePath(QStringLiteral("x.conf"))).registeredDefaults(),
              UserDefaults::globalDefaults());
}

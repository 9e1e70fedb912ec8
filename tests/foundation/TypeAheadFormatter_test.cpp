/*
 * Exercises type-ahead completion over a small list of names, from single keystrokes up to reading
 * a finished string back as a value. Most cases go through a fixture whose type() plays the text
 * field: it applies the edit, hands the new and previous text to the formatter, and returns the
 * text and selection the formatter wrote back. Each result can be the next call's input, so a
 * chain of calls behaves like a user typing. Other cases reload the list or change the limit,
 * delegate, comparison or validation, and the last two tests work without the fixture.
 */
#include "foundation/TypeAheadFormatter.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// What a field holds after an edit and the formatter's answer.
struct Field {
    // The text includes any completion the formatter added, not just what was typed.
    QString text;
    // Location and length: {1, 3} on "Bank" selects "ank", and a zero length is a plain caret.
    IndexRange selection;
};

class TypeAheadFormatterTest : public ::testing::Test {
protected:
    // Runs before each test on a new fixture, so a changed limit or delegate doesn't carry over.
    // The names are given out of order to make the sorting visible, and each object belongs to the
    // string at the same position.
    void SetUp() override {
        formatter.loadStringValues(
            {QStringLiteral("Cash"), QStringLiteral("Bank"), QStringLiteral("Barn")},
            {QStringLiteral("cash-object"), QStringLiteral("bank-object"), QStringLiteral("barn-object")});
    }

    // Types one character at the caret, replacing the selection, as a text field does.
    Field type(const Field& before, QChar c) {
        QString text = before.text;
        text.replace(before.selection.location, before.selection.length, QString(c));
        // The caret goes just behind the new character: typing r over {2, 2} in "Bank" gives "Bar"
        // with the caret at 3.
        IndexRange proposed{before.selection.location + 1, 0};
        QString error;
        // The formatter changes text and proposed in place, so the answer is read from them and
        // the returned bool is not needed here.
        formatter.isPartialStringValid(&text, &proposed, before.text, before.selection, &error);
        return {text, proposed};
    }

    TypeAheadFormatter formatter;
};

// Sorting has to move each object with its string: "cash-object" goes in first and comes out last.
// A reload with strings alone also drops the objects of the earlier load.
TEST_F(TypeAheadFormatterTest, LoadsSortedWithObjectsAlongside) {
    EXPECT_EQ(formatter.stringValues(), (QStringList{"Bank", "Barn", "Cash"}));
    EXPECT_EQ(formatter.objectValues(), (QVariantList{"bank-object", "barn-object", "cash-object"}));
    formatter.loadStringValues({QStringLiteral("b"), QStringLiteral("a")});
    EXPECT_EQ(formatter.stringValues(), (QStringList{"a", "b"}));
    EXPECT_FALSE(formatter.hasObjectValues());
    EXPECT_TRUE(formatter.objectValues().isEmpty());
}

TEST_F(TypeAheadFormatterTest, CompletesAsYouType) {
    // The formatter sees "B" with the caret at 1, fills in the first match and selects the part
    // that wasn't typed, so the next key overwrites it.
    const Field b = type({QString(), {0, 0}}, QLatin1Char('B'));
    EXPECT_EQ(b.text, QStringLiteral("Bank"));
    EXPECT_EQ(b.selection, (IndexRange{1, 3}));

    // The a replaces the selected "ank", so the formatter gets "Ba" and not "Baank".
    const Field ba = type(b, QLatin1Char('a'));
    EXPECT_EQ(ba.text, QStringLiteral("Bank"));
    EXPECT_EQ(ba.selection, (IndexRange{2, 2})); // "nk" selected

    // "Bar" no longer fits "Bank", so the completion moves on to "Barn" with only the last n
    // selected.
    const Field bar = type(ba, QLatin1Char('r'));
    EXPECT_EQ(bar.text, QStringLiteral("Barn"));
    EXPECT_EQ(bar.selection, (IndexRange{3, 1}));

    // Nothing listed goes on with x: the text stays as it was.
    const Field bx = type({QStringLiteral("B"), {1, 0}}, QLatin1Char('x'));
    // The edit proposed "Bx" with the caret at 2; both the text and the selection go back to their
    // state before the key.
    EXPECT_EQ(bx.text, QStringLiteral("B"));
    EXPECT_EQ(bx.selection, (IndexRange{1, 0}));

    // The listed spelling wins over the typed case.
    const Field lower = type(type({QString(), {0, 0}}, QLatin1Char('b')), QLatin1Char('A'));
    // The b gives "Bank" with "ank" selected, and A then makes "BA", which still matches because
    // case is ignored.
    EXPECT_EQ(lower.text, QStringLiteral("Bank"));
    EXPECT_EQ(lower.selection, (IndexRange{2, 2}));
}

TEST_F(TypeAheadFormatterTest, LimitDecidesHowFarTheCharacterMayLie) {
    // No name begins with "Bk", but k occurs later in "Bank", and the limit in force by default
    // lets the completion jump to it.
    const Field bk = type({QStringLiteral("B"), {1, 0}}, QLatin1Char('k'));
    EXPECT_EQ(bk.text, QStringLiteral("Bank"));
    EXPECT_EQ(bk.selection, (IndexRange{4, 0})); // the caret after its k

    formatter.setTypeAheadLimit(1);
    // Counted from the prefix "B", a is the first character of "Bank" and k the third. A limit of
    // 1 therefore reaches a but not k, and a limit of 3 reaches both.
    EXPECT_TRUE(formatter.typeAheadStringWithPrefix(QStringLiteral("B"), QStringLiteral("k")).isNull());
    EXPECT_EQ(formatter.typeAheadStringWithPrefix(QStringLiteral("B"), QStringLiteral("a")), QStringLiteral("Bank"));
    formatter.setTypeAheadLimit(3);
    EXPECT_EQ(formatter.typeAheadStringWithPrefix(QStringLiteral("B"), QStringLiteral("k")), QStringLiteral("Bank"));
}

TEST_F(TypeAheadFormatterTest, DelegateVetoesCandidates) {
    struct RefuseBank : TypeAheadFormatterDelegate {
        QVariantList asked;
        // Notes each object before answering, so the test can tell a candidate that was refused
        // from one that was never offered.
        bool shouldAcceptObjectValue(const TypeAheadFormatter&, const QVariant& object) override {
            asked.append(object);
            return object != QVariant(QStringLiteral("bank-object"));
        }
    } delegate;
    formatter.setDelegate(&delegate);
    // "Bank" would come first for "Ba"; its refusal passes the completion on to "Barn" instead of
    // ending the search.
    EXPECT_EQ(type({QStringLiteral("B"), {1, 0}}, QLatin1Char('a')).text, QStringLiteral("Barn"));
    EXPECT_TRUE(delegate.asked.contains(QStringLiteral("bank-object")));

    // Without objects the delegate is asked about the strings.
    formatter.loadStringValues({QStringLiteral("Bank"), QStringLiteral("Barn")});
    // Cleared so that the last check sees only the questions asked since the reload.
    delegate.asked.clear();
    // "Bank" is accepted now, since the delegate refuses only the value "bank-object".
    EXPECT_EQ(formatter.typeAheadStringWithPrefix(QStringLiteral("B"), QStringLiteral("a")), QStringLiteral("Bank"));
    EXPECT_TRUE(delegate.asked.contains(QStringLiteral("Bank")));
}

TEST_F(TypeAheadFormatterTest, FreeTextWithoutValidation) {
    formatter.setRequiresValidation(false);
    // The typed case stays; the rest of the completion is selected.
    const Field b = type({QString(), {0, 0}}, QLatin1Char('b'));
    // Only "ank" is taken from the list, behind the typed lower-case b.
    EXPECT_EQ(b.text, QStringLiteral("bank"));
    EXPECT_EQ(b.selection, (IndexRange{1, 3}));
    // Unlisted text stays as typed.
    QString text = QStringLiteral("Bx");
    IndexRange selection{2, 0};
    // Called directly and not through type(), because here the returned bool matters too.
    EXPECT_TRUE(formatter.isPartialStringValid(&text, &selection, QStringLiteral("B"), {1, 0}, nullptr));
    EXPECT_EQ(text, QStringLiteral("Bx"));
    // A character found further on does not rewrite the typed text.
    text = QStringLiteral("Bk");
    EXPECT_TRUE(formatter.isPartialStringValid(&text, &selection, QStringLiteral("B"), {1, 0}, nullptr));
    EXPECT_EQ(text, QStringLiteral("Bk"));
    // Deleting the selected completion keeps what is left.
    text = QStringLiteral("B");
    selection = {1, 0};
    // This edit removes the selected "ank" from "Bank". Completing "B" again would put it straight
    // back, and the user could never delete it.
    EXPECT_TRUE(formatter.isPartialStringValid(&text, &selection, QStringLiteral("Bank"), {1, 3}, nullptr));
    EXPECT_EQ(text, QStringLiteral("B"));
}

TEST_F(TypeAheadFormatterTest, EmptyText) {
    QString text;
    IndexRange selection{0, 0};
    EXPECT_TRUE(formatter.isPartialStringValid(&text, &selection, QStringLiteral("B"), {0, 1}, nullptr));
    // Starts with a value so the check shows that reading an empty string succeeds and also clears
    // the result.
    QVariant value = QStringLiteral("stale");
    EXPECT_TRUE(formatter.getObjectValue(&value, QString(), nullptr));
    EXPECT_FALSE(value.isValid());

    formatter.setAllowsEmptyString(false);
    QString error;
    EXPECT_FALSE(formatter.getObjectValue(&value, QString(), &error));
    EXPECT_FALSE(error.isEmpty());
    // Deleting everything brings the text back rather than filling in the first string.
    EXPECT_FALSE(formatter.isPartialStringValid(&text, &selection, QStringLiteral("Barn"), {0, 4}, nullptr));
    EXPECT_EQ(text, QStringLiteral("Barn"));
}

TEST_F(TypeAheadFormatterTest, ReadsAndShowsListedStrings) {
    QVariant value;
    QString error;
    // Lookup ignores case, and the result is the object paired with the string.
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("bank"), &error));
    EXPECT_EQ(value, QVariant(QStringLiteral("bank-object")));
    // The start of a listed name is enough for completion but not for a value. The failure also
    // clears the object left by the call before.
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("Ban"), &error));
    EXPECT_FALSE(value.isValid());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("Zoo"), &error));

    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("barn-object")), QStringLiteral("Barn"));
    EXPECT_TRUE(formatter.stringForObjectValue(QStringLiteral("zoo-object")).isNull());
    EXPECT_TRUE(formatter.stringForObjectValue(QVariant()).isNull());

    formatter.loadStringValues({QStringLiteral("Bank"), QStringLiteral("Cash")});
    // With no objects loaded the string is its own value, in the listed spelling: "CASH" reads as
    // "Cash".
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("CASH"), &error));
    EXPECT_EQ(value, QVariant(QStringLiteral("Cash")));
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("bank")), QStringLiteral("Bank"));

    formatter.setRequiresValidation(false);
    // Without validation an unlisted string is accepted and becomes the value as typed.
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("Zoo"), &error));
    EXPECT_EQ(value, QVariant(QStringLiteral("Zoo")));
    EXPECT_EQ(formatter.stringForObjectValue(42), QStringLiteral("42"));
}

TEST_F(TypeAheadFormatterTest, CaseSensitiveOrdering) {
    // Set before the load, so the list is sorted by it. Upper case sorts before lower case, the
    // two spellings stay separate entries, and "BANK" matches neither.
    formatter.setCompareSelector(&TypeAheadFormatter::compare);
    formatter.loadStringValues({QStringLiteral("bank"), QStringLiteral("Bank")});
    EXPECT_EQ(formatter.stringValues(), (QStringList{"Bank", "bank"}));
    QVariant value;
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("bank"), nullptr));
    EXPECT_EQ(value, QVariant(QStringLiteral("bank")));
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("BANK"), nullptr));
}

// Refuses one name, as the transfers table refuses the leg's own account.
struct RefusingDelegate : TypeAheadFormatterDelegate {
    // An empty string refuses nothing here, because no name in the list is empty.
    QString refused;
    bool shouldAcceptObjectValue(const TypeAheadFormatter&, const QVariant& value) override {
        return value.toString() != refused;
    }
};

TEST(TypeAheadFormatterCompletion, OffersOnlyANameBeginningWithTheWholeTextAndAnExactNameWins) {
    TypeAheadFormatter formatter;
    // In sorted order this begins Car, Car Loan, Cash, Checking, which is why "C" offers "Car",
    // and why "Ca" with "Car" refused offers "Car Loan" before "Cash".
    formatter.loadStringValues({"Checking", "Credit Card", "Cash", "Car", "Car Loan", "Checking Reserve", "Rent"});
    RefusingDelegate delegate;
    formatter.setDelegate(&delegate);
    const struct {
        const char* refused;
        const char* typed;
        const char* completion; // null: none offered
    } cases[] = {
        {"", "C", "Car"},
        {"", "ch", "Checking"},
        {"", "car", "Car"}, // exact, not "Car Loan"
        {"", "Car ", "Car Loan"},
        {"", "k", nullptr}, // a name that only holds the text is no completion
        {"", "Cx", nullptr},
        {"", "", nullptr},
        {"Checking", "Ch", "Checking Reserve"},
        {"Checking", "Checking", nullptr}, // the refused name typed in full: nothing else put in its place
        {"Checking", "Checkingx", nullptr},
        {"Car", "Ca", "Car Loan"},
        {"Car", "Car", nullptr},
        {"Credit Card", "Cr", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.refused) + " / " + c.typed);
        // The formatter already holds this delegate, so changing the refused name is enough to set
        // up the next case.
        delegate.refused = QString::fromUtf8(c.refused);
        const QString found = formatter.completionForTypedText(QString::fromUtf8(c.typed));
        // A null QString compares equal to an empty one, so "none offered" is checked with
        // isNull().
        if (c.completion)
            EXPECT_EQ(found, QString::fromUtf8(c.completion));
        else
            EXPECT_TRUE(found.isNull()) << found.toStdString();
    }
}

TEST(TypeAheadFormatterParts, PrefixCharacterAndRange) {
    // The text splits before its last character: "Ban" gives the prefix "Ba" and the character
    // "n", and empty text gives two empty parts.
    EXPECT_EQ(TypeAheadFormatter::prefixForPartialString(QStringLiteral("Ban")), QStringLiteral("Ba"));
    EXPECT_EQ(TypeAheadFormatter::prefixForPartialString(QString()), QString());
    EXPECT_EQ(TypeAheadFormatter::typeAheadCharacterForPartialString(QStringLiteral("Ban")), QStringLiteral("n"));
    EXPECT_EQ(TypeAheadFormatter::typeAheadCharacterForPartialString(QString()), QString());
    // The index counts from the start of the whole string, not from the end of the prefix, and
    // case is ignored.
    EXPECT_EQ(TypeAheadFormatter::rangeOfCharacter(QStringLiteral("K"), QStringLiteral("Bank"), QStringLiteral("B")),
              3);
    // The only b in "Bank" lies inside the prefix, which the search skips.
    EXPECT_EQ(TypeAheadFormatter::rangeOfCharacter(QStringLiteral("b"), QStringLiteral("Bank"), QStringLiteral("B")),
              -1);
    EXPECT_EQ(TypeAheadFormatter::rangeOfCharacter(QStringLiteral("a"), QString(), QString()), -1);
}

} // namespace

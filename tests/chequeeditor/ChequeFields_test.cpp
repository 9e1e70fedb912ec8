/*
 * Checks the helper functions behind cheque fields with plain values: titles and attributes for
 * new fields, frames in points, date patterns, the limits of a split and the window title. Most
 * cases are tables of input and expected result. The date tests run two functions against each
 * other, since a pattern made from a choice must read back as that choice. Just the window title
 * needs books, for a template to take the name from.
 */
#include "chequeeditor/ChequeFields.h"
#include "model/ChequeTemplate.h"
#include "platform/core/Exception.h"
#include "support/LedgerBooks.h"

#include <gtest/gtest.h>

using namespace wf;

// Menu titles are indented with three blanks and may end in dots, neither of which belongs in a
// field: "   Amount..." loses both. Three full stops and the single ellipsis character are dropped
// alike, while the blank inside "Cheque Number" stays.
TEST(ChequeFields, PlaceholdersDropBlanksAndEllipses) {
    const std::pair<QString, QString> cases[] = {
        {"   Amount...", "Amount"},
        {"   Cheque Number", "Cheque Number"},
        {QString("Date") + QChar(0x2026), "Date"},
        {"Payee  Name", "Payee  Name"}, // two blanks are no run of three
        {"      Memo", "Memo"},
    };
    for (const auto& [title, placeholder] : cases)
        EXPECT_EQ(ChequeFields::placeholderStringForTitle(title), placeholder) << title.toStdString();
}

TEST(ChequeFields, NewFieldsTakeEachAttributeOfTheMenuOnceThenTheAmountAgain) {
    const QList<ChequeFields::AttributeItem>& menu = ChequeFields::attributeItems();
    // With an empty menu the loop below would check nothing and pass, and first() would have no
    // item to return.
    ASSERT_FALSE(menu.isEmpty());
    QSet<QString> used;
    for (const ChequeFields::AttributeItem& item : menu) {
        const auto [identifier, placeholder] = ChequeFields::newFieldAttribute(used);
        EXPECT_EQ(identifier, item.keyPath) << "the first attribute no field prints yet";
        EXPECT_EQ(placeholder, ChequeFields::placeholderStringForTitle(item.title)) << identifier.toStdString();
        EXPECT_FALSE(placeholder.startsWith(' ') || placeholder.endsWith('.')) << placeholder.toStdString();
        // Adding the attribute to the set makes the next call move on to the following item of the
        // menu.
        used.insert(identifier);
    }
    // A set drops duplicates, so the sizes agree only if no two items share a key path.
    EXPECT_EQ(used.size(), menu.size()) << "each attribute once";
    EXPECT_EQ(menu.first().keyPath, ChequeFields::AmountKeyPath);
    // Every attribute printed: the amount again, its title only trimmed, so it keeps the item's dots.
    const auto [again, placeholder] = ChequeFields::newFieldAttribute(used);
    EXPECT_EQ(again, ChequeFields::AmountKeyPath);
    EXPECT_EQ(placeholder, "Amount...");
    // A field printing something else does not count.
    EXPECT_EQ(ChequeFields::newFieldAttribute({"payee", "memo"}).first, ChequeFields::AmountKeyPath);
}

TEST(ChequeFields, FieldGeometry) {
    // The frame is centred on the first cheque: 612 wide gives (612 - 120) / 2 = 246, and 264 high
    // gives (264 - 20) / 2 = 122. In the last case 475.28 is cut to 475 and halved to 237.5, and
    // 400.9 is cut to 400 and halved to 200.
    struct Case {
        double width, height;
        int count;
        double chequeHeight;
        QRectF frame;
    } cases[] = {
        {612, 792, 1, 792, {246, 386, 120, 20}},
        {612, 792, 3, 264, {246, 122, 120, 20}},
        {612, 792, 3, 0, {246, 386, 120, 20}},             // no height: the page
        {595.28, 841.89, 2, 420.9, {237.5, 200, 120, 20}}, // whole part before halving
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChequeFields::newFieldFrame(c.width, c.height, c.count, c.chequeHeight), c.frame) << c.width;
    // The mark sits 4 points down, or centred in a low field.
    EXPECT_EQ(ChequeFields::popUpButtonFrame({100, 50, 120, 20}), QRectF(211, 54, 5, 11));
    // The mark is 5 by 11 and ends 4 points short of the right edge: 100 + 120 - 4 - 5 = 211. In a
    // field 15 high it is centred, (15 - 11) / 2 = 2 points down; at 20 high the centre would be
    // 4.5, so the 4 points hold.
    EXPECT_EQ(ChequeFields::popUpButtonFrame({100, 50, 120, 15}), QRectF(211, 52, 5, 11));
    EXPECT_EQ(ChequeFields::dividerRect(612, 264), QRectF(0, 264, 612, 3));
}

// Each choice prints the date in its order with its separator, and the pattern read back gives the same choice.
TEST(ChequeFields, ADateChoicePrintsTheDateAsChosen) {
    // Day and month differ, so a swapped order shows, and the month has one digit, so a missing
    // leading zero shows too.
    const QDate date(2026, 3, 10);
    const QString separators[] = {"", "/", "-", "."};
    for (int order = 1; order <= 3; ++order)
        for (int separator = 0; separator <= 3; ++separator) {
            // The separator is an index into the list above: order 3 with separator 2 prints
            // 2026-03-10.
            const QString pattern = ChequeFields::datePattern({order, separator});
            const QStringList parts = order == 1   ? QStringList{"10", "03", "2026"}
                                      : order == 2 ? QStringList{"03", "10", "2026"}
                                                   : QStringList{"2026", "03", "10"};
            EXPECT_EQ(date.toString(pattern), parts.join(separators[separator])) << pattern.toStdString();
            EXPECT_EQ(ChequeFields::dateChoiceForFormat(pattern), (ChequeFields::DateChoice{order, separator}))
                << pattern.toStdString();
        }
}

TEST(ChequeFields, DateChoicesOfPatternsTheMenuDoesNotMakeAndUndefinedChoices) {
    struct Case {
        QString format;
        ChequeFields::DateChoice choice;
    } cases[] = {
        {"", {1, 1}},        // no format yet: the first of each menu
        {"d MMM y", {1, 0}}, // a pattern of the user's own
        {"yyyy/M/d", {3, 1}},
    };
    // A pattern need not be spelled as the menu spells it: "yyyy/M/d" is still known by its order
    // and its slash.
    for (const Case& c : cases)
        EXPECT_EQ(ChequeFields::dateChoiceForFormat(c.format), c.choice) << c.format.toStdString();
    EXPECT_EQ(ChequeFields::datePattern({1, 9}), "ddMMyyyy") << "an unknown separator: none";
    // An unknown separator falls back to none, but an unknown order throws. The failure line is
    // reached only if the call returns.
    try {
        ChequeFields::datePattern({4, 1});
        ADD_FAILURE() << "an undefined order was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), "Undefined date order selection.");
    }
}

TEST(ChequeFields, SplitPositionStaysBetweenItsLimits) {
    // Width 1000, divider 1: from 601 to 780.
    const std::pair<double, double> cases[] = {{100, 601}, {601, 601}, {700, 700}, {780, 780}, {950, 780}};
    for (const auto& [proposed, kept] : cases)
        EXPECT_EQ(ChequeFields::constrainedSplitPosition(proposed, 1000, 1), kept) << proposed;
    // NaN cannot be placed between the limits and lands on the lower one, where the cheque height
    // takes its upper limit.
    EXPECT_EQ(ChequeFields::constrainedSplitPosition(std::nan(""), 1000, 1), 601);
}

TEST(ChequeFields, WindowTitleTakesTheNameAsAValue) {
    test::LedgerBooks books;
    ChequeTemplate* t = ChequeTemplate::insertNew(books.library);
    const QString dash(QChar(0x2014));
    EXPECT_EQ(ChequeFields::windowTitle("Books", t), "Books " + dash + " Cheque Editor: untitled");
    // With chained QString::arg calls, a "%1" inside a name already put in would be replaced by
    // the next argument. The name must come out unchanged.
    t->setName("50% off %1");
    EXPECT_EQ(ChequeFields::windowTitle("Books", t), "Books " + dash + " Cheque Editor: 50% off %1");
    // No template at all reads the same as a template without a name.
    EXPECT_EQ(ChequeFields::windowTitle("Books", nullptr), "Books " + dash + " Cheque Editor: untitled");
}

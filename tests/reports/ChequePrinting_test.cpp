#include "reports/ChequeAmountNumberFormatter.h"
#include "reports/ChequeSheetPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wf;

namespace {

QVariant chequeAmount(const char* text) { return QVariant::fromValue(*Decimal::fromString(std::string_view(text))); }

} // namespace

TEST(ChequeSheetPlan, SheetsAndPlacesInPrintOrder) {
    struct Case {
        int perPage, count;
        bool partial;
        int first;
        int sheets;
        std::vector<ChequeSheetPlan::Placement> places;
    };
    const Case cases[] = {
        // Two cheques, three a sheet: one sheet, the second one cheque height below the first.
        {3, 2, false, 0, 1, {{0, 0, 0}, {0, 1, 100}}},
        // Four cheques, partial first sheet of 2: slots 4 + 1, two sheets; 1-2 top of sheet 1, 3-4 top of sheet 2.
        {3, 4, true, 2, 2, {{0, 0, 0}, {0, 1, 100}, {1, 0, 0}, {1, 1, 100}}},
        // The partial setting is ignored when off.
        {3, 4, false, 2, 2, {{0, 0, 0}, {0, 1, 100}, {0, 2, 200}, {1, 0, 0}}},
        // No ticked cheque: no sheet, even with a partial first sheet.
        {3, 0, true, 2, 0, {}},
        // 0 and -3 a sheet read as 1; a first-sheet count is then meaningless.
        {0, 2, true, 5, 2, {{0, 0, 0}, {1, 0, 0}}},
        {-3, 1, false, 0, 1, {{0, 0, 0}}},
        // A first-sheet count of n or more (or below 1) is brought within 1 … n − 1.
        {3, 3, true, 7, 2, {{0, 0, 0}, {0, 1, 100}, {1, 0, 0}}},
        {3, 3, true, -1, 2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perPage << " a sheet, " << c.count << " cheques, first " << c.first);
        const ChequeSheetPlan plan(c.perPage, c.count, c.partial, c.first, 100, 300 * std::max(c.perPage, 1));
        EXPECT_EQ(plan.sheetCount(), c.sheets);
        for (int i = 0; i < int(c.places.size()); ++i)
            EXPECT_EQ(plan.placement(i), c.places[i]) << "cheque " << i;
        int placed = 0;
        for (int s = 0; s < plan.sheetCount(); ++s) {
            const auto [first, last] = plan.chequesOnSheet(s);
            for (int i = first; i < last; ++i)
                EXPECT_EQ(plan.placement(i).sheet, s);
            placed += last - first;
        }
        EXPECT_EQ(placed, c.count);
    }
}

TEST(ChequeSheetPlan, HeightsAndShownSheetStayInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ChequeSheetPlan::clampedChequeHeight(300, 792, 3), 264);
    EXPECT_EQ(ChequeSheetPlan::clampedChequeHeight(2, 792, 3), 8);
    EXPECT_EQ(ChequeSheetPlan::clampedChequeHeight(nan, 792, 3), 264);
    EXPECT_EQ(ChequeSheetPlan::clampedChequeHeight(100, 0, 0), 8); // 0 × 0 paper
    EXPECT_EQ(ChequeSheetPlan::clampedChequeHeight(100, nan, 2), 8);
    EXPECT_EQ(ChequeSheetPlan::clampedChequeHeight(-5, 792, -3), 8);

    struct Shown {
        int requested, sheets, shown;
    };
    for (const Shown& s : {Shown{5, 2, 2}, Shown{0, 2, 1}, Shown{-1, 3, 3}, Shown{2, 3, 2}, Shown{1, 0, 0}})
        EXPECT_EQ(ChequeSheetPlan::shownSheet(s.requested, s.sheets), s.shown) << s.requested << " of " << s.sheets;
}

TEST(ChequeAmountNumberFormatter, WordsWithExactFraction) {
    struct Case {
        const char* amount;
        unsigned places;
        const char* words;
    };
    const Case cases[] = {
        {"1.05", 2, "one and 5/100"},
        // Rounded half-to-even, never carried into the whole part.
        {"0.999", 2, "zero and 100/100"},
        {"0.125", 2, "zero and 12/100"},
        {"0.135", 2, "zero and 14/100"},
        // The numerator carries the sign.
        {"-1.05", 2, "minus one and -5/100"},
        // Far past 32 bits.
        {"1000000000000", 2, "one trillion and 0/100"},
        {"123.4", 0, "one hundred twenty-three and 0/1"},
        {"7.5", 3, "seven and 500/1000"},
    };
    for (const Case& c : cases) {
        ChequeAmountNumberFormatter formatter;
        formatter.setDecimalPlaces(c.places);
        formatter.setSpellsOut(true);
        EXPECT_EQ(formatter.stringForObjectValue(chequeAmount(c.amount)), QString::fromUtf8(c.words)) << c.amount;
    }
    // A double goes through its shortest digits: 1.05 is not 1.0499999….
    ChequeAmountNumberFormatter formatter;
    formatter.setSpellsOut(true);
    EXPECT_EQ(formatter.stringForObjectValue(1.05), QStringLiteral("one and 5/100"));
    EXPECT_TRUE(formatter.stringForObjectValue(QStringLiteral("text")).isEmpty());
}

TEST(ChequeAmountNumberFormatter, PadsToFillTheField) {
    struct Case {
        const char* padding;
        int characters;
        double textWidth, fieldWidth, paddingWidth;
        int width;
    };
    const Case cases[] = {
        {"*", 6, 36, 60, 6, 10},   // 24 pt of room, 4 stars
        {"*", 6, 36, 63, 6, 10},   // a part of a star does not count
        {"*", 6, 70, 60, 6, 0},    // text wider than the field
        {"", 6, 36, 60, 6, 0},     // empty default
        {"*", 6, 36, 60, 0, 0},    // zero-width character
        {"*", 6, 36, 1e9, 6, 200}, // capped
        {"**********", 6, 36, 60, 6, 10},
    };
    for (const Case& c : cases) {
        ChequeAmountNumberFormatter formatter;
        formatter.padToFill(QString::fromUtf8(c.padding), c.characters, c.textWidth, c.fieldWidth, c.paddingWidth);
        EXPECT_EQ(formatter.formatWidth(), c.width) << c.padding << " " << c.fieldWidth;
    }

    ChequeAmountNumberFormatter formatter;
    formatter.setDefaultPositiveFormat(QStringLiteral("#,##0.00"));
    formatter.setPaddingCharacter(QStringLiteral("*"));
    formatter.setFormatWidth(10);
    EXPECT_EQ(formatter.stringForObjectValue(chequeAmount("12.5")), QStringLiteral("*****12.50"));
    formatter.setFormatWidth(3);
    EXPECT_EQ(formatter.stringForObjectValue(chequeAmount("12.5")), QStringLiteral("12.50"));
    formatter.setSpellsOut(true);
    formatter.setFormatWidth(20);
    EXPECT_EQ(formatter.stringForObjectValue(chequeAmount("1.05")), QStringLiteral("*******one and 5/100"));
}

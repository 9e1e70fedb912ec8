/*
 * Checks how a print job sorts cheques by date, spreads them over sheets, fills and pads their
 * fields, and marks them printed. The fixture makes four cheques out of date order and gives them
 * to the job in that same order, with a text measure of fixed width, so a test can work out how
 * many stars a field must hold. Layout is read through plan() and sheetFields(), single values
 * through fieldText(). The last test uses the job's static functions and processes pending changes
 * before it looks at the undo manager.
 */
#include "support/ChequeBooks.h"
#include "support/TestClock.h"

#include "model/AccountingLibrary.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "reports/ChequePrintJob.h"

#include <gtest/gtest.h>

namespace wf::test {
namespace {

// Six points a character, whatever the font: widths the test can count.
double sixPointsEach(const QString& text, const QFont&) { return 6.0 * text.size(); }

class ChequePrintJobTest : public ::testing::Test, public ChequeBooks {
protected:
    // Among the amounts, 0.999 has more digits than cents can hold, 1e12 does not fit in 32 bits,
    // and 30.5 must come out as 50 hundredths.
    ChequePrintJobTest() {
        c3 = cheque(QDate(2026, 3, 3), 30.5, QStringLiteral("103"));
        c1 = cheque(QDate(2026, 3, 1), 12.05, QStringLiteral("101"));
        c4 = cheque(QDate(2026, 3, 4), 1e12, QStringLiteral("104"));
        c2 = cheque(QDate(2026, 3, 2), 0.999, QStringLiteral("102"));
    }
    ChequePrintJob job(ChequePrintJob::Options options = partialTwo()) const {
        return ChequePrintJob(chequeTemplate, {c3, c1, c4, c2}, options, &sixPointsEach);
    }
    // Two on the first sheet split the four cheques 2 + 2. Three a sheet without this option would
    // split them 3 + 1, also two sheets, so the sheet count alone does not show that the option
    // works; the cheque numbers do.
    static ChequePrintJob::Options partialTwo() {
        ChequePrintJob::Options o;
        o.partialFirstSheet = true;
        o.firstSheetCount = 2;
        return o;
    }
    // Fields run on cheque after cheque, so with four outlets the index is 4 × place + outlet: 6
    // is the number field of a sheet's second cheque.
    static QString textOf(const QList<ChequePrintJob::Field>& fields, int index) { return fields.at(index).text; }

    LedgerTransaction *c1, *c2, *c3, *c4;
};

TEST_F(ChequePrintJobTest, OldestFirstOnPlannedSheetsWithPaddedAmounts) {
    const ChequePrintJob j = job();
    EXPECT_EQ(j.cheques(), (QList<LedgerTransaction*>{c1, c2, c3, c4}));
    ASSERT_EQ(j.plan().sheetCount(), 2);

    const QList<ChequePrintJob::Field> first = j.sheetFields(0);
    const QList<ChequePrintJob::Field> second = j.sheetFields(1);
    ASSERT_EQ(first.size(), 8);
    ASSERT_EQ(second.size(), 8);
    // Fields in outlet order per cheque: amount, words, number, date.
    EXPECT_EQ(textOf(first, 2), QStringLiteral("101"));
    EXPECT_EQ(textOf(first, 6), QStringLiteral("102"));
    EXPECT_EQ(textOf(second, 2), QStringLiteral("103"));
    EXPECT_EQ(textOf(second, 6), QStringLiteral("104"));
    EXPECT_EQ(first.at(2).frame, QRectF(500, 10, 60, 20));
    // The second cheque lies one cheque height lower: 10 + 264 = 274. Places start from the top
    // again on the next sheet.
    EXPECT_EQ(first.at(6).frame, QRectF(500, 274, 60, 20));
    EXPECT_EQ(second.at(6).frame, QRectF(500, 274, 60, 20));

    // 150 pt field, "12.05" is 30 pt: 120 pt of stars at 6 pt each.
    EXPECT_EQ(textOf(first, 0), QString(20, QLatin1Char('*')) + QStringLiteral("12.05"));
    EXPECT_TRUE(textOf(first, 1).endsWith(QStringLiteral("*twelve and 5/100")));
    // The words take 16 characters, so 67 stars stand before them.
    EXPECT_EQ(textOf(first, 1).size(), 83);
    // The leg holds 0.999 at its currency's cents.
    EXPECT_EQ(textOf(first, 5).remove(QLatin1Char('*')), QStringLiteral("one and 0/100"));
    EXPECT_EQ(textOf(second, 1).remove(QLatin1Char('*')), QStringLiteral("thirty and 50/100"));
    EXPECT_EQ(textOf(second, 5).remove(QLatin1Char('*')), QStringLiteral("one trillion and 0/100"));
    EXPECT_TRUE(textOf(second, 4).endsWith(QStringLiteral("1,000,000,000,000.00")));
}

TEST_F(ChequePrintJobTest, OptionsAndOddFields) {
    ChequePrintJob::Options o;
    o.padding.clear();
    o.useTodaysDate = true;
    // A fixed time keeps the expected date independent of the machine's clock. With useTodaysDate
    // it replaces the cheque's own date, 1 March 2026.
    o.now = QDateTime(QDate(2027, 1, 2), QTime(9, 0), Qt::UTC);
    ReportOutlet* bare = outlet(QStringLiteral("amount"), QRectF(0, 0, 100, 20), 0, {});
    ReportOutlet* unknown = outlet(QStringLiteral("noSuchKey.really"), QRectF(0, 0, 100, 20), 0, {});
    ReportOutlet* memo = outlet(QStringLiteral("memo"), QRectF(0, 0, 100, 20), 0, {});
    c1->setMemo(QStringLiteral("toner"));
    const ChequePrintJob j = job(o);
    EXPECT_EQ(j.plan().sheetCount(), 2); // 4 cheques, 3 a sheet
    // No padding default: nothing padded; an amount without a formatter shows the exact negated amount.
    EXPECT_EQ(j.fieldText(amountField, c1, QFont(), 150), QStringLiteral("12.05"));
    EXPECT_EQ(j.fieldText(bare, c1, QFont(), 100), QStringLiteral("12.05"));
    EXPECT_EQ(j.fieldText(unknown, c1, QFont(), 100), QString());
    EXPECT_EQ(j.fieldText(memo, c1, QFont(), 100), QStringLiteral("toner"));
    EXPECT_EQ(j.fieldText(dateField, c1, QFont(), 90), QLocale().toString(QDate(2027, 1, 2), QLocale::ShortFormat));
    // A cheque that debits its account prints negative, its words' numerator signed.
    c1->setAmount(1.05);
    EXPECT_EQ(j.fieldText(bare, c1, QFont(), 100), QStringLiteral("-1.05"));
    EXPECT_EQ(j.fieldText(wordsField, c1, QFont(), 100), QStringLiteral("minus one and -5/100"));

    // A template of 0 a sheet prints one a sheet.
    chequeTemplate->setChequesPerPage(0);
    EXPECT_EQ(job(o).plan().sheetCount(), 4);
}

TEST_F(ChequePrintJobTest, StampingIsOneUndoStepAndLibraryIsFound) {
    TestClock clock(QDateTime(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(ChequePrintJob::libraryOf({c1, c2}), library);
    EXPECT_TRUE(ChequePrintJob::isUnprintedCheque(c1));
    // Inserting the cheques is itself an undoable change. It has to be processed first, so that
    // clearing the undo manager removes it and the stamping is the sole step left.
    context->processPendingChanges();
    UndoManager* undo = context->undoManager();
    undo->removeAllActions();

    ChequePrintJob::stampPrinted({c1, c2, c3});
    context->processPendingChanges();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Print Cheques"));
    EXPECT_EQ(c1->chequePrintDate(), clock.currentDateTime());
    EXPECT_FALSE(ChequePrintJob::isUnprintedCheque(c3));
    EXPECT_TRUE(ChequePrintJob::isUnprintedCheque(c4));
    undo->undo();
    for (LedgerTransaction* c : {c1, c2, c3})
        EXPECT_FALSE(c->chequePrinted());
    // One undo took back the three stamps and nothing remains, so they were a single step.
    EXPECT_FALSE(undo->canUndo());

    // A cheque whose account belongs to no ledger: no library, and a warning.
    log::Capture capture;
    LedgerAccount* loose = account(nullptr, QStringLiteral("Loose"), fourCC("Bank"), dollars);
    c4->setAccount(loose);
    // The account of c1 does lead to a library, as seen above; one cheque without a library is
    // enough to give null.
    EXPECT_EQ(ChequePrintJob::libraryOf({c1, c4}), nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("missing a reference to the accounting library")));
}

} // namespace
} // namespace wf::test

/*
 * Follows one amount edit through the register, the books and the memorizer. Keys typed in the
 * pane's editor change the leg; memorizing goes on while the event loop runs, so each reading of
 * the memorized transaction first waits for it to end. Undo and redo are held to the same result.
 * At the end a new row, filled in from the payee's name, is compared account by account with the
 * restored split.
 */
#include "../support/RegisterWindow.h"
#include "model/TemplateTransaction.h"
#include "platform/core/UserDefaults.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/Memorizer.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <gtest/gtest.h>

using namespace wf;

namespace {

void press(QWidget* editor, Qt::Key key, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &event);
}

void typeInto(QWidget* editor, const QString& text) {
    // Qt's codes for letter keys are those of the capitals, so 'h' goes out as Key_H while the
    // text keeps the case typed; digits stand for themselves.
    for (const QChar c : text)
        press(editor,
              c == QLatin1Char(' ')   ? Qt::Key_Space
              : c == QLatin1Char('.') ? Qt::Key_Period
                                      : Qt::Key(c.toUpper().unicode()),
              QString(c));
}

// Each account's figure in the leg's entry.
QMap<QString, Decimal> legsOf(LedgerTransaction* leg) {
    QMap<QString, Decimal> byAccount;
    for (LedgerTransaction* l : leg->journalEntry()->transactions()) {
        // The lookup makes an entry for an account not met yet, so two legs of one account add up
        // under one key; legs without an account share a key.
        Decimal& figure = byAccount[l->account() ? l->account()->name() : QString()];
        figure = figure + l->amountValue();
    }
    return byAccount;
}

} // namespace

// A split row's amount typed over, then undone: what is memorized of it is the row as the Undo left it, so a new
// row of the same payee fills in with the split's own figures, balanced. Redo memorizes the typed figure again.
TEST(RegisterMemorized, UndoAndRedoOfAnEditLeaveTheMemorizedTransactionAsTheBooksStand) {
    test::RegisterWindow r(QDateTime(QDate(2026, 3, 30), QTime(9, 0)));
    UserDefaults::standard().setBool(false, QStringLiteral("BatchEntryModeEnabled"));
    UserDefaults::standard().setBool(true, QStringLiteral("TransactionAutoFillEnabled"));
    LedgerTransaction* split =
        r.books.entry(r.books.checking, r.books.groceries, -412.20, QDate(2026, 3, 2), QStringLiteral("Hardware"));
    // The groceries leg is set to 300 and a rent leg of 112.20 takes the rest, so the split
    // balances: 300 + 112.20 = 412.20.
    for (LedgerTransaction* l : split->journalEntry()->transactions())
        if (l->account() == r.books.groceries)
            l->setAmount(300);
    auto* third = r.books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    split->journalEntry()->addTransactionsObject(third);
    third->setAccount(r.books.rent);
    third->setAmount(112.20);
    third->setName(QStringLiteral("Hardware"));
    r.open({1000, 300}, 1);
    Memorizer& memorizer = r.pane->controller().memorizer();
    ASSERT_TRUE(runEventLoopUntil([&] { return !memorizer.isMemorizing(); }));
    const QMap<QString, Decimal> before = legsOf(split);

    // 500 typed over the 412.20.
    r.pane->editCell(r.pane->visibleRows()[0], "creditAmount");
    ASSERT_TRUE(r.pane->editor());
    r.pane->editor()->selectAll();
    typeInto(r.pane->editor(), QStringLiteral("500"));
    press(r.pane->editor(), Qt::Key_Return);
    r.pane->endEditing(false);
    ASSERT_EQ(split->amountValue(), Decimal::fromDouble(-500));
    ASSERT_TRUE(runEventLoopUntil([&] { return !memorizer.isMemorizing(); }));

    // Undone, redone and undone again: memorized each time as the step leaves the row.
    const auto memorizedAmount = [&] {
        // With nothing memorized under the name this gives a default Decimal, so the comparison
        // below fails instead of null being dereferenced.
        TemplateTransaction* memorized = memorizer.memorizedForName(QStringLiteral("Hardware"), false);
        return memorized ? Decimal::fromDouble(memorized->amount()) : Decimal();
    };
    // The steps leave -412.20, -500 and -412.20 in turn; ending on an undo puts the original
    // amount back for the new row to take.
    for (const char* step : {"undo:", "redo:", "undo:"}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(r.send(QString::fromLatin1(step)));
        ASSERT_TRUE(runEventLoopUntil([&] { return !memorizer.isMemorizing(); }));
        EXPECT_EQ(memorizedAmount(), split->amountValue());
    }
    // The loop compares one leg's amount; this checks the figures of the other accounts too.
    ASSERT_EQ(legsOf(split), before);

    ASSERT_TRUE(r.send("addTransaction:")) << "Ctrl+T";
    ASSERT_TRUE(r.pane->editor());
    press(r.pane->editor(), Qt::Key_Tab);
    ASSERT_EQ(r.pane->editedColumn(), QStringLiteral("name"));
    typeInto(r.pane->editor(), QStringLiteral("Hard"));
    EXPECT_EQ(r.pane->editor()->text(), QStringLiteral("Hardware"));
    press(r.pane->editor(), Qt::Key_Tab);
    r.pane->endEditing(true);
    LedgerTransaction* typed = nullptr;
    // The new row is found as the leg that is not the split; rows whose object is no transaction
    // are passed over.
    for (OutlineItem* row : r.pane->visibleRows())
        if (auto* leg = objectAs<LedgerTransaction>(row->object()); leg && leg != split)
            typed = leg;
    ASSERT_TRUE(typed);
    // Checking -412.20, Groceries 300 and Rent 112.20 are expected; a memorized -500 left over
    // from the edit would show here.
    EXPECT_EQ(legsOf(typed), before);
    EXPECT_TRUE(typed->unbalancedAmount().isZero()) << typed->unbalancedAmount().toString().toStdString();

    UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled"));
}

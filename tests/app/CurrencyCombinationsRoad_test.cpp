// Money moved between Checking (dollars, the book's own), a yen account and a dinar account by each of the
// register's roads, in every order of the three, each road checked as one step of the books (CurrencyBooks.h).
#include "app/support/CurrencyBooks.h"
#include "foundation/CalendarDateFormatter.h"
#include "library/ui/CurrenciesViewController.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/CurrencyTranslationController.h"
#include "register/support/FieldTyping.h"
#include "register/support/RegisterWindow.h"
#include "register/ui/CurrencyTranslationView.h"
#include "register/ui/RegisterInspectorView.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;
using wf::test::figureText;
using wf::test::worthIn;

namespace {

// What a row typed in each account's register gives: more places than the yen keeps, all the dinar's.
QString typedFigure(const QString& account) {
    return account == u"Checking" ? QStringLiteral("50.005")
           : account == u"Yen"    ? QStringLiteral("5000.5")
                                  : QStringLiteral("12.3445");
}

QString dayText(const QDate& day) {
    return CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(QDateTime(day, QTime(12, 0)));
}

struct Pair {
    QString from, to;
};

QList<Pair> orderedPairs() {
    QList<Pair> pairs;
    for (const test::CurrencySide& a : test::CurrencySides)
        for (const test::CurrencySide& b : test::CurrencySides)
            if (&a != &b)
                pairs.append({QString::fromLatin1(a.account), QString::fromLatin1(b.account)});
    return pairs;
}

// The two legs of money moved from one account to the other, typed as the figure in one of the two registers: that
// leg holds the figure to its places, the other its worth.
std::string transferFigures(const Pair& pair, const QString& typedIn, const QString& figure) {
    const Decimal typed = test::decimalOf(figure).rounded(test::currencySide(typedIn).places, RoundingMode::Bankers);
    const QString other = typedIn == pair.from ? pair.to : pair.from;
    const Decimal worth = worthIn(typed, typedIn, other);
    const bool out = typedIn == pair.from;
    QStringList figures{figureText(typedIn, out ? typed.negated() : typed),
                        figureText(other, out ? worth : worth.negated())};
    figures.sort();
    return figures.join(QStringLiteral("; ")).toStdString();
}

// A transfer to or from the far account typed in the scheduled view of an account's register for the day
// given, then Done.
void scheduleTransfer(test::CurrencyBooksWindow& w, const QString& account, const QString& far, bool deposit,
                      const QDate& due) {
    ASSERT_TRUE(w.show(account));
    ASSERT_TRUE(w.send(QStringLiteral("editScheduledTransactions:")));
    ASSERT_TRUE(w.send(QStringLiteral("addTransaction:")));
    const test::RegisterTyping keys = w.keys();
    keys.type(QStringLiteral("date"), dayText(due));
    keys.type(QStringLiteral("name"), QStringLiteral("Exchange"));
    keys.type(QStringLiteral("transferAccount"), far);
    if (!deposit)
        keys.press(Qt::Key_Tab);
    keys.type(deposit ? QStringLiteral("debitAmount") : QStringLiteral("creditAmount"), typedFigure(account),
              Qt::Key_Return);
    ASSERT_TRUE(w.pane->doneButton() && w.pane->doneButton()->isVisible());
    w.pane->doneButton()->click();
    ASSERT_TRUE(w.settled());
}

} // namespace

class CurrencyRoad : public ::testing::Test {
protected:
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    QTemporaryDir dir;
    const QString funded = test::makeCurrencyBooks(dir, true);
    const QString unfunded = test::makeCurrencyBooks(dir, false);

    void SetUp() override {
        test::RegisterWindow::clearSettings();
        UserDefaults::standard().setBool(false, QStringLiteral("BatchEntryModeEnabled"));
    }
    void TearDown() override {
        test::RegisterWindow::clearSettings();
        UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled"));
    }
};

// Each road with the accounts funded, and with them empty: two entries of their own, each far from the bound a run
// under the sanitizers gives it.
class CurrencyCombinationsRoad : public CurrencyRoad, public ::testing::WithParamInterface<bool> {
protected:
    const bool withMoney = GetParam();
};

INSTANTIATE_TEST_SUITE_P(Accounts, CurrencyCombinationsRoad, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Funded" : "Empty"; });

// A transfer typed between each ordered pair of the three accounts, from either side's register (a withdrawal
// from the one, a deposit into the other), the transfer column typed before the amount or after it, with the
// accounts funded or empty.
TEST_P(CurrencyCombinationsRoad, ATransferTypedBetweenEachPairKeepsTheBooks) {
    for (const Pair& pair : orderedPairs())
        for (const QString& typedIn : {pair.from, pair.to})
            for (const bool transferFirst : {true, false}) {
                SCOPED_TRACE(QStringLiteral("%1 to %2 typed in %3, %4, %5")
                                 .arg(pair.from, pair.to, typedIn, transferFirst ? "transfer first" : "amount first",
                                      withMoney ? "funded" : "unfunded")
                                 .toStdString());
                test::CurrencyBooksWindow w(presenter, dir);
                ASSERT_TRUE(w.open(withMoney ? funded : unfunded));
                ASSERT_TRUE(w.show(typedIn));
                const QString far = typedIn == pair.from ? pair.to : pair.from;
                LedgerTransaction* leg = nullptr;
                // New Transaction, the payee, the amount and the transfer: four edits.
                w.checkStep(
                    4,
                    [&] {
                        if (!withMoney && pair.from != u"Checking")
                            w.expectPaidBeforeHeldNotice();
                        leg = w.keys().typeTransfer(w.account(far), typedFigure(typedIn), transferFirst,
                                                    typedIn == pair.to);
                    },
                    [&] {
                        ASSERT_TRUE(leg && leg->journalEntry());
                        EXPECT_EQ(test::entryFigures(leg->journalEntry()),
                                  transferFigures(pair, typedIn, typedFigure(typedIn)));
                    });
            }
}

// A transfer typed in one register, memorized as the register memorizes each row, then a new row given the same
// payee: the row is filled from the memorized transfer and holds the same figures, for each ordered pair and
// from either register.
TEST_P(CurrencyCombinationsRoad, AMemorizedTransferFilledBetweenEachPairKeepsTheBooks) {
    for (const Pair& pair : orderedPairs())
        for (const QString& typedIn : {pair.from, pair.to}) {
            SCOPED_TRACE(QStringLiteral("%1 to %2 in %3, %4")
                             .arg(pair.from, pair.to, typedIn, withMoney ? "funded" : "unfunded")
                             .toStdString());
            const bool told = !withMoney && pair.from != u"Checking";
            test::CurrencyBooksWindow w(presenter, dir);
            ASSERT_TRUE(w.open(withMoney ? funded : unfunded));
            ASSERT_TRUE(w.show(typedIn));
            const QString far = typedIn == pair.from ? pair.to : pair.from;
            if (told)
                w.expectPaidBeforeHeldNotice();
            LedgerTransaction* first =
                w.keys().typeTransfer(w.account(far), typedFigure(typedIn), true, typedIn == pair.to);
            ASSERT_TRUE(first && first->journalEntry());
            ASSERT_TRUE(w.settled() && w.noticesShown());
            LedgerTransaction* filled = nullptr;
            // New Transaction and the payee that fills the row.
            w.checkStep(
                2,
                [&] {
                    if (told)
                        w.expectPaidBeforeHeldNotice();
                    filled = w.keys().newRow(QStringLiteral("Exchange"));
                    w.pane->endEditing(true);
                },
                [&] {
                    ASSERT_TRUE(filled && filled->journalEntry());
                    ASSERT_NE(filled->journalEntry(), first->journalEntry());
                    EXPECT_EQ(test::entryFigures(filled->journalEntry()),
                              transferFigures(pair, typedIn, typedFigure(typedIn)));
                });
        }
}

// A transfer scheduled in either account's register, typed in its cells, and entered by the calendar when the
// clock reaches its day: the entry holds the figure typed and its worth, for each ordered pair.
TEST_P(CurrencyCombinationsRoad, AScheduledTransferEnteredBetweenEachPairKeepsTheBooks) {
    const QDate due(2026, 3, 12);
    for (const Pair& pair : orderedPairs())
        for (const QString& typedIn : {pair.from, pair.to}) {
            SCOPED_TRACE(QStringLiteral("%1 to %2 in %3, %4")
                             .arg(pair.from, pair.to, typedIn, withMoney ? "funded" : "unfunded")
                             .toStdString());
            clock.advance(double(clock.currentDateTime().secsTo(QDateTime(QDate(2026, 3, 10), QTime(9, 0)))));
            test::CurrencyBooksWindow w(presenter, dir);
            ASSERT_TRUE(w.open(withMoney ? funded : unfunded));
            ASSERT_NO_FATAL_FAILURE(
                scheduleTransfer(w, typedIn, typedIn == pair.from ? pair.to : pair.from, typedIn == pair.to, due));
            LedgerAccount* far = w.account(typedIn == pair.from ? pair.to : pair.from);
            const auto entered = [&]() -> LedgerTransaction* {
                for (LedgerTransaction* leg : far->transactions())
                    if (leg->entryDate().date() == due)
                        return leg;
                return nullptr;
            };
            ASSERT_FALSE(entered());
            // The calendar's timer, as it fires once the clock has passed the day: no step of the user's.
            w.checkStep(
                0,
                [&] {
                    if (!withMoney && pair.from != u"Checking")
                        w.expectPaidBeforeHeldNotice();
                    clock.advance(double(clock.currentDateTime().secsTo(QDateTime(due, QTime(9, 0)))));
                    w.document().calendarEventTimer()->start(0);
                    ASSERT_TRUE(runEventLoopUntil([&] { return entered() != nullptr; }));
                    w.document().calendarEventTimer()->start(60000);
                },
                [&] {
                    LedgerTransaction* leg = entered();
                    ASSERT_TRUE(leg);
                    EXPECT_EQ(test::entryFigures(leg->journalEntry()),
                              transferFigures(pair, typedIn, typedFigure(typedIn)));
                });
        }
}

// A transfer typed in either account's register, then what the other account paid or received typed in the
// currency translation pane of the inspector, in that account's currency: the typed leg keeps its figure, the
// other leg holds the value typed, for each ordered pair.
TEST_P(CurrencyCombinationsRoad, AValueTypedInTheTranslationPaneBetweenEachPairKeepsTheBooks) {
    const auto value = [](const QString& account) {
        return account == u"Checking" ? QStringLiteral("40.10")
               : account == u"Yen"    ? QStringLiteral("6000")
                                      : QStringLiteral("12.125");
    };
    for (const Pair& pair : orderedPairs())
        for (const QString& typedIn : {pair.from, pair.to}) {
            SCOPED_TRACE(QStringLiteral("%1 to %2 in %3, %4")
                             .arg(pair.from, pair.to, typedIn, withMoney ? "funded" : "unfunded")
                             .toStdString());
            const QString far = typedIn == pair.from ? pair.to : pair.from;
            test::CurrencyBooksWindow w(presenter, dir);
            ASSERT_TRUE(w.open(withMoney ? funded : unfunded));
            ASSERT_TRUE(w.show(typedIn));
            if (!withMoney && pair.from != u"Checking")
                w.expectPaidBeforeHeldNotice();
            LedgerTransaction* leg =
                w.keys().typeTransfer(w.account(far), typedFigure(typedIn), true, typedIn == pair.to);
            ASSERT_TRUE(leg && leg->journalEntry());
            ASSERT_TRUE(w.settled() && w.noticesShown());
            // The inspector once shown stays shown in the registers that follow.
            if (!w.pane->isInspectorVisible())
                w.pane->toggleInspectorShown();
            w.pane->setSelectedItems({w.pane->controller().outlineController()->itemForObject(objectValue(leg))});
            CurrencyTranslationView* view = w.pane->inspectorView()->currencyTranslationView();
            ASSERT_TRUE(view);
            ASSERT_EQ(view->controller().transaction(), leg);
            Currency* farCurrency = w.account(far)->currency();
            w.checkStep(
                1,
                [&] {
                    test::chooseTranslationCurrency(view, farCurrency);
                    ASSERT_EQ(view->controller().selectedCurrency(), farCurrency);
                    test::retype(view->translatedValueOutlet(), value(far));
                    EXPECT_EQ(view->errorText(), QString());
                },
                [&] {
                    const Decimal typed = test::decimalOf(typedFigure(typedIn))
                                              .rounded(test::currencySide(typedIn).places, RoundingMode::Bankers);
                    const Decimal given = test::decimalOf(value(far));
                    const bool out = typedIn == pair.from;
                    QStringList figures{figureText(typedIn, out ? typed.negated() : typed),
                                        figureText(far, out ? given : given.negated())};
                    figures.sort();
                    EXPECT_EQ(test::entryFigures(leg->journalEntry()),
                              figures.join(QStringLiteral("; ")).toStdString());
                });
        }
}

// A payment typed into a row of each account's register, then split in the split window into three lines typed
// in the row's currency: groceries, rent, and the rest to one of the other two bank accounts. Each line's leg holds
// its figure's worth in its account's currency, the row keeps the figure typed.
TEST_P(CurrencyCombinationsRoad, ASplitTypedIntoEachAccountsRowKeepsTheBooks) {
    const struct {
        const char* account;
        const char* total;
        const char* groceries;
        const char* rent;
        const char* rest; // the account the rest goes to
    } cases[] = {
        {"Checking", "90.05", "30.01", "29.99", "Yen"},      {"Checking", "90.05", "30.01", "29.99", "Dinar"},
        {"Yen", "9005", "3001", "2999", "Checking"},         {"Yen", "9005", "3001", "2999", "Dinar"},
        {"Dinar", "90.005", "30.001", "29.999", "Checking"}, {"Dinar", "90.005", "30.001", "29.999", "Yen"},
    };
    for (const auto& c : cases) {
        const QString account = QString::fromLatin1(c.account), rest = QString::fromLatin1(c.rest);
        SCOPED_TRACE(QStringLiteral("%1, the rest to %2, %3")
                         .arg(account, rest, withMoney ? "funded" : "unfunded")
                         .toStdString());
        test::CurrencyBooksWindow w(presenter, dir);
        ASSERT_TRUE(w.open(withMoney ? funded : unfunded));
        ASSERT_TRUE(w.show(account));
        LedgerTransaction* leg = nullptr;
        // New Transaction, the payee, the amount; an account and an amount for two lines, an account for the
        // third.
        w.checkStep(
            8,
            [&] {
                if (!withMoney && account != u"Checking")
                    w.expectPaidBeforeHeldNotice();
                const test::RegisterTyping keys = w.keys();
                leg = keys.newRow(QStringLiteral("Shop"));
                keys.press(Qt::Key_Tab);
                keys.press(Qt::Key_Tab);
                keys.type(QStringLiteral("creditAmount"), QString::fromLatin1(c.total), Qt::Key_Return);
                w.pane->endEditing(false);
                ASSERT_TRUE(leg && leg->journalEntry());
                w.pane->setSelectedItems({w.pane->controller().outlineController()->itemForObject(objectValue(leg))});
                ASSERT_TRUE(w.send(QStringLiteral("toggleSplitTransactionWindowShown:")));
                ASSERT_TRUE(w.pane->splitWindow()->isShown());
                ASSERT_TRUE(keys.typeInSplitCell(0, QStringLiteral("account"), QStringLiteral("Groceries")));
                ASSERT_TRUE(keys.typeInSplitCell(0, QStringLiteral("amount"), QString::fromLatin1(c.groceries)));
                ASSERT_TRUE(keys.typeInSplitCell(1, QStringLiteral("account"), QStringLiteral("Rent")));
                ASSERT_TRUE(keys.typeInSplitCell(1, QStringLiteral("amount"), QString::fromLatin1(c.rent)));
                ASSERT_TRUE(keys.typeInSplitCell(2, QStringLiteral("account"), rest));
                ASSERT_TRUE(w.send(QStringLiteral("toggleSplitTransactionWindowShown:")));
            },
            [&] {
                const Decimal total = test::decimalOf(QString::fromLatin1(c.total));
                const Decimal groceries = test::decimalOf(QString::fromLatin1(c.groceries));
                const Decimal rent = test::decimalOf(QString::fromLatin1(c.rent));
                // The rest balances the entry at home: it may take the last unit the lines' conversions leave.
                LedgerTransaction* restLeg = test::RegisterTyping::legIn(leg, w.account(rest));
                ASSERT_TRUE(restLeg);
                const Decimal restWorth = worthIn(total - groceries - rent, account, rest);
                const int places = test::currencySide(rest).places;
                EXPECT_LE((restLeg->amountValue() - restWorth).abs(), Decimal(1, -places, false))
                    << restLeg->amountValue().toString().toStdString() << " for " << restWorth.toString().toStdString();
                QStringList figures{figureText(account, total.negated()),
                                    figureText(QStringLiteral("Groceries"), worthIn(groceries, account, "Checking")),
                                    figureText(QStringLiteral("Rent"), worthIn(rent, account, "Checking")),
                                    figureText(rest, restLeg->amountValue().rounded(places, RoundingMode::Bankers))};
                figures.sort();
                EXPECT_EQ(test::entryFigures(leg->journalEntry()), figures.join(QStringLiteral("; ")).toStdString());
            });
    }
}

// Transfers typed between the three, then the yen's or the dinar's rate typed anew in the currencies pane: every
// leg stored keeps its figures, in its own currency and at home, and the books keep their balance.
TEST_F(CurrencyRoad, ARateChangedAfterwardsLeavesEveryStoredFigure) {
    for (const char* changed : {"Yen", "Dinar"}) {
        SCOPED_TRACE(changed);
        test::CurrencyBooksWindow w(presenter, dir);
        ASSERT_TRUE(w.open(funded));
        for (const Pair& pair : orderedPairs()) {
            ASSERT_TRUE(w.show(pair.from));
            // A payee of its own each: a known one would fill the row from what it memorized.
            ASSERT_TRUE(w.keys().typeTransfer(w.account(pair.to), typedFigure(pair.from), true, false,
                                              pair.from + QStringLiteral(" to ") + pair.to));
        }
        ASSERT_TRUE(w.settled());
        const auto legLines = [&] {
            QStringList lines = w.dump();
            lines.removeIf([](const QString& line) { return !line.contains(QStringLiteral(" LedgerTransaction ")); });
            return lines;
        };
        const QStringList stored = legLines();
        Currency* currency = w.account(QString::fromLatin1(changed))->currency();
        const QString rate = currency->decimalPlaces() == 0 ? QStringLiteral("0.0075") : QStringLiteral("3.25");
        w.checkStep(
            1, [&] { ASSERT_NO_FATAL_FAILURE(w.typeExchangeRate(currency, rate)); },
            [&] {
                EXPECT_EQ(currency->exchangeRate(), test::decimalOf(rate).toDouble());
                EXPECT_EQ(test::firstDifference(stored, legLines()).toStdString(), "");
            });
        // Each transfer filled again from what its payee memorized: the row takes the memorized figures whatever
        // the rates are now, and balances at home.
        for (const Pair& pair : orderedPairs()) {
            SCOPED_TRACE(QStringLiteral("%1 to %2 filled").arg(pair.from, pair.to).toStdString());
            ASSERT_TRUE(w.show(pair.from));
            LedgerTransaction* filled = nullptr;
            w.checkStep(
                2,
                [&] {
                    filled = w.keys().newRow(pair.from + QStringLiteral(" to ") + pair.to);
                    w.pane->endEditing(true);
                },
                [&] {
                    ASSERT_TRUE(filled && filled->journalEntry());
                    EXPECT_EQ(test::entryFigures(filled->journalEntry()),
                              transferFigures(pair, pair.from, typedFigure(pair.from)));
                });
        }
    }
}

// A transfer typed between each ordered pair, then edited in its row: a new amount, then the third account as the
// transfer. The typed leg holds each figure typed; the far leg holds its worth in the far account's currency, or,
// where dollars were paid anew, its own figure at a new rate.
TEST_P(CurrencyCombinationsRoad, ATransferEditedInItsRowKeepsTheBooks) {
    const auto edited = [](const QString& account) {
        return account == u"Checking" ? QStringLiteral("75.25")
               : account == u"Yen"    ? QStringLiteral("7777")
                                      : QStringLiteral("20.202");
    };
    for (const Pair& pair : orderedPairs()) {
        SCOPED_TRACE(
            QStringLiteral("%1 to %2, %3").arg(pair.from, pair.to, withMoney ? "funded" : "unfunded").toStdString());
        const bool told = !withMoney && pair.from != u"Checking";
        test::CurrencyBooksWindow w(presenter, dir);
        ASSERT_TRUE(w.open(withMoney ? funded : unfunded));
        ASSERT_TRUE(w.show(pair.from));
        if (told)
            w.expectPaidBeforeHeldNotice();
        LedgerTransaction* leg = w.keys().typeTransfer(w.account(pair.to), typedFigure(pair.from), true);
        ASSERT_TRUE(leg && leg->journalEntry());
        ASSERT_TRUE(w.settled() && w.noticesShown());
        const auto retypeCell = [&](const QString& column, const QString& text) {
            w.pane->editCell(w.pane->controller().outlineController()->itemForObject(objectValue(leg)).get(), column);
            w.keys().type(column, text, Qt::Key_Return);
            w.pane->endEditing(false);
        };
        // Dollars paid anew buy the same yen or dinars, at another rate; yen or dinars paid anew fetch their
        // worth at the rate the far leg was given, which its rounded figures may put a unit off today's.
        w.checkStep(
            1, [&] { retypeCell(QStringLiteral("creditAmount"), edited(pair.from)); },
            [&] {
                const QString kept = pair.from == u"Checking" ? typedFigure(pair.from) : edited(pair.from);
                LedgerTransaction* there = test::RegisterTyping::legIn(leg, w.account(pair.to));
                ASSERT_TRUE(there);
                const int places = test::currencySide(pair.to).places;
                const Decimal worth =
                    worthIn(test::decimalOf(kept).rounded(test::currencySide(pair.from).places, RoundingMode::Bankers),
                            pair.from, pair.to);
                const bool drifts = pair.from != u"Checking" && pair.to != u"Checking";
                EXPECT_LE((there->amountValue() - worth).abs(), drifts ? Decimal(1, -places, false) : Decimal())
                    << there->amountValue().toString().toStdString() << " for " << worth.toString().toStdString();
                QStringList figures{figureText(pair.from, test::decimalOf(edited(pair.from)).negated()),
                                    figureText(pair.to, there->amountValue().rounded(places, RoundingMode::Bankers))};
                figures.sort();
                EXPECT_EQ(test::entryFigures(leg->journalEntry()), figures.join(QStringLiteral("; ")).toStdString());
            });
        QString third;
        for (const test::CurrencySide& side : test::CurrencySides)
            if (pair.from != QLatin1String(side.account) && pair.to != QLatin1String(side.account))
                third = QString::fromLatin1(side.account);
        w.checkStep(
            1, [&] { retypeCell(QStringLiteral("transferAccount"), third); },
            [&] {
                EXPECT_EQ(test::entryFigures(leg->journalEntry()),
                          transferFigures({pair.from, third}, pair.from, edited(pair.from)));
            });
    }
}

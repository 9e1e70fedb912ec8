#include "../support/RegisterBooks.h"
#include "model/CapitalGainsManager.h"
#include "model/InvestmentTransaction.h"
#include "model/Security.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "support/BookInvariants.h"
#include "support/ScriptedPresenter.h"
#include "support/TemporaryDocument.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace wf;

namespace {

// Every leg of the books as "date payee account amount base", the gain legs marked, in a fixed order.
QStringList storedFigures(ObjectContext& context) {
    QStringList out;
    for (ManagedObject* object : context.executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = dynamic_cast<LedgerTransaction*>(object);
        if (!leg || leg->isDeleted() || !leg->journalEntry())
            continue;
        out << QStringLiteral("%1 %2 %3%4 %5 %6")
                   .arg(leg->journalEntry()->date().date().toString(Qt::ISODate), leg->name(),
                        leg->isRealizedGainTransaction() ? QStringLiteral("gain:") : QString(),
                        leg->account() ? leg->account()->name() : QStringLiteral("(none)"),
                        leg->amountValue().toString(), Decimal::fromDouble(leg->baseCurrencyAmount()).toString());
    }
    out.sort();
    return out;
}

// A dollar book with a yen bank account (no places, 0.00736 dollars a yen), a dinar bank account (three places,
// 3.30 dollars a dinar) and a yen brokerage account, whose registers are typed into key by key, as a user types.
struct ForeignTradeRegister {
    ManualClock clock{QDateTime(QDate(2026, 12, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{test::failTest()};
    ScopedSheetPresenter scopedPresenter{presenter};
    test::RegisterBooks books;
    Currency* jpy = currency("Japanese yen", "JPY", 0, 0.00736);
    Currency* kwd = currency("Kuwaiti dinar", "KWD", 3, 3.30);
    LedgerAccount* yen = account("Yen", AccountType::Bank, jpy);
    LedgerAccount* dinar = account("Dinar", AccountType::Bank, kwd);
    LedgerAccount* yenBroker = account("Yen Broker", AccountType::Investment, jpy);
    LedgerAccount* dinarBroker = account("Dinar Broker", AccountType::Investment, kwd);
    LedgerAccount* dollarBroker = account("Dollar Broker", AccountType::Investment, books.library->homeCurrency());
    Security* sny = security("SNY", jpy);
    Security* kws = security("KWS", kwd);
    Security* uss = security("USS", books.library->homeCurrency());
    QWidget window;
    QPointer<LedgerTransactionsPane> pane;
    ActionRouter router;

    ForeignTradeRegister() {
        clearSettings();
        UserDefaults::standard().setBool(false, QStringLiteral("BatchEntryModeEnabled"));
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        pane = new LedgerTransactionsPane(books.document.get(), &window);
        window.resize(1400, 300);
        pane->resize(1400, 300);
        window.show();
    }
    ~ForeignTradeRegister() {
        test::expectBookInvariantsAtEnd({books.document.get()});
        clearSettings();
        UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled"));
    }
    static void clearSettings() {
        for (const char* type : {"Investment", "Bank"})
            for (const char* key : {"VisibleColumns", "ColumnWidths", "SortKeys", "SortOrder", "OutlineColumn"})
                UserDefaults::standard().removeObject(
                    QStringLiteral("LedgerTransactionsView %1 %2").arg(QLatin1String(type), QLatin1String(key)));
    }

    Currency* currency(const char* name, const char* code, int places, double rate) {
        Currency* c = books.currency(QString::fromLatin1(name), QString::fromLatin1(code), rate);
        c->setDecimalPlaces(places);
        c->setEnabled(true);
        return c;
    }
    LedgerAccount* account(const char* name, FourCharCode type, Currency* c) {
        LedgerAccount* a = books.account(QString::fromLatin1(name), type);
        a->setCurrency(c);
        return a;
    }
    Security* security(const char* symbol, Currency* c) {
        Security* s = Security::insertNew(books.context, Security::Kind::Plain);
        s->setName(QString::fromLatin1(symbol));
        s->setSymbol(QString::fromLatin1(symbol));
        s->setCurrency(c);
        s->setLibrary(books.library);
        return s;
    }

    void show(LedgerAccount* account) {
        if (pane->controller().accounts() == QList<LedgerAccount*>{account})
            return;
        pane->controller().setAccounts({account});
        pane->controller().reloadWithTimeout(1);
    }
    bool send(const QString& action) { return router.sendAction(action, ActionSender{}, pane->outlineView()); }
    void press(Qt::Key key, const QString& text = {}) {
        ASSERT_TRUE(pane->editor()) << "no cell is being edited";
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(pane->editor(), &event);
    }
    // Types the text over the cell's text, then the key that ends it.
    void type(const QString& column, const QString& text, Qt::Key then = Qt::Key_Tab) {
        SCOPED_TRACE(column.toStdString());
        ASSERT_EQ(pane->editedColumn(), column);
        pane->editor()->selectAll();
        for (const QChar c : text)
            press(c == QLatin1Char('.')   ? Qt::Key_Period
                  : c == QLatin1Char('/') ? Qt::Key_Slash
                                          : Qt::Key(c.toUpper().unicode()),
                  QString(c));
        press(then);
    }
    // A new row of the account shown: its date typed as "12/01/26", its payee and its transfer account.
    LedgerTransaction* newRow(LedgerAccount* in, const QString& day, const QString& payee, const QString& from) {
        show(in);
        EXPECT_TRUE(send(QStringLiteral("addTransaction:")));
        auto* leg =
            dynamic_cast<LedgerTransaction*>(toObject(pane->editedItem() ? pane->editedItem()->object() : QVariant()));
        EXPECT_TRUE(leg);
        type(QStringLiteral("date"), day);
        type(QStringLiteral("name"), payee);
        type(QStringLiteral("transferAccount"), from);
        return leg;
    }
    // A trade of a brokerage account (the yen one unless named), paid from or to the account named.
    LedgerTransaction* trade(const QString& day, const QString& from, const QString& symbol, const QString& bought,
                             const QString& sold, const QString& price, LedgerAccount* broker = nullptr) {
        LedgerTransaction* leg = newRow(broker ? broker : yenBroker, day,
                                        bought.isEmpty() ? QStringLiteral("Sell") : QStringLiteral("Buy"), from);
        type(QStringLiteral("investmentTransaction.security.symbol"), symbol);
        type(QStringLiteral("investmentTransaction.unitsPurchased"), bought);
        type(QStringLiteral("investmentTransaction.unitsSold"), sold);
        type(QStringLiteral("investmentTransaction.unitPrice"), price, Qt::Key_Return);
        pane->endEditing(false);
        return leg;
    }
    // Money put into a bank account from another account.
    LedgerTransaction* deposit(LedgerAccount* into, const QString& day, const QString& from, const QString& amount) {
        LedgerTransaction* leg = newRow(into, day, QStringLiteral("Deposit"), from);
        type(QStringLiteral("debitAmount"), amount, Qt::Key_Return);
        pane->endEditing(false);
        return leg;
    }
    // Undo, through the menu command, until the books read as given; answers how many steps it took.
    int undoUntil(const QStringList& figures) {
        int steps = 0;
        while (steps < 30 && books.undoManager()->canUndo() && storedFigures(*books.context) != figures) {
            send(QStringLiteral("undo:"));
            settle();
            ++steps;
        }
        return steps;
    }
    void settle() {
        books.context->processPendingChanges();
        CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    }
};

} // namespace

// A yen share bought from a yen account and partly sold keeps what was typed, whether the account was funded
// before the trades were entered or its earlier deposit was entered after them: the purchase costs 15,005 yen,
// the sale's 6,802 yen of proceeds reach the yen account, and the 800 yen gained post at the rate the yen cost.
// The books come out the same in both orders, and so after they are saved and opened again.
TEST(ForeignTradeRegister, AYenTradeKeepsItsTypedFiguresWhicheverOrderItIsEntered) {
    struct Case {
        double depositRate; // dollars a yen when the deposit is typed; the trades are typed at 0.00736
        QString purchase, proceeds, gain;
    };
    const Case cases[] = {
        {0.00736, QStringLiteral("110.44"), QStringLiteral("50.07"), QStringLiteral("-5.89")},
        {0.0067, QStringLiteral("100.53"), QStringLiteral("45.57"), QStringLiteral("-5.36")},
    };
    for (const Case& c : cases) {
        std::vector<QStringList> seen;
        for (const bool fundedFirst : {true, false}) {
            SCOPED_TRACE(QStringLiteral("deposit at %1, %2")
                             .arg(c.depositRate)
                             .arg(fundedFirst ? QStringLiteral("funded first") : QStringLiteral("deposit entered last"))
                             .toStdString());
            ForeignTradeRegister r;
            const auto deposit = [&] {
                r.jpy->setExchangeRate(c.depositRate);
                r.deposit(r.yen, QStringLiteral("11/30/26"), QStringLiteral("Checking"), QStringLiteral("20000"));
                r.jpy->setExchangeRate(0.00736);
                r.settle();
            };
            if (fundedFirst)
                deposit();
            LedgerTransaction* buy = r.trade(QStringLiteral("12/01/26"), QStringLiteral("Yen"), QStringLiteral("SNY"),
                                             QStringLiteral("10"), QString(), QStringLiteral("1500.5"));
            r.settle();
            LedgerTransaction* sale = r.trade(QStringLiteral("12/02/26"), QStringLiteral("Yen"), QStringLiteral("SNY"),
                                              QString(), QStringLiteral("4"), QStringLiteral("1700.4"));
            r.settle();
            ASSERT_TRUE(buy && sale && buy->journalEntry() && sale->journalEntry());
            if (!fundedFirst) {
                // Before the deposit the yen paid out are counted at the day's rate.
                EXPECT_EQ(Decimal::fromDouble(buy->baseCurrencyAmount()).toString(), QStringLiteral("110.44"));
                EXPECT_EQ(Decimal::fromDouble(
                              sale->realizedGainTransaction() ? sale->realizedGainTransaction()->amount() : 0.0)
                              .toString(),
                          QStringLiteral("-5.89"));
                test::expectBookInvariants(*r.books.document);
                deposit();
            }
            const QStringList figures = storedFigures(*r.books.context);
            const std::string legs = figures.join(QLatin1Char('\n')).toStdString();
            for (const QString& typed :
                 {QStringLiteral("2026-12-01 Buy Yen -15005 -") + c.purchase,
                  QStringLiteral("2026-12-01 Buy Yen Broker 15005 ") + c.purchase,
                  QStringLiteral("2026-12-02 Sell Yen 6802 ") + c.proceeds,
                  QStringLiteral("2026-12-02  gain:Realized Gains and Losses ") + c.gain + QLatin1Char(' ') + c.gain})
                EXPECT_TRUE(figures.contains(typed)) << typed.toStdString() << " not in\n" << legs;
            EXPECT_DOUBLE_EQ(sale->amount(), -6002.0) << "the cost of the 4 sold";
            test::expectBookInvariants(*r.books.document);
            seen.push_back(figures);

            test::TemporaryDocument file;
            Error error;
            ASSERT_TRUE(r.books.document->saveToURL(file.path(), AccountingDocument::BinaryTypeName,
                                                    SaveOperation::SaveAs, &error))
                << error.localizedDescription().toStdString();
            std::unique_ptr<AccountingDocument> reopened = AccountingDocument::open(file.path(), &error);
            ASSERT_TRUE(reopened) << error.localizedDescription().toStdString();
            reopened->managedObjectContext()->processPendingChanges();
            CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
            EXPECT_EQ(storedFigures(*reopened->managedObjectContext()).join(QLatin1Char('\n')).toStdString(), legs);
            test::expectBookInvariants(*reopened);
        }
        EXPECT_EQ(seen[0].join(QLatin1Char('\n')).toStdString(), seen[1].join(QLatin1Char('\n')).toStdString())
            << "the order of entry changed the books";
    }
}

namespace {

enum class Funding { None, First, Last };

// The legs of the entry the leg is in, by account name: amount as a decimal string.
QMap<QString, QString> entryAmounts(LedgerTransaction* leg) {
    QMap<QString, QString> out;
    for (LedgerTransaction* l : leg->journalEntry()->transactions())
        out[l->isRealizedGainTransaction() ? QStringLiteral("gain") : l->account()->name()] =
            l->amountValue().toString();
    return out;
}

QString rounded(double value, const Currency* c) { return Decimal::fromDouble(value).rounding(*c).toString(); }

} // namespace

// A buy of 10 and a sale of 4 of a share priced in dollars, yen or dinars, each in the brokerage account of its
// currency, paid from and to the dollar, yen or dinar account, which holds nothing, or was funded (at 0.0067 dollars
// a yen, 3.25 a dinar) by a deposit entered first or entered last and dated before the trades. After each step
// every entry balances, Net Worth equals Equity and the error finder finds nothing; the trade and the deposit keep
// the figures typed, and a cash leg in the trade's currency the trade's own; the buy posts a gain only where it
// spends currency bought at another rate; Undo takes each step back whole and Redo brings it again; and the books
// come out the same whichever the deposit was entered.
TEST(ForeignTradeRegister, EveryCombinationOfTradeAndCashCurrencyKeepsItsFiguresInAnyOrder) {
    struct Share {
        const char* symbol;
        LedgerAccount* ForeignTradeRegister::*broker;
        const char* bought;
        const char* sold;
        double boughtPrice, soldPrice;
    };
    const Share shares[] = {
        {"USS", &ForeignTradeRegister::dollarBroker, "50.25", "60.75", 50.25, 60.75},
        {"SNY", &ForeignTradeRegister::yenBroker, "1500.5", "1700.4", 1500.5, 1700.4},
        {"KWS", &ForeignTradeRegister::dinarBroker, "12.3456", "13.4567", 12.3456, 13.4567},
    };
    struct Cash {
        const char* name;
        const char* deposit;
        double depositRate; // 0: a dollar account
    };
    const Cash cashAccounts[] = {{"Checking", "1000", 0}, {"Yen", "20000", 0.0067}, {"Dinar", "200", 3.25}};
    for (const Share& share : shares) {
        for (const Cash& cash : cashAccounts) {
            std::map<Funding, QStringList> finalBooks;
            for (const Funding funding : {Funding::None, Funding::First, Funding::Last}) {
                SCOPED_TRACE(QStringLiteral("%1 from %2, %3")
                                 .arg(QLatin1String(share.symbol), QLatin1String(cash.name),
                                      funding == Funding::None    ? QStringLiteral("unfunded")
                                      : funding == Funding::First ? QStringLiteral("deposit first")
                                                                  : QStringLiteral("deposit last"))
                                 .toStdString());
                ForeignTradeRegister r;
                LedgerAccount* broker = r.*(share.broker);
                LedgerAccount* account = nullptr;
                for (LedgerAccount* a : {r.books.checking, r.yen, r.dinar})
                    if (a->name() == QLatin1String(cash.name))
                        account = a;
                ASSERT_TRUE(account);
                const Currency* tradeCurrency = broker->currency();
                const Currency* cashCurrency = account->currency();
                const bool otherCurrency = tradeCurrency != cashCurrency;
                bool funded = false;

                // One step typed; then the checks, and Undo and Redo of the whole step.
                const auto step = [&](const char* what, const std::function<LedgerTransaction*()>& typeIt) {
                    SCOPED_TRACE(what);
                    const QStringList before = storedFigures(*r.books.context);
                    LedgerTransaction* leg = typeIt();
                    r.settle();
                    const QStringList after = storedFigures(*r.books.context);
                    test::expectBookInvariants(*r.books.document);
                    const int undone = r.undoUntil(before);
                    EXPECT_EQ(storedFigures(*r.books.context).join(QLatin1Char('\n')).toStdString(),
                              before.join(QLatin1Char('\n')).toStdString())
                        << "Undo did not take the step back";
                    for (int i = 0; i < undone; ++i) {
                        r.send(QStringLiteral("redo:"));
                        r.settle();
                    }
                    EXPECT_EQ(storedFigures(*r.books.context).join(QLatin1Char('\n')).toStdString(),
                              after.join(QLatin1Char('\n')).toStdString())
                        << "Redo did not bring it again";
                    return leg;
                };
                const auto deposit = [&] {
                    LedgerTransaction* leg = step("deposit", [&] {
                        if (cash.depositRate != 0)
                            const_cast<Currency*>(cashCurrency)->setExchangeRate(cash.depositRate);
                        LedgerTransaction* made = r.deposit(account, QStringLiteral("11/30/26"),
                                                            QStringLiteral("Savings"), QLatin1String(cash.deposit));
                        r.jpy->setExchangeRate(0.00736);
                        r.kwd->setExchangeRate(3.30);
                        return made;
                    });
                    ASSERT_TRUE(leg && !leg->isDeleted());
                    EXPECT_EQ(leg->amountValue().toString(), QLatin1String(cash.deposit));
                    funded = true;
                };
                if (funding == Funding::First)
                    deposit();

                LedgerTransaction* buy = step("buy", [&] {
                    return r.trade(QStringLiteral("12/01/26"), QLatin1String(cash.name), QLatin1String(share.symbol),
                                   QStringLiteral("10"), QString(), QLatin1String(share.bought), broker);
                });
                ASSERT_TRUE(buy && buy->journalEntry());
                // The figures typed stay, however later steps match the lots; a cash leg in another currency
                // holds whole units of its own.
                const auto expectBuyKept = [&] {
                    const QString cost = rounded(10 * share.boughtPrice, tradeCurrency);
                    const QMap<QString, QString> legs = entryAmounts(buy);
                    EXPECT_EQ(legs.value(broker->name()), cost);
                    if (!otherCurrency)
                        EXPECT_EQ(legs.value(account->name()), Decimal::fromString(cost)->negated().toString());
                    else
                        EXPECT_EQ(legs.value(account->name()),
                                  rounded(legs.value(account->name()).toDouble(), cashCurrency));
                    // Spending currency bought at another rate gains or loses on it; nothing else does.
                    EXPECT_EQ(legs.contains(QStringLiteral("gain")), funded && otherCurrency && cash.depositRate != 0)
                        << legs.value(QStringLiteral("gain")).toStdString();
                };
                expectBuyKept();

                LedgerTransaction* sale = step("sale", [&] {
                    return r.trade(QStringLiteral("12/02/26"), QLatin1String(cash.name), QLatin1String(share.symbol),
                                   QString(), QStringLiteral("4"), QLatin1String(share.sold), broker);
                });
                ASSERT_TRUE(sale && sale->journalEntry() && sale->investmentTransaction());
                const auto expectSaleKept = [&] {
                    const QMap<QString, QString> legs = entryAmounts(sale);
                    if (!otherCurrency)
                        EXPECT_EQ(legs.value(account->name()), rounded(4 * share.soldPrice, tradeCurrency));
                    else
                        EXPECT_EQ(legs.value(account->name()),
                                  rounded(legs.value(account->name()).toDouble(), cashCurrency));
                    EXPECT_EQ(legs.value(broker->name()), rounded(-4 * share.boughtPrice, tradeCurrency))
                        << "the sale's leg holds the cost of the 4 sold";
                    EXPECT_TRUE(legs.contains(QStringLiteral("gain")));
                };
                expectSaleKept();

                if (funding == Funding::Last) {
                    deposit();
                    expectBuyKept();
                    expectSaleKept();
                }
                finalBooks[funding] = storedFigures(*r.books.context);
            }
            EXPECT_EQ(finalBooks[Funding::First].join(QLatin1Char('\n')).toStdString(),
                      finalBooks[Funding::Last].join(QLatin1Char('\n')).toStdString())
                << share.symbol << " from " << cash.name << ": the order of entry changed the books";
        }
    }
}

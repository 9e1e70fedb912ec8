// Money paid out of a foreign-currency account before any came in to cover it (a card charged before it is paid,
// an overdrawn bank account, a short sale of shares, shares bought from an empty account), typed into the
// registers as a user types it: the money that comes in later covers it, so an account back at nothing is worth
// nothing, the difference is a booked currency gain or loss, and every figure typed stays.
#include "app/support/CurrencyBooks.h"
#include "foundation/CalendarDateFormatter.h"
#include "library/LedgerSummary.h"
#include "model/AccountType.h"
#include "model/Security.h"
#include "platform/core/Clock.h"
#include "platform/store/FetchRequest.h"
#include "register/support/RegisterWindow.h"
#include "support/ScriptedPresenter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace wf;
using wf::test::failTest;

namespace {

struct Side {
    const char* account;
    FourCharCode type;
    const char* currency; // the code of one of the book's currencies; none: dollars
};

// A dollar book funded in Checking, with a euro card, yen and dinar bank and brokerage accounts and a share of
// each, the currencies at their first rates; saved in the folder.
QString makeBook(const QTemporaryDir& dir) {
    UserDefaults::standard().setObject(QStringLiteral("USD"), AccountingDocument::InternationalCurrencyKey);
    test::RegisterBooks books;
    UserDefaults::standard().removeObject(AccountingDocument::InternationalCurrencyKey);
    QHash<QString, Currency*> currencies;
    for (auto [name, code, places, rate] :
         {std::tuple{"Euro", "EUR", 2, 1.20}, std::tuple{"Japanese yen", "JPY", 0, 0.00736},
          std::tuple{"Kuwaiti dinar", "KWD", 3, 3.25}}) {
        Currency* c = books.currency(QString::fromLatin1(name), QString::fromLatin1(code), rate);
        c->setDecimalPlaces(places);
        c->setEnabled(true);
        currencies.insert(QString::fromLatin1(code), c);
    }
    for (const Side& side : {Side{"Euro Card", AccountType::CreditCard, "EUR"}, Side{"Yen", fourCC("Bank"), "JPY"},
                             Side{"Dinar", fourCC("Bank"), "KWD"}, Side{"Yen Broker", AccountType::Investment, "JPY"},
                             Side{"Dinar Broker", AccountType::Investment, "KWD"}, Side{"Travel", fourCC("Expn"), ""}})
        if (Currency* c = currencies.value(QString::fromLatin1(side.currency)))
            books.account(QString::fromLatin1(side.account), side.type)->setCurrency(c);
        else
            books.account(QString::fromLatin1(side.account), side.type);
    for (auto [symbol, code] : {std::pair{"SNY", "JPY"}, std::pair{"KSE", "KWD"}}) {
        Security* s = Security::insertNew(books.context, Security::Kind::Plain);
        s->setName(QString::fromLatin1(symbol));
        s->setSymbol(QString::fromLatin1(symbol));
        s->setCurrency(currencies.value(QString::fromLatin1(code)));
        s->setLibrary(books.library);
    }
    books.entry(books.checking, books.savings, 10000, QDate(2026, 11, 1), QStringLiteral("Pay"));
    books.context->processPendingChanges();
    const QString path = dir.filePath(QStringLiteral("Foreign.ledger"));
    Error error;
    if (!books.document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

QString dayText(const QDate& day) {
    return CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(QDateTime(day, QTime(12, 0)));
}

// A leg as its account, amount and base amount; a gain leg as "gain" and its base amount.
QString legText(const LedgerTransaction* leg) {
    const QString base = Decimal::fromDouble(leg->baseCurrencyAmount()).toString();
    if (leg->isRealizedGainTransaction())
        return QStringLiteral("gain ") + base;
    return QStringLiteral("%1 %2/%3")
        .arg(leg->account() ? leg->account()->name() : QString(), leg->amountValue().toString(), base);
}

// Each entry of the books as "payee: its legs", the legs in a fixed order.
QStringList entryLines(ObjectContext& context) {
    QStringList lines;
    for (ManagedObject* object : context.executeFetch(FetchRequest(JournalEntry::EntityName))) {
        auto* entry = dynamic_cast<JournalEntry*>(object);
        if (!entry || entry->isDeleted() || entry->transactions().isEmpty())
            continue;
        QStringList legs;
        QString payee;
        for (const LedgerTransaction* leg : entry->transactions()) {
            legs << legText(leg);
            if (!leg->isRealizedGainTransaction())
                payee = leg->name();
        }
        legs.sort();
        lines << payee + QStringLiteral(": ") + legs.join(QStringLiteral("; "));
    }
    lines.sort();
    return lines;
}

// What the accounts summary shows for the account: its balance in its own currency and its worth in dollars.
QString summaryFigures(ObjectContext& context, const LedgerAccount* account) {
    LedgerSummary summary(&context);
    if (!summary.reload(std::numeric_limits<double>::infinity()))
        return QStringLiteral("the summary does not load");
    for (int i = 0; i < 100000 && summary.tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); ++i)
        summary.tree().handleRunningBalanceTimer(LedgerSummary::BalanceKey);
    const std::optional<MoneyValue> balance = summary.balance({summary.accountRow(account)});
    if (!balance)
        return QStringLiteral("no balance");
    return QStringLiteral("%1 worth %2")
        .arg(balance->amount().value_or(Decimal()).toString(),
             balance->homeCurrencyAmount().value_or(Decimal()).toString());
}

// One step a user takes: a row typed into an account's register (its cells after the transfer account, in
// order), or a currency's rate typed into the currencies pane.
struct Step {
    QDate day;
    QString account, payee, far;
    QList<std::pair<QString, QString>> cells;
    bool told = false;      // the tip tells of money paid out before any came in
    QStringList expected{}; // entry lines that hold once the step is taken
    int edits = 0;          // its steps on the Undo menu
};

Step rate(const QString& code, const QString& rate) {
    Step s;
    s.account = code;
    s.cells = {{QString(), rate}};
    s.edits = 1;
    return s;
}

struct Case {
    const char* name;
    QList<Step> steps;
    const char* account; // whose balance and worth the summary shows at the end
    QString figures;
};

const QString Credit = QStringLiteral("creditAmount");
const QString Debit = QStringLiteral("debitAmount");
const QString Symbol = QStringLiteral("investmentTransaction.security.symbol");
const QString Bought = QStringLiteral("investmentTransaction.unitsPurchased");
const QString Sold = QStringLiteral("investmentTransaction.unitsSold");
const QString Price = QStringLiteral("investmentTransaction.unitPrice");

QList<Case> cases() {
    const QDate d1(2026, 12, 1), d2(2026, 12, 2), d5(2026, 12, 5), d8(2026, 12, 8), d10(2026, 12, 10);
    return {
        {"a euro card charged at 1.20 and paid at 1.25",
         {{d1, "Euro Card", "Hotel", "Travel", {{Credit, "100"}}, true, {"Hotel: Euro Card -100/-120; Travel 120/120"}},
          rate("EUR", "1.25"),
          {d10,
           "Euro Card",
           "Pay card",
           "Checking",
           {{Debit, "100"}},
           false,
           {"Hotel: Euro Card -100/-125; Travel 120/120; gain 5", "Pay card: Checking -125/-125; Euro Card 100/125"},
           5}},
         "Euro Card",
         "0 worth 0"},
        {"a yen account overdrawn at 0.00736, refilled at 0.008 and spent down to nothing",
         {{d1, "Yen", "Ramen", "Travel", {{Credit, "10000"}}, true, {"Ramen: Travel 73.6/73.6; Yen -10000/-73.6"}},
          rate("JPY", "0.008"),
          {d5, "Yen", "Refill", "Checking", {{Debit, "20000"}}},
          {d8,
           "Yen",
           "Sushi",
           "Travel",
           {{Credit, "10000"}},
           false,
           {"Ramen: Travel 73.6/73.6; Yen -10000/-80; gain 6.4", "Refill: Checking -160/-160; Yen 20000/160",
            "Sushi: Travel 80/80; Yen -10000/-80"},
           5}},
         "Yen",
         "0 worth 0"},
        {"a dinar account overdrawn at 3.25 and refilled at 3.30",
         {{d1,
           "Dinar",
           "Souk",
           "Travel",
           {{Credit, "12.345"}},
           true,
           {"Souk: Dinar -12.345/-40.12; Travel 40.12/40.12"}},
          rate("KWD", "3.3"),
          {d5,
           "Dinar",
           "Refill",
           "Checking",
           {{Debit, "12.345"}},
           false,
           {"Souk: Dinar -12.345/-40.74; Travel 40.12/40.12; gain 0.62",
            "Refill: Checking -40.74/-40.74; Dinar 12.345/40.74"},
           5}},
         "Dinar",
         "0 worth 0"},
        {"a share sold short from a dinar broker, then bought",
         {{d1, "Dinar Broker", "Sell", "Dinar", {{Symbol, "KSE"}, {Sold, "1"}, {Price, "11"}}},
          {d5,
           "Dinar Broker",
           "Buy",
           "Dinar",
           {{Symbol, "KSE"}, {Bought, "1"}, {Price, "10"}},
           false,
           {"Sell: Dinar 11/35.75; Dinar Broker -10/-32.5; gain -3.25", "Buy: Dinar -10/-32.5; Dinar Broker 10/32.5"},
           7}},
         "Dinar",
         "1 worth 3.25"},
        {"a yen share bought from an empty yen account, sold in part, then an earlier deposit entered",
         {{d1,
           "Yen Broker",
           "Buy",
           "Yen",
           {{Symbol, "SNY"}, {Bought, "10"}, {Price, "1500.5"}},
           true,
           {"Buy: Yen -15005/-110.44; Yen Broker 15005/110.44"}},
          {d2,
           "Yen Broker",
           "Sell",
           "Yen",
           {{Symbol, "SNY"}, {Sold, "4"}, {Price, "1700.4"}},
           false,
           // The proceeds' yen came in at 50.07 for 6,802, a hair dearer than the 0.00736 they covered.
           {"Buy: Yen -15005/-110.45; Yen Broker 15005/110.44; gain 0.01",
            "Sell: Yen 6802/50.07; Yen Broker -6002/-44.18; gain -5.89"}},
          {QDate(2026, 11, 30),
           "Yen",
           "Deposit",
           "Checking",
           {{Debit, "20000"}},
           false,
           {"Buy: Yen -15005/-110.44; Yen Broker 15005/110.44", "Deposit: Checking -147.2/-147.2; Yen 20000/147.2",
            "Sell: Yen 6802/50.07; Yen Broker -6002/-44.18; gain -5.89"},
           5}},
         "Yen",
         "11797 worth 86.83"},
    };
}

class PaidBeforeCoveredRoad : public ::testing::Test {
protected:
    ManualClock clock{QDateTime(QDate(2026, 12, 20), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{failTest()};
    ScopedSheetPresenter scoped{presenter};
    QTemporaryDir dir;
    const QString book = makeBook(dir);

    void SetUp() override {
        test::RegisterWindow::clearSettings();
        UserDefaults::standard().setBool(false, QStringLiteral("BatchEntryModeEnabled"));
    }
    void TearDown() override {
        test::RegisterWindow::clearSettings();
        UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled"));
    }
};

// Tab from cell to cell until the column's is edited.
void tabTo(test::CurrencyBooksWindow& w, const QString& column) {
    for (int i = 0; i < 16 && w.pane->editor() && w.pane->editedColumn() != column; ++i)
        w.keys().press(Qt::Key_Tab);
}

void take(test::CurrencyBooksWindow& w, const Step& step) {
    if (step.payee.isEmpty()) {
        Currency* currency = nullptr;
        for (Currency* c : w.document().accountingLibrary()->currencies())
            if (c->currencyCode() == step.account)
                currency = c;
        ASSERT_TRUE(currency);
        ASSERT_NO_FATAL_FAILURE(w.typeExchangeRate(currency, step.cells.first().second));
        return;
    }
    if (step.told)
        w.expectPaidBeforeHeldNotice();
    ASSERT_TRUE(w.show(step.account));
    ASSERT_TRUE(w.send(QStringLiteral("addTransaction:")));
    const test::RegisterTyping keys = w.keys();
    keys.type(QStringLiteral("date"), dayText(step.day));
    tabTo(w, QStringLiteral("name"));
    keys.type(QStringLiteral("name"), step.payee);
    tabTo(w, QStringLiteral("transferAccount"));
    keys.type(QStringLiteral("transferAccount"), step.far);
    for (qsizetype i = 0; i < step.cells.size(); ++i) {
        tabTo(w, step.cells[i].first);
        keys.type(step.cells[i].first, step.cells[i].second, i + 1 == step.cells.size() ? Qt::Key_Return : Qt::Key_Tab);
    }
    w.pane->endEditing(false);
}

void expectLines(test::CurrencyBooksWindow& w, const QStringList& expected) {
    const QStringList lines = entryLines(w.context());
    for (const QString& line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " not in\n"
                                          << lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// Each case's steps typed in turn; the last one is checked as a step of the books (undone and redone edit by edit,
// saved in each kind and read back, then undone past those saves and redone), its account at the end as the
// summary shows it, and the gains booked.
TEST_F(PaidBeforeCoveredRoad, MoneyComingInLaterCoversWhatWasPaidBeforeIt) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        test::CurrencyBooksWindow w(presenter, dir);
        ASSERT_TRUE(w.open(book));
        for (qsizetype i = 0; i + 1 < c.steps.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("step %1").arg(i + 1).toStdString());
            ASSERT_NO_FATAL_FAILURE(take(w, c.steps[i]));
            ASSERT_TRUE(w.settled());
            ASSERT_TRUE(w.noticesShown()) << "the tip was not shown";
            expectLines(w, c.steps[i].expected);
            test::expectBookInvariants(w.document());
        }
        const Step& last = c.steps.last();
        ASSERT_TRUE(w.settled());
        const QStringList before = w.dump();
        w.checkStep(
            last.edits, [&] { take(w, last); },
            [&] {
                expectLines(w, last.expected);
                EXPECT_EQ(summaryFigures(w.context(), w.account(QString::fromLatin1(c.account))).toStdString(),
                          c.figures.toStdString());
            });
        // Undone past the saves, and redone.
        w.undoAndRedo(last.edits, before, w.dump());
        test::expectBookInvariants(w.document());
    }
}

#include "../support/RegisterBooks.h"
#include "model/CapitalGainsManager.h"
#include "model/InvestmentLotAllocation.h"
#include "model/InvestmentTransaction.h"
#include "model/Security.h"
#include "model/TemplateTransaction.h"
#include "model/TransactionType.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterViewOptionsView.h"
#include "support/BookInvariants.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace wf;

namespace {

// A brokerage account's register in a window, over books with a checking account and the security ACME. The
// trades are typed into its cells key by key, as a user types them.
struct InvestmentRegister {
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scopedClock{clock};
    ScriptedSheetPresenter presenter{test::failTest()};
    ScopedSheetPresenter scopedPresenter{presenter};
    test::RegisterBooks books;
    LedgerAccount* brokerage = books.account(QStringLiteral("Brokerage"), fourCC("Invs"));
    Security* acme = nullptr;
    QWidget window;
    QPointer<LedgerTransactionsPane> pane;
    ActionRouter router;

    InvestmentRegister() {
        clearSettings();
        UserDefaults::standard().setBool(false, QStringLiteral("BatchEntryModeEnabled"));
        acme = Security::insertNew(books.context, Security::Kind::Plain);
        acme->setName(QStringLiteral("Acme"));
        acme->setSymbol(QStringLiteral("ACME"));
        acme->setLibrary(books.library);
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        pane = new LedgerTransactionsPane(books.document.get(), &window);
        pane->controller().setAccounts({brokerage});
        pane->controller().reloadWithTimeout(1);
        window.resize(1400, 300);
        pane->resize(1400, 300);
        window.show();
    }
    ~InvestmentRegister() {
        test::expectBookInvariantsAtEnd({books.document.get()});
        clearSettings();
        UserDefaults::standard().removeObject(QStringLiteral("BatchEntryModeEnabled"));
    }
    static void clearSettings() {
        for (const char* key : {"VisibleColumns", "ColumnWidths", "SortKeys", "SortOrder", "OutlineColumn"})
            UserDefaults::standard().removeObject(QStringLiteral("LedgerTransactionsView Investment ") + key);
    }

    bool send(const QString& action) { return router.sendAction(action, ActionSender{}, pane->outlineView()); }
    void press(Qt::Key key, const QString& text = {}) {
        ASSERT_TRUE(pane->editor()) << "no cell is being edited";
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(pane->editor(), &event);
    }
    // Types the text over the cell's text, then Tab: the editing moves on to the next column.
    void typeThenTab(const QString& column, const QString& text) {
        SCOPED_TRACE(column.toStdString());
        ASSERT_EQ(pane->editedColumn(), column);
        pane->editor()->selectAll();
        for (const QChar c : text)
            press(Qt::Key(c.toUpper().unicode()), QString(c));
        press(Qt::Key_Tab);
    }
    // A new trade, typed cell by cell from its payee to its price.
    LedgerTransaction* typeTrade(const QString& payee, const QString& bought, const QString& sold, const QString& price,
                                 const QString& from = QStringLiteral("Checking")) {
        EXPECT_TRUE(send(QStringLiteral("addTransaction:")));
        auto* leg =
            dynamic_cast<LedgerTransaction*>(toObject(pane->editedItem() ? pane->editedItem()->object() : QVariant()));
        EXPECT_TRUE(leg);
        press(Qt::Key_Tab);
        typeThenTab(QStringLiteral("name"), payee);
        typeThenTab(QStringLiteral("transferAccount"), from);
        typeThenTab(QStringLiteral("investmentTransaction.security.symbol"), QStringLiteral("ACME"));
        typeThenTab(QStringLiteral("investmentTransaction.unitsPurchased"), bought);
        typeThenTab(QStringLiteral("investmentTransaction.unitsSold"), sold);
        EXPECT_EQ(pane->editedColumn(), QStringLiteral("investmentTransaction.unitPrice"));
        pane->editor()->selectAll();
        for (const QChar c : price)
            press(Qt::Key(c.toUpper().unicode()), QString(c));
        press(Qt::Key_Return);
        pane->endEditing(false);
        return leg;
    }

    // Each leg of the entry as "account amount", the gain leg marked.
    static QStringList legsOf(LedgerTransaction* leg) {
        QStringList legs;
        for (LedgerTransaction* l : leg->journalEntry()->transactions())
            legs << QStringLiteral("%1%2 %3")
                        .arg(l->isRealizedGainTransaction() ? QStringLiteral("gain: ") : QString(),
                             l->account() ? l->account()->name() : QStringLiteral("(none)"))
                        .arg(l->amount(), 0, 'f', 2);
        legs.sort();
        return legs;
    }
    static bool balancedWhole(LedgerTransaction* leg) {
        Decimal sum;
        for (LedgerTransaction* l : leg->journalEntry()->transactions())
            sum = sum.adding(Decimal::fromDouble(l->baseCurrencyAmount()));
        return sum.isZero() && leg->unassignedAmount() == 0.0;
    }
    Decimal checkingBalance() const {
        Decimal sum;
        for (LedgerTransaction* l : books.checking->transactions())
            sum = sum.adding(Decimal::fromDouble(l->amount()));
        return sum;
    }
    bool hasGainsAccount() const {
        for (LedgerAccount* a : books.library->accounts())
            if (!a->isDeleted() && a->name() == QStringLiteral("Realized Gains and Losses"))
                return true;
        return false;
    }
};

void doubleClick(QWidget* widget, QPoint at) {
    const QPointF local(at), global(widget->mapToGlobal(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, local, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

} // namespace

// A buy of 10 at 50 and a sale of 4 of them at 60, typed into the register: the sale posts its proceeds of 240 to
// Checking, the cost of 200 to Brokerage and the gain of 40 to the gains account, balanced with nothing unassigned;
// and Undo takes the sale back whole, step by step, leaving the books as the buy left them.
TEST(InvestmentRegister, ABuyAndASaleTypedIntoTheCellsPostEveryLegBalanced) {
    InvestmentRegister r;
    LedgerTransaction* buy = r.typeTrade(QStringLiteral("Buy"), QStringLiteral("10"), QString(), QStringLiteral("50"));
    ASSERT_TRUE(buy && buy->investmentTransaction());
    EXPECT_EQ(buy->investmentTransaction()->security(), r.acme);
    EXPECT_EQ(InvestmentRegister::legsOf(buy), (QStringList{"Brokerage 500.00", "Checking -500.00"}));
    EXPECT_TRUE(InvestmentRegister::balancedWhole(buy));
    const QStringList legsOfTheBuy = InvestmentRegister::legsOf(buy);
    EXPECT_FALSE(r.hasGainsAccount());

    LedgerTransaction* sale = r.typeTrade(QStringLiteral("Sell"), QString(), QStringLiteral("4"), QStringLiteral("60"));
    ASSERT_TRUE(sale && sale->investmentTransaction());
    EXPECT_DOUBLE_EQ(sale->investmentTransaction()->units(), -4.0);
    EXPECT_EQ(InvestmentRegister::legsOf(sale),
              (QStringList{"Brokerage -200.00", "Checking 240.00", "gain: Realized Gains and Losses -40.00"}));
    EXPECT_TRUE(InvestmentRegister::balancedWhole(sale));
    ASSERT_EQ(sale->investmentTransaction()->investmentLotAllocations().size(), 1);
    EXPECT_EQ(sale->investmentTransaction()->investmentLotAllocations().first()->buyTransaction(),
              buy->investmentTransaction());
    EXPECT_DOUBLE_EQ(sale->investmentTransaction()->realizedGain(), 40.0);
    EXPECT_DOUBLE_EQ(buy->investmentTransaction()->availableUnits(), 6.0);
    EXPECT_EQ(r.checkingBalance(), Decimal::fromDouble(-260.0));

    // Every step of the sale taken back leaves a balanced entry, and the last one the books of the buy alone.
    UndoManager* um = r.books.undoManager();
    while (!sale->isDeleted()) {
        ASSERT_TRUE(um->canUndo());
        ASSERT_TRUE(r.send(QStringLiteral("undo:")));
        r.books.context->processPendingChanges();
        if (!sale->isDeleted())
            EXPECT_TRUE(InvestmentRegister::balancedWhole(sale)) << um->redoActionName().toStdString();
    }
    EXPECT_EQ(InvestmentRegister::legsOf(buy), legsOfTheBuy);
    EXPECT_TRUE(buy->investmentTransaction()->inverseInvestmentLotAllocations().isEmpty());
    EXPECT_DOUBLE_EQ(buy->investmentTransaction()->availableUnits(), 10.0);
    EXPECT_FALSE(r.hasGainsAccount()) << "made by the sale, taken back with it";
    EXPECT_EQ(r.checkingBalance(), Decimal::fromDouble(-500.0));
}

// The amount of a trade follows its figures: a double click on its Increase or Decrease cell says so, rather than
// taking the keys typed after it nowhere; the commission, hidden at first, is shown from View Options and brought into
// sight, and what is typed there is committed.
TEST(InvestmentRegister, TheAmountSaysWhereItComesFromAndTheCommissionIsReachedAndTyped) {
    InvestmentRegister r;
    LedgerTransaction* buy = r.typeTrade(QStringLiteral("Buy"), QStringLiteral("10"), QString(), QStringLiteral("50"));
    ASSERT_TRUE(buy);
    LedgerOutlineView* view = r.pane->outlineView();
    OutlineItemPtr row = r.pane->controller().outlineController()->itemForObject(objectValue(buy));
    ASSERT_TRUE(row);
    for (const char* column : {"debitAmount", "creditAmount"}) {
        SCOPED_TRACE(column);
        const QModelIndex index =
            r.pane->model()->indexForItem(row.get(), r.pane->model()->columnForIdentifier(column));
        ASSERT_TRUE(index.isValid());
        view->scrollTo(index);
        r.presenter.expectAlert(QStringLiteral("The amount of a trade cannot be typed."), Alert::FirstButton);
        doubleClick(view->viewport(), view->visualRect(index).center());
        EXPECT_EQ(r.presenter.pendingCount(), 0) << "the double click was answered";
        EXPECT_FALSE(r.pane->editor());
        EXPECT_DOUBLE_EQ(buy->amount(), 500.0);
    }

    const QString commission = QStringLiteral("investmentTransaction.commission");
    ASSERT_EQ(r.pane->model()->columnForIdentifier(commission), -1) << "hidden at first";
    RegisterViewOptionsView options(*r.pane, [](bool) {});
    options.refresh();
    QCheckBox* box = options.columnCheckBox(commission);
    ASSERT_TRUE(box);
    box->click();
    const int column = r.pane->model()->columnForIdentifier(commission);
    ASSERT_GE(column, 0);
    const auto inSight = [&] {
        const int left = view->header()->sectionViewportPosition(column);
        return left >= 0 && left + view->header()->sectionSize(column) <= view->viewport()->width();
    };
    EXPECT_TRUE(runEventLoopUntil(inSight)) << "the new column is scrolled into view";

    r.pane->editCell(row.get(), commission);
    ASSERT_EQ(r.pane->editedColumn(), commission);
    for (const QChar c : QStringLiteral("9.95"))
        r.press(c == QLatin1Char('.') ? Qt::Key_Period : Qt::Key(c.unicode()), QString(c));
    r.press(Qt::Key_Return);
    r.pane->endEditing(false);
    EXPECT_DOUBLE_EQ(buy->investmentTransaction()->commission(), 9.95);
    EXPECT_EQ(InvestmentRegister::legsOf(buy), (QStringList{"Brokerage 509.95", "Checking -509.95"}));
}

// A sale is memorized without its gain leg, and rows filled from it by its name take their figures from what is
// typed into them and their own lots: one turned into a purchase of 5 at 50 pays 250.00 and posts no gain, one
// turned into a sale of 2 at 70 posts the gain its lot gives; no gain leg of the memorized sale comes along.
TEST(InvestmentRegister, RowsFilledFromAMemorizedSaleTakeTheirOwnFigures) {
    InvestmentRegister r;
    ASSERT_TRUE(r.typeTrade(QStringLiteral("Buy"), QStringLiteral("10"), QString(), QStringLiteral("50")));
    LedgerTransaction* sale = r.typeTrade(QStringLiteral("Sell"), QString(), QStringLiteral("4"), QStringLiteral("60"));
    ASSERT_TRUE(sale && sale->realizedGainTransaction());
    ASSERT_TRUE(runEventLoopUntil([&] { return !r.pane->controller().memorizer().isMemorizing(); }));
    TemplateTransaction* memorized = r.pane->controller().memorizer().memorizedForName(QStringLiteral("Sell"));
    ASSERT_TRUE(memorized);
    QStringList legs{QStringLiteral("%1 %2").arg(memorized->account()->name()).arg(memorized->amount(), 0, 'f', 2)};
    for (TemplateTransaction* sub : memorized->subordinateTransactions())
        legs << QStringLiteral("%1 %2")
                    .arg(sub->account() ? sub->account()->name() : QStringLiteral("(none)"))
                    .arg(sub->amount(), 0, 'f', 2);
    legs.sort();
    EXPECT_EQ(legs, (QStringList{"Brokerage -200.00", "Checking 240.00"}));

    LedgerTransaction* purchase =
        r.typeTrade(QStringLiteral("Sell"), QStringLiteral("5"), QString(), QStringLiteral("50"));
    ASSERT_TRUE(purchase && purchase->investmentTransaction());
    r.books.context->processPendingChanges();
    EXPECT_EQ(InvestmentRegister::legsOf(purchase), (QStringList{"Brokerage 250.00", "Checking -250.00"}));
    EXPECT_TRUE(InvestmentRegister::balancedWhole(purchase));

    // A memorized sale stored with its gain leg, as earlier versions kept it, fills without it.
    auto* storedGain = r.books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
    storedGain->setName(QStringLiteral("Sell"));
    storedGain->setTransactionType(TransactionType::RealizedGain);
    storedGain->setAmount(-40.0);
    memorized->addSubordinateTransactionsObject(storedGain);
    LedgerTransaction* second =
        r.typeTrade(QStringLiteral("Sell"), QString(), QStringLiteral("2"), QStringLiteral("70"));
    ASSERT_TRUE(second && second->investmentTransaction());
    r.books.context->processPendingChanges();
    EXPECT_EQ(InvestmentRegister::legsOf(second),
              (QStringList{"Brokerage -100.00", "Checking 140.00", "gain: Realized Gains and Losses -40.00"}));
    EXPECT_TRUE(InvestmentRegister::balancedWhole(second));
    EXPECT_EQ(r.checkingBalance(), Decimal::fromDouble(-500.0 + 240.0 - 250.0 + 140.0));

    // A filled row left without figures posts nothing.
    ASSERT_TRUE(r.send(QStringLiteral("addTransaction:")));
    auto* empty =
        dynamic_cast<LedgerTransaction*>(toObject(r.pane->editedItem() ? r.pane->editedItem()->object() : QVariant()));
    ASSERT_TRUE(empty);
    r.press(Qt::Key_Tab);
    r.typeThenTab(QStringLiteral("name"), QStringLiteral("Sell"));
    r.pane->endEditing(false);
    r.books.context->processPendingChanges();
    EXPECT_FALSE(empty->realizedGainTransaction());
    EXPECT_DOUBLE_EQ(empty->amount(), 0.0);
    EXPECT_TRUE(InvestmentRegister::balancedWhole(empty));
}

// Trades typed into a yen brokerage account paid from a yen bank account in a dollar book: the sale of 4 bought
// at 1,500.5 and sold at 1,700.4 gains 800 yen, posted as 8.04 dollars, and every entry balances; the same when
// the security is quoted in dollars while the account's lots are in yen. The prices keep their places.
TEST(InvestmentRegister, AYenTradeTypedIntoTheCellsPostsItsGainInDollarsBalanced) {
    for (const bool securityInYen : {true, false}) {
        SCOPED_TRACE(securityInYen ? "security in yen" : "security in dollars");
        InvestmentRegister r;
        Currency* jpy = r.books.currency(QStringLiteral("Japanese yen"), QStringLiteral("JPY"), 0.01005);
        jpy->setDecimalPlaces(0);
        r.brokerage->setCurrency(jpy);
        r.books.checking->setCurrency(jpy);
        r.acme->setCurrency(securityInYen ? jpy : r.books.library->homeCurrency());

        LedgerTransaction* buy =
            r.typeTrade(QStringLiteral("Buy"), QStringLiteral("10"), QString(), QStringLiteral("1500.5"));
        ASSERT_TRUE(buy);
        EXPECT_EQ(InvestmentRegister::legsOf(buy), (QStringList{"Brokerage 15005.00", "Checking -15005.00"}));
        LedgerTransaction* sale =
            r.typeTrade(QStringLiteral("Sell"), QString(), QStringLiteral("4"), QStringLiteral("1700.4"));
        ASSERT_TRUE(sale);
        EXPECT_EQ(InvestmentRegister::legsOf(sale),
                  (QStringList{"Brokerage -6002.00", "Checking 6802.00", "gain: Realized Gains and Losses -8.04"}));
        EXPECT_TRUE(InvestmentRegister::balancedWhole(buy));
        EXPECT_TRUE(InvestmentRegister::balancedWhole(sale));
        // The prices show as typed, though the account keeps whole yen.
        QStringList prices;
        for (OutlineItem* row : r.pane->visibleRows())
            if (!r.pane->cellText(row, QStringLiteral("investmentTransaction.unitPrice")).isEmpty())
                prices << r.pane->cellText(row, QStringLiteral("investmentTransaction.unitPrice"));
        EXPECT_EQ(prices, (QStringList{"1,500.5", "1,700.4"}));
    }
}

// Dollar shares bought in the dollar brokerage account, paid from a dinar account (three places) whose 100 dinars
// were bought at 3.25: 2 at 50 takes 100 / 3.30 = 30.303 dinars from it, the dinars' rise is a gain on their lot,
// and the entry balances in dollars.
TEST(InvestmentRegister, ADollarTradePaidFromDinarsTakesItsCostFromThem) {
    InvestmentRegister r;
    Currency* kwd = r.books.currency(QStringLiteral("Kuwaiti dinar"), QStringLiteral("KWD"), 3.25);
    kwd->setDecimalPlaces(3);
    LedgerAccount* dinar = r.books.account(QStringLiteral("Dinar"), fourCC("Bank"));
    dinar->setCurrency(kwd);
    auto* funding = r.books.context->insert<JournalEntry>(JournalEntry::EntityName);
    r.books.library->generalJournal()->addJournalEntriesObject(funding);
    funding->setDate(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    auto* bought = r.books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    funding->addTransactionsObject(bought);
    bought->setAccount(dinar);
    bought->setAmount(100);
    bought->setTransferAccount(r.books.savings);
    kwd->setExchangeRate(3.30);
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();

    LedgerTransaction* buy = r.typeTrade(QStringLiteral("Buy"), QStringLiteral("2"), QString(), QStringLiteral("50"),
                                         QStringLiteral("Dinar"));
    ASSERT_TRUE(buy && buy->investmentTransaction());
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    EXPECT_EQ(InvestmentRegister::legsOf(buy),
              (QStringList{"Brokerage 100.00", "Dinar -30.30", "gain: Realized Gains and Losses -1.52"}));
    LedgerTransaction* paid = nullptr;
    for (LedgerTransaction* l : buy->journalEntry()->transactions())
        if (l->account() == dinar)
            paid = l;
    ASSERT_TRUE(paid);
    EXPECT_DOUBLE_EQ(paid->amount(), -30.303);
    EXPECT_DOUBLE_EQ(paid->cashValue(), -100.0);
    EXPECT_TRUE(InvestmentRegister::balancedWhole(buy));
    Decimal held;
    for (LedgerTransaction* l : dinar->transactions())
        held = held.adding(Decimal::fromDouble(l->amount()));
    EXPECT_EQ(held, Decimal::fromDouble(69.697));
}

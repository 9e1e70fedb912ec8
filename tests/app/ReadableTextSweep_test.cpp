/*
 * Opens a ledger window on a book written for the purpose, takes it through its panes and judges
 * what a user would see. One sweep looks for text not meant for people, such as codes, key names
 * and ungrouped money; the other looks for cells cut short at two window sizes. Each has a
 * function that writes its book, a fixture that passes that function and a date to RoadTest, and a
 * plain test that tries its rules on sample strings. A pane needs turns of the event loop after
 * loading before it can be read. Texts and cells at fault are reported without stopping the sweep.
 */
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "foundation/FourCharCodeFormatting.h"
#include "library/LibraryWindowSettings.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TransactionType.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "register/ui/RegisterSplitWindow.h"
#include "register/ui/SplitTransactionWindowController.h"
#include "register/ui/TransfersView.h"
#include "support/DocumentBooks.h"
#include "support/ElidedCells.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"
#include "uikit/ui/OutlineViewAdditions.h"
#include "uikit/ui/PopUpInspectorPanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// A small book with a figure past a thousand in every place money shows: a bank register, an investment
// register with a trade, a budget, a security.
QString makeSweepBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    LedgerAccount* checking = test::addAccount(*document, "Checking", AccountType::Bank);
    LedgerAccount* salary = test::addAccount(*document, "Salary", AccountType::Income);
    LedgerAccount* rent = test::addAccount(*document, "Rent", AccountType::Expense);
    LedgerAccount* broker = test::addAccount(*document, "Broker", AccountType::Investment);
    // Books one balanced entry: from gets the amount and to gets its negative. For instance
    // entry(1, rent, checking, 1500) puts 1500 on Rent and -1500 on Checking. The legs come back
    // in that order.
    auto entry = [&](int day, LedgerAccount* from, LedgerAccount* to, double amount) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        // Days count from 1 March 2026, so day 2 is 3 March; the entries lie before the sweep's
        // date of 10 May.
        e->setDate(QDateTime(QDate(2026, 3, 1).addDays(day), QTime(12, 0)));
        QList<LedgerTransaction*> legs;
        for (auto [account, value] : {std::pair{from, amount}, std::pair{to, -amount}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(account);
            leg->setAmount(value);
            leg->setName(QStringLiteral("Opening Balance"));
            legs << leg;
        }
        return legs;
    };
    entry(0, checking, salary, 40189.17);
    entry(1, rent, checking, 1500);
    Security* acme = Security::insertNew(context, Security::Kind::Stock);
    acme->setName(QStringLiteral("Acme"));
    acme->setSymbol(QStringLiteral("ACME"));
    acme->setCurrency(library->homeCurrency());
    acme->setLibrary(library);
    // first() is the Broker leg, the one that carries the shares. Its 2500 agrees with the 100
    // units at a price of 25 set below.
    LedgerTransaction* trade = entry(2, broker, checking, 2500).first();
    trade->setTransactionType(TransactionType::TradeShares);
    if (InvestmentTransaction* details = trade->investmentTransaction()) {
        details->setSecurity(acme);
        details->setUnits(100);
        details->setUnitPrice(25);
    }
    auto* budget = context->insert<Budget>(Budget::EntityName);
    budget->setName("Household");
    budget->setLibrary(library);
    auto* line = context->insert<BudgetAmount>(BudgetAmount::EntityName);
    line->setAccount(rent);
    line->setFrequency(fourCC("Mnth"));
    // Four whole digits, the fewest that need grouping: 1,297.50 on screen passes, 1297.50 would
    // be reported.
    line->setAmount(1297.5);
    line->setType(BudgetAmount::FlatAmount);
    line->setBudget(budget);
    const QString path = dir.filePath("Sweep.ledger");
    Error error;
    // A function that returns a value cannot use ASSERT, so a failed save is recorded and the path
    // is returned all the same.
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Every text of the window a user can read now: labels, buttons, pop-up items, fields, headings and the cells
// of the rows in sight.
QStringList visibleTexts(QWidget* window) {
    QStringList texts;
    // findChildren goes down through all descendants but leaves out the window itself, so the
    // window's title is not read.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        // The first matching type wins. A pop-up gives all its items, not just the chosen one,
        // since the user can open it.
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        else if (auto* field = qobject_cast<QLineEdit*>(w))
            texts << field->text();
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            // Cells come from the model and not from the screen, so rows under a closed parent,
            // rows scrolled away and hidden columns are read as well, up to 200 rows under each
            // parent.
            QAbstractItemModel* model = view->model();
            for (int c = 0; c < model->columnCount(); ++c)
                texts << model->headerData(c, Qt::Horizontal).toString();
            std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
                for (int r = 0; r < std::min(model->rowCount(parent), 200); ++r)
                    for (int c = 0; c < model->columnCount(parent); ++c) {
                        const QModelIndex index = model->index(r, c, parent);
                        texts << index.data().toString();
                        // Qt models hang children on the first column. The top rows are read at
                        // depth 0 and the descent ends with depth 4, so five levels are covered.
                        if (c == 0 && depth < 4)
                            walk(index, depth + 1);
                    }
            };
            walk(QModelIndex(), 0);
        }
    }
    return texts;
}

// What a user should never read: a format code, a four-character code, a key's camel case, money of more
// than three whole digits without grouping.
QString unreadable(const QString& text) {
    // Two shapes: four letters or spaces in single quotes, as in 'Fee ', and a bare word of
    // capital, small, capital, small, as in TrSh. A code such as Gnrc fits neither and is left to
    // the list of types below.
    static const QRegularExpression fourCharCode(QStringLiteral("'[A-Za-z ]{4}'|\\b[A-Z][a-z][A-Z][a-z]\\b"));
    // A word that begins with a small letter and has a capital later, as in ofxID or clearedDate.
    static const QRegularExpression camelKey(QStringLiteral("\\b[a-z]+[A-Z][A-Za-z]*\\b"));
    // Four or more digits in a row before a point and two decimals. 40189.17 matches; 40,189.17
    // has only 189 next to its point, and 2026 has no decimals. The look-behind lets a match begin
    // only at the start of a number.
    static const QRegularExpression ungroupedMoney(QStringLiteral("(?<![\\d,.])\\d{4,}\\.\\d{2}\\b"));
    // The percent sign has to be followed by a letter or @, with digits allowed between, so %b is
    // caught and a plain 5% is not.
    if (text.contains(QRegularExpression(QStringLiteral("%[0-9]*[a-zA-Z@]"))))
        return QStringLiteral("a format code");
    if (text.contains(fourCharCode))
        return QStringLiteral("a four-character code");
    // The books' own codes, but for those that are words ("Cash", "Fee").
    for (FourCharCode code : TransactionType::allTypes()) {
        // A code with fewer than four letters is padded with spaces, as in 'Fee ', so the padding
        // is cut off. The search below wants whole words, so a code inside a longer word is not
        // reported.
        const QString shown = stringWithFourCharCode(code).trimmed();
        if (shown != QStringLiteral("Cash") && shown != QStringLiteral("Fee") &&
            text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(shown)))))
            return QStringLiteral("a four-character code");
    }
    if (text.contains(camelKey))
        return QStringLiteral("a key name");
    if (text.contains(ungroupedMoney))
        return QStringLiteral("money without grouping");
    return {};
}

void expectReadable(QWidget* window, const char* where) {
    for (const QString& text : visibleTexts(window))
        if (const QString fault = unreadable(text); !fault.isEmpty())
            ADD_FAILURE() << where << ": " << fault.toStdString() << " in \"" << text.toStdString() << "\"";
}

} // namespace

// RoadTest gets the date of the sweep and the function that writes the book; the test opens the
// result through the inherited path.
class ReadableTextSweep : public test::RoadTest {
protected:
    ReadableTextSweep() : RoadTest(QDateTime(QDate(2026, 5, 10), QTime(9, 0)), makeSweepBooks) {}
};

// Tries the rules in both directions: a bad sample must trip one of them, while the good ones are
// near misses, such as 40,189.17 beside 40189.17.
TEST(ReadableTextRules, TheSweepsRulesCatchWhatTheyAreFor) {
    for (const char* bad : {"Day %b Year", "Gnrc", "TrSh", "'Fee '", "ofxID", "clearedDate", "40189.17", "-1500.00"})
        EXPECT_FALSE(unreadable(QString::fromUtf8(bad)).isEmpty()) << bad;
    for (const char* good : {"Day Month Year", "General", "Buy or Sell Shares", "Online Account ID", "40,189.17",
                             "$1,500.00", "2026", "Opening Balance", "1 account"})
        EXPECT_TRUE(unreadable(QString::fromUtf8(good)).isEmpty()) << good;
}

TEST_F(ReadableTextSweep, EveryPaneOfASmallBookReadsAsWordsAndFormattedMoney) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    auto account = [&](const char* name) -> LedgerAccount* {
        for (LedgerAccount* a : document->accountingLibrary()->generalLedger()->accounts())
            if (a->name() == QLatin1String(name))
                return a;
        return nullptr;
    };
    // Waits until the window reports the wanted pane class, then gives five turns more for
    // contents and layout. A wait that runs out is recorded as a failure, and the sweep goes on.
    const auto settle = [&](const char* className) {
        EXPECT_TRUE(runEventLoopUntil([&] {
            return window->viewController() && window->viewController()->paneClassName() == QLatin1String(className);
        })) << className;
        test::runTurns(5);
    };
    window->loadLedgers();
    settle("LedgerViewController");
    expectReadable(window->window(), "accounts summary");
    for (const char* name : {"Checking", "Broker"}) {
        window->loadAccounts({account(name)});
        // Both accounts use the same pane class, so for Broker the wait can be met at once by the
        // pane already there; the further turns in settle are what give its rows time to arrive.
        settle("LedgerTransactionsViewController");
        expectReadable(window->window(), name);
    }
    window->loadBudgets({document->accountingLibrary()->budgets().value(0)});
    settle("BudgetsViewController");
    expectReadable(window->window(), "budgets");
    window->loadSecurities();
    settle("SecuritiesViewController");
    expectReadable(window->window(), "securities");
    window->loadCurrencies();
    settle("CurrenciesViewController");
    expectReadable(window->window(), "currencies");
}

namespace {

// Seven-digit figures in every place money shows, long account names, a split posting, an investment account
// opened with a balance and a security bought.
QString makeWideFigureBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    LedgerAccount* checking = test::addAccount(*document, "Checking", AccountType::Bank);
    LedgerAccount* gains = test::addAccount(*document, "Realized Gains and Losses", AccountType::Income);
    LedgerAccount* rent = test::addAccount(*document, "Rent and Service Charges", AccountType::Expense);
    LedgerAccount* broker = test::addAccount(*document, "Broker", AccountType::Investment);
    LedgerAccount* equity = test::addAccount(*document, "Opening Balances", AccountType::Equity);
    // Takes any number of legs and checks nothing: the caller has to pass amounts that sum to
    // zero. The legs are returned in the order passed.
    auto entry = [&](int day, const char* name, const QList<std::pair<LedgerAccount*, double>>& legs) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        // Days count from 1 December 2026: day -60 is 2 October, day 15 is 16 December and day 16
        // is 17 December.
        e->setDate(QDateTime(QDate(2026, 12, 1).addDays(day), QTime(12, 0)));
        QList<LedgerTransaction*> made;
        for (auto [account, value] : legs) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(account);
            leg->setAmount(value);
            leg->setName(QString::fromUtf8(name));
            made << leg;
        }
        return made;
    };
    // A long register whose first rows are small: the figures of its last rows are wider than any in sight at first.
    for (int day = -60; day < 0; ++day)
        entry(day, "Corner Shop", {{checking, -12.34}, {rent, 12.34}});
    // The sixty purchases before it add up to -740.40, so the balance of Checking jumps here from
    // three whole digits to 9,875,802.81.
    entry(0, "Opening Balance", {{checking, 9876543.21}, {equity, -9876543.21}});
    entry(0, "Opening Balance", {{broker, 1233239.50}, {equity, -1233239.50}});
    // Three legs make this the split posting: -1,233,239.50 on Checking against 1,000,000.00 and
    // 233,239.50. The sweep finds its row by this name, which no other posting on Checking may
    // share.
    entry(15, "Harbour Flat", {{checking, -1233239.50}, {rent, 1000000.00}, {gains, 233239.50}});
    // Two separate entries with one name and one day. The sweep picks both by name and groups
    // them, for a sum of -3,651,578.62 on Checking.
    entry(16, "Quarter", {{checking, -2392382.17}, {rent, 2392382.17}});
    entry(16, "Quarter", {{checking, -1259196.45}, {rent, 1259196.45}});
    Security* acme = Security::insertNew(context, Security::Kind::Stock);
    acme->setName(QStringLiteral("Acme Consolidated Shipping and Warehousing"));
    acme->setSymbol(QStringLiteral("ACME"));
    acme->setCurrency(library->homeCurrency());
    acme->setLibrary(library);
    // The Broker leg comes first and is turned into the trade; 100,000 units at 25 make its
    // 2,500,000.
    LedgerTransaction* trade = entry(2, "Opening Balance", {{broker, 2500000}, {checking, -2500000}}).first();
    trade->setTransactionType(TransactionType::TradeShares);
    if (InvestmentTransaction* details = trade->investmentTransaction()) {
        details->setSecurity(acme);
        details->setUnits(100000);
        details->setUnitPrice(25);
    }
    auto* budget = context->insert<Budget>(Budget::EntityName);
    budget->setName("Household");
    budget->setLibrary(library);
    for (auto [account, amount] : {std::pair{rent, -9876543.21}, {gains, 8888888.88}}) {
        auto* line = context->insert<BudgetAmount>(BudgetAmount::EntityName);
        line->setAccount(account);
        line->setFrequency(fourCC("Mnth"));
        line->setAmount(amount);
        line->setType(BudgetAmount::FlatAmount);
        line->setBudget(budget);
    }
    // Opened as a user's window at full size: the source list takes its first width from it.
    LibraryWindowSettings(library).setValue(QStringLiteral("0 0 1440 900"), LibraryWindowSettings::Key::windowFrame);
    const QString path = dir.filePath("Wide.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// A figure: money, a count or a date, which must never be cut, however narrow the window.
bool isFigure(const QString& cut) {
    // Works on a cell's text followed by its column. The first part wants a single word with a
    // digit in it before the column, as in 1,233,239.50; the second wants four digits there, which
    // catches Wed, 16 Dec 2026. [2 accounts] fits neither, as a word follows its number.
    static const QRegularExpression figure(QStringLiteral("^\\S*\\d[\\d,.]*\\S* \\(column|\\d{4} \\(column"));
    return cut.contains(figure);
}

// The cut cells of every list and table the user sees in the window and in its panels: at full width nothing is
// cut; in a small window a name may give way, a figure never.
void expectWhole(const QList<QWidget*>& windows, const char* where, bool namesMayGiveWay) {
    for (QWidget* window : windows)
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->model())
                continue;
            for (const QString& cut : test::elidedCells(*view))
                if (!namesMayGiveWay || isFigure(cut))
                    ADD_FAILURE() << where << " at " << window->width() << "px, " << view->metaObject()->className()
                                  << ": " << cut.toStdString();
        }
}

} // namespace

class WholeCellsSweep : public test::RoadTest {
protected:
    WholeCellsSweep() : RoadTest(QDateTime(QDate(2026, 12, 20), QTime(9, 0)), makeWideFigureBooks) {}
};

// The samples have the shape the rule expects, up to the column number. 12/16/2026 passes as a
// single word, while the date with spaces is known by its year.
TEST(WholeCellsRules, TheFigureRuleTellsFiguresFromNames) {
    for (const char* figure : {"1,233,239.50 (column 4", "(12,259,196.45) (column 1", "$9,876,543.21 (column 2",
                               "Wed, 16 Dec 2026 (column 0", "12/16/2026 (column 0", "100,000 (column 3"})
        EXPECT_TRUE(isFigure(QString::fromUtf8(figure))) << figure;
    for (const char* name : {"Opening Balance (column 1", "[2 accounts] (column 3", "Realized Gains (column 0"})
        EXPECT_FALSE(isFigure(QString::fromUtf8(name))) << name;
}

TEST_F(WholeCellsSweep, NoPaneCutsAFigureAndGivenRoomNoneCutsAName) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    auto account = [&](const char* name) -> LedgerAccount* {
        for (LedgerAccount* a : document->accountingLibrary()->generalLedger()->accounts())
            if (a->name() == QLatin1String(name))
                return a;
        return nullptr;
    };
    const auto settle = [&](const char* className) {
        EXPECT_TRUE(runEventLoopUntil([&] {
            return window->viewController() && window->viewController()->paneClassName() == QLatin1String(className);
        })) << className;
        test::runTurns(5);
    };
    // The underscore is needed because register is a reserved word in C++. The result is null
    // while the pane on show is not a register.
    const auto register_ = [&]() -> LedgerTransactionsPane* {
        auto* pane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        return pane ? pane->registerView() : nullptr;
    };
    // The document stays open through both sizes, so the group made in the first pass is still
    // there in the second and must not be made again.
    bool grouped = false;
    for (QSize size : {QSize(1440, 900), QSize(1024, 768)}) {
        window->window()->resize(size);
        // False at 1440, where names must be whole too; true at 1024, where only figures must.
        const bool small = size.width() < 1440;
        window->browserOutlineView()->expandAll();
        window->loadLedgers();
        settle("LedgerViewController");
        for (QTreeView* list : window->window()->findChildren<QTreeView*>())
            list->expandAll();
        test::runTurns(5);
        expectWhole({window->window()}, "accounts summary", small);
        for (const char* name : {"Checking", "Broker", "Realized Gains and Losses"}) {
            window->loadAccounts({account(name)});
            settle("LedgerTransactionsViewController");
            // The last rows scrolled into sight, as Ctrl+End brings them.
            QTreeView* rows = register_()->outlineView();
            rows->setFocus();
            // Sent straight to the view, so it arrives whether or not the window is active.
            // Without it only the small purchases at the top of Checking would be in sight, and
            // the wide figures would go unmeasured.
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(rows, &end);
            test::runTurns(5);
            expectWhole({window->window()}, name, small);
        }

        // The two rows of the 16th grouped: the group row shows their date and sum in bold.
        window->loadAccounts({account("Checking")});
        settle("LedgerTransactionsViewController");
        LedgerTransactionsPane* pane = register_();
        ASSERT_TRUE(pane);
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(pane->outlineView(), &end);
        test::runTurns(5);
        // Rows are found by their text, since their place in the list can change once two of them
        // are grouped.
        OutlineItemList quarter, harbour;
        for (OutlineItem* row : pane->visibleRows()) {
            if (pane->cellText(row, "name") == QStringLiteral("Quarter"))
                quarter << row->pointer();
            if (pane->cellText(row, "name") == QStringLiteral("Harbour Flat"))
                harbour << row->pointer();
        }
        if (!grouped) {
            // Checked in the first pass only; afterwards the two rows lie inside the group and may
            // not be among the visible ones.
            ASSERT_EQ(quarter.size(), 2);
            grouped = true;
            pane->setSelectedItems(quarter);
            ASSERT_TRUE(program.router.sendAction("groupSelection:", {}, pane->outlineView()));
            pane->endEditing(true);
            test::runTurns(5);
        }
        // Opens the group, so that its own row and the two rows in it are measured together.
        pane->outlineView()->expandAll();
        test::runTurns(5);
        expectWhole({window->window()}, "grouped register", small);
        // The split posting's pop-up, opened from its row.
        ASSERT_EQ(harbour.size(), 1);
        pane->setSelectedItems(harbour);
        // The same action opens and closes the pop-up. It is sent again after the check;
        // otherwise, at the next size, it would close the pop-up that the wait below expects to be
        // shown.
        ASSERT_TRUE(program.router.sendAction("toggleSplitTransactionWindowShown:", {}, pane->outlineView()));
        RegisterSplitWindow* split = pane->splitWindow();
        ASSERT_TRUE(runEventLoopUntil([&] { return split->isShown(); }));
        test::runTurns(5);
        QList<QWidget*> windows{window->window()};
        // When the pop-up sits inside the main window, findChildren already reaches its lists;
        // adding it again would report a cut cell twice.
        if (!window->window()->isAncestorOf(split->controller()->window()))
            windows << split->controller()->window();
        expectWhole(windows, "split pop-up", small);
        ASSERT_TRUE(program.router.sendAction("toggleSplitTransactionWindowShown:", {}, pane->outlineView()));
        test::runTurns(3);

        window->loadBudgets({document->accountingLibrary()->budgets().value(0)});
        settle("BudgetsViewController");
        for (QTreeView* list : window->window()->findChildren<QTreeView*>())
            list->expandAll();
        test::runTurns(5);
        expectWhole({window->window()}, "budget", small);
        // The long name of the security has to fit at 1440 and may be cut at 1024, but its figures
        // may not.
        window->loadSecurities();
        settle("SecuritiesViewController");
        expectWhole({window->window()}, "securities", small);
        window->loadCurrencies();
        settle("CurrenciesViewController");
        expectWhole({window->window()}, "currencies", small);
    }
}

#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "foundation/FourCharCodeFormatting.h"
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
#include "support/DocumentBooks.h"
#include "support/EventLoop.h"
#include "support/ScriptedPresenter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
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
    auto entry = [&](int day, LedgerAccount* from, LedgerAccount* to, double amount) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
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
    LedgerTransaction* trade = entry(2, broker, checking, 2500).first();
    trade->setTransactionType(TransactionType::TradeShares);
    if (InvestmentTransaction* details = trade->investmentTransaction()) {
        details->setSecurity(acme);
        details->setUnits(100);
    }
    auto* budget = context->insert<Budget>(Budget::EntityName);
    budget->setName("Household");
    budget->setLibrary(library);
    auto* line = context->insert<BudgetAmount>(BudgetAmount::EntityName);
    line->setAccount(rent);
    line->setFrequency(fourCC("Mnth"));
    line->setAmount(1297.5);
    line->setType(BudgetAmount::FlatAmount);
    line->setBudget(budget);
    const QString path = dir.filePath("Sweep.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Every text of the window a user can read now: labels, buttons, pop-up items, fields, headings and the cells
// of the rows in sight.
QStringList visibleTexts(QWidget* window) {
    QStringList texts;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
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
            QAbstractItemModel* model = view->model();
            for (int c = 0; c < model->columnCount(); ++c)
                texts << model->headerData(c, Qt::Horizontal).toString();
            std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
                for (int r = 0; r < std::min(model->rowCount(parent), 200); ++r)
                    for (int c = 0; c < model->columnCount(parent); ++c) {
                        const QModelIndex index = model->index(r, c, parent);
                        texts << index.data().toString();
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
    static const QRegularExpression fourCharCode(QStringLiteral("'[A-Za-z ]{4}'|\\b[A-Z][a-z][A-Z][a-z]\\b"));
    static const QRegularExpression camelKey(QStringLiteral("\\b[a-z]+[A-Z][A-Za-z]*\\b"));
    static const QRegularExpression ungroupedMoney(QStringLiteral("(?<![\\d,.])\\d{4,}\\.\\d{2}\\b"));
    if (text.contains(QRegularExpression(QStringLiteral("%[0-9]*[a-zA-Z@]"))))
        return QStringLiteral("a format code");
    if (text.contains(fourCharCode))
        return QStringLiteral("a four-character code");
    // The books' own codes, but for those that are words ("Cash", "Fee").
    for (FourCharCode code : TransactionType::allTypes()) {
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

class ReadableTextSweep : public test::RoadTest {
protected:
    ReadableTextSweep() : RoadTest(QDateTime(QDate(2026, 5, 10), QTime(9, 0)), makeSweepBooks) {}
};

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

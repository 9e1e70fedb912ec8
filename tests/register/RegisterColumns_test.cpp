#include "model/AccountType.h"
#include "model/InvestmentTransaction.h"
#include "model/JournalEntry.h"
#include "model/Security.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "register/LedgerTransactionsViewController.h"
#include "support/FakeLedgerView.h"
#include "support/Fixtures.h"
#include "support/RegisterBooks.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::FakeLedgerView;
using wf::test::RegisterBooks;

namespace {

// Every account type's register, by the type's English name as its column definitions are named.
const struct {
    FourCharCode type;
    const char* name;
    bool trade = false; // the fixture row buys shares
} AccountTypes[] = {
    {AccountType::Bank, "Bank"},
    {AccountType::Cash, "Cash"},
    {AccountType::CreditCard, "Credit Card"},
    {AccountType::CreditLine, "Credit Line"},
    {AccountType::Equity, "Equity"},
    {AccountType::Expense, "Expense"},
    {AccountType::Income, "Income"},
    {AccountType::Investment, "Investment"},
    {AccountType::Investment, "Investment", true},
    {AccountType::Loan, "Loan"},
    {AccountType::OtherAsset, "Other Asset"},
    {AccountType::OtherLiability, "Other Liability"},
    {AccountType::Payable, "Payable"},
    {AccountType::Receivable, "Receivable"},
};

// One register of an account of the type, showing one entry that pays 12.50 from it to Groceries.
struct FixtureRegister {
    ManualClock clock{QDateTime(QDate(2027, 3, 17), QTime(9, 0))};
    ScopedClock scoped{clock};
    RegisterBooks books;
    FakeLedgerView view;
    LedgerAccount* account;
    LedgerTransaction* leg;
    std::unique_ptr<LedgerTransactionsViewController> pane;

    explicit FixtureRegister(FourCharCode type, bool trade) {
        account = books.account(QStringLiteral("Fixture"), type);
        leg = books.entry(account, books.groceries, -12.5, QDate(2027, 3, 15), QStringLiteral("Corner Shop"));
        leg->setMemo(QStringLiteral("weekly"));
        leg->setChequeNumber(QStringLiteral("101"));
        if (trade) {
            leg->setTransactionType(fourCC("TrSh"));
            auto* security = Security::insertNew(books.context, Security::Kind::Plain);
            security->setSymbol(QStringLiteral("ACME"));
            security->setLibrary(books.library);
            leg->investmentTransaction()->setSecurity(security);
            leg->investmentTransaction()->setUnits(5);
            leg->investmentTransaction()->setUnitPrice(2.5);
        }
        books.context->processPendingChanges();
        books.undoManager()->removeAllActions();
        pane = std::make_unique<LedgerTransactionsViewController>(books.document.get());
        pane->setView(&view);
        pane->setAccounts({account});
        EXPECT_TRUE(pane->reloadWithTimeout(86400));
        EXPECT_TRUE(runEventLoopUntil([&] {
            auto& t = *pane->outlineController();
            return !t.isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey) &&
                   !t.isRunningBalanceWalking(LedgerTransactionsViewController::ClearedBalanceKey) &&
                   !t.isRunningBalanceWalking(LedgerTransactionsViewController::CurrentBalanceKey);
        }));
    }
    OutlineItem& row() { return *pane->outlineController()->itemForObject(objectValue(leg)); }
    QString cell(const QString& identifier) {
        const LedgerTransactionsViewController::CellContent c = pane->prepareCell(identifier, row());
        QString text = QStringLiteral("\"%1\"").arg(c.text);
        if (c.checkBox)
            text += c.checked ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
        if (!c.enabled)
            text += QStringLiteral(" disabled");
        if (!c.image.isEmpty())
            text += QStringLiteral(" image=") + c.image;
        return text;
    }
};

// What is typed into a column of each kind to commit a value.
QString typedText(const LedgerTransactionsViewController::Column& column) {
    if (column.isDate)
        return QStringLiteral("3/16/27");
    if (column.isMoney)
        return QStringLiteral("7.25");
    if (column.identifier.contains(QLatin1String("ccount")))
        return QStringLiteral("Rent");
    return QStringLiteral("42");
}

// Every column of every account type's register: the fixture row's cell, whether it is editable, and what the
// cell shows after a typed value is committed to it.
QStringList registerColumnsTable() {
    QStringList lines;
    for (const auto& type : AccountTypes) {
        FixtureRegister shown(type.type, type.trade);
        for (const LedgerTransactionsViewController::Column& column : shown.pane->tableColumns()) {
            const QString& id = column.identifier;
            const bool editable = shown.pane->shouldEditColumn(id, shown.row());
            QString line =
                QStringLiteral("%1 | %2 | %3 | %4")
                    .arg(QLatin1String(type.name) + (type.trade ? QStringLiteral(" (trade)") : QString()), id,
                         shown.cell(id), editable ? QStringLiteral("editable") : QStringLiteral("read-only"));
            if (editable && !column.isCheckBox) {
                FixtureRegister edited(type.type, type.trade);
                const QString text = typedText(column);
                const auto result = edited.pane->commitEditedText(edited.row(), id, text);
                line += QStringLiteral(" | typed \"%1\": ").arg(text);
                if (!result.accepted)
                    line += QStringLiteral("refused: ") + result.error;
                else if (!edited.view.alerts.isEmpty())
                    line += QStringLiteral("asks: ") + edited.view.alerts.first().title;
                else
                    line += edited.cell(id) + QStringLiteral(" amount=") + QString::number(edited.leg->amount());
            }
            lines << line;
        }
    }
    return lines;
}

} // namespace

// The register's columns as they behave today, recorded in a fixture so that rebuilding the register shows
// any change line by line. WF_RECORD_REGISTER_COLUMNS=1 writes the fixture afresh.
TEST(RegisterColumns, EveryColumnOfEveryAccountTypeBehavesAsRecorded) {
    const QStringList table = registerColumnsTable();
    const QString path = test::fixturePath(QStringLiteral("register/columns.txt"));
    if (qEnvironmentVariableIsSet("WF_RECORD_REGISTER_COLUMNS")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(table.join(QLatin1Char('\n')).toUtf8() + '\n');
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList recorded = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), recorded.size());
    for (qsizetype i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].toStdString(), recorded[i].toStdString());
}

#include "translators/QIFWriter.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

struct Books {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    ObjectContext& context() { return *document->managedObjectContext(); }

    LedgerAccount* account(const QString& name, FourCharCode type) { return test::addAccount(*document, name, type); }
    // An entry of legs {account, amount, memo}; answers the first leg.
    LedgerTransaction* entry(const QDate& day, const QList<std::tuple<LedgerAccount*, int, QString>>& legs) {
        auto* e = context().insert<JournalEntry>(JournalEntry::EntityName);
        e->setDate(QDateTime(day, QTime(12, 0)));
        e->setJournal(document->accountingLibrary()->generalJournal());
        LedgerTransaction* first = nullptr;
        for (const auto& [account, cents, memo] : legs) {
            auto* t = context().insert<LedgerTransaction>(LedgerTransaction::EntityName);
            t->setAccount(account);
            e->addTransactionsObject(t);
            t->setAmount(Decimal(uint64_t(std::abs(cents)), -2, cents < 0).toDouble());
            t->setMemo(memo);
            if (!first)
                first = t;
        }
        return first;
    }

    QString write(const QVariantList& segments) {
        QTemporaryDir dir;
        auto writer = std::static_pointer_cast<QIFWriter>(Translator::make(Translator::QIF, Translator::Write));
        writer->setDocument(document.get());
        writer->setExportFile(dir.filePath(QStringLiteral("out.qif")));
        int status = 0;
        NotificationObservation finish(Translator::DidFinishNotification, writer.get(), [&](const Notification& n) {
            status = n.userInfo.value(Translator::StatusKey).toInt();
        });
        writer->externaliseSegments(segments);
        if (!runEventLoopUntil([&] { return status != 0; }) || status != 1)
            return QStringLiteral("<failed>");
        QFile file(writer->exportFile());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
};

} // namespace

TEST(QIFWriterText, AccountsAndCategoriesInTypeOrderWithTheirWords) {
    Books books;
    QList<Object*> accounts;
    for (const auto& [name, type] : QList<std::pair<QString, FourCharCode>>{{"beta", AccountType::Bank},
                                                                            {"Wallet", AccountType::Cash},
                                                                            {"Alpha", AccountType::Bank},
                                                                            {"Line", AccountType::CreditLine},
                                                                            {"Owed", AccountType::Receivable},
                                                                            {"Equity", AccountType::Equity},
                                                                            {"Car", AccountType::Loan}})
        accounts << books.account(name, type);
    LedgerAccount* food = books.account(QStringLiteral("Food"), AccountType::Expense);
    food->setAccountNumber(QStringLiteral("Sched C"));
    LedgerAccount* salary = books.account(QStringLiteral("Salary"), AccountType::Income);
    salary->setAccountDescription(QStringLiteral("Wages"));
    EXPECT_EQ(books.write({QIFWriter::segment(QIFWriter::AccountsSegment, accounts),
                           QIFWriter::segment(QIFWriter::CategoriesSegment, {food, salary}),
                           QIFWriter::segment(QStringLiteral("Other"), {food})}),
              QStringLiteral("!Account\nNWallet\nTCash\n^\nNAlpha\nTBank\n^\nNbeta\nTBank\n^\nNOwed\nTOth A\n^\n"
                             "NLine\nTCCard\n^\nNCar\nTLoan\n^\nNEquity\nTOth L\n^\n"
                             "!Type:Cat\nNSalary\nDWages\nI\n^\nNFood\nE\nRSched C\n^\n"));
}

TEST(QIFWriterText, TransactionsByDateWithCategoryAndSplitLines) {
    Books books;
    LedgerAccount* alpha = books.account(QStringLiteral("Alpha"), AccountType::Bank);
    LedgerAccount* beta = books.account(QStringLiteral("beta"), AccountType::Bank);
    LedgerAccount* food = books.account(QStringLiteral("Food"), AccountType::Expense);
    LedgerAccount* home = books.account(QStringLiteral("Home"), AccountType::Expense);
    LedgerTransaction* shop =
        books.entry(QDate(2009, 1, 2), {{alpha, -2550, QStringLiteral("line1\nline2")}, {food, 2550, QString()}});
    shop->setName(QStringLiteral("Shop"));
    shop->setChequeNumber(QStringLiteral("12"));
    shop->setClearedDate(QDateTime(QDate(2009, 1, 2), QTime(12, 0)));
    LedgerTransaction* transfer =
        books.entry(QDate(2009, 1, 1), {{alpha, 10000, QString()}, {beta, -10000, QStringLiteral("from b")}});
    LedgerTransaction* split = books.entry(
        QDate(2009, 1, 3),
        {{alpha, -5000, QString()}, {food, 3000, QStringLiteral("^forged\n!Type:Cat")}, {home, 2000, QString()}});
    const QString text = books.write({QIFWriter::segment(QIFWriter::TransactionsSegment, {split, shop, transfer})});
    const QString head = QStringLiteral("!Account\nNAlpha\nTBank\n^\n!Type:Bank\n"
                                        "D01/01/09\nT100.00\nU100.00\nL[beta]\nS[beta]\nMfrom b\n$100.00\n^\n"
                                        "D01/02/09\nT-25.50\nU-25.50\nCX\nN12\nPShop\nMline1 line2\nLFood\n^\n"
                                        "D01/03/09\nT-50.00\nU-50.00\n");
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    // The splits, in no particular order; no value can start a line of its own.
    EXPECT_TRUE(text.contains(QStringLiteral("SFood\nM^forged !Type:Cat\n$-30.00\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SHome\nM\n$-20.00\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("^\n")));
    EXPECT_EQ(text.count(QStringLiteral("\n!")), 1);
}

TEST(QIFWriterText, StrictModeShortensAccountNamesOnly) {
    Books books;
    LedgerAccount* trips = books.account(QStringLiteral("Travel:Europe, Asia and Africa 2009"), AccountType::Bank);
    LedgerAccount* cafe = books.account(QStringLiteral("Caf\u00E9"), AccountType::Cash);
    LedgerAccount* sub = books.account(QStringLiteral("Auto:Fuel"), AccountType::Expense);
    LedgerTransaction* leg = books.entry(QDate(2009, 1, 1), {{cafe, -100, QString()}, {trips, 100, QString()}});
    books.entry(QDate(2009, 1, 2), {{cafe, -100, QString()}, {sub, 100, QString()}});
    UserDefaults::standard().setObject(QStringLiteral("Strict"), QIFWriter::CompatibilityModeKey);
    const QString text = books.write({QIFWriter::segment(QIFWriter::AccountsSegment, {trips}),
                                      QIFWriter::segment(QIFWriter::TransactionsSegment, {leg})});
    UserDefaults::standard().removeObject(QIFWriter::CompatibilityModeKey);
    EXPECT_EQ(text, QStringLiteral("!Account\nNTravel#Europe, Asia and Africa\nTBank\n^\n"
                                   "!Account\nNCafe\nTCash\n^\n!Type:Cash\n"
                                   "D01/01/09\nT-1.00\nU-1.00\nL[Travel#Europe, Asia and Africa]\n^\n"));
    EXPECT_EQ(QIFWriter::strictAccountNameForName(QStringLiteral("Auto:Fuel")), QStringLiteral("Auto#Fuel"));
}

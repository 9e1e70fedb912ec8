#include "translators/OFXReader.h"

#include "document/AccountingDocument.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerAccountBalance.h"
#include "model/LedgerTransaction.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"

#include "support/Fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wf;

namespace {

const QString Fixtures = test::fixturePath(QStringLiteral("translators"));

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray sgml(const QByteArray& body) { return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n" + body; }

QByteArray statement(const QByteArray& transactions, const QByteArray& account = "<BANKID>1<ACCTID>42") {
    return "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM>" + account +
           "<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>" + transactions +
           "</BANKTRANLIST></STMTRS></STMTTRNRS>"
           "</BANKMSGSRSV1></OFX>";
}

struct Read {
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    std::shared_ptr<OFXReader> reader;
    int status = 0;
    QString reason;

    explicit Read(const QString& path, const std::function<void(OFXReader&)>& prepare = {}) {
        reader = std::static_pointer_cast<OFXReader>(Translator::make(Translator::OFX, Translator::Read));
        if (prepare)
            prepare(*reader);
        reader->setDocument(document.get());
        reader->setImportFiles({path});
        NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [this](const Notification& n) {
            status = n.userInfo.value(Translator::StatusKey).toInt();
            reason = n.userInfo.value(Translator::ReasonKey).toString();
        });
        reader->internaliseInBackground(false);
    }
    QList<LedgerAccount*> accounts() { return document->accountingLibrary()->accounts(); }
    QList<LedgerTransaction*> legs() {
        QList<LedgerTransaction*> all;
        for (LedgerAccount* a : accounts())
            all += a->transactions();
        std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->ofxID() < b->ofxID(); });
        return all;
    }
};

} // namespace

TEST(OFXReader, ReadsTheCheckingStatementThroughTheConverter) {
    Read read(Fixtures + QStringLiteral("/checking.ofx"));
    ASSERT_EQ(read.status, 1) << read.reason.toStdString();
    ASSERT_EQ(read.accounts().size(), 1);
    LedgerAccount* account = read.accounts()[0];
    EXPECT_EQ(account->name(), QStringLiteral("untitled1"));
    EXPECT_EQ(account->ofxID(), QStringLiteral("123456789"));
    EXPECT_EQ(account->ofxBankID(), QStringLiteral("021000021"));
    EXPECT_EQ(account->type(), AccountType::Bank);
    const QList<LedgerTransaction*> legs = read.legs();
    ASSERT_EQ(legs.size(), 5);
    struct Expected {
        const char* id;
        double amount;
        const char* name;
        QDateTime cleared;
        const char* cheque;
    };
    const Expected expected[] = {
        {"F1", -45.67, "Hardware Store", QDateTime(QDate(2024, 1, 5), QTime(0, 0)), "123"},
        {"F2", -120.00, "R&D Supplies", QDateTime(QDate(2024, 1, 8), QTime(12, 0)), ""},
        {"F3", 1500.00, "Payroll", QDateTime(QDate(2024, 1, 15), QTime(0, 0)), ""},
        {"F4", -32.10, "Coffee Shop", QDateTime(QDate(2024, 1, 20), QTime(0, 0)), ""},
        {"F5", 0.42, "Interest", QDateTime(QDate(2024, 1, 31), QTime(0, 0)), ""},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(legs[i]->ofxID(), QString::fromLatin1(expected[i].id));
        EXPECT_DOUBLE_EQ(legs[i]->amount(), expected[i].amount);
        EXPECT_EQ(legs[i]->name(), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(legs[i]->clearedDate(), expected[i].cleared);
        EXPECT_EQ(legs[i]->chequeNumber(), QString::fromLatin1(expected[i].cheque));
        ASSERT_NE(legs[i]->journalEntry(), nullptr);
        EXPECT_EQ(legs[i]->journalEntry()->date().date(), expected[i].cleared.date());
    }
    EXPECT_EQ(legs[0]->transactionType(), fourCC("Cheq"));
    EXPECT_EQ(legs[1]->memo(), QStringLiteral("Lab parts"));
    EXPECT_EQ(read.reader->expectedBalanceForAccount(account), Decimal::fromString(QStringLiteral("2302.65")).value());
    EXPECT_EQ(read.reader->accountBalances().size(), 1);
    int ledger = 0, available = 0;
    for (auto* object : read.document->managedObjectContext()->insertedObjects())
        if (auto* balance = dynamic_cast<LedgerAccountBalance*>(object)) {
            ledger += balance->name() == QStringLiteral("Balance");
            available += balance->name() == QStringLiteral("AvailableBalance");
        }
    EXPECT_EQ(ledger, 1);
    EXPECT_EQ(available, 1);
    EXPECT_GE(read.reader->progressRange().location, read.reader->progressRange().length);
}

TEST(OFXReader, InputsAreReadOrRefusedWithAReason) {
    QTemporaryDir dir;
    const QByteArray one =
        "<STMTTRN><TRNTYPE>XFER<DTPOSTED>20240102<TRNAMT>-1,50<FITID>A<NAME>A &amp; B  \r\n</STMTTRN>";
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<X>";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason; // empty: read, with one leg named "A & B" and amount -1.50
    };
    const Case cases[] = {
        {"sgml", sgml(statement(one)), ""},
        {"lower-case header and tag", "ofxheader:100\ndata:ofxsgml\n\n" + statement(one).replace("<OFX>", "<ofx>"), ""},
        {"vendor leaves and an unknown aggregate", sgml(statement("<ACME.ID>9<ACME.AGG><X>1</ACME.AGG>" + one)), ""},
        {"xml",
         "<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\"?>\n" +
             statement("<STMTTRN><TRNTYPE>XFER</TRNTYPE><DTPOSTED>20240102</DTPOSTED><TRNAMT>-1.50</TRNAMT>"
                       "<FITID>A</FITID><NAME>A &amp; B</NAME></STMTTRN>",
                       "<BANKID>1</BANKID><ACCTID>42</ACCTID>")
                 .replace("<ACCTTYPE>CHECKING</BANKACCTFROM>", "<ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>")
                 .replace("<CURDEF>USD", "<CURDEF>USD</CURDEF>"),
         ""},
        {"xml with a document type", "<?xml version=\"1.0\"?><!DOCTYPE X SYSTEM \"/dev/zero\"><OFX/>",
         "document type declaration"},
        {"xml nested too deep", "<?xml version=\"1.0\"?>" + deep, "nested more than 256"},
        {"xml cut mid-element", "<?xml version=\"1.0\"?><OFX><BANKMSGSRSV1><STMT", "could not be read (line"},
        {"no header, sgml body", statement(one), "could not be read (line"},
        {"no markup", "just words", "holds no OFX data"},
        {"utf-16 with a mark",
         [&] {
             const QString text = QString::fromUtf8(sgml(statement(one)));
             return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
         }(),
         ""},
        {"binary", QByteArray("\x00\x01\x02<OFX>", 8), ""},
        {"utf-16 without a mark", QByteArray("<\0O\0F\0X\0>\0", 10), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read read(writeFile(dir, QStringLiteral("in.ofx"), c.bytes));
        if (c.name == std::string("binary") || c.name == std::string("utf-16 without a mark")) {
            EXPECT_EQ(read.status, 2);
            EXPECT_FALSE(read.reason.isEmpty());
            continue;
        }
        if (*c.reason) {
            EXPECT_EQ(read.status, 2);
            EXPECT_TRUE(read.reason.contains(QString::fromLatin1(c.reason))) << read.reason.toStdString();
            EXPECT_TRUE(read.legs().isEmpty());
            continue;
        }
        ASSERT_EQ(read.status, 1) << read.reason.toStdString();
        ASSERT_EQ(read.legs().size(), 1);
        EXPECT_EQ(read.legs()[0]->name(), QStringLiteral("A & B"));
        EXPECT_DOUBLE_EQ(read.legs()[0]->amount(), -1.50);
        EXPECT_EQ(read.legs()[0]->transactionType(), fourCC("Trns"));
    }
}

TEST(OFXReader, FilesPast64MBAreRefusedBeforeReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.ofx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(100 * 1024 * 1024)); // sparse
    f.close();
    Read read(path);
    EXPECT_EQ(read.status, 2);
    EXPECT_TRUE(read.reason.contains(QStringLiteral("64 MB")));
}

TEST(OFXReader, RawAmpersandsSurviveAndReferencesStay) {
    EXPECT_EQ(OFXReader::escapeRawAmpersands(QStringLiteral("R&D &amp; &#38; &#x26; &lt;&q &")),
              QStringLiteral("R&amp;D &amp; &#38; &#x26; &lt;&amp;q &amp;"));
}

TEST(OFXReader, TwoStatementsOfOneAccountFillOneAccountAndCurrenciesAreShared) {
    QTemporaryDir dir;
    const QByteArray foreign = "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240103<TRNAMT>-10.00<FITID>E1<NAME>Hotel"
                               "<CURRENCY><CURRATE>2<CURSYM>EUR</CURRENCY></STMTTRN>";
    const QByteArray foreign2 = "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240104<TRNAMT>-4.00<FITID>E2<NAME>Taxi"
                                "<CURRENCY><CURRATE>2<CURSYM>EUR</CURRENCY></STMTTRN>";
    QByteArray body = statement(foreign);
    body.replace("</BANKMSGSRSV1>",
                 "<STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>1<ACCTID>42</BANKACCTFROM><BANKTRANLIST>" + foreign2 +
                     "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1>");
    Read read(writeFile(dir, QStringLiteral("two.ofx"), sgml(body)));
    ASSERT_EQ(read.status, 1) << read.reason.toStdString();
    ASSERT_EQ(read.accounts().size(), 1);
    const QList<LedgerTransaction*> legs = read.legs();
    ASSERT_EQ(legs.size(), 2);
    int euros = 0;
    for (Currency* c : read.document->accountingLibrary()->currencies())
        euros += c->currencyCode() == QStringLiteral("EUR");
    EXPECT_EQ(euros, 1);
    ASSERT_NE(legs[0]->originalCurrency(), nullptr);
    EXPECT_EQ(legs[0]->originalCurrency(), legs[1]->originalCurrency());
    EXPECT_DOUBLE_EQ(legs[0]->amount(), -5.00);
    EXPECT_DOUBLE_EQ(legs[1]->amount(), -2.00);
}

TEST(OFXReader, CentsAreKeptWhateverTheCurrencyFormat) {
    QTemporaryDir dir;
    UserDefaults::standard().setObject(QStringLiteral("#.##0,00"), QStringLiteral("OFXReader ImportCurrencyFormat"));
    Read read(writeFile(dir, QStringLiteral("c.ofx"),
                        sgml(statement("<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240102<TRNAMT>-1234.56<FITID>C</STMTTRN>"
                                       "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240102<TRNAMT>7,89<FITID>D</STMTTRN>"))));
    UserDefaults::standard().removeObject(QStringLiteral("OFXReader ImportCurrencyFormat"));
    ASSERT_EQ(read.status, 1) << read.reason.toStdString();
    ASSERT_EQ(read.legs().size(), 2);
    EXPECT_DOUBLE_EQ(read.legs()[0]->amount(), -1234.56);
    EXPECT_DOUBLE_EQ(read.legs()[1]->amount(), 7.89);
}

TEST(OFXReader, AmountsAndDatesAreReadByFixedRules) {
    struct Amount {
        const char* text;
        const char* value; // null: refused
    };
    const Amount amounts[] = {{" -12.30\t", "-12.3"},
                              {"+5,5", "5.5"},
                              {"100", "100"},
                              {"1,234.56", nullptr},
                              {"12..3", nullptr},
                              {"-", nullptr},
                              {"abc", nullptr},
                              {"1e400", nullptr},
                              {"9999999999999.99", "9999999999999.99"},
                              {"99999999999999.99", nullptr},
                              {"0000000000000000000001.5", "1.5"},
                              {"1234567890123456789012345678901234567890", nullptr}};
    for (const Amount& a : amounts) {
        SCOPED_TRACE(a.text);
        const auto value = OFXReader::readAmount(QString::fromLatin1(a.text));
        ASSERT_EQ(value.has_value(), a.value != nullptr);
        if (a.value)
            EXPECT_EQ(*value, Decimal::fromString(QString::fromLatin1(a.value)).value());
    }
    EXPECT_EQ(OFXReader::completeDateString(QStringLiteral("20240105")), QStringLiteral("20240105000000"));
    EXPECT_EQ(OFXReader::completeDateString(QStringLiteral("20240105123456.789[-5:EST]")),
              QStringLiteral("20240105123456"));
}

// The statement's balance is the last element of the file in the common shape (no AVAILBAL after it): the read
// must not end before the balance's end is handled, in SGML as in XML, however many transactions come first
// (every aggregate left is a step of the walk that enters no element).
TEST(OFXReader, ALedgerBalanceThatEndsTheStatementIsRecorded) {
    QTemporaryDir dir;
    const QByteArray leg =
        QByteArray("<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240102<TRNAMT>-1.50<FITID>A</STMTTRN>").repeated(12);
    const QByteArray xmlLeg = QByteArray("<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240102</DTPOSTED>"
                                         "<TRNAMT>-1.50</TRNAMT><FITID>A</FITID></STMTTRN>")
                                  .repeated(12);
    auto withBalance = [](QByteArray body, const QByteArray& balance) {
        return body.replace("</BANKTRANLIST></STMTRS>", "</BANKTRANLIST>" + balance + "</STMTRS>");
    };
    const QByteArray xml =
        "<?xml version=\"1.0\"?>\n" +
        withBalance(statement(xmlLeg, "<BANKID>1</BANKID><ACCTID>42</ACCTID>")
                        .replace("<ACCTTYPE>CHECKING</BANKACCTFROM>", "<ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>")
                        .replace("<CURDEF>USD", "<CURDEF>USD</CURDEF>"),
                    "<LEDGERBAL><BALAMT>2302.65</BALAMT><DTASOF>20240131</DTASOF></LEDGERBAL>");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"sgml", sgml(withBalance(statement(leg), "<LEDGERBAL><BALAMT>2302.65<DTASOF>20240131</LEDGERBAL>"))},
        {"sgml, the balance right after the account",
         sgml("<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>42</BANKACCTFROM>"
              "<LEDGERBAL><BALAMT>2302.65<DTASOF>20240131</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>")},
        {"xml", xml}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read read(writeFile(dir, QStringLiteral("b.ofx"), c.bytes));
        ASSERT_EQ(read.status, 1) << read.reason.toStdString();
        ASSERT_EQ(read.accounts().size(), 1);
        EXPECT_EQ(read.reader->expectedBalanceForAccount(read.accounts()[0]),
                  Decimal::fromString(QStringLiteral("2302.65")).value());
        EXPECT_EQ(read.reader->progressRange().location, read.reader->progressRange().length);
    }
}

// An amount or date that cannot be read skips its transaction with a warning; it never imports as 0 or today.
TEST(OFXReader, UnreadableAmountsAndDatesSkipTheirTransactionWithAWarning) {
    QTemporaryDir dir;
    const QByteArray good = "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240102<TRNAMT>-1.50<FITID>A</STMTTRN>";
    auto bad = [](const QByteArray& fields) { return "<STMTTRN><TRNTYPE>DEBIT<FITID>B" + fields + "</STMTTRN>"; };
    const struct {
        const char* name;
        QByteArray leg;
        const char* token;
    } cases[] = {
        {"exponent", bad("<DTPOSTED>20240103<TRNAMT>1e400"), "1e400"},
        {"forty digits", bad("<DTPOSTED>20240103<TRNAMT>1234567890123456789012345678901234567890"),
         "1234567890123456789012345678901234567890"},
        {"sixteen whole digits", bad("<DTPOSTED>20240103<TRNAMT>1000000000000000.00"), "1000000000000000.00"},
        {"digits a double changes", bad("<DTPOSTED>20240103<TRNAMT>99999999999999.99"), "99999999999999.99"},
        {"words", bad("<DTPOSTED>20240103<TRNAMT>ten"), "ten"},
        {"posted date", bad("<DTPOSTED>2024-13-45<TRNAMT>5.00"), "2024-13-45"},
        {"user date", bad("<DTPOSTED>20240103<DTUSER>yesterday<TRNAMT>5.00"), "yesterday"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read read(writeFile(dir, QStringLiteral("bad.ofx"), sgml(statement(good + c.leg))));
        ASSERT_EQ(read.status, 1) << read.reason.toStdString();
        ASSERT_EQ(read.legs().size(), 1);
        EXPECT_EQ(read.legs()[0]->ofxID(), QStringLiteral("A"));
        ASSERT_EQ(read.reader->badRecordCount(), 1);
        EXPECT_TRUE(read.reader->badRecordMessages()[0].contains(QString::fromLatin1(c.token)))
            << read.reader->badRecordMessages()[0].toStdString();
        // The import's summary says which transaction was left out and why.
        const QStringList notes = read.reader->importNotes();
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes[0].startsWith(QStringLiteral("The transaction \"B\" was left out: its ")) &&
                    notes[0].contains(QString::fromLatin1(c.token)))
            << notes[0].toStdString();
        int entries = 0;
        for (auto* object : read.document->managedObjectContext()->insertedObjects())
            entries += dynamic_cast<JournalEntry*>(object) && !object->isDeleted();
        EXPECT_EQ(entries, 1);
    }
    // A balance that cannot be read is no balance at all.
    QByteArray body = statement(good);
    body.replace("</BANKTRANLIST></STMTRS>",
                 "</BANKTRANLIST><LEDGERBAL><BALAMT>1e400<DTASOF>20240131</LEDGERBAL></STMTRS>");
    Read read(writeFile(dir, QStringLiteral("balance.ofx"), sgml(body)));
    ASSERT_EQ(read.status, 1) << read.reason.toStdString();
    EXPECT_FALSE(read.reader->expectedBalanceForAccount(read.accounts()[0]).has_value());
    EXPECT_EQ(read.reader->badRecordCount(), 1);
    for (auto* object : read.document->managedObjectContext()->insertedObjects())
        EXPECT_FALSE(dynamic_cast<LedgerAccountBalance*>(object) && !object->isDeleted());
}

// When the converted document cannot be read, what the converter said about the file reaches the user.
TEST(OFXReader, TheConvertersComplaintIsPartOfTheReason) {
    QTemporaryDir dir;
    const QString converter = writeFile(dir, QStringLiteral("osx.sh"),
                                        "#!/bin/sh\n/bin/cat >/dev/null; echo 'osx:<stdin>:3:5:E: element \"FOO\" "
                                        "undefined' >&2; printf '<OFX><BANK'; exit 1\n");
    QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Read read(writeFile(dir, QStringLiteral("c.ofx"), sgml(statement(""))),
              [&](OFXReader& reader) { reader.converter().executable = converter; });
    EXPECT_EQ(read.status, 2);
    EXPECT_TRUE(read.reason.contains(QStringLiteral("could not be read"))) << read.reason.toStdString();
    EXPECT_TRUE(read.reason.contains(QStringLiteral("element \"FOO\" undefined"))) << read.reason.toStdString();
}

// The file is read and converted off the main thread: a converter that answers only once the event loop has
// turned ten times still finishes, and the read ends with what it gave.
TEST(OFXReader, TheEventLoopTurnsWhileTheConverterRuns) {
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go"));
    const QString converter = writeFile(
        dir, QStringLiteral("slow.sh"),
        "#!/bin/sh\n/bin/cat >/dev/null; while [ ! -e '" + go.toUtf8() +
            "' ]; do sleep 0.01; done; printf '<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS>"
            "<CURDEF>USD</CURDEF><BANKACCTFROM><BANKID>1</BANKID><ACCTID>42</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE>"
            "</BANKACCTFROM><BANKTRANLIST><STMTTRN><TRNTYPE>XFER</TRNTYPE><DTPOSTED>20240102</DTPOSTED>"
            "<TRNAMT>-1.50</TRNAMT><FITID>A</FITID><NAME>Slow</NAME></STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS>"
            "</BANKMSGSRSV1></OFX>'\n");
    QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    auto reader = std::static_pointer_cast<OFXReader>(Translator::make(Translator::OFX, Translator::Read));
    reader->converter().executable = converter;
    reader->setDocument(document.get());
    reader->setImportFiles({writeFile(dir, QStringLiteral("s.ofx"), sgml(statement("")))});
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++turns == 10)
            QFile(go).open(QIODevice::WriteOnly);
    });
    ticker.start();
    int status = 0;
    NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [&](const Notification& n) {
        status = n.userInfo.value(Translator::StatusKey).toInt();
    });
    reader->internaliseInBackground(true);
    // A read that held the main thread for the converter would wait for it until the converter's time ran out.
    ASSERT_TRUE(runEventLoopUntil([&] { return status != 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(status, 1) << reader->readError().toStdString();
    QList<LedgerTransaction*> legs;
    for (LedgerAccount* account : document->accountingLibrary()->accounts())
        legs += account->transactions();
    ASSERT_EQ(legs.size(), 1);
    EXPECT_EQ(legs.first()->name(), QStringLiteral("Slow"));
}

// A stand-in converter: a shell script doing what each case needs.
TEST(OFXConverter, ChildrenAreBoundedAndTheirFailuresReported) {
    QTemporaryDir dir;
    auto script = [&](const QString& name, const QByteArray& body) {
        const QString path = writeFile(dir, name, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // Only the hang waits for its time limit; every other case ends by itself or by its output bound, so its limit
    // is one that no load of the machine reaches.
    constexpr int HangLimitMs = 500;
    constexpr int AnyLoadMs = 120000;
    struct Case {
        const char* name;
        QString executable;
        const char* error;  // empty: success
        const char* output; // expected output on success
        int timeoutMs = AnyLoadMs;
    };
    const Case cases[] = {
        {"arguments, environment, standard input",
         script(QStringLiteral("echo.sh"),
                "printf '%s|' \"$@\"; printf 'enc=%s|home=%s|' \"$SP_ENCODING\" \"$HOME\"; /bin/cat\n"),
         "", "-R|-E20|enc=utf-8|home=|<OFX/>"},
        {"missing", dir.filePath(QStringLiteral("none")), "could not be started", ""},
        {"crash", script(QStringLiteral("crash.sh"), "kill -SEGV $$\n"), "signal", ""},
        {"hang", script(QStringLiteral("hang.sh"), "exec /bin/sleep 60\n"), "did not finish", "", HangLimitMs},
        {"endless output", script(QStringLiteral("yes.sh"), "exec /usr/bin/yes\n"), "wrote more than", ""},
        {"no output", script(QStringLiteral("quiet.sh"), "echo 'bad thing' >&2; exit 1\n"), "no output: bad thing", ""},
        {"output with an error exit", script(QStringLiteral("partial.sh"), "/bin/cat; echo oops >&2; exit 3\n"), "",
         "<OFX/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OFXConverter converter;
        converter.executable = c.executable;
        converter.timeoutMs = c.timeoutMs;
        const OFXConverter::Result result = converter.convert("<OFX/>");
        if (*c.error) {
            EXPECT_FALSE(result.ok());
            EXPECT_TRUE(result.error.contains(QString::fromLatin1(c.error))) << result.error.toStdString();
            EXPECT_TRUE(result.xml.isEmpty());
        } else {
            ASSERT_TRUE(result.ok()) << result.error.toStdString();
            EXPECT_TRUE(result.xml.startsWith(c.output)) << result.xml.toStdString();
        }
    }
}

// The converter may open no file: an external DTD is refused at once and the body still comes out.
TEST(OFXConverter, TheRealConverterGetsNoFileAccess) {
    OFXConverter converter;
    const OFXConverter::Result result =
        converter.convert("<!DOCTYPE OFX SYSTEM \"/dev/zero\" [<!ELEMENT OFX - - ANY>]><OFX>x</OFX>");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.firstError.contains(QStringLiteral("/dev/zero"))) << result.firstError.toStdString();
    EXPECT_TRUE(result.xml.contains(">x</OFX>")) << result.xml.toStdString();
}

// The grammar resource: every target is a state, and every state named like a handler has one.
TEST(OFXReader, TheGrammarResolves) {
    OFXReader reader;
    EXPECT_TRUE(reader.parser().unknownTargets().isEmpty())
        << reader.parser().unknownTargets().join(u' ').toStdString();
    Error error;
    const QVariantList states = PropertyList::readFile(QStringLiteral(":/grammars/OFXReader.plist"), &error)
                                    .toMap()
                                    .value(QStringLiteral("states"))
                                    .toList();
    ASSERT_GT(states.size(), 40);
    for (const QVariant& s : states) {
        const QString name = s.toMap().value(QStringLiteral("name")).toString();
        SCOPED_TRACE(name.toStdString());
        FiniteState* state = const_cast<KXFiniteStateMachine&>(reader.parser()).stateNamed(name);
        ASSERT_NE(state, nullptr);
        const bool handlerName = name.endsWith(QStringLiteral("_set")) ||
                                 (name.endsWith(QStringLiteral("_begin")) && name != QStringLiteral("STMTRS_begin") &&
                                  name != QStringLiteral("CCSTMTRS_begin")) ||
                                 name.endsWith(QStringLiteral("_end"));
        EXPECT_EQ(reader.parser().hasHandler(state), handlerName);
        if (!s.toMap().value(QStringLiteral("tokenizer")).toString().isEmpty())
            EXPECT_TRUE(reader.parser().hasTokenizer(state));
    }
}

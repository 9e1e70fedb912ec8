/*
 * Feeds small QIF texts to the reader and compares the accounts, entries, legs and messages that
 * come out in a document. Import is the common path: it writes the bytes to a temporary file, runs
 * the read to its end, takes status and reason from the finish notification, and then turns the
 * document's objects into sorted strings. Status 1 means the read finished, even if some records
 * were left out, and 2 that it failed as a whole. The last test also sends the books through the
 * writer and reads them back.
 */
#include "translators/QIFReader.h"

#include "document/AccountingDocument.h"
#include "foundation/FourCharCodeFormatting.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/InvestmentTransaction.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TransactionType.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "translators/QIFWriter.h"

#include "support/DocumentFakes.h"
#include "support/Fixtures.h"
#include "support/LocalTime.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

const QString FixturesDir = test::fixturesDirectory() + QStringLiteral("/../translators/fixtures");

// The cast is unchecked: it relies on make giving a QIFReader for this format and direction.
std::shared_ptr<QIFReader> makeReader() {
    return std::static_pointer_cast<QIFReader>(Translator::make(Translator::QIF, Translator::Read));
}

// One read of QIF bytes into a new document.
struct Import {
    // Declared before the reader, so it is destroyed after it: the reader is given only a plain
    // pointer to the document.
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    std::shared_ptr<QIFReader> reader = makeReader();
    // Stays 0 until the finish notification arrives, so a read that never reports its end fails a
    // check for 1 as well as one for 2.
    int status = 0;
    QString reason;

    void readFiles(const QStringList& paths) {
        // Must exist before the read starts, because the notification is sent while the read runs.
        // It listens to this reader only, so another reader's end cannot set the status, and it
        // stops listening when the function returns.
        NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [this](const Notification& n) {
            status = n.userInfo.value(Translator::StatusKey).toInt();
            reason = n.userInfo.value(Translator::ReasonKey).toString();
        });
        reader->setDocument(document.get());
        reader->setImportFiles(paths);
        // With false the read is over when the call returns, so the tests look at status and
        // document at once, without running an event loop.
        reader->internaliseInBackground(false);
    }
    void read(const QByteArray& bytes) {
        // The folder and the file in it are removed when this function returns, which is early
        // enough only because readFiles has finished reading by then.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.qif"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // Closing writes out what QFile still buffers; without it the reader could open a short or
        // empty file.
        file.close();
        readFiles({path});
    }

    ObjectContext& context() { return *document->managedObjectContext(); }
    QList<LedgerAccount*> accounts() {
        QList<LedgerAccount*> list;
        for (ManagedObject* o : context().executeFetch(FetchRequest(LedgerAccount::EntityName)))
            list << static_cast<LedgerAccount*>(o);
        return list;
    }
    LedgerAccount* account(const QString& name) {
        // Gives the first account of that name, or null. Several accounts of one name would go
        // unnoticed here, so a test about duplicates has to count them itself.
        for (LedgerAccount* a : accounts())
            if (a->name() == name)
                return a;
        return nullptr;
    }
    // Adds up the legs by account name. A name that no account has gives zero and no error, and
    // accounts that share a name are added together.
    Decimal balance(const QString& name) {
        Decimal sum;
        for (ManagedObject* o : context().executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
            auto* leg = static_cast<LedgerTransaction*>(o);
            if (leg->account() && leg->account()->name() == name)
                sum = sum + leg->amountValue();
        }
        return sum;
    }
    // Each entry as "date payee | Account amount memo ... " with legs sorted; entries sorted.
    QStringList entries(bool withDetails = true) {
        QStringList out;
        for (ManagedObject* o : context().executeFetch(FetchRequest(JournalEntry::EntityName))) {
            auto* entry = static_cast<JournalEntry*>(o);
            QStringList legs;
            for (LedgerTransaction* t : entry->transactions()) {
                // A leg without an account shows as "-", which keeps it apart from a leg in an
                // account that the reader named itself.
                QString leg = QStringLiteral("%1 %2").arg(t->account() ? t->account()->name() : QStringLiteral("-"),
                                                          t->amountValue().toString());
                if (withDetails) {
                    if (!t->memo().isEmpty())
                        leg += QStringLiteral(" m=") + t->memo();
                    if (!t->chequeNumber().isEmpty())
                        leg += QStringLiteral(" n=") + t->chequeNumber();
                    if (t->clearedDate().isValid())
                        leg += QStringLiteral(" X");
                }
                legs << leg;
            }
            // Legs and entries are sorted as text so that the comparison does not depend on the
            // order of the fetch. Each entry begins with its ISO date, so entries come out by day,
            // and those of one day by their legs.
            legs.sort();
            out << entry->date().date().toString(Qt::ISODate) + QStringLiteral(" | ") +
                       legs.join(QStringLiteral(" | "));
        }
        out.sort();
        return out;
    }
};

// Expects bare line feeds: text already in CR LF form would end its lines in "\r\r\n". The
// argument is a copy, so the replacement leaves the caller's bytes alone.
QByteArray crlf(QByteArray text) { return text.replace("\n", "\r\n"); }

} // namespace

TEST(QIFReaderGrammar, EveryTargetExistsAndEveryHandlerAndTokenizerResolves) {
    const QVariantMap grammar = QIFReader::grammar();
    ASSERT_FALSE(grammar.isEmpty());
    KXFiniteStateMachine machine(grammar);
    // A transition to a state that does not exist would otherwise show only when some input
    // happened to take it, so the whole grammar is checked at once.
    EXPECT_TRUE(machine.unknownTargets().isEmpty()) << machine.unknownTargets().join(QLatin1Char(' ')).toStdString();
    // The machine must be able to take input from its starting state; if that were terminal, a
    // read would be over before its first line.
    EXPECT_FALSE(machine.isTerminal());
    for (const QVariant& s : grammar.value(QStringLiteral("states")).toList()) {
        const QVariantMap state = s.toMap();
        const QString name = state.value(QStringLiteral("name")).toString();
        // Only names with a colon are looked up as handlers, and a state without a tokenizer is
        // passed over. Handlers and tokenizers are found by name at run time, so a misspelled one
        // would compile.
        if (name.contains(QLatin1Char(':')))
            EXPECT_TRUE(QIFReader::hasHandlerNamed(name)) << name.toStdString();
        const QString tokenizer = state.value(QStringLiteral("tokenizer")).toString();
        if (!tokenizer.isEmpty())
            EXPECT_TRUE(QIFReader::hasTokenizerNamed(tokenizer)) << tokenizer.toStdString();
    }
}

TEST(QIFReaderInput, ASecondSetOfFilesIsRefused) {
    auto reader = makeReader();
    // A string counts as the first input, so the files are refused although none were set before.
    // The path does not exist, and comparing the reason makes sure the refusal is reported and not
    // a missing file.
    reader->setInputString(QStringLiteral("!Type:Bank\n"));
    try {
        reader->setImportFiles({QStringLiteral("/nonexistent.qif")});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Illegal attempt to reset QIFReader"));
    }
}

// Records as the handlers build them: each case is a small file and the entries it gives.
TEST(QIFReaderRecords, FieldsBuildEntries) {
    struct Case {
        const char* name;
        const char* qif;
        QStringList entries;
    };
    // Each expected entry sums to zero. With T-100 and splits of $-60 and $-40, the list's account
    // takes -100 and the split accounts the opposite, A 60 and B 40. In the third case "Old" has
    // no leg left, because the first split took its leg over. D1/2/09 is read month first, as 2
    // January 2009.
    const Case cases[] = {
        {"category before amount: the balancing leg takes the opposite",
         "!Type:Bank\nD1/2/09\nLFood\nT-12.50\n^\n",
         {"2009-01-02 | Food 12.5 | untitled1 -12.5"}},
        {"two splits without a category add two legs",
         "!Account\nNCash\nTCash\n^\n!Type:Cash\nD1/2/09\nT-100\nSA\n$-60\nSB\n$-40\n^\n",
         {"2009-01-02 | A 60 | B 40 | Cash -100"}},
        {"a split after a category reuses its balancing leg",
         "!Account\nNCash\nTCash\n^\n!Type:Cash\nD1/2/09\nT-100\nLOld\nSA\nEone\n$-60\nSB\nMtwo\n$-40\n^\n",
         {"2009-01-02 | A 60 m=one | B 40 m=two | Cash -100"}},
        {"number words set the type and the number",
         "!Account\nNCash\nTCash\n^\n!Type:Cash\nD1/2/09\nT5\nNatm\nC*\nLFee\n^\n",
         {"2009-01-02 | Cash 5 n=ATM X | Fee -5"}},
        {"a colon belongs to the category's name",
         "!Type:Cat\nNAuto:Fuel\nE\n^\n!Account\nNCash\nTCash\n^\n!Type:Cash\nD1/2/09\nT-3\nLAuto:Fuel\n^\n",
         {"2009-01-02 | Auto:Fuel 3 | Cash -3"}},
        {"a transfer to its own account gets no account",
         "!Account\nNCash\nTCash\n^\n!Type:Cash\nD1/2/09\nT-3\nL[Cash]\n^\n",
         {"2009-01-02 | Cash -3 | untitled account 3"}},
        {"the end of the input ends a last record without its mark",
         "!Account\nNCash\nTCash\n^\n!Type:Cash\nD1/2/09\nT-3\nLA\n^\nD1/3/09\nT-4\nLB",
         {"2009-01-02 | A 3 | Cash -3", "2009-01-03 | B 4 | Cash -4"}},
        {"loans read as bank lists",
         "!Account\nNCar\nTOth L\n^\n!Type:Loan\nD1/2/09\nT-3\nLA\n^\n",
         {"2009-01-02 | A 3 | Car -3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Import in;
        // The cases are written with bare line feeds and read with CR LF. A reader that split at
        // the line feed alone would leave a carriage return on names and amounts, and the entries
        // would not match.
        in.read(crlf(c.qif));
        EXPECT_EQ(in.status, 1) << in.reason.toStdString();
        EXPECT_EQ(in.entries(), c.entries);
        EXPECT_TRUE(in.reader->badRecordMessages().isEmpty())
            << in.reader->badRecordMessages().join(QLatin1Char('\n')).toStdString();
    }
}

// Each distinct date is read once as its day and filed as noon of that day, in every zone: a day whose midnight
// the zone skips (summer time beginning at midnight) is that day too, whether the reader meets it first or after
// days it already knows. Only a day the zone leaves out whole is refused.
TEST(QIFReaderRecords, DatesAreNoonOfTheirDayInEveryZone) {
    struct Case {
        const char* zone;
        QDate dayOfChange;
    };
    // Paris changes its clocks at two in the morning, so its midnight exists: the ordinary case
    // beside the zones that skip midnight.
    const Case cases[] = {
        {"America/Sao_Paulo", QDate(2018, 11, 4)}, {"America/Havana", QDate(2019, 3, 10)},
        {"Asia/Beirut", QDate(2019, 3, 31)},       {"Asia/Tehran", QDate(2018, 3, 22)},
        {"America/Santiago", QDate(2018, 8, 12)},  {"America/Asuncion", QDate(2018, 10, 7)},
        {"Europe/Paris", QDate(2018, 3, 25)},
    };
    for (const Case& c : cases) {
        // Has to last for the whole round, because the checks below work out local noon in the
        // same zone as the read.
        const test::ScopedTimeZone zone(c.zone);
        const QDate day = c.dayOfChange;
        // The day of the change stands at 0, 2 and 5, so it is met again after its neighbours.
        // Starting at 1 leaves five records, with the day before the change first, so the reader
        // already knows a day when it comes to the special one.
        const QDate days[] = {day, day.addDays(-1), day, day.addDays(1), QDate(2018, 6, 1), day};
        for (const bool knownFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.zone) + (knownFirst ? " after known days" : " first"));
            QByteArray qif = "!Account\nNCash\nTCash\n^\n!Type:Cash\n";
            QStringList expected;
            for (size_t i = knownFirst ? 1 : 0; i < std::size(days); ++i) {
                // Each record gets its own amount, T-1 to T-6, so records of the same day still
                // differ. The day written three times must give three entries.
                qif += "D" + days[i].toString(QStringLiteral("M/d/yyyy")).toLatin1() + "\nT-" +
                       QByteArray::number(int(i) + 1) + "\nLFood\n^\n";
                expected << days[i].toString(Qt::ISODate);
            }
            Import in;
            in.read(qif);
            ASSERT_EQ(in.status, 1) << in.reason.toStdString();
            QStringList read;
            for (ManagedObject* o : in.context().executeFetch(FetchRequest(JournalEntry::EntityName))) {
                const QDateTime date = static_cast<JournalEntry*>(o)->date();
                EXPECT_EQ(date.timeSpec(), Qt::LocalTime);
                EXPECT_EQ(date.time(), QTime(12, 0));
                // Compares the moment as well as the clock reading: a date that shows 12:00 but
                // was built with the offset from the other side of the change would differ here by
                // the length of the shift.
                EXPECT_EQ(date.toMSecsSinceEpoch(), QDateTime(date.date(), QTime(12, 0)).toMSecsSinceEpoch());
                read << date.date().toString(Qt::ISODate);
            }
            read.sort();
            expected.sort();
            EXPECT_EQ(read, expected);
            EXPECT_TRUE(in.reader->badRecordMessages().isEmpty())
                << in.reader->badRecordMessages().join(u' ').toStdString();
        }
    }
    // Samoa went from 29 to 31 December 2011: the 30th is no day there.
    const test::ScopedTimeZone apia("Pacific/Apia");
    Import in;
    in.read("!Account\nNCash\nTCash\n^\n!Type:Cash\nD12/30/2011\nT-1\nLFood\n^\nD12/31/2011\nT-2\nLFood\n^\n");
    ASSERT_EQ(in.status, 1) << in.reason.toStdString();
    // One day that cannot be filed does not fail the read: the status is 1, with one message for
    // the 30th and none for the 31st.
    ASSERT_EQ(in.reader->badRecordMessages().size(), 1);
    EXPECT_TRUE(in.reader->badRecordMessages()[0].contains(QStringLiteral("\"Invalid date.\"")));
}

// Investment records through the reader: the action sets the leg's type and the sign of the units; the
// security, price, quantity and commission reach the leg's investment details.
TEST(QIFReaderRecords, InvestmentRecordsFillTheLegsInvestmentDetails) {
    Import in;
    // The security and the account come first, so the records after them can refer to both by
    // name. In the purchase the total agrees with its parts: 5 at 10.00 plus 1.50 commission is
    // 51.50.
    in.read(crlf("!Type:Security\nNAcme Corp\nSACME\nTStock\n^\n"
                 "!Account\nNBroker\nTInvst\n^\n!Type:Invst\n"
                 "D1/5/27\nNBuy\nYAcme Corp\nI10.00\nQ5\nO1.50\nT51.50\n^\n"
                 "D1/6/27\nNSell\nYAcme Corp\nI12.00\nQ3\nT36.00\n^\n"
                 "D1/7/27\nNShrsOut\nYAcme Corp\nQ1\n^\n"
                 "D1/8/27\nNDiv\nYAcme Corp\nT4.00\n^\n"));
    ASSERT_EQ(in.status, 1) << in.reason.toStdString();
    EXPECT_TRUE(in.reader->badRecordMessages().isEmpty())
        << in.reader->badRecordMessages().join(QLatin1Char('\n')).toStdString();
    QStringList seen;
    for (ManagedObject* o : in.context().executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(o);
        const InvestmentTransaction* details = leg->investmentTransaction();
        // Keeps Broker's side of the four records only; legs in other accounts, or without
        // investment details, are not what is compared.
        if (!leg->account() || leg->account()->name() != "Broker" || !details)
            continue;
        seen << QStringLiteral("%1 %2 %3 units=%4 price=%5 commission=%6")
                    .arg(leg->date().toString(QStringLiteral("MM-dd")), stringWithFourCharCode(leg->transactionType()),
                         details->security() ? details->security()->name() + "/" + details->security()->symbol()
                                             : QStringLiteral("none"))
                    .arg(details->units())
                    .arg(details->unitPrice())
                    .arg(details->commission());
    }
    seen.sort();
    // The security record's symbol shows the transactions found the security it made.
    EXPECT_EQ(seen, (QStringList{"01-05 TrSh Acme Corp/ACME units=5 price=10 commission=1.5",
                                 "01-06 TrSh Acme Corp/ACME units=-3 price=12 commission=0",
                                 "01-07 TnSh Acme Corp/ACME units=-1 price=0 commission=0",
                                 "01-08 Dvdn Acme Corp/ACME units=0 price=0 commission=0"}));
}

// A read straight into a locked document (as the setup assistant reads) meets the document's refusal: it
// fails with the reason and the books stay as they were.
TEST(QIFReaderInput, AReadIntoALockedDocumentFailsAndAddsNothing) {
    test::ScriptedInteraction ui;
    // Installed before any document exists, so what the password handling stores or looks up goes
    // to the fake store and not to the keychain of whoever runs the test.
    test::Installed<SecretStore, test::FakeSecretStore> keychain;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Locked.ledger"));
    {
        // The inner block ends this document once it is saved, so that the open below works from
        // the file and not beside a document that is already unlocked.
        auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
        document->setDocumentPassword(QStringLiteral("secret"));
        Error error;
        ASSERT_TRUE(document->saveToURL(file, Document::BinaryTypeName, SaveOperation::SaveAs, &error));
    }
    Error error;
    Import in;
    // Takes the place of the untitled document that Import made. This has to come before read,
    // which hands the reader whatever document is set at that time.
    in.document = AccountingDocument::open(file, &error, &ui);
    ASSERT_TRUE(in.document) << error.localizedDescription().toStdString();
    ASSERT_TRUE(in.document->isLocked());
    // Counted before the read, so the comparison holds however many accounts a locked document
    // shows.
    const qsizetype accounts = in.accounts().size();
    in.read("!Account\nNCash\nTCash\n^\n!Type:Cash\nD1/2/09\nT-3\nLFood\n^\n");
    EXPECT_EQ(in.status, 2);
    EXPECT_TRUE(in.reason.contains(QStringLiteral("locked"))) << in.reason.toStdString();
    EXPECT_EQ(in.accounts().size(), accounts);
    EXPECT_TRUE(in.entries().isEmpty());
}

TEST(QIFReaderRecords, AListWithoutAnAccountHeaderFilesItsLegsInAnUntitledAccountOfItsType) {
    // The header is the only hint of the account's type, since these files name no account. Each
    // case reads into a new document, so the account is "untitled1" every time.
    const struct {
        const char* header;
        FourCharCode type;
    } cases[] = {{"Bank", AccountType::Bank},
                 {"CCard", AccountType::CreditCard},
                 {"Cash", AccountType::Cash},
                 {"Oth L", AccountType::OtherLiability}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        Import in;
        in.read("!Type:" + QByteArray(c.header) + "\nD1/2/09\nT-3\nLFood\n^\n");
        ASSERT_EQ(in.status, 1) << in.reason.toStdString();
        LedgerAccount* untitled = in.account(QStringLiteral("untitled1"));
        ASSERT_NE(untitled, nullptr);
        EXPECT_EQ(untitled->type(), c.type);
        EXPECT_EQ(in.balance(QStringLiteral("untitled1")), Decimal(-3));
    }
}

TEST(QIFReaderRecords, AccountRecordsOfOneNameMergeAndKeepTheirBalance) {
    Import in;
    // The transfer to [Card] makes the account before any record describes it. The first record
    // then adds type, description and balance to that account, and the second replaces the
    // description alone: it has no $ line, so the balance must survive it.
    in.read("!Type:Bank\nD1/2/09\nT-3\nL[Card]\n^\n!Account\nNCard\nTCCard\nDVisa\n$-120.00\n^\n"
            "!Account\nNCard\nDNew card\n^\n");
    EXPECT_EQ(in.status, 1);
    int cards = 0;
    // The comparison adds 1 or 0. Counting is needed because account() would return the first of
    // several cards without a hint of the others.
    for (LedgerAccount* a : in.accounts())
        cards += a->name() == QStringLiteral("Card");
    EXPECT_EQ(cards, 1);
    LedgerAccount* card = in.account(QStringLiteral("Card"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->accountDescription(), QStringLiteral("New card"));
    // A credit card's statement balance is owed: recorded negated.
    ASSERT_TRUE(in.reader->expectedBalanceForAccount(card));
    EXPECT_EQ(*in.reader->expectedBalanceForAccount(card), Decimal(120));
}

// Records with nothing in them ("^" alone) make nothing: no leg, no entry, no untitled account, in any list; the
// records around them are read as ever.
TEST(QIFReaderRecords, EmptyRecordsMakeNothing) {
    // Shared by the cases below; so many that one object for each mark could not be missed in the
    // counts.
    QByteArray empties;
    for (int i = 0; i < 5000; ++i)
        empties += "^\n";
    // The expected number of accounts is 0 even for lists that would otherwise open an untitled
    // one: that account may appear only with the first record that posts. Between the empty marks
    // two real records remain, and they make two accounts, Food and untitled1.
    const struct {
        const char* name;
        QByteArray qif;
        QStringList entries;
        int accounts;
    } cases[] = {
        {"bank list", "!Type:Bank\n" + empties, {}, 0},
        {"investment list", "!Type:Invst\n" + empties, {}, 0},
        {"account list", "!Account\n" + empties, {}, 0},
        {"category list", "!Type:Cat\n" + empties, {}, 0},
        {"security list", "!Type:Security\n" + empties, {}, 0},
        {"between records",
         "!Type:Bank\n^\nD1/2/09\nT-3\nLFood\n^\n" + empties + "D1/3/09\nT-4\nLFood\n^\n^\n",
         {"2009-01-02 | Food 3 | untitled1 -3", "2009-01-03 | Food 4 | untitled1 -4"},
         2},
        {"ignored fields only", "!Type:Bank\nAStreet 1\n^\n!Type:Cat\nB12\n^\n", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Import in;
        in.read(c.qif);
        EXPECT_EQ(in.status, 1) << in.reason.toStdString();
        EXPECT_EQ(in.entries(false), c.entries);
        EXPECT_EQ(in.accounts().size(), c.accounts);
        EXPECT_TRUE(in.context().executeFetch(FetchRequest(QStringLiteral("StockSecurity"))).isEmpty());
        // Each entry here has two legs, one in the list's account and one in Food. Fetching the
        // legs themselves also finds any that belong to no entry, which entries() cannot show.
        EXPECT_EQ(in.context().executeFetch(FetchRequest(LedgerTransaction::EntityName)).size(), c.entries.size() * 2);
    }
}

// A record with nothing to post (every field empty, rejected or ignored, or only a date or a cleared mark)
// makes no object at all, however many there are, and is counted with its reason; a mark or a date read before
// the first field that posts is kept.
TEST(QIFReaderRecords, RecordsWithNothingToPostMakeNothingAndAreCounted) {
    // In the last case the split without a name still posts. $-4 and $-6 are read before T-10, and
    // the entry ends as Cash -10, Food 6 and 4 in an untitled account, which sums to zero.
    const struct {
        const char* name;
        const char* records;
        QStringList entries;
        // Counts of records, not of fields: the record with seven empty fields counts once. The
        // two counters exclude each other, and a record with a cleared mark or a date but nothing
        // to post counts as marked.
        int empty, marked;
    } cases[] = {
        {"an amount field with nothing in it", "T\n^\nU\n^\n", {}, 2, 0},
        {"only a cleared mark", "C*\n^\nCX\n^\n", {}, 0, 2},
        {"a date and a mark", "D1/2/09\nCX\n^\n", {}, 0, 1},
        // told as left out, with the amount and why
        {"a rejected amount", "Tabc\n^\n", {}, 0, 0},
        {"empty payee, memo, number, category and split", "P\nM\nN\nL\nS\n$\nE\n^\n", {}, 1, 0},
        {"an address, which is not imported", "AHigh Street 1\n^\n", {}, 1, 0},
        {"a mark and a date before the amount are kept",
         "C*\nD1/2/09\nT-5\nLFood\n^\n",
         {"2009-01-02 | Cash -5 X | Food 5"},
         0,
         0},
        {"a payee alone posts", "D1/2/09\nPShop\n^\n", {"2009-01-02 | Cash 0"}, 0, 0},
        {"a split without an account takes the amount after it",
         "D1/2/09\nS\n$-4\nSFood\n$-6\nT-10\n^\n",
         {"2009-01-02 | Cash -10 | Food 6 | untitled account 4"},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Import in;
        // The header gives each case the account Cash, so the legs have a known account and one
        // account exists before the first record.
        in.read(QByteArray("!Account\nNCash\nTCash\n^\n!Type:Cash\n") + c.records);
        ASSERT_EQ(in.status, 1) << in.reason.toStdString();
        EXPECT_EQ(in.entries(), c.entries);
        EXPECT_EQ(in.reader->skippedEmptyRecords(), c.empty);
        EXPECT_EQ(in.reader->skippedMarkedRecords(), c.marked);
        // The number matters where no entry is expected: then only the header's Cash may exist.
        EXPECT_EQ(in.accounts().size(), c.entries.isEmpty() ? 1 : in.accounts().size());
    }

    // Account and category records of empty fields make no account either.
    Import accounts;
    accounts.read("!Account\nN\nD\n^\n!Type:Cat\nN\n^\n");
    EXPECT_TRUE(accounts.accounts().isEmpty());
    EXPECT_EQ(accounts.reader->skippedEmptyRecords(), 2);

    // Thousands of them make no object at all: the next object made has the serial it has after the same file
    // without them.
    const QByteArray header = "!Account\nNCash\nTCash\n^\n!Type:Cash\n";
    // Odd rounds add a record with an empty amount and even rounds one with only a mark, so each
    // kind comes to 10,000, the two numbers in the notes below.
    QByteArray bomb = header;
    for (int i = 0; i < 20000; ++i)
        bomb += i % 2 ? "T\n^\n" : "C*\n^\n";
    Import in;
    in.read(bomb);
    ASSERT_EQ(in.status, 1) << in.reason.toStdString();
    EXPECT_TRUE(in.context().executeFetch(FetchRequest(LedgerTransaction::EntityName)).isEmpty());
    Import plain;
    plain.read(header);
    // A fetch cannot show objects that were made and then deleted again, but they would have used
    // up serials. Both documents have read the same header, so equal serials mean the 20,000
    // records used none.
    EXPECT_EQ(in.context().insert<LedgerTransaction>(LedgerTransaction::EntityName)->objectId().serial,
              plain.context().insert<LedgerTransaction>(LedgerTransaction::EntityName)->objectId().serial);
    // One note for each reason, with the count in it, in place of a message for every record. The
    // file with a single skipped record gets the singular wording and no note for the reason that
    // did not occur.
    EXPECT_EQ(in.reader->importNotes(),
              (QStringList{QStringLiteral("10,000 records were skipped: none of their fields held anything to import."),
                           QStringLiteral("10,000 records were skipped: they held only a date or a cleared mark, "
                                          "nothing to post.")}));
    Import one;
    one.read("!Type:Bank\nT\n^\nD1/2/09\nT-1\n^\n");
    EXPECT_EQ(one.reader->importNotes(),
              QStringList{QStringLiteral("1 record was skipped: none of its fields held anything to import.")});
}

// "NPRINT" marks a cheque still to be printed: a cheque, with no number that would print as "PRINT".
TEST(QIFReaderRecords, PrintInTheNumberFieldMarksAChequeToPrintWithoutANumber) {
    Import in;
    in.read("!Account\nNCash\nTCash\n^\n!Type:Cash\nD1/2/09\nNPRINT\nT-20\nPGas Co\nLUtilities\n^\n"
            "D1/3/09\nN1042\nT-5\nLUtilities\n^\n");
    ASSERT_EQ(in.status, 1) << in.reason.toStdString();
    QStringList legs;
    // Only Cash's side is listed, as both records also have a leg in Utilities.
    for (LedgerTransaction* leg : in.account(QStringLiteral("Cash"))->transactions())
        legs << QStringLiteral("%1 [%2] [%3] %4%5")
                    .arg(leg->amountValue().toString(), leg->chequeNumber(), leg->refNum(),
                         leg->transactionType() == TransactionType::Cheque ? QStringLiteral("cheque") : QString(),
                         leg->chequePrintDate().isValid() ? QStringLiteral(" printed") : QString());
    legs.sort();
    // A cheque still to be printed has its type but neither a number nor a print date. The second
    // leg has its number in both fields and is no cheque; it ends in a blank because the format
    // puts a space before the optional words. Sorting is by text, so "-20" comes before "-5".
    EXPECT_EQ(legs, (QStringList{QStringLiteral("-20 [] [] cheque"), QStringLiteral("-5 [1042] [1042] ")}));
}

// A file of nothing but lines that cannot be read: the first reasons are kept and logged, the rest counted.
TEST(QIFReaderBadInput, UnreadableLinesPastTheFirstHundredAreCountedNotLogged) {
    // After a header these marks would be empty records and the read would succeed. With no header
    // before them each one is a line that cannot be read, and the file as a whole fails.
    QByteArray lines;
    for (int i = 0; i < 5000; ++i)
        lines += "^\n";
    Import in;
    // Has to be in place before the read, since it is the read that logs.
    log::Capture logged;
    in.read(lines);
    EXPECT_EQ(in.status, 2);
    EXPECT_EQ(in.reader->badRecordCount(), 5000);
    EXPECT_EQ(in.reader->badRecordMessages().size(), QIFReader::KeptMessages);
    // Leaves room for two lines besides the kept messages, such as the one that gives the number
    // of the rest: 5000 less the 100 kept is 4900.
    EXPECT_LE(logged.lines().size(), QIFReader::KeptMessages + 2);
    EXPECT_TRUE(logged.contains(QStringLiteral("4900 more")));
    EXPECT_TRUE(in.accounts().isEmpty());
}

// Bad input: each gives its documented result or a clear failure, never a hang or a crash.
TEST(QIFReaderBadInput, EachGivesAReasonOrAClearFailure) {
    // Complete in itself, so the cases can put something before it or cut it short and any change
    // in the result comes from that.
    const QByteArray good = "!Account\nNCash\nTCash\n^\n!Type:Cash\nD1/2/09\nT-3\nLA\n^\n";
    // Encoded this way, plain letters have a zero byte each. Without the mark at its start such a
    // file is expected to fail as a whole; with the mark it reads like any other.
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    QStringEncoder utf16WithMark(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // The memo alone is 1,048,576 bytes, all on one line.
    QByteArray longLine = "!Type:Cash\nD1/2/09\nT-3\nM" + QByteArray(1 << 20, 'x') + "\nLA\n^\n";
    QByteArray garbage;
    // The remainder is 0 to 254 and 1 is added, so no byte is zero. The file therefore gets past
    // any test for NUL bytes and has to fail because no record is found in it. The formula also
    // gives the same bytes on every run.
    for (int i = 0; i < 4096; ++i)
        garbage += char(1 + (i * 151 + i / 7) % 255);
    struct Case {
        const char* name;
        // Held with its length, because the UTF-16 and binary cases contain zero bytes at which a
        // plain C string would end. For the same reason the binary literal is passed with its size
        // of 9.
        QByteArray bytes;
        int status;
        int entries;
        const char* message; // in the first kept reason, or in the failure's reason
    };
    const Case cases[] = {
        // A record whose amount is no number is left out, never filed without it.
        {"amount with two points", "!Type:Cash\nD1/2/09\nT12..3\nLA\n^\n", 1, 0, "\"12..3\" at line 3"},
        {"amount of a sign only", "!Type:Cash\nD1/2/09\nT$\nLA\n^\n", 1, 1, nullptr},
        {"amount with a comma for a point", "!Type:Cash\nD1/2/09\nT1,5\nLA\n^\n", 1, 0, "\"1,5\" at line 3"},
        {"date the format rejects", "!Type:Cash\nD31/31/2009\nT1\nLA\n^\n", 1, 1, "\"31/31/2009\" at line 2"},
        {"unknown field letter", "!Type:Cash\nD1/2/09\nZzz\nT1\nLA\n^\n", 1, 1, "\"Z\" at line 3"},
        {"unknown headers are skipped to the next", "!Type:Memorized\nNjunk\n^\n" + good, 1, 1,
         "at line 1 of the input file. The parser was expecting either"},
        {"unknown account type", "!Account\nNX\nTPlanet\n^\n", 1, 0, "expecting an account type"},
        {"no final caret: the end of the file ends the record", good.left(good.size() - 2), 1, 1, nullptr},
        {"no final caret, blanks after it", good.left(good.size() - 2) + "\n \n", 1, 1, nullptr},
        {"no final caret on an account", "!Account\nNCash\nTCash", 1, 0, nullptr},
        {"cut in the middle of a line: a date and no amount post nothing", good.left(good.size() - 7), 1, 0,
         "\"-\" at line 7"},
        {"garbage without a NUL byte", garbage, 2, 0, "holds no QIF record"},
        {"a UTF-8 mark before the header", "\xEF\xBB\xBF" + good, 1, 1, nullptr},
        {"UTF-16 with a mark", utf16WithMark.encode(QString::fromLatin1(good)), 1, 1, nullptr},
        {"UTF-16 without a mark", utf16.encode(QString::fromLatin1(good)), 2, 0, "in.qif"},
        {"Windows-1252", "!Type:Cash\nD1/2/09\nT-3\nPCaf\xE9\nLA\n^\n", 1, 1, nullptr},
        {"binary",
         QByteArray("\x7F"
                    "ELF\x02\x01\x00\x00\x00",
                    9) +
             good,
         2, 0, "in.qif"},
        {"a 1 MB line", longLine, 1, 1, nullptr},
        {"text before any header", "hello\n" + good, 1, 1, "at line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Import in;
        in.read(c.bytes);
        EXPECT_EQ(in.status, c.status) << in.reason.toStdString();
        EXPECT_EQ(in.entries(false).size(), c.entries);
        if (c.message) {
            const QString text =
                c.status == 2 ? in.reason : in.reader->badRecordMessages().value(0, QStringLiteral("<none>"));
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.message))) << text.toStdString();
        }
        // A case without an expected text must also be silent: a finished read that left any
        // message fails here.
        if (c.status == 1 && !c.message)
            EXPECT_TRUE(in.reader->badRecordMessages().isEmpty())
                << in.reader->badRecordMessages().join(QLatin1Char('\n')).toStdString();
    }
    Import latin;
    // The table only counts the entries, so this reads the same bytes again for the payee. The
    // byte E9 before a line end is not valid UTF-8, and the name comes out right only if the
    // reader takes it as Windows-1252.
    latin.read("!Type:Cash\nD1/2/09\nT-3\nPCaf\xE9\nLA\n^\n");
    QStringList payees;
    for (ManagedObject* o : latin.context().executeFetch(FetchRequest(LedgerTransaction::EntityName)))
        payees << static_cast<LedgerTransaction*>(o)->name();
    EXPECT_TRUE(payees.contains(QStringLiteral("Caf\u00E9")));
}

namespace {

// Used for the first read and again after the round trip, so both are held to the same figures. A
// failed ASSERT in here ends this function only; the test that called it goes on.
void expectFixtureBooks(Import& in) {
    ASSERT_EQ(in.status, 1) << in.reason.toStdString();
    // Checking is 2500 - 1234.56 - 150 - 500 + 200 = 815.44, and Savings 500 - 200 + 12.34 =
    // 312.34. The amounts are parsed from text because a binary floating-point number cannot hold
    // such cents exactly. Income shows as negative, and the seven balances together make zero.
    EXPECT_EQ(in.balance(QStringLiteral("Checking")), *Decimal::fromString(std::string_view("815.44")));
    EXPECT_EQ(in.balance(QStringLiteral("Savings")), *Decimal::fromString(std::string_view("312.34")));
    EXPECT_EQ(in.balance(QStringLiteral("Salary")), Decimal(-2500));
    EXPECT_EQ(in.balance(QStringLiteral("Auto:Fuel")), *Decimal::fromString(std::string_view("1254.56")));
    EXPECT_EQ(in.balance(QStringLiteral("Groceries")), Decimal(90));
    EXPECT_EQ(in.balance(QStringLiteral("Household")), Decimal(40));
    EXPECT_EQ(in.balance(QStringLiteral("Interest")), *Decimal::fromString(std::string_view("-12.34")));
    EXPECT_EQ(in.account(QStringLiteral("Savings"))->type(), AccountType::Bank);
    EXPECT_EQ(in.account(QStringLiteral("Salary"))->type(), AccountType::Income);
    EXPECT_EQ(in.account(QStringLiteral("Auto:Fuel"))->type(), AccountType::Expense);
    QStringList names;
    for (LedgerAccount* a : in.accounts())
        names << a->name();
    names.sort();
    // The complete list, so an untitled account or a second copy of a known one would be noticed.
    EXPECT_EQ(names, (QStringList{"Auto:Fuel", "Checking", "Groceries", "Household", "Interest", "Salary", "Savings"}));
}

// A transfer between Checking and Savings stands here once, as one entry with two legs. That must
// hold after the round trip too, where the legs of each account are exported as a segment of their
// own. The cleared mark belongs to a leg and not to the entry, so it follows only one of the
// accounts.
const QStringList FixtureEntries = {
    "2009-01-02 | Checking 2500 m=January pay n=DEP X | Salary -2500",
    "2009-01-05 | Auto:Fuel 1234.56 | Checking -1234.56 m=Service and fuel n=101",
    "2009-01-10 | Auto:Fuel 20 | Checking -150 m=Weekly shop X | Groceries 90 m=food | Household 40 m=soap",
    "2009-01-12 | Checking -500 n=TXFR | Savings 500",
    "2009-01-20 | Checking 200 | Savings -200 X",
    "2009-01-25 | Interest -12.34 | Savings 12.34 m=Monthly interest",
};

} // namespace

TEST(QIFReaderFixture, ReadsAndRoundTripsThroughTheWriter) {
    Import first;
    first.readFiles({FixturesDir + QStringLiteral("/books.qif")});
    expectFixtureBooks(first);
    EXPECT_EQ(first.entries(), FixtureEntries);
    LedgerAccount* checking = first.account(QStringLiteral("Checking"));
    // The balance that the file states for the account agrees with the sum of the legs read for
    // it.
    ASSERT_TRUE(first.reader->expectedBalanceForAccount(checking));
    EXPECT_EQ(*first.reader->expectedBalanceForAccount(checking), *Decimal::fromString(std::string_view("815.44")));
    // Only the unknown header was reported.
    EXPECT_EQ(first.reader->badRecordMessages().size(), 1);
    // Payees: each entry's legs carry the payee of the file they were read from.
    QStringList payees;
    for (ManagedObject* o : first.context().executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(o);
        // Five of the six entries touch Checking, hence five payees; the interest goes straight to
        // Savings.
        if (leg->account() == checking)
            payees << leg->name();
    }
    payees.sort();
    EXPECT_EQ(payees, (QStringList{"Car Dealer", "Employer", "From savings", "Superstore", "To savings"}));

    // Written out and read into another new document: the same books.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.qif"));
    auto writer = std::static_pointer_cast<QIFWriter>(Translator::make(Translator::QIF, Translator::Write));
    writer->setDocument(first.document.get());
    writer->setExportFile(path);
    QList<Object*> accounts, categories;
    // Income and expense accounts are written as categories, the rest as accounts. The conditional
    // picks one of the two lists itself, not a copy, so the append reaches it.
    for (LedgerAccount* a : first.accounts())
        (a->type() == AccountType::Income || a->type() == AccountType::Expense ? categories : accounts) << a;
    QVariantList segments{QIFWriter::segment(QIFWriter::AccountsSegment, accounts),
                          QIFWriter::segment(QIFWriter::CategoriesSegment, categories)};
    // Only the accounts get a segment of transactions. Every entry of the fixture has a leg in
    // Checking or Savings, so the categories' legs are reached as the other side of those.
    for (Object* a : accounts) {
        QList<Object*> legs;
        for (ManagedObject* o : first.context().executeFetch(FetchRequest(LedgerTransaction::EntityName)))
            if (static_cast<LedgerTransaction*>(o)->account() == a)
                legs << o;
        segments << QIFWriter::segment(QIFWriter::TransactionsSegment, legs);
    }
    int status = 0;
    // Set up before the export starts, so its end cannot be missed. The handler writes to status
    // by reference, and being declared after it, the observation is gone before the variable is.
    NotificationObservation finish(Translator::DidFinishNotification, writer.get(), [&](const Notification& n) {
        status = n.userInfo.value(Translator::StatusKey).toInt();
    });
    writer->externaliseSegments(segments);
    // Unlike the read, the export may still be running when its call returns, so the event loop
    // has to turn until the notification changes the status from 0. Reading the file earlier could
    // find it incomplete.
    ASSERT_TRUE(runEventLoopUntil([&] { return status != 0; }));
    ASSERT_EQ(status, 1);

    Import second;
    second.readFiles({path});
    expectFixtureBooks(second);
    EXPECT_EQ(second.entries(), FixtureEntries);
    // The unknown header that gave the first read its one message is not part of the books, so the
    // written file has to read without any.
    EXPECT_TRUE(second.reader->badRecordMessages().isEmpty())
        << second.reader->badRecordMessages().join(QLatin1Char('\n')).toStdString();
}

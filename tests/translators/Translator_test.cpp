/*
 * Takes a fake translator through its whole life: made by the factory from a format and an
 * operation, configured from stored settings, then run as a reader unit by unit or as a writer
 * segment by segment. The fake supplies the hooks the base class calls, while an Observer gathers
 * the update and finish notifications from which the tests judge the outcome: status 1 for
 * success, 2 for a failure, 3 for an abort. Work done in slices needs the event loop, so those
 * tests start it and then run the loop until a finish arrives. Registered classes and user
 * defaults are shared by the process, so the fake's row is restored and the keys set here are
 * cleared.
 */
#include "translators/Translator.h"

#include "document/AccountingDocument.h"
#include "legacy/KXTimerTask.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "support/TestClock.h"
#include "translators/DelimitedTextWriter.h"
#include "translators/TranslatorFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace wf;
using namespace wf::test;

namespace {

// A reader of `units` units and a writer of segments given as lists of strings, recording the hooks.
class FakeTranslator : public Translator {
public:
    // The settings keys start with this name, as in "FakeTranslator ImportDateFormat", so what the
    // tests store stays apart from the settings of the real CSV classes.
    QString className() const override { return m_name; }
    QString m_name = QStringLiteral("FakeTranslator");
    uint32_t readSoFar = 0;
    std::function<void()> onRead;
    QStringList hooks;

    // One call reads one unit by moving the location up by one and leaving the length alone. The
    // read goes on until the two meet: from {0, 3} it takes three calls and ends at {3, 3}.
    // Without the step forward the read would have no end.
    Object* internaliseNext() override {
        // Counted before onRead runs, so a unit whose reading raises is counted too: a read that
        // fails on its first unit leaves 1 here.
        ++readSoFar;
        // May raise, in which case the progress range below stays where it was.
        if (onRead)
            onRead();
        setProgressRange({progressRange().location + 1, progressRange().length});
        return nullptr;
    }
    // A segment is simply the list of its objects, so an empty list stands for a segment with
    // nothing to write.
    QVariantList objectsForSegment(const QVariant& segment) override { return segment.toList(); }
    void willExternaliseObjects(const QVariantList& objects, const QVariant&) override {
        hooks << QStringLiteral("will%1").arg(objects.size());
    }
    // The text is appended before "boom" raises, so a failing write already holds output at that
    // moment. That gives the check on the old file its meaning: there is partial text that must
    // not reach the disk.
    void externaliseObject(const QVariant& object, const QVariant&) override {
        hooks << object.toString();
        externalRepresentation() += object.toString();
        if (object.toString() == QStringLiteral("boom"))
            Exception::raise(ExceptionName::Generic, QStringLiteral("cannot write boom"));
    }
    void didExternaliseObjects(const QVariantList& objects, const QVariant&) override {
        hooks << QStringLiteral("did%1").arg(objects.size());
    }
};

// A fake in the factory's CSV row only while it is made: the real classes stay for everyone else.
std::shared_ptr<FakeTranslator> makeFake(int operation) {
    // Has to come before the fake goes in, so that the fake is the latest registration for this
    // row when make looks it up.
    registerTranslators();
    Translator::registerClass(Translator::CSV, operation, [] { return std::make_shared<FakeTranslator>(); });
    // The downcast needs no check because the factory registered just above makes nothing but
    // FakeTranslator.
    auto made = std::static_pointer_cast<FakeTranslator>(Translator::make(Translator::CSV, operation));
    const TranslatorFormat* csv = TranslatorFormat::withCode(Translator::CSV);
    // Puts the real class back from the format table. Read takes the table's reader and any other
    // operation its writer, the same split the factory makes.
    Translator::registerClass(Translator::CSV, operation, operation == Translator::Read ? csv->reader : csv->writer);
    return made;
}

// Collects the notifications of one translator.
struct Observer {
    // Listens to the one translator given, not to others alive at the same time. Create it before
    // starting the work, since a finish can be posted inside the starting call itself. The
    // callbacks hold this object's address, so it must stay where it was built.
    explicit Observer(const Translator* t)
        : update(Translator::DidUpdateNotification, t, [this](const Notification& n) { updates << n.userInfo; }),
          finish(Translator::DidFinishNotification, t, [this](const Notification& n) { finishes << n.userInfo; }) {}
    // The lists are declared ahead of the observations on purpose: members are built in this order
    // and destroyed in reverse, so a callback never meets a list that does not exist.
    QList<QVariantMap> updates;
    QList<QVariantMap> finishes;
    NotificationObservation update;
    NotificationObservation finish;
};

// The marker text keeps a file that was never created apart from one that is empty, which a write
// without segments is expected to produce.
QByteArray fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Two kinds of refusal are told apart: a format the program knows but has no writer for gives null
// and a warning, while a code it does not know raises.
TEST(TranslatorFactory, KnownCodesWithoutAClassWarnAndOthersRaise) {
    log::Capture capture;
    EXPECT_EQ(Translator::make(Translator::OFX, Translator::Write), nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("Warning: OFXWriter not supported")));
    // Any operation but 0 writes.
    EXPECT_NE(dynamic_cast<DelimitedTextWriter*>(Translator::make(Translator::TXT, 7).get()), nullptr);
    try {
        Translator::make(fourCC("XLS "), Translator::Read);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), ExceptionName::InvalidArgument);
        // The reason prints the four-character code as a signed 32-bit number, not as its letters.
        EXPECT_EQ(e.reason(), QStringLiteral("Invalid format %1").arg(qint32(fourCC("XLS "))));
    }
    auto writer = makeFake(Translator::Write);
    ASSERT_TRUE(writer);
    // The fake sets neither value itself, so finding both here shows that make hands them to the
    // object it creates.
    EXPECT_EQ(writer->fileFormat(), Translator::CSV);
    EXPECT_EQ(writer->operation(), Translator::Write);
}

// Import and export settings live under separate keys of the same class, so a reader and a writer
// must not see each other's values. Where nothing is stored, a default answers.
TEST(TranslatorSettings, KeysFollowClassAndOperation) {
    UserDefaults& d = UserDefaults::standard();
    auto reader = makeFake(Translator::Read);
    auto writer = makeFake(Translator::Write);
    // Nothing stored: the system's short date format and the default money format.
    EXPECT_EQ(reader->dateFormat(), QStringLiteral("%m/%d/%y"));
    EXPECT_EQ(writer->currencyFormat(), Translator::DefaultCurrencyFormat);

    reader->setDateFormat(QStringLiteral("%d/%m/%y"));
    EXPECT_EQ(d.stringForKey(QStringLiteral("FakeTranslator ImportDateFormat")), QStringLiteral("%d/%m/%y"));
    EXPECT_EQ(writer->dateFormat(), QStringLiteral("%m/%d/%y")); // the writer reads the Export key
    // All three start from the stored "%d/%m/%y". A sample with a four-digit year turns %y into
    // %Y, a two-digit year keeps it, and an empty sample leaves the stored format as it is.
    struct Case {
        QString sample;
        QString expected;
    };
    for (const Case& c :
         {Case{QStringLiteral("31/12/1999"), QStringLiteral("%d/%m/%Y")},
          Case{QStringLiteral("31/12/99"), QStringLiteral("%d/%m/%y")}, Case{QString(), QStringLiteral("%d/%m/%y")}})
        EXPECT_EQ(reader->dateFormatStringWithSampleDate(c.sample), c.expected) << c.sample.toStdString();

    // Stored directly under the export key, so a writer made afterwards finds it while a reader
    // still gets the default.
    d.setObject(QStringLiteral("#,##0.000"), QStringLiteral("FakeTranslator ExportCurrencyFormat"));
    EXPECT_EQ(makeFake(Translator::Write)->currencyFormat(), QStringLiteral("#,##0.000"));
    EXPECT_EQ(makeFake(Translator::Read)->currencyFormat(), Translator::DefaultCurrencyFormat);
    reader->setLocalizesCurrencyFormat(true);
    EXPECT_EQ(reader->currencyFormat(), QStringLiteral("$#,##0.00")); // from "$9,999.00"
    // The format is derived from the sample amount: a 0 after the point stays a required digit, a
    // 9 there becomes an optional one. So "$9,999.99" ends in ".##" where the earlier sample gave
    // ".00".
    d.setObject(QStringLiteral("$9,999.99"), GlobalDefaultKey::PositiveCurrencyFormatString);
    EXPECT_EQ(reader->currencyFormat(), QStringLiteral("$#,##0.##"));
    d.removeObject(GlobalDefaultKey::PositiveCurrencyFormatString);
    reader->setLocalizesCurrencyFormat(false);
    // Switching the setting off must leave no stored value at all, not a stored false.
    EXPECT_FALSE(d.hasStoredValue(QStringLiteral("FakeTranslator LocalizesImportCurrencyFormat")));

    // With no directory stored, or after it is cleared with a null string, the home directory is
    // the answer.
    EXPECT_EQ(reader->lastImportDirectory(), QDir::homePath());
    reader->setLastImportDirectory(QStringLiteral("/tmp/x"));
    EXPECT_EQ(reader->lastImportDirectory(), QStringLiteral("/tmp/x"));
    reader->setLastImportDirectory(QString());
    EXPECT_EQ(reader->lastImportDirectory(), QDir::homePath());
    // Clears what is still stored, because the expectations at the top of this test hold only
    // while these keys are empty.
    reader->setDateFormat(QString());
    d.removeObject(QStringLiteral("FakeTranslator ExportCurrencyFormat"));
}

// The progress range is never set here, so there is nothing to read. Run with false, the read
// finishes inside the call, which is why the results are checked without the event loop.
TEST(TranslatorRead, EmptyInputEndsAtOnceWithSuccess) {
    auto reader = makeFake(Translator::Read);
    Observer seen(reader.get());
    reader->internaliseInBackground(false);
    EXPECT_TRUE(reader->completed());
    ASSERT_EQ(seen.finishes.size(), 1);
    EXPECT_EQ(seen.finishes[0].value(Translator::StatusKey).toInt(), 1);
    EXPECT_FALSE(seen.finishes[0].contains(Translator::ReasonKey));
    EXPECT_EQ(reader->timerTask(), nullptr);
    // Aborting an idle translator posts nothing.
    reader->abort();
    EXPECT_EQ(seen.finishes.size(), 1);
}

TEST(TranslatorRead, UndoIsOffForTheWholeReadWhateverTheStatus) {
    auto document = AccountingDocument::makeUntitled(Document::BinaryTypeName);
    UndoManager* undo = document->managedObjectContext()->undoManager();
    ASSERT_NE(undo, nullptr);
    // The same document serves both passes, so the failing read starts from the undo state the
    // successful one left behind.
    for (bool fail : {false, true}) {
        auto reader = makeFake(Translator::Read);
        reader->setDocument(document.get());
        reader->setProgressRange({0, 3});
        bool enabledDuringRead = false;
        reader->onRead = [&] {
            // Gathers over all units: a single unit read with undo registration on is enough to
            // fail the test.
            enabledDuringRead = enabledDuringRead || undo->isUndoRegistrationEnabled();
            if (fail)
                Exception::raise(ExceptionName::Generic, QStringLiteral("bad file"));
        };
        Observer seen(reader.get());
        reader->internaliseInBackground(true);
        ASSERT_TRUE(runEventLoopUntil([&] { return !seen.finishes.isEmpty(); }));
        EXPECT_FALSE(enabledDuringRead);
        EXPECT_TRUE(undo->isUndoRegistrationEnabled());
        EXPECT_EQ(seen.finishes[0].value(Translator::StatusKey).toInt(), fail ? 2 : 1);
        // A successful finish carries no reason, and a missing map value turns into an empty
        // string, so one comparison covers both passes.
        EXPECT_EQ(seen.finishes[0].value(Translator::ReasonKey).toString(),
                  fail ? QStringLiteral("bad file") : QString());
        // A raise on the first unit stops the read there, so the other two units are not tried.
        EXPECT_EQ(reader->readSoFar, fail ? 1u : 3u);
    }
}

TEST(TranslatorWrite, SegmentsAreWalkedOneObjectPerStepWithProgress) {
    TestClock clock;
    // With a zero interval a slice ends after a single object, so each object brings an update of
    // its own and the locations can be listed exactly.
    UserDefaults::standard().setDouble(0.0, KXTimerTask::DefaultTimeIntervalKey);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QVariantList segments;
        QStringList hooks;
        QList<uint32_t> notifiedLocations;
        QByteArray file;
    };
    // The location counts objects over all segments. An empty segment still gets its will and did
    // hooks but moves nothing, so an empty list followed by "a" and "b" notifies 1 and 2. With no
    // segments there are no hooks and no updates, yet the file is created.
    const Case cases[] = {
        {"no segments: empty file", {}, {}, {}, ""},
        {"first segment empty",
         {QVariantList(), QVariantList{"a", "b"}},
         {"will0", "did0", "will2", "a", "b", "did2"},
         {1, 2},
         "ab"},
        {"three objects, slice 0",
         {QVariant(QVariantList{"x", "y", "z"})},
         {"will3", "x", "y", "z", "did3"},
         {1, 2, 3},
         "xyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto writer = makeFake(Translator::Write);
        writer->setExportFile(dir.filePath(QStringLiteral("out.csv")));
        Observer seen(writer.get());
        writer->externaliseSegments(c.segments);
        ASSERT_TRUE(runEventLoopUntil([&] { return !seen.finishes.isEmpty(); }));
        EXPECT_EQ(writer->hooks, c.hooks);
        QList<uint32_t> locations;
        // The range travels as a list whose first item is the location.
        for (const QVariantMap& u : seen.updates)
            locations << u.value(Translator::ProgressRangeKey).toList().value(0).toUInt();
        EXPECT_EQ(locations, c.notifiedLocations);
        EXPECT_EQ(seen.finishes[0].value(Translator::StatusKey).toInt(), 1);
        EXPECT_EQ(fileText(writer->exportFile()), c.file);
        EXPECT_TRUE(writer->completed());
    }
    UserDefaults::standard().removeObject(KXTimerTask::DefaultTimeIntervalKey);
}

TEST(TranslatorWrite, FailedOrAbortedWritesLeaveTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    auto failing = makeFake(Translator::Write);
    failing->setExportFile(path);
    Observer seenFailing(failing.get());
    // By the time "boom" raises, the text of "a" is already collected, and none of it may end up
    // in the file.
    failing->externaliseSegments({QVariant(QVariantList{"a", "boom", "c"})});
    ASSERT_TRUE(runEventLoopUntil([&] { return !seenFailing.finishes.isEmpty(); }));
    EXPECT_EQ(seenFailing.finishes[0].value(Translator::StatusKey).toInt(), 2);
    EXPECT_EQ(seenFailing.finishes[0].value(Translator::ReasonKey).toString(), QStringLiteral("cannot write boom"));
    EXPECT_EQ(fileText(path), "old");

    auto aborted = makeFake(Translator::Write);
    aborted->setExportFile(path);
    Observer seenAborted(aborted.get());
    aborted->externaliseSegments({QVariant(QVariantList{"a", "b"})});
    // Called before the event loop has run. The finish is posted within abort itself, so it can be
    // checked straight away.
    aborted->abort();
    ASSERT_EQ(seenAborted.finishes.size(), 1);
    EXPECT_EQ(seenAborted.finishes[0].value(Translator::StatusKey).toInt(), 3);
    EXPECT_EQ(fileText(path), "old");

    // A file that cannot be written ends the write with status 2 and says why.
    auto unwritable = makeFake(Translator::Write);
    // The folders on this path do not exist, so the file cannot be created there.
    unwritable->setExportFile(dir.filePath(QStringLiteral("no/such/folder/out.csv")));
    Observer seenUnwritable(unwritable.get());
    unwritable->externaliseSegments({QVariant(QVariantList{"a"})});
    ASSERT_TRUE(runEventLoopUntil([&] { return !seenUnwritable.finishes.isEmpty(); }));
    EXPECT_EQ(seenUnwritable.finishes[0].value(Translator::StatusKey).toInt(), 2);
    EXPECT_TRUE(seenUnwritable.finishes[0].value(Translator::ReasonKey).toString().contains(QStringLiteral("out.csv")));
    EXPECT_FALSE(unwritable->completed());

    // A file-size limit cuts the write short: that is a failure too, and the old file stays whole.
    auto limited = makeFake(Translator::Write);
    limited->setExportFile(path);
    Observer seenLimited(limited.get());
    // 64 strings of 1024 characters make 65536 bytes, far above the 4096 the limit below allows.
    QVariantList big;
    for (int i = 0; i < 64; ++i)
        big << QString(1024, QLatin1Char('x'));
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Ignored, it lets the oversized write return an
    // error that the writer can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    limited->externaliseSegments({QVariant(big)});
    const bool ended = runEventLoopUntil([&] { return !seenLimited.finishes.isEmpty(); });
    // The limit and the handler are put back before the first assertion, because a failed ASSERT
    // returns at once and would leave both in force for every test that follows.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(ended);
    EXPECT_EQ(seenLimited.finishes[0].value(Translator::StatusKey).toInt(), 2);
    EXPECT_TRUE(seenLimited.finishes[0].value(Translator::ReasonKey).toString().contains(QStringLiteral("out.csv")));
    EXPECT_EQ(fileText(path), "old");
    // Hidden files are listed too, so a leftover temporary file of the broken write would show up
    // next to out.csv.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.csv")});
}

/*
 * Runs small reports over journal entries made on the spot and checks how their segments fall on
 * pages, what text the outlets show and which records a date period lets through. Templates are
 * read from XML strings, and a report has to fetch its records to the end before a layout is made
 * from it. A layout is then started, advanced, finished and only after that asked for its pages.
 * The date tests set or restrict the period before fetching, and switch time zone, locale and
 * store file to show that the days stay the same.
 */
#include "support/LocalTime.h"
#include "support/ReportFixture.h"
#include "support/TemporaryDocument.h"

#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "model/Query.h"
#include "model/ReportCodes.h"
#include "model/ReportOutlet.h"
#include "model/ReportOutletParameter.h"
#include "model/ReportPageSegment.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/store/Predicate.h"
#include "reports/Report.h"
#include "reports/ReportDates.h"
#include "reports/ReportLayout.h"

namespace wf::test {
namespace {

// Each test gets one account, cash, in a ledger kept in US dollars. The entries it makes post to
// that account unless they have no legs at all.
class ReportLayoutTest : public ::testing::Test, public ReportFixture {
protected:
    ReportLayoutTest() {
        usd = currency(QStringLiteral("USD"), 1.0);
        library->setHomeCurrency(usd);
        cash = account(ledger(QStringLiteral("Books"), usd), QStringLiteral("Cash"), fourCC("Cash"));
    }
    // Makes n entries with one leg each: number 3 has amount 3, date 3 January 2024 and name
    // "Payee 3". As the day is the counter, n must not exceed 31. Noon keeps the date clear of the
    // day's edges.
    void legs(int n) {
        for (int i = 0; i < n; ++i) {
            JournalEntry* e = entry({{cash, double(i + 1)}});
            e->setDate(QDateTime(QDate(2024, 1, i + 1), QTime(12, 0)));
            e->transactions().first()->setName(QStringLiteral("Payee %1").arg(i + 1));
        }
    }
    // Removes the legs before the entry that holds them, then processes the changes so that the
    // next round of a loop starts from an empty journal.
    void clearEntries() {
        for (JournalEntry* e : library->generalJournal()->journalEntries()) {
            for (LedgerTransaction* leg : e->transactions())
                context->deleteObject(leg);
            context->deleteObject(e);
        }
        context->processPendingChanges();
    }
    // A page 200 by 100 points without margins over the legs, with the given segments.
    std::shared_ptr<Report> report(const QString& segments) {
        // Records are sorted by date, so "Payee 1" comes first whatever order the fetch returns.
        // The title and the parameter named who give outlets something to show besides record
        // values.
        ReportTemplate* t = read(
            QStringLiteral(
                "<report><title>T</title><pagewidth>200</pagewidth><pageheight>100</pageheight><topmargin>0</topmargin>"
                "<bottommargin>0</bottommargin><leftmargin>0</leftmargin><rightmargin>0</rightmargin>"
                "<parameters><parameter><name>who</name><type>string</type><value>Ann</value></parameter></parameters>"
                "<sections><section><query><entity>LedgerTransaction</entity>"
                "<select id=\"date\" sort-level=\"1\" sort-order=\"ascending\"><key>journalEntry.date</key></select>"
                "<select id=\"payee\"><key>name</key></select></query><pagesegments>%1</pagesegments></section>"
                "</sections></report>")
                .arg(segments));
        // An ASSERT macro cannot be used here, since it returns without a value and this function
        // has to return a report.
        EXPECT_TRUE(t);
        auto r = std::make_shared<Report>(t);
        // The report comes back with its records already fetched, so callers can pass it straight
        // to a layout.
        r->prepareToFetchRecords();
        while (r->fetchNextRecord()) {
        }
        return r;
    }
    // Types starting with "group" also get level="0", the outermost group; for others the second
    // place is filled with nothing. The outlets go in last, so percent signs in their text are not
    // searched for places by a later arg call.
    static QString segment(const char* type, int height, const QString& outlets = {}) {
        return QStringLiteral("<pagesegment type=\"%1\"%2><height>%3</height><outlets>%4</outlets></pagesegment>")
            .arg(QLatin1String(type),
                 QLatin1String(type).startsWith(QLatin1String("group")) ? QStringLiteral(" level=\"0\"") : QString())
            .arg(height)
            .arg(outlets);
    }
    // Both texts go in through one arg call, which fills the places in a single pass. A percent
    // sign in the format is therefore not mistaken for the place of the arguments.
    static QString outlet(const QString& format, const QString& arguments) {
        return QStringLiteral(
                   "<outlet><xposition>0</xposition><yposition>0</yposition><width>100</width><height>10</height>"
                   "<format>%1</format><arguments>%2</arguments></outlet>")
            .arg(format, arguments);
    }
    // "PHSg@0 RcSg@10" for each page.
    static QStringList plan(ReportLayout& layout) {
        // The layout is advanced in small steps until it reports that nothing is left, so the
        // plans also prove that stopping and resuming does not move a segment. finish has to come
        // before the pages are taken, or the last page could still be open.
        layout.start();
        while (layout.layoutNext(3)) {
        }
        layout.finish();
        QStringList pages;
        for (const ReportLayout::Page& page : layout.takeCompletedPages()) {
            QStringList parts;
            // Segments are listed in the order they were placed, not from top to bottom. A footer
            // thus stands right after the header, because its room is reserved when the page
            // begins.
            for (const auto& s : page.segments)
                parts << QStringLiteral("%1@%2").arg(fourCCString(s.segment->type())).arg(s.y);
            for (const auto& l : page.labels)
                parts << QStringLiteral("label@%1").arg(l.rect.y());
            pages << parts.join(' ');
        }
        return pages;
    }
    // Takes the bytes from the highest down, so 0x50485367 gives "PHSg". The length is passed
    // because the array has no closing zero.
    static QString fourCCString(FourCharCode c) {
        const char chars[4] = {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
        return QString::fromLatin1(chars, 4);
    }

    Currency* usd = nullptr;
    LedgerAccount* cash = nullptr;
};

TEST_F(ReportLayoutTest, PlansPagesHeadersFootersAndBreaks) {
    struct Case {
        const char* name;
        QString segments;
        int legs;
        bool breakRecords;
        QStringList pages;
    };
    // Each kind of segment has its own height, so the positions in a plan show which header or
    // footer took up the room.
    const QString header = segment("header", 10), footer = segment("footer", 10);
    const QString firstHeader = segment("first-header", 20), firstFooter = segment("first-footer", 15);
    const QString group = segment("group-header", 10), record = segment("record", 30);
    // In the first case the footer of 15 sits at 100 - 15 = 85. Header and group header take 20,
    // so records of 30 stand at 20 and 50 and end at 80. A third would end at 110, past the
    // footer, and moves to page two, where only the page header of 10 is above it. In the case
    // without records the header ends at 10 and the first label stands 20 below, at 30; the group
    // header brings about the page but is not placed itself.
    const QList<Case> cases = {
        {"first footer without first header: page header and first footer",
         header + firstFooter + group + record,
         3,
         false,
         {"PHSg@0 FFSg@85 GHSg@10 RcSg@20 RcSg@50", "PHSg@0 RcSg@10"}},
        {"first-page pair, then the page pair",
         firstHeader + firstFooter + header + footer + record,
         3,
         false,
         {"FHSg@0 FFSg@85 RcSg@20 RcSg@50", "PHSg@0 PFSg@90 RcSg@10"}},
        {"a break starts a page even on a fresh page's first record",
         header + group + record,
         2,
         true,
         {"PHSg@0 GHSg@10", "PHSg@0 RcSg@10", "PHSg@0 RcSg@10"}},
        {"a segment taller than the page is placed anyway; the next starts a page",
         header + footer + segment("record", 150),
         2,
         false,
         {"PHSg@0 PFSg@90 RcSg@10", "PHSg@0 PFSg@90 RcSg@10"}},
        {"no records: the level-0 header makes the page and the labels sit 20 below the header",
         header + group + record,
         0,
         false,
         {"PHSg@0 label@30 label@58"}},
        {"no records and no level-0 header: no page", header + record, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearEntries();
        legs(c.legs);
        auto r = report(c.segments);
        // The break is set on the model after the fetch but before the layout exists. With two
        // records it gives three pages, as the first record also leaves the page that holds the
        // group header.
        if (c.breakRecords)
            r->orderedSections().first()->pageSegmentOfType(ReportCode::Record)->setPageBreakBefore(true);
        ReportLayout layout(r);
        EXPECT_EQ(plan(layout), c.pages);
    }
}

TEST_F(ReportLayoutTest, DisplayTextsFillValuePlacesInArgumentOrder) {
    legs(1);
    const QString payee = QStringLiteral("<argument><select idref=\"payee\"/></argument>");
    const QString who = QStringLiteral("<argument><macro>who</macro></argument>");
    const QString page = QStringLiteral("<argument><autotext>page-number</autotext></argument>");
    // The same payee argument is used in the footer and in the record segment. Only the record
    // segment is placed with a record behind it, so the footer shows "[]" while the record shows
    // "Payee 1".
    auto r = report(segment("header", 10, outlet("%{value} and %{value}", who)) +
                    segment("footer", 10, outlet("Page %{value}", page) + outlet("[%{value}]", payee)) +
                    segment("record", 20, outlet("%{value}: %{value}", who + payee)));
    ReportLayout layout(r);
    // This plans the report once to make sure there is a single page. Calling start again then
    // begins the same layout anew, and the pages must be taken a second time because plan has
    // already taken the first set.
    ASSERT_EQ(plan(layout).size(), 1);
    layout.start();
    layout.layoutNext(100);
    layout.finish();
    const ReportLayout::Page page1 = layout.takeCompletedPages().at(0);
    QStringList texts;
    // Texts are gathered in placing order, so header and footer come before the record. The page
    // number is handed in by the caller, and the record travels with the placed segment.
    for (const auto& placed : page1.segments)
        for (const OutletDrawing& d : layout.drawingsForSegment(placed.segment))
            texts << layout.stringValueForOutlet(d.outlet, placed.data, page1.pageNumber);
    // One argument leaves the second place; a projected value without a record is empty.
    EXPECT_EQ(texts, QStringList({"Ann and %{value}", "Page 1", "[]", "Ann: Payee 1"}));

    // An argument of no known type leaves the text as it is, with one warning however often it is drawn.
    const ReportPageSegment* header = page1.segments.front().segment;
    const ReportOutlet* outlet = layout.drawingsForSegment(header).front().outlet;
    // This changes the argument in the model itself. The drawing refers to that same outlet, so
    // the next request for its text already meets the unknown type.
    outlet->orderedDisplayPatternValues().front()->setType(fourCC("Junk"));
    QStringList lines;
    // The sink writes into a local list, so the previous one has to be put back before the test
    // ends. The checks in between are EXPECTs, which do not leave the function early.
    const log::Sink previous = log::setSink([&](const QString& line) { lines << line; });
    EXPECT_EQ(layout.stringValueForOutlet(outlet, nullptr, 0), "%{value} and %{value}");
    EXPECT_EQ(layout.stringValueForOutlet(outlet, nullptr, 0), "%{value} and %{value}");
    log::setSink(previous);
    EXPECT_EQ(lines.filter("missing a type").size(), 1);
}

TEST_F(ReportLayoutTest, BadSizesAreSkippedWithOneWarning) {
    legs(3);
    auto r = report(segment("header", 10) + segment("record", 10));
    // A width of 0 makes the record segment unusable for all three legs. The header alone then
    // does not bring about a page, so the plan is empty, and the problem is logged once and not
    // three times.
    r->orderedSections().first()->pageSegmentOfType(ReportCode::Record)->setWidth(0);
    r->reportTemplate()->setPageWidth(1e9f);
    QStringList lines;
    // The sink is in place before the layout is constructed, so a warning given as early as that
    // would be counted too.
    const log::Sink previous = log::setSink([&](const QString& line) { lines << line; });
    ReportLayout layout(r);
    const QStringList pages = plan(layout);
    log::setSink(previous);
    EXPECT_TRUE(pages.isEmpty());
    EXPECT_EQ(lines.filter("without width or height").size(), 1);
    // The template was given a width of a billion points, yet the layout must keep its page within
    // its own limit.
    EXPECT_LE(layout.pageSize().width(), ReportLayout::MaximumPageSide);
}

// Adds nothing to the layout fixture; it puts the date tests in a suite of their own with the same
// account and helpers.
class ReportDatesTest : public ReportLayoutTest {};

TEST_F(ReportDatesTest, EndDayIsKeptWholeInLocalTime) {
    // One zone lies ahead of UTC and one behind it, so a day worked out in UTC would slip in one
    // direction or the other.
    for (const char* zone : {"Asia/Tokyo", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        // The zone must be set before the first date is made, because a QDateTime without a zone
        // is taken as local time.
        ScopedTimeZone tz(zone);
        clearEntries();
        // Each day gets an entry at its first and at its last second. These are the ones lost or
        // wrongly let in if a bound is off by a little.
        for (QDate day : {QDate(2026, 3, 1), QDate(2026, 3, 31), QDate(2026, 4, 1)}) {
            JournalEntry* e = entry({{cash, 1.0}});
            e->setDate(QDateTime(day, QTime(0, 0)));
            JournalEntry* late = entry({{cash, 1.0}});
            late->setDate(QDateTime(day, QTime(23, 59, 59)));
        }
        ReportTemplate* t = read(QStringLiteral(
            "<report><parameters><parameter><name>startdate</name><type>date</type></parameter><parameter><name>enddate"
            "</name><type>date</type></parameter></parameters><sections><section><query><entity>LedgerTransaction"
            "</entity><select id=\"d\"><key>journalEntry.date</key></select></query></section></sections></report>"));
        ASSERT_TRUE(t);
        Report r(t);
        // The times of day given here must not matter. Taken literally, 18:00 to 09:00 would drop
        // both entries of 1 March and the late one of 31 March. Whole days keep 2 + 2 = 4 records
        // and leave out both of 1 April.
        ReportDates::restrict(r, QDateTime(QDate(2026, 3, 1), QTime(18, 0)),
                              QDateTime(QDate(2026, 3, 31), QTime(9, 0)));
        r.prepareToFetchRecords();
        while (r.fetchNextRecord()) {
        }
        EXPECT_EQ(r.recordGroups().at(0)->records().size(), 4);
        // Show All spans every record.
        const auto all = ReportDates::defaultDateRange(r);
        ASSERT_TRUE(all);
        // The range reaches 1 April although the report was just restricted to March, so it is
        // taken from all records and not from the restricted run.
        EXPECT_EQ(all->first.toLocalTime().date(), QDate(2026, 3, 1));
        EXPECT_EQ(all->second.toLocalTime().date(), QDate(2026, 4, 1));
        // Focusing is no Undo step.
        context->processPendingChanges();
        // Pending changes are processed both before this reading and after the dates are set.
        // Otherwise edits from the setup could be registered in between and look like an undo step
        // made by the focusing.
        const bool couldUndo = context->undoManager() && context->undoManager()->canUndo();
        ReportDates::setDateParameters(r, all->first, all->second);
        context->processPendingChanges();
        if (context->undoManager())
            EXPECT_EQ(context->undoManager()->canUndo(), couldUndo);
        EXPECT_EQ(r.parameterForKey("enddate")->objectValue().toDateTime(), all->second);
    }
}

TEST_F(ReportDatesTest, ShowAllSpansEveryEntityAndReportsWithoutDatesStayWhole) {
    legs(2); // 1 and 2 January 2024
    ReportTemplate* t = read(QStringLiteral(
        "<report><parameters><parameter><name>startdate</name><type>date</type></parameter><parameter><name>enddate"
        "</name><type>date</type></parameter></parameters><sections>"
        "<section><query><entity>LedgerTransaction</entity><select "
        "id=\"d\"><key>journalEntry.date</key></select></query></section>"
        "<section><query><entity>JournalEntry</entity><select id=\"d\"><key>date</key></select></query></section>"
        "</sections></report>"));
    ASSERT_TRUE(t);
    // An entry without legs is out of reach for the section over transactions. Only the section
    // over journal entries can carry the range to 1 June, which shows that the sections are
    // combined.
    JournalEntry* later = entry({});
    later->setDate(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    Report r(t);
    const auto all = ReportDates::defaultDateRange(r);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->first.date(), QDate(2024, 1, 1));
    EXPECT_EQ(all->second.date(), QDate(2024, 6, 1));

    ReportTemplate* plain = read(withQuery(QStringLiteral("<entity>LedgerTransaction</entity>")));
    Report whole(plain);
    // This template declares no date parameters, so no predicate is made even though two valid
    // dates are passed in.
    EXPECT_FALSE(ReportDates::predicateForDates(whole, all->first, all->second, "LedgerTransaction"));
    EXPECT_EQ(ReportDates::dateKeyPathForEntityName("InvestmentLotAllocation"),
              "sellTransaction.transaction.journalEntry.date");
}

// The period a report is focused on is kept in the book as text: written under one locale, it reads back the
// same under every other, and so does the run restricted by it.
TEST_F(ReportDatesTest, PeriodSavedUnderOneLocaleReadsBackUnderEvery) {
    // Two entries lie on the first and last day of the period and two on the days just outside, so
    // an error of one day at either end changes the count of 2.
    for (QDate day : {QDate(2009, 12, 31), QDate(2010, 1, 1), QDate(2010, 3, 31), QDate(2010, 4, 1)}) {
        JournalEntry* e = entry({{cash, 1.0}});
        e->setDate(QDateTime(day, QTime(12, 0)));
    }
    ReportTemplate* t = read(QStringLiteral(
        "<report><title>Period</title><parameters><parameter><name>startdate</name><type>date</type></parameter>"
        "<parameter><name>enddate</name><type>date</type></parameter></parameters><sections><section><query>"
        "<entity>LedgerTransaction</entity><select id=\"d\"><key>journalEntry.date</key></select></query>"
        "</section></sections></report>"));
    ASSERT_TRUE(t);
    // The member starts as the current default locale, and the destructor sets it again. That also
    // covers the early return of a failing ASSERT, which would otherwise leave a foreign locale to
    // later tests.
    struct KeptLocale {
        QLocale before;
        ~KeptLocale() { QLocale::setDefault(before); }
    } keptLocale;
    const char* const locales[] = {"C", "en_US", "de_DE"};
    QString written;
    // Three locales for writing and three for reading give nine pairs. The inner loop leaves its
    // own locale set, so the outer one has to set the writing locale again on every round.
    for (const char* writing : locales) {
        SCOPED_TRACE(writing);
        QLocale::setDefault(QLocale(QString::fromLatin1(writing)));
        Report r(t);
        // Clears the period left by the round before. Without this the second locale would set the
        // days already there, and the call below would return false instead of reporting an edit.
        ReportDates::setDateParameters(r, {}, {});
        EXPECT_TRUE(ReportDates::setDateParameters(r, QDateTime(QDate(2010, 1, 1), QTime(0, 0)),
                                                   QDateTime(QDate(2010, 3, 31), QTime(0, 0))))
            << "a new period is an edit";
        // Only the days count: 15:00 and 08:00 instead of midnight are no change, so a caller can
        // use the result to tell whether the book was edited.
        EXPECT_FALSE(ReportDates::setDateParameters(r, QDateTime(QDate(2010, 1, 1), QTime(15, 0)),
                                                    QDateTime(QDate(2010, 3, 31), QTime(8, 0))))
            << "the same days again are none";
        const QString text = r.parameterForKey("startdate")->stringValue() + QLatin1Char('/') +
                             r.parameterForKey("enddate")->stringValue();
        // The first locale supplies the text that the later ones are compared with, so the test
        // does not fix the form itself, only that it stays the same.
        if (written.isEmpty())
            written = text;
        EXPECT_EQ(text, written) << "one form in every locale";
        TemporaryDocument file;
        ASSERT_TRUE(file.save(*context));
        for (const char* reading : locales) {
            SCOPED_TRACE(reading);
            // The locale changes after saving and before the file is opened, so the stored text is
            // read in a different setting from the one it was written in.
            QLocale::setDefault(QLocale(QString::fromLatin1(reading)));
            std::unique_ptr<ObjectContext> reopened = file.reopen(model());
            ASSERT_TRUE(reopened);
            ReportTemplate* kept = nullptr;
            for (ManagedObject* o : reopened->executeFetch(FetchRequest(ReportTemplate::EntityName)))
                if (o->valueForKey("title").toString() == "Period")
                    kept = dynamic_cast<ReportTemplate*>(o);
            ASSERT_NE(kept, nullptr);
            Report again(kept);
            EXPECT_EQ(again.parameterForKey("startdate")->objectValue().toDateTime().date(), QDate(2010, 1, 1));
            EXPECT_EQ(again.parameterForKey("enddate")->objectValue().toDateTime().date(), QDate(2010, 3, 31));
            // No dates are passed here: the restriction has to come from the parameters that were
            // read back. It is set before the fetch, which would otherwise return all four
            // records.
            ReportDates::restrictToParameters(again);
            again.prepareToFetchRecords();
            while (again.fetchNextRecord()) {
            }
            EXPECT_EQ(again.recordGroups().at(0)->records().size(), 2) << "1 January and 31 March";
        }
    }
    // The loops end with the last reading locale in force. The part below parses a short date,
    // whose order of day and month depends on the locale, so the starting one is put back first.
    QLocale::setDefault(keptLocale.before);

    // A period an earlier release wrote in the user's short format still reads.
    ReportParameter* start = t->parameterForKey("startdate");
    // The text is set directly and then refreshed to be parsed again. In "1/15/10" the 15 can only
    // be a day, and the two-digit year must come out as 2010, not 1910.
    start->setStringValue(QStringLiteral("1/15/10"));
    start->refreshObjectValue();
    EXPECT_EQ(start->objectValue().toDateTime().date(), QDate(2010, 1, 15));
}

} // namespace
} // namespace wf::test

namespace wf::test {
namespace {

// A report focused on no dates says so on its date line instead of showing the bare word between the dates;
// focused, the line shows both dates.
TEST_F(ReportDatesTest, ADateLineWithoutFocusReadsAllDates) {
    legs(2);
    // Each date argument carries its own formatter, so the expected text does not depend on the
    // locale. The place in it is filled with the parameter's name.
    const QString dateArgument =
        QStringLiteral("<argument><macro>%1</macro><formatter type=\"date\"><format>yyyy-MM-dd</format></formatter>"
                       "</argument>");
    ReportTemplate* t = read(
        QStringLiteral("<report><pagewidth>200</pagewidth><pageheight>100</pageheight><topmargin>0</"
                       "topmargin><bottommargin>0</bottommargin>"
                       "<leftmargin>0</leftmargin><rightmargin>0</rightmargin><parameters><parameter><name>"
                       "startdate</name><type>date</type></parameter><parameter><name>enddate</name><type>date</type>"
                       "</parameter></parameters><sections><section><query><entity>LedgerTransaction</entity><select "
                       "id=\"d\"><key>journalEntry.date</key></select></query><pagesegments>%1</pagesegments></section>"
                       "</sections></report>")
            .arg(segment("header", 10,
                         outlet("%{value} to %{value}", dateArgument.arg("startdate") + dateArgument.arg("enddate")) +
                             outlet("As of %{value}", dateArgument.arg("enddate"))) +
                 segment("record", 20)));
    ASSERT_TRUE(t);
    auto r = std::make_shared<Report>(t);
    // Runs the same report again from the start and makes a new layout each time, so the second
    // call shows the dates set after the first.
    auto lines = [&] {
        r->prepareToFetchRecords();
        while (r->fetchNextRecord()) {
        }
        ReportLayout layout(r);
        layout.start();
        layout.layoutNext(100);
        layout.finish();
        std::vector<ReportLayout::Page> pages = layout.takeCompletedPages();
        // Calling front on an empty list would be undefined, so a missing page or segment is
        // recorded as a failure and gives an empty list. ASSERT cannot be used in a lambda that
        // returns a value.
        if (pages.empty() || pages.front().segments.empty()) {
            ADD_FAILURE() << "no header placed";
            return QStringList();
        }
        const ReportLayout::Page& page = pages.front();
        QStringList texts;
        // The header is the first segment placed on the page, so its two outlets give the two
        // lines, in their order. They need no record, hence the null.
        for (const OutletDrawing& d : layout.drawingsForSegment(page.segments.front().segment))
            texts << layout.stringValueForOutlet(d.outlet, nullptr, 0);
        return texts;
    };
    // Without dates the whole text of an outlet is replaced, not just its value places. The line
    // with two dates and the one with a single date therefore read the same.
    EXPECT_EQ(lines(), QStringList({ReportLayout::allDatesText(), ReportLayout::allDatesText()}));
    // Setting the parameters is enough to bring the dates into the lines. The end shows as 31
    // January itself, not as the start of the day after it.
    ReportDates::setDateParameters(*r, QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                   QDateTime(QDate(2024, 1, 31), QTime(0, 0)));
    EXPECT_EQ(lines(), QStringList({"2024-01-01 to 2024-01-31", "As of 2024-01-31"}));
}

} // namespace
} // namespace wf::test

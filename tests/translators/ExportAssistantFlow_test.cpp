/*
 * Checks the export assistant's decisions without opening a window: which boxes are on, which page
 * follows, when a page may load, which date ranges pass and what file name is offered. An
 * ExportContents is set through the calls a user's clicks would make, exportFlow turns it into a
 * plain ExportFlowState, and the free functions of the flow are asked about that state.
 * chooseFormat is called before any box is touched, because it settles which boxes can be clicked
 * at all. The range and file name tests need neither type.
 */
#include "translators/ExportAssistantFlow.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::ExportAssistantFlow;

namespace {

// The state is a copy taken at the moment of the call, so contents changed later need a new call.
// The custom range fields are left at their defaults; the guard test sets them itself.
ExportFlowState exportFlow(const ExportContents& contents, bool hasFile = true) {
    ExportFlowState state;
    state.delimited = contents.isDelimited();
    state.choosesAccounts = contents.choosesAccounts();
    state.exportsEntries = contents.selectedRelations().contains(QStringLiteral("entries"));
    state.hasExportFile = hasFile;
    return state;
}

// The pages visited from page 0 to the end.
QList<int> exportRoad(const ExportContents& contents) {
    QList<int> road{0};
    ExportPage page = ExportPage::Format;
    // An empty optional after the last page ends the walk. The contents do not change on the way,
    // so an order of pages that ran in a circle would hang here.
    while (const auto next = nextPage(page, exportFlow(contents))) {
        page = *next;
        road.append(int(page));
    }
    return road;
}

// An empty string leaves its side without a value, which means open: days("2026-01-01", "") runs
// from that day on. Any other string sets the side, even when it is not a date.
ExportDateRange days(const char* start, const char* end) {
    ExportDateRange range;
    if (*start)
        range.start = QDate::fromString(QString::fromLatin1(start), Qt::ISODate);
    if (*end)
        range.end = QDate::fromString(QString::fromLatin1(end), Qt::ISODate);
    return range;
}

} // namespace

TEST(ExportContentsChoice, QifHasNoCurrenciesDelimitedKeepsOneBox) {
    ExportContents qif;
    qif.chooseFormat(true, false);
    EXPECT_FALSE(qif.isCustomExport());
    EXPECT_TRUE(qif.fullExportEnabled());
    EXPECT_FALSE(qif.boxOn(ExportContents::CurrenciesBox));
    // Custom QIF starts with accounts and entries both on, which is why toggling entries off
    // further down leaves just "accounts".
    qif.chooseCustomExport(ExportContents::AccountsBox);
    EXPECT_FALSE(qif.boxEnabled(ExportContents::CurrenciesBox));
    qif.toggleBox(ExportContents::CurrenciesBox); // disabled: nothing changes
    EXPECT_FALSE(qif.boxOn(ExportContents::CurrenciesBox));
    qif.toggleBox(ExportContents::EntriesBox);
    EXPECT_EQ(qif.selectedRelations(), QStringList{QStringLiteral("accounts")});

    ExportContents delimited;
    delimited.chooseFormat(false, true);
    EXPECT_TRUE(delimited.isCustomExport());
    EXPECT_FALSE(delimited.fullExportEnabled());
    EXPECT_EQ(delimited.selectedRelations(), QStringList{QStringLiteral("accounts")});
    // Delimited text holds one relation, so its boxes act like radio buttons: turning entries on
    // turns accounts off.
    delimited.toggleBox(ExportContents::EntriesBox);
    EXPECT_EQ(delimited.selectedRelations(), QStringList{QStringLiteral("entries")});
    delimited.toggleBox(ExportContents::EntriesBox); // a click on the box that is on keeps it on
    EXPECT_EQ(delimited.selectedRelations(), QStringList{QStringLiteral("entries")});
    delimited.chooseFullExport(); // disabled for delimited text
    EXPECT_TRUE(delimited.isCustomExport());
}

TEST(ExportAssistantFlowOrder, RoadsByFormatAndContents) {
    ExportContents fullQif;
    fullQif.chooseFormat(true, false);
    // The full export includes entries, yet it goes past pages 2 and 3, where a custom export
    // stops.
    EXPECT_EQ(exportRoad(fullQif), QList<int>({0, 4, 5}));

    ExportContents qifAccountsAndEntries;
    qifAccountsAndEntries.chooseFormat(true, false);
    qifAccountsAndEntries.chooseCustomExport(ExportContents::AccountsBox);
    EXPECT_EQ(exportRoad(qifAccountsAndEntries), QList<int>({0, 2, 3, 4, 5}));

    ExportContents qifNothing = qifAccountsAndEntries;
    qifNothing.toggleBox(ExportContents::AccountsBox);
    qifNothing.toggleBox(ExportContents::EntriesBox);
    EXPECT_EQ(exportRoad(qifNothing), QList<int>({0, 4, 5}));

    ExportContents currencies;
    currencies.chooseFormat(false, true);
    currencies.toggleBox(ExportContents::CurrenciesBox);
    // Delimited text adds page 1. Page 2 joins for accounts or entries and page 3 for entries, so
    // currencies take the shortest delimited road.
    EXPECT_EQ(exportRoad(currencies), QList<int>({0, 1, 4, 5}));

    ExportContents accounts;
    accounts.chooseFormat(false, true);
    EXPECT_EQ(exportRoad(accounts), QList<int>({0, 1, 2, 4, 5}));

    ExportContents entries;
    entries.chooseFormat(false, true);
    entries.toggleBox(ExportContents::EntriesBox);
    EXPECT_EQ(exportRoad(entries), QList<int>({0, 1, 2, 3, 4, 5}));
}

TEST(ExportAssistantFlowGuard, FileNeededAndABadRangeHoldsThePage) {
    ExportContents contents;
    contents.chooseFormat(true, false);
    EXPECT_EQ(shouldLoadPage(ExportPage::Format, exportFlow(contents, false)), ExportPageGuard::RefuseAndChooseFile);
    EXPECT_EQ(shouldLoadPage(ExportPage::Format, exportFlow(contents, true)), ExportPageGuard::Allow);
    ExportFlowState state = exportFlow(contents);
    state.customDateRange = true;
    state.dateRangeValid = false;
    EXPECT_EQ(shouldLoadPage(ExportPage::DateRange, state), ExportPageGuard::RefuseInvalidRange);
    state.customDateRange = false; // all dates: the fields do not count
    EXPECT_EQ(shouldLoadPage(ExportPage::DateRange, state), ExportPageGuard::Allow);
    for (int page = 0; page <= 5; ++page)
        EXPECT_EQ(addsPageToHistory(ExportPage(page)), page != 4) << page;
}

TEST(ExportAssistantFlowRange, ChecksOpenSidesAndRecentList) {
    EXPECT_EQ(checkDateRange(days("2026-01-01", "")), ExportDateRangeCheck::Valid);
    EXPECT_EQ(checkDateRange(days("", "2026-01-01")), ExportDateRangeCheck::Valid);
    // Both ends belong to the range, so one and the same day is a valid range of one day.
    EXPECT_EQ(checkDateRange(days("2026-01-01", "2026-01-01")), ExportDateRangeCheck::Valid);
    EXPECT_EQ(checkDateRange(days("2026-01-02", "2026-01-01")), ExportDateRangeCheck::StartAfterEnd);
    EXPECT_EQ(checkDateRange(days("", "")), ExportDateRangeCheck::NoDates);
    EXPECT_FALSE(dateRangeMessage(ExportDateRangeCheck::NoDates).isEmpty());

    QList<ExportDateRange> saved;
    for (int month = 1; month <= 12; ++month)
        saved.append({QDate(2025, month, 1), QDate(2025, month, 28)});
    const ExportDateRange newest{QDate(2025, 3, 1), QDate(2026, 6, 30)}; // shares March's start
    const QList<ExportDateRange> kept = recentRangesAfterSaving(newest, saved, 10);
    // Twelve saved ranges and a limit of 10 leave 9: the newest, January, February and April to
    // September. March gives way to the newest range with the same start, and its place is not
    // filled from beyond the limit.
    ASSERT_EQ(kept.size(), 9);
    EXPECT_EQ(kept.first(), newest);
    EXPECT_EQ(kept.at(1).start, QDate(2025, 1, 1));
    EXPECT_EQ(kept.at(3).start, QDate(2025, 4, 1)); // March dropped

    const QList<ExportDateRange> open{days("2026-01-01", ""), days("", "2026-02-01"), days("2025-01-01", "2025-12-31")};
    EXPECT_EQ(decodeRecentRanges(encodeRecentRanges(open)), open);
    // One bad record does not spoil the others. Dropped are text without a slash, month 13, a
    // range with both sides empty and one with three parts.
    EXPECT_EQ(decodeRecentRanges({"garbage", "2026-13-01/", "/", "2026-01-01/2026-01-02/x", "2026-01-01/"}),
              QList<ExportDateRange>{days("2026-01-01", "")});
}

TEST(ExportAssistantFlowFileName, FileNameOrDisplayNameWithType) {
    EXPECT_EQ(proposedExportFileName("/home/a/My Books.wrenfold", "My Books", "qif"), QStringLiteral("My Books.qif"));
    // Just the last suffix is replaced, so the inner dot stays, and the file's own name wins over
    // the display name "x".
    EXPECT_EQ(proposedExportFileName("/home/a/my.books.wrenfold", "x", "csv"), QStringLiteral("my.books.csv"));
    EXPECT_EQ(proposedExportFileName(QString(), "Untitled 2", "qif"), QStringLiteral("Untitled 2.qif"));
    // Slashes become hyphens, so a display name cannot point into another folder; the leading dots
    // stay.
    EXPECT_EQ(proposedExportFileName(QString(), "../etc/x", "txt"), QStringLiteral("..-etc-x.txt"));
}

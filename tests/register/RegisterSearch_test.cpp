#include "model/Currency.h"
#include "model/GenericGroup.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterColumn.h"
#include "register/RegisterSearch.h"
#include "support/EventLoop.h"
#include "support/FakeLedgerView.h"
#include "support/RegisterBooks.h"
#include "uikit/OutlineEnumerator.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// Every reading moves time on by the step: slices end after a row or two.
struct TickingClock : ManualClock {
    using ManualClock::ManualClock;
    double step = 0;
    double now() override {
        advance(step);
        return ManualClock::now();
    }
};

struct SearchedRegister {
    TickingClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scoped{clock};
    test::RegisterBooks books;
    test::FakeLedgerView view;
    std::unique_ptr<LedgerTransactionsViewController> pane;

    SearchedRegister() {
        for (const char* key : {"VisibleColumns", "OutlineColumn", "ColumnWidths", "SortKeys", "SortOrder"})
            UserDefaults::standard().removeObject(QStringLiteral("LedgerTransactionsView Bank ") + QLatin1String(key));
    }
    void open() {
        books.context->processPendingChanges();
        pane = std::make_unique<LedgerTransactionsViewController>(books.document.get());
        pane->setView(&view);
        pane->setAccounts({books.checking});
        ASSERT_TRUE(pane->reloadWithTimeout(86400));
        view.columns << QStringLiteral("memo");
    }
    LedgerTransaction* leg(double amount, int day, const QString& name, const QString& memo = {}) {
        LedgerTransaction* l = books.entry(books.checking, books.groceries, amount, QDate(2026, 3, day), name);
        l->setMemo(memo);
        return l;
    }
    bool finish() {
        return runEventLoopUntil([&] { return !pane->search().isSearching(); });
    }
    QStringList shownNames() {
        QStringList names;
        for (int i = 0; i < pane->outlineController()->numberOfVisibleItems(); ++i)
            if (auto* l = objectAs<LedgerTransaction>(pane->outlineController()->visibleItemAtIndex(i)->object()))
                names << l->name();
        return names;
    }
};

} // namespace

TEST(RegisterSearch, FindsTheTextAsEveryShownCellShowsItIgnoringCase) {
    struct Case {
        const char* typed;
        QStringList found;
    };
    const Case cases[] = {
        {"abc", {"memo row"}},  // memo "xABCx"
        {"MARKET", {"Market"}}, // a name, case ignored
        {"1,234.50", {"Big"}},  // an amount as the column formats it
        {"1234.5", {}},         // never as the number is stored
        {"*", {}},              // no pattern: a plain substring
        {"(", {"Paren (x)"}},
    };
    for (const Case& c : cases) {
        SearchedRegister r;
        r.leg(-5, 1, QStringLiteral("memo row"), QStringLiteral("xABCx"));
        r.leg(-6, 2, QStringLiteral("Market"));
        r.leg(1234.5, 3, QStringLiteral("Big"));
        r.leg(-7, 4, QStringLiteral("Paren (x)"));
        r.open();
        r.pane->search().performSearch(QString::fromUtf8(c.typed));
        ASSERT_TRUE(r.finish());
        EXPECT_EQ(r.shownNames(), c.found) << c.typed;
        EXPECT_EQ(r.pane->search().searchString(), QString::fromUtf8(c.typed));
        // The found rows are shown, none of them selected, and the status counts the hidden ones.
        EXPECT_TRUE(r.view.selection.isEmpty());
        EXPECT_TRUE(r.view.status.contains(QStringLiteral("%1 hidden").arg(4 - c.found.size())) || c.found.size() == 4)
            << r.view.status.toStdString();
    }
}

TEST(RegisterSearch, ProgressNewSearchesReloadsAndShowAll) {
    EXPECT_EQ(RegisterSearch::progressCaption(250, 1000), QStringLiteral("Searching 250 of 1,000 items... (25%)"));
    EXPECT_EQ(RegisterSearch::progressCaption(0, 0), QString());

    SearchedRegister r;
    for (int day = 1; day <= 20; ++day)
        r.leg(-day, day, day % 2 ? QStringLiteral("odd") : QStringLiteral("even"));
    r.open();
    // Short slices: the caption tells how far the search is.
    r.clock.step = 0.2;
    r.pane->search().performSearch(QStringLiteral("odd"));
    ASSERT_TRUE(runEventLoopUntil([&] { return r.view.status.startsWith(QStringLiteral("Searching ")); }));
    EXPECT_TRUE(r.pane->search().isSearching());
    // A second search takes its place: only its text is applied.
    r.pane->search().performSearch(QStringLiteral("even"));
    ASSERT_TRUE(r.finish());
    EXPECT_EQ(r.shownNames(), QStringList(10, QStringLiteral("even")));

    // A reload mid-search ends it without hiding anything.
    r.view.status.clear();
    r.pane->search().performSearch(QStringLiteral("odd"));
    ASSERT_TRUE(runEventLoopUntil([&] { return r.view.status.startsWith(QStringLiteral("Searching ")); }));
    ASSERT_TRUE(r.pane->search().isSearching());
    ASSERT_TRUE(r.pane->reloadWithTimeout(86400));
    EXPECT_FALSE(r.pane->search().isSearching());
    test::runTurns(5);
    EXPECT_EQ(r.shownNames().size(), 20);

    // Focus on two rows, then Show All: every row back, nothing selected.
    OutlineController& tree = *r.pane->outlineController();
    r.view.selection = {tree.visibleItemAtIndex(0), tree.visibleItemAtIndex(1)};
    r.pane->search().focusOnSelection();
    EXPECT_EQ(r.shownNames().size(), 2);
    EXPECT_TRUE(r.view.status.contains(QStringLiteral("18 hidden"))) << r.view.status.toStdString();
    r.view.selection = {tree.visibleItemAtIndex(0)};
    r.pane->search().hideSelection();
    EXPECT_EQ(r.shownNames().size(), 1);
    r.pane->search().showAll();
    EXPECT_EQ(r.shownNames().size(), 20);
    EXPECT_TRUE(r.view.selection.isEmpty());
    EXPECT_FALSE(r.view.status.contains(QStringLiteral("hidden")));
}

TEST(RegisterSearch, RowsGoneMidSearchAreSkippedAndAnEmptyRegisterHidesNothing) {
    SearchedRegister empty;
    empty.open();
    empty.pane->search().performSearch(QStringLiteral("x"));
    ASSERT_TRUE(empty.finish());
    EXPECT_EQ(empty.pane->outlineController()->totalNumberOfItems(), 0);

    SearchedRegister r;
    LedgerTransaction* gone = nullptr;
    for (int day = 1; day <= 6; ++day) {
        LedgerTransaction* l = r.leg(-day, day, QStringLiteral("rent"));
        if (day == 6)
            gone = l;
    }
    r.open();
    r.clock.step = 0.2;
    r.pane->search().performSearch(QStringLiteral("rent"));
    ASSERT_TRUE(runEventLoopUntil([&] { return r.view.status.startsWith(QStringLiteral("Searching ")); }));
    ASSERT_TRUE(r.pane->search().isSearching());
    // The last row leaves the tree while the search runs; the pane outliving its search is the other half.
    r.pane->outlineController()->removeObject(objectValue(gone));
    ASSERT_TRUE(r.finish());
    r.clock.step = 0;
    EXPECT_EQ(r.shownNames().size(), 5);
    r.pane->search().performSearch(QStringLiteral("rent"));
    r.pane.reset();
    test::runTurns(3);
}

TEST(RegisterSearch, AmountsAnswerAsTheirFormattedTextsWouldWithoutBeingFormatted) {
    // A search judges an amount by the characters its formatter may show before formatting it: every cell must
    // answer as the text it shows would. Negative, fractional, grouped and zero amounts, running balances, the
    // currency's code in a register of two currencies, and the user's own currency format with its symbol.
    const char* searched[] = {"1,234", "-1", "(",   ")", "34.5", ".", ",",    "$", "0.50", "eur",     "EUR", "e",
                              "u",     "n",  "NaN", " ", "1 ",   "-", "7.00", "€", "x",    "flagged", "0"};
    for (const bool mixed : {false, true}) {
        for (const char* format : {"", "#,##0.00 $", "$#,##0.00"}) {
            SearchedRegister r;
            auto& defaults = UserDefaults::standard();
            if (*format)
                defaults.setObject(QString::fromUtf8(format), GlobalDefaultKey::PositiveCurrencyFormatString);
            auto* euro = r.books.context->insert<Currency>(Currency::EntityName);
            euro->setName(QStringLiteral("Euro"));
            euro->setCurrencyCode(QStringLiteral("EUR"));
            euro->setCurrencySymbol(QStringLiteral("€"));
            euro->setDecimalPlaces(2);
            euro->setExchangeRate(1.5);
            r.books.library->addCurrenciesObject(euro);
            r.books.savings->setCurrency(euro);
            int day = 1;
            for (const double amount : {-1234.56, 0.5, 1000000.0, 0.0, 12.3, 7.0, -0.004})
                r.leg(amount, day++, QStringLiteral("row"));
            r.books.entry(r.books.savings, nullptr, -34.5, QDate(2026, 3, day++), QStringLiteral("euro"));
            r.books.context->processPendingChanges();
            r.pane = std::make_unique<LedgerTransactionsViewController>(r.books.document.get());
            r.pane->setView(&r.view);
            r.pane->setAccounts(mixed ? QList<LedgerAccount*>{r.books.checking, r.books.savings}
                                      : QList<LedgerAccount*>{r.books.checking});
            ASSERT_TRUE(r.pane->reloadWithTimeout(86400));
            ASSERT_TRUE(runEventLoopUntil([&] {
                return !r.pane->outlineController()->isRunningBalanceWalking(
                    LedgerTransactionsViewController::BalanceKey);
            }));
            const QStringList columns =
                r.view.columns + QStringList{"debitAmount",        "creditAmount",   "amount",       "balance",
                                             "baseCurrencyAmount", "originalAmount", "exchangeRate", "transferAccount"};
            for (OutlineEnumerator e = r.pane->outlineController()->depthFirstEnumerator();
                 OutlineItemPtr row = e.nextObject();) {
                for (const QString& identifier : columns) {
                    const RegisterColumn& column = r.pane->columnFor(identifier);
                    const QString shown = column.shownText(*row, 1e9);
                    for (const char* text : searched) {
                        const QString typed = QString::fromUtf8(text);
                        EXPECT_EQ(column.showsText(*row, 1e9, typed), shown.contains(typed, Qt::CaseInsensitive))
                            << identifier.toStdString() << " \"" << shown.toStdString() << "\" " << text
                            << (mixed ? " mixed " : " ") << format;
                    }
                }
            }
            defaults.removeObject(GlobalDefaultKey::PositiveCurrencyFormatString);
        }
    }
}

TEST(RegisterSearch, EveryCellAnswersAsTheTextItShows) {
    // Texts read straight from plain legs, transfers counted in place and texts matched without folding where
    // both sides are ASCII: every cell must answer as the text it shows would, for entries of every shape and
    // texts that fold into ASCII or out of it, and so must the cell being edited (a split's shows no description).
    SearchedRegister r;
    r.leg(-5, 1, QStringLiteral("Market"), QStringLiteral("xABCx"));
    r.leg(-6, 2, QString::fromUtf8("\u212Aelvin"), QString::fromUtf8("Stra\u00DFe"));
    LedgerTransaction* split = r.leg(-30, 3, QStringLiteral("Split"));
    auto* third = r.books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    split->journalEntry()->addTransactionsObject(third);
    third->setAccount(r.books.rent);
    third->setAmount(10);
    LedgerTransaction* unassigned =
        r.books.entry(r.books.checking, nullptr, -7, QDate(2026, 3, 4), QStringLiteral("Alone"));
    auto* open = r.books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    unassigned->journalEntry()->addTransactionsObject(open);
    open->setAmount(7);
    r.books.entry(r.books.checking, nullptr, -8, QDate(2026, 3, 5), QStringLiteral("lone"));
    split->journalEntry()->setExplanation(QStringLiteral("Rent and GROCERIES"));
    r.open();
    const char* searched[] = {"market", "ABC", "kelvin",  "strasse",   "STRA\u00DFE", "groceries",
                              "rent",   "[2",  "account", "accounts]", "2026",        "mar",
                              "e",      "x",   "\u00DF",  "lone"};
    const QStringList columns =
        r.view.columns +
        QStringList{"name", "memo", "journalEntry.explanation", "transferAccount", "account", "date", "chequeNumber"};
    int found = 0;
    for (const bool edited : {false, true}) {
        for (OutlineEnumerator e = r.pane->outlineController()->depthFirstEnumerator();
             OutlineItemPtr row = e.nextObject();) {
            for (const QString& identifier : columns) {
                if (edited)
                    r.view.editCell(row.get(), identifier);
                const RegisterColumn& column = r.pane->columnFor(identifier);
                const QString shown = column.shownText(*row, 1e9);
                for (const char* text : searched) {
                    const QString typed = QString::fromUtf8(text);
                    const bool shows = shown.contains(typed, Qt::CaseInsensitive);
                    found += shows ? 1 : 0;
                    EXPECT_EQ(column.showsText(*row, 1e9, typed), shows)
                        << identifier.toStdString() << " \"" << shown.toStdString() << "\" " << text
                        << (edited ? " edited" : "");
                }
            }
        }
    }
    EXPECT_GT(found, 40); // the cells do show texts: the comparison is not of empty ones
}

TEST(RegisterSearch, DatesAnswerAsTheirTextsWhateverTheOrderWidthAndFormat) {
    // A date column keeps the answer of the last date it judged: rows in date order share their days. Rows of one
    // day in a run, the same days met again out of order, every width's style and a format changed between two
    // rows of one day must each answer as the text the cell shows.
    SearchedRegister r;
    int n = 0;
    for (const int day : {1, 1, 1, 2, 2, 15, 15, 31}) {
        ++n;
        r.leg(-n, day, QStringLiteral("row %1").arg(n));
    }
    r.open();
    QList<OutlineItemPtr> rows;
    for (OutlineEnumerator e = r.pane->outlineController()->depthFirstEnumerator();
         OutlineItemPtr row = e.nextObject();)
        rows << row;
    QList<OutlineItemPtr> shuffled;
    for (const int i : {0, 3, 1, 5, 4, 2, 7, 6, 0, 0})
        shuffled << rows[i];
    const RegisterColumn& dates = r.pane->columnFor(QStringLiteral("date"));
    const QStringList searched = {"mar", "MARCH", "1", "15", "2026", "sunday", "sun", "x", "/", "3/1", "31", "26"};
    auto& defaults = UserDefaults::standard();
    int found = 0;
    for (const QList<OutlineItemPtr>& order : {rows, shuffled}) {
        for (const double width : {1.0, 60.0, 90.0, 1e9}) {
            for (const QString& typed : searched) {
                for (const OutlineItemPtr& row : order) {
                    const bool shows = dates.shownText(*row, width).contains(typed, Qt::CaseInsensitive);
                    found += shows ? 1 : 0;
                    EXPECT_EQ(dates.showsText(*row, width, typed), shows)
                        << dates.shownText(*row, width).toStdString() << " " << typed.toStdString() << " " << width;
                }
                // The same day under another format.
                defaults.setObject(QStringLiteral("%d.%m.%Y"), GlobalDefaultKey::ShortDateFormatString);
                defaults.setObject(QStringLiteral("%d %B %Y"), GlobalDefaultKey::DateFormatString);
                for (const OutlineItemPtr& row : {order.last(), order.last()})
                    EXPECT_EQ(dates.showsText(*row, width, typed),
                              dates.shownText(*row, width).contains(typed, Qt::CaseInsensitive))
                        << dates.shownText(*row, width).toStdString() << " " << typed.toStdString() << " " << width;
                defaults.removeObject(GlobalDefaultKey::ShortDateFormatString);
                defaults.removeObject(GlobalDefaultKey::DateFormatString);
            }
        }
    }
    EXPECT_GT(found, 50); // the dates do show texts: the comparison is not of empty ones
}

TEST(RegisterSearch, ALongListGoesInBlocksOfRowsEachJudgedAndCountedAsRows) {
    // More rows than blocks: each object of the queue is a block of rows, every one of them judged, and the
    // progress counts rows, not blocks.
    SearchedRegister r;
    constexpr int Rows = 700;
    for (int i = 0; i < Rows; ++i)
        r.leg(-(i + 1), 1 + i % 28, i % 7 == 0 ? QStringLiteral("seventh") : QStringLiteral("other"));
    r.open();
    r.clock.step = 0.2;
    r.pane->search().performSearch(QStringLiteral("seventh"));
    ASSERT_TRUE(runEventLoopUntil([&] { return r.view.status.startsWith(QStringLiteral("Searching ")); }));
    const QStringList words = r.view.status.split(QLatin1Char(' '));
    ASSERT_GE(words.size(), 4) << r.view.status.toStdString();
    const int done = words[1].toInt();
    EXPECT_TRUE(done > 0 && done < Rows && done % (Rows / 256) == 0) << r.view.status.toStdString();
    EXPECT_EQ(words[3], QStringLiteral("700")) << r.view.status.toStdString();
    ASSERT_TRUE(r.finish());
    EXPECT_EQ(r.shownNames(), QStringList(Rows / 7, QStringLiteral("seventh")));
}

// A register of 100,000 legs in an outline tree: grouped by account name (100 groups), sorted by the entry's date, with
// the register's three running balances reset per account. Prints the build time (as a load), the time to the
// first screen on an offscreen tree view, each balance's ticks and longest tick, the time until every walk ends,
// and the heap bytes per item without and with figures, beside a plain stable sort and a plain sum of the legs.
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Decimal.h"
#include "support/BookBuilder.h"
#include "uikit/OutlineController.h"
#include "uikit/OutlineControllerRunningBalanceDelegate.h"
#include "uikit/OutlineEnumerator.h"
#include "uikit/ui/OutlineItemDataSource.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace wf;
using namespace wf::bench;

namespace {

const int Legs = qEnvironmentVariableIntValue("WF_BENCH_LEGS") > 0 ? qEnvironmentVariableIntValue("WF_BENCH_LEGS")
                                                                   : 100000;
const QStringList BalanceKeys = {QStringLiteral("balance"), QStringLiteral("clearedBalance"),
                                 QStringLiteral("currentBalance")};

LedgerTransaction* legOf(const OutlineItem& item) { return objectAs<LedgerTransaction>(item.object()); }

// The register's balances: every leg; legs of even serial as if cleared; legs up to a date as current.
struct RegisterBalances : OutlineControllerRunningBalanceDelegate {
    QDateTime today;
    QVariant runningBalanceValueForItem(OutlineController&, const QString& key, OutlineItem& item) override {
        LedgerTransaction* leg = legOf(item);
        if (!leg)
            return {};
        if (key == BalanceKeys[1] && leg->serial() % 2)
            return {};
        if (key == BalanceKeys[2] && leg->journalEntry()->date() > today)
            return {};
        return QVariant::fromValue(Decimal::fromDouble(leg->amount()));
    }
    void didUpdateRunningBalance(OutlineController&, const QString&) override {}
    std::optional<bool> runningBalanceShouldResetFromItem(OutlineController&, const QString&,
                                                          OutlineItem& item) override {
        return item.container() && item.container()->itemAtIndex(0).get() == &item;
    }
};

struct Columns : OutlineItemDataSource {
    QVariant objectValue(const QString& column, OutlineItem& item, int role) override {
        if (role != Qt::DisplayRole)
            return {};
        LedgerTransaction* leg = legOf(item);
        if (!leg)
            return item.object();
        if (column == QStringLiteral("date"))
            return leg->journalEntry()->date().date().toString(Qt::ISODate);
        if (column == QStringLiteral("amount"))
            return QString::number(leg->amount(), 'f', 2);
        const QVariant figure = item.attributeValueForKey(column);
        return figure.isValid() ? figure.value<Decimal>().toString() : QString();
    }
};

void BM_RegisterOutline(benchmark::State& state) {
    for (auto _ : state) {
        Book book = makeBookFrame();
        {
            std::mt19937_64 random(20240305);
            const QDateTime day(QDate(2020, 1, 1), QTime(9, 0), Qt::LocalTime);
            const DeferredGains deferred(*book.context);
            for (int i = 0; book.legs < Legs; ++i)
                enterEntry(book, random, day, i);
        }
        std::vector<LedgerTransaction*> legs;
        legs.reserve(size_t(book.legs));
        for (JournalEntry* entry : book.library->generalJournal()->journalEntries()) {
            for (LedgerTransaction* leg : entry->transactions()) {
                if (int(legs.size()) < Legs)
                    legs.push_back(leg);
            }
        }
        QVariantList objects;
        objects.reserve(qsizetype(legs.size()));
        for (LedgerTransaction* leg : legs)
            objects.append(objectValue(leg));
        RegisterBalances delegate;
        delegate.today = legs[legs.size() / 2]->journalEntry()->date();

        // Build, as a pane's load does it; the best of three, as the machine may be busy, the last one kept.
        std::shared_ptr<OutlineController> controller;
        size_t heapBefore = 0;
        double buildSeconds = 1e9;
        QElapsedTimer timer;
        for (int run = 0; run < 3; ++run) {
            controller.reset();
            heapBefore = heapInUse();
            timer.start();
            controller = OutlineController::create();
            // By the account's name: an account answers no entry date, while its name sorts itself among the
            // groups.
            controller->setGroupKeyPaths({QStringLiteral("account.name")});
            controller->setSortKeyPaths({QStringLiteral("journalEntry.date")});
            controller->setRunningBalanceDelegate(&delegate);
            for (const QString& key : BalanceKeys)
                controller->registerRunningBalance(key);
            for (const QVariant& object : objects)
                controller->addObject(object);
            buildSeconds = std::min(buildSeconds, timer.nsecsElapsed() / 1e9);
            controller->discardCachedSortValues(); // as the next turn of the event loop does
        }
        const qint64 items = controller->totalNumberOfItems() + controller->numberOfItems();
        const double bytesPerItem = double(heapInUse() - heapBefore) / double(items);

        // First screen: the model on a tree view, the first account open, painted once.
        timer.restart();
        Columns columns;
        OutlineItemModel model(controller);
        model.setDataSource(&columns);
        model.setColumns({{QStringLiteral("date"), QStringLiteral("Date")},
                          {QStringLiteral("amount"), QStringLiteral("Amount")},
                          {BalanceKeys[0], QStringLiteral("Balance")},
                          {BalanceKeys[1], QStringLiteral("Cleared")},
                          {BalanceKeys[2], QStringLiteral("Current")}});
        QTreeView view;
        view.setUniformRowHeights(true);
        view.resize(1000, 700);
        view.setModel(&model);
        view.expand(model.index(0, 0));
        const QPixmap firstScreen = view.grab();
        const double firstScreenSeconds = timer.nsecsElapsed() / 1e9;

        // The walks, tick by tick in turn as their timers would run them.
        const size_t heapBeforeWalks = heapInUse();
        timer.restart();
        std::vector<int> ticks(BalanceKeys.size());
        std::vector<double> longest(BalanceKeys.size());
        for (bool walking = true; walking;) {
            walking = false;
            for (qsizetype k = 0; k < BalanceKeys.size(); ++k) {
                if (!controller->isRunningBalanceWalking(BalanceKeys[k]))
                    continue;
                walking = true;
                QElapsedTimer tick;
                tick.start();
                controller->handleRunningBalanceTimer(BalanceKeys[k]);
                ++ticks[k];
                longest[k] = std::max(longest[k], tick.nsecsElapsed() / 1e9);
            }
        }
        const double walkSeconds = timer.nsecsElapsed() / 1e9;
        // The view and its pixmap are not the tree's: only what the walks added counts on top.
        const double bytesWithFigures = bytesPerItem + double(heapInUse() - heapBeforeWalks) / double(items);

        // References: a plain stable sort of the legs by date, and a plain depth-first sum.
        timer.restart();
        std::vector<LedgerTransaction*> sorted = legs;
        std::stable_sort(sorted.begin(), sorted.end(), [](LedgerTransaction* a, LedgerTransaction* b) {
            return a->journalEntry()->date() < b->journalEntry()->date();
        });
        const double sortSeconds = timer.nsecsElapsed() / 1e9;
        timer.restart();
        Decimal sum;
        OutlineEnumerator all = controller->depthFirstEnumerator();
        while (OutlineItemPtr item = all.nextObject()) {
            if (LedgerTransaction* leg = legOf(*item))
                sum = sum + Decimal::fromDouble(leg->amount());
        }
        const double sumSeconds = timer.nsecsElapsed() / 1e9;
        const QVariant rootFigure = controller->attributeValueForKey(BalanceKeys[0]);

        std::printf(
            "%lld legs in %lld groups: build %.3f s (best of 3; goal <= 0.25), first screen %.3f s (goal <= 0.33, "
            "%dx%d)\n",
            static_cast<long long>(controller->totalNumberOfItems()),
            static_cast<long long>(controller->numberOfItems()), buildSeconds, firstScreenSeconds, firstScreen.width(),
            firstScreen.height());
        for (qsizetype k = 0; k < BalanceKeys.size(); ++k)
            std::printf("  %-15s %4d ticks, longest %.4f s (goal <= 0.035 + 0.010)\n", qPrintable(BalanceKeys[k]),
                        ticks[k], longest[k]);
        std::printf("all walks %.3f s (goal <= 1), %.0f bytes per item (goal <= 256), %.0f with figures "
                    "(goal <= 512)\n",
                    walkSeconds, bytesPerItem, bytesWithFigures);
        std::printf("references: stable_sort of the legs %.3f s, depth-first Decimal sum %.3f s (%s; root "
                    "figure %s)\n",
                    sortSeconds, sumSeconds, qPrintable(sum.toString()),
                    qPrintable(rootFigure.value<Decimal>().toString()));
        state.counters["build_s"] = buildSeconds;
        state.counters["first_screen_s"] = firstScreenSeconds;
        state.counters["walks_s"] = walkSeconds;
        state.counters["longest_tick_s"] = *std::max_element(longest.begin(), longest.end());
        state.counters["bytes_per_item"] = bytesPerItem;
        state.counters["bytes_per_item_with_figures"] = bytesWithFigures;
        state.counters["stable_sort_s"] = sortSeconds;
        state.counters["decimal_sum_s"] = sumSeconds;
    }
}

} // namespace

BENCHMARK(BM_RegisterOutline)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "foundation/TimerQueue.h"
#include "platform/core/RunLoop.h"
#include "support/LedgerBooks.h"

#include <QObject>
#include <gtest/gtest.h>

namespace wf {
namespace {

using test::LedgerBooks;

// Two documents open at once, with work queued from both across turns of the event loop; closing one must
// leave nothing that points into it (the sanitizer build turns any such use into a failure).
TEST(DocumentLifetimes, ClosingOneDocumentLeavesQueuedWorkOfTheOtherGoingOn) {
    auto first = std::make_unique<LedgerBooks>();
    LedgerBooks second;
    QList<Currency*> firstCurrencies, secondCurrencies;
    for (int i = 0; i < 5; ++i) {
        firstCurrencies << first->currency(QStringLiteral("A%1").arg(i), 1.0);
        secondCurrencies << second.currency(QStringLiteral("B%1").arg(i), 1.0);
    }

    QObject target;
    QStringList processed;
    auto queue = TimerQueue::create(&target);
    queue->setProcessingInterval(0); // one object per turn
    queue->setDidProcessObjectSelector(
        [&](TimerQueue&, const QVariant& value) { processed << objectAs<Currency>(value)->currencyCode(); });
    bool finished = false;
    queue->setDidFinishSelector([&](TimerQueue&) { finished = true; });
    queue->setUserInfo(objectValue(firstCurrencies.first()));
    for (int i = 0; i < 5; ++i)
        queue->addObjects({objectValue(firstCurrencies[i]), objectValue(secondCurrencies[i])});
    ASSERT_FALSE(queue->beginProcessing());
    ASSERT_EQ(processed, QStringList{QStringLiteral("A0")});

    first.reset();
    EXPECT_FALSE(queue->userInfo().isValid());
    EXPECT_EQ(queue->count(), 5u);
    ASSERT_TRUE(runEventLoopUntil([&] { return finished; }));
    EXPECT_EQ(processed, (QStringList{"A0", "B0", "B1", "B2", "B3", "B4"}));

    // The remaining document goes on working, queue included.
    second.currency(QStringLiteral("C0"), 2.0)->setName(QStringLiteral("Later"));
    queue->addObjects({objectValue(secondCurrencies.last())});
    EXPECT_TRUE(queue->beginProcessing());
    EXPECT_EQ(processed.last(), QStringLiteral("B4"));
}

} // namespace
} // namespace wf

#include "platform/store/StringPool.h"

#include <QHash>
#include <gtest/gtest.h>
#include <random>

using namespace wf;

// Texts taken and released in a long random order, against counts kept by hand: a held text keeps its handle and
// its string, a text taken again finds its entry, and one whose last use went is gone. Many texts share their
// places in the index and the index grows several times, so entries are moved back over the gaps that go.
TEST(StringPool, TakesAndReleasesAsCountedByHand) {
    StringPool pool;
    struct Held {
        StringPool::Handle handle = 0;
        int uses = 0;
    };
    QHash<QString, Held> held;
    std::mt19937 random(7);
    for (int step = 0; step < 60000; ++step) {
        // Few distinct texts at first, many later; the empty text is one of them.
        const int range = step < 20000 ? 40 : 3000;
        const int n = int(random() % unsigned(range));
        const QString text = n == 0 ? QStringLiteral("") : QStringLiteral("text %1").arg(n);
        Held& h = held[text];
        if (h.uses > 0 && random() % 2) {
            pool.release(h.handle);
            if (--h.uses == 0)
                held.remove(text);
        } else {
            // Some texts come as the pool's own string, as one object's value given to another.
            const StringPool::Handle handle = h.uses > 0 && step % 5 == 0 ? pool.take(QString(pool.text(h.handle)))
                                              : step % 3                  ? pool.take(QStringView(text))
                                                                          : pool.take(text);
            ASSERT_NE(handle, 0u);
            if (h.uses > 0)
                ASSERT_EQ(handle, h.handle) << text.toStdString();
            h.handle = handle;
            ++h.uses;
            ASSERT_EQ(pool.text(handle), text);
            ASSERT_FALSE(pool.text(handle).isNull());
        }
        if (step % 997 == 0) {
            ASSERT_EQ(pool.size(), size_t(held.size()));
            for (auto it = held.cbegin(); it != held.cend(); ++it)
                ASSERT_EQ(pool.text(it->handle), it.key());
        }
    }
    // Released to the last: every text goes, and texts taken afresh reuse their handles.
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        for (int i = 0; i < it->uses; ++i)
            pool.release(it->handle);
    EXPECT_EQ(pool.size(), 0u);
    const StringPool::Handle again = pool.take(QStringLiteral("again"));
    EXPECT_EQ(pool.text(again), QStringLiteral("again"));
    EXPECT_EQ(pool.take(QStringLiteral("again")), again);
    EXPECT_EQ(pool.size(), 1u);
}

// A string sharing the characters of an entry that went is no longer that entry, though its handle was given to a
// new text since.
TEST(StringPool, AStringOfAnEntryThatWentIsTakenAsItsOwnText) {
    StringPool pool;
    const StringPool::Handle first = pool.take(QStringLiteral("Payee 1"));
    const QString kept = pool.text(first); // shares the entry's characters
    EXPECT_EQ(pool.take(kept), first);
    pool.release(first);
    pool.release(first);
    const StringPool::Handle reused = pool.take(QStringLiteral("Payee 2"));
    EXPECT_EQ(reused, first);
    const StringPool::Handle again = pool.take(kept);
    EXPECT_NE(again, reused);
    EXPECT_EQ(pool.text(again), QStringLiteral("Payee 1"));
    EXPECT_EQ(pool.text(reused), QStringLiteral("Payee 2"));
}

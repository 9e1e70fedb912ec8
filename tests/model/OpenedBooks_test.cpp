// A book of the document model opens from every store to the graph that was saved, every value the same.
#include "support/GraphDump.h"
#include "support/RandomBooks.h"
#include "support/TemporaryDocument.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

class OpenedBooks : public ::testing::TestWithParam<StoreKind> {};

TEST_P(OpenedBooks, EveryStoreOpensTheSameGraph) {
    test::RandomBook book(300);
    test::TemporaryDocument file;
    ASSERT_TRUE(file.save(*book.books.context, GetParam()));
    const QStringList saved = test::canonicalDump(*book.books.context);
    const std::unique_ptr<ObjectContext> opened = file.reopen(test::LedgerBooks::model());
    ASSERT_TRUE(opened);
    const QString difference = test::firstDifference(saved, test::canonicalDump(*opened));
    EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    EXPECT_GT(saved.size(), 900);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, OpenedBooks, ::testing::Values(StoreKind::Binary, StoreKind::SQLite, StoreKind::XML),
                         [](const auto& info) { return PersistentStore::kindName(info.param).toStdString(); });

} // namespace

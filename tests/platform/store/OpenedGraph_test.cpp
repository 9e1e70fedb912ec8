// Every store opens a book to exactly the graph that was saved: the context's objects, dumped value by value,
// match the records written, whichever kind holds them.
#include "platform/store/EntityClassRegistry.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "support/GraphDump.h"
#include "support/StoreTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;

namespace {

const EntityClassRegistry* openedGraphRegistry() {
    static EntityClassRegistry registry = [] {
        EntityClassRegistry r;
        r.registerClass<ManagedObject>(QStringLiteral("TestBook"));
        return r;
    }();
    return &registry;
}

struct OpenedGraphCase {
    const char* name;
    std::vector<ObjectRecord> (*make)(const ObjectModel&);
};

std::vector<ObjectRecord> sampleGraph(const ObjectModel& model) { return test::sampleRecords(model); }
std::vector<ObjectRecord> bookGraph(const ObjectModel& model) { return test::bookRecords(model, 300); }
// Records handed to the store out of serial order, as a file may list them.
std::vector<ObjectRecord> shuffledBookGraph(const ObjectModel& model) {
    std::vector<ObjectRecord> records = test::bookRecords(model, 40);
    std::reverse(records.begin(), records.end());
    return records;
}

class OpenedGraph : public ::testing::TestWithParam<StoreKind> {};

TEST_P(OpenedGraph, ContextHoldsTheGraphThatWasSaved) {
    const std::shared_ptr<const ObjectModel> model = test::testModel();
    const OpenedGraphCase cases[] = {
        {"sample values", sampleGraph}, {"book", bookGraph}, {"book out of order", shuffledBookGraph}};
    for (const OpenedGraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("graph"));
        const std::vector<ObjectRecord> records = c.make(*model);
        Error error;
        ASSERT_TRUE(PersistentStore::create(GetParam(), model)->saveTo(path, {}, records, &error))
            << error.localizedDescription().toStdString();
        ObjectContext context(model, openedGraphRegistry());
        ASSERT_TRUE(context.open(path, &error)) << error.localizedDescription().toStdString();
        EXPECT_EQ(context.registeredObjectCount(), qsizetype(records.size()));
        EXPECT_FALSE(context.hasChanges());
        const QString difference = test::firstDifference(test::canonicalDump(records), test::canonicalDump(context));
        EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    }
}

// A large book's objects are linked in parts on several threads, each owner's references in one part: every
// value and reference still lands where it was saved.
TEST(LargeOpenedGraph, ContextHoldsTheGraphThatWasSavedWhenLinkedInParts) {
    const std::shared_ptr<const ObjectModel> model = test::testModel();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("graph"));
    const std::vector<ObjectRecord> records = test::bookRecords(*model, 50000);
    Error error;
    ASSERT_TRUE(PersistentStore::create(StoreKind::Binary, model)->saveTo(path, {}, records, &error))
        << error.localizedDescription().toStdString();
    ObjectContext context(model, openedGraphRegistry());
    ASSERT_TRUE(context.open(path, &error)) << error.localizedDescription().toStdString();
    const QString difference = test::firstDifference(test::canonicalDump(records), test::canonicalDump(context));
    EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllKinds, OpenedGraph, ::testing::ValuesIn(test::allKinds()),
                         [](const auto& info) { return test::kindName(info.param).toStdString(); });

} // namespace

/*
 * Checks how integer and boolean attributes treat numbers they cannot hold. A small model is built
 * once from JSON and shared by the contexts of both tests. The first test sends a table of values
 * through a fresh context each and compares the stored value with the validation result. The
 * second goes through a SQLite file, to show that a refused number blocks the save even though the
 * object still holds what was loaded.
 */
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/Validation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace wf;

namespace {

// The static local parses the JSON on the first call, and later calls share the same model. The
// attributes are optional, so a missing value cannot be what makes validation fail here.
std::shared_ptr<const ObjectModel> numbersModel() {
    static const std::shared_ptr<const ObjectModel> model = [] {
        Error error;
        auto m = ObjectModel::fromJson(R"({"name": "Numbers", "versionIdentifier": "1", "entities": [
            {"name": "Counts", "attributes": [
                {"name": "small", "type": "integer16", "optional": true},
                {"name": "medium", "type": "integer32", "optional": true},
                {"name": "large", "type": "integer64", "optional": true},
                {"name": "flag", "type": "boolean", "optional": true}]}]})",
                                       QStringLiteral("numbers"), &error);
        EXPECT_TRUE(m) << error.localizedDescription().toStdString();
        return m;
    }();
    return model;
}

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A number an integer attribute cannot hold changes nothing and fails validation, with its key and value,
// until the key is set again; numbers that fit are stored as given.
TEST(IntegerAttributes, RefuseNumbersOutsideTheirRange) {
    struct Case {
        const char* key;
        QVariant value;
        int code; // 0: stored
    };
    // The edges are exact: 32767 and -32768 are kept in 16 bits, while 2^31 is one more than 32
    // bits hold. 9223372036854775808.0 is 2^63, one above the largest qint64; that largest value
    // is passed as an integer, since a double would round it up to 2^63. NaN has no order and is
    // expected as too large, for the flag as well, but the flag takes infinity.
    const Case cases[] = {
        {"small", 70000, Validation::NumberTooLarge},
        {"small", -40000, Validation::NumberTooSmall},
        {"small", 32767, 0},
        {"small", -32768, 0},
        {"small", 12.9, 0},
        {"medium", qint64(1) << 31, Validation::NumberTooLarge},
        {"medium", QVariant::fromValue(Decimal(int64_t(-3000000000))), Validation::NumberTooSmall},
        {"large", 1e300, Validation::NumberTooLarge},
        {"large", -1e300, Validation::NumberTooSmall},
        {"large", 9223372036854775808.0, Validation::NumberTooLarge},
        {"large", QVariant::fromValue(std::numeric_limits<qulonglong>::max()), Validation::NumberTooLarge},
        {"large", Nan, Validation::NumberTooLarge},
        {"large", Inf, Validation::NumberTooLarge},
        {"large", -Inf, Validation::NumberTooSmall},
        {"large", QVariant::fromValue(std::numeric_limits<qint64>::max()), 0},
        {"medium", Nan, Validation::NumberTooLarge},
        {"flag", Nan, Validation::NumberTooLarge},
        {"flag", Inf, 0},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SCOPED_TRACE(key.toStdString() + " = " + c.value.toString().toStdString());
        ObjectContext context(numbersModel());
        ManagedObject* counts = context.insert(QStringLiteral("Counts"));
        // A known 0 goes in first, so a refusal shows as 0 still being there, while a stored case
        // must read back as non-zero; 12.9 passes on its whole part.
        counts->setPrimitiveValueForKey(0, key);
        counts->setPrimitiveValueForKey(c.value, key);
        Error error;
        if (c.code == 0) {
            EXPECT_TRUE(context.validatePendingChanges(&error)) << error.localizedDescription().toStdString();
            EXPECT_NE(counts->primitiveValueForKey(key).toLongLong(), 0);
            continue;
        }
        EXPECT_EQ(counts->primitiveValueForKey(key).toLongLong(), 0);
        ASSERT_FALSE(context.validatePendingChanges(&error));
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.userInfo.value(ErrorKey::ValidationKey).toString(), key);
        // Comparing as text also works for NaN, which does not equal itself.
        EXPECT_EQ(error.userInfo.value(ErrorKey::ValidationValue).toString(), c.value.toString());
        // Setting the key again ends the refusal.
        counts->setPrimitiveValueForKey(1, key);
        EXPECT_TRUE(context.validatePendingChanges(&error));
        EXPECT_EQ(counts->primitiveValueForKey(key).toLongLong(), 1);
    }
}

TEST(IntegerAttributes, ARefusedNumberStopsTheSaveOfAnUnchangedObject) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.sqlite"));
    Error error;
    {
        ObjectContext context(numbersModel());
        context.insert(QStringLiteral("Counts"))->setPrimitiveValueForKey(5, QStringLiteral("small"));
        ASSERT_TRUE(context.saveAs(path, StoreKind::SQLite, &error)) << error.localizedDescription().toStdString();
    }
    ObjectContext context(numbersModel());
    ASSERT_TRUE(context.open(path, &error)) << error.localizedDescription().toStdString();
    ManagedObject* counts = context.executeFetch(FetchRequest(QStringLiteral("Counts"))).value(0);
    ASSERT_NE(counts, nullptr);
    // The object was just loaded with 5 and this write leaves it at 5, so only the remembered
    // refusal can make the save below fail.
    counts->setPrimitiveValueForKey(70000, QStringLiteral("small"));
    EXPECT_FALSE(context.save(&error));
    EXPECT_EQ(error.code, Validation::NumberTooLarge);
    EXPECT_EQ(counts->primitiveValueForKey(QStringLiteral("small")).toInt(), 5);
}

} // namespace

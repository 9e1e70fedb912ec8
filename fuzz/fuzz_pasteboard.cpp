/*
 * Feeds arbitrary bytes to the relational paste and checks that a refusal is clean: no objects
 * added and an error given. Each input gets its own context holding one account, while the model
 * is built once and shared. The objects are counted before the paste and again if it is refused. A
 * paste that succeeds is not examined further.
 */
#include "foundation/RelationalPasteboard.h"
#include "platform/core/Exception.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "support/FuzzSupport.h"

#include <cstdint>

using namespace wf;

namespace {

// Entities shaped like the books: entries own legs, legs refer to accounts by their primary key.
std::shared_ptr<const ObjectModel> pasteModel() {
    // A function-level static, so the JSON is parsed on the first input only and later inputs
    // reuse the model.
    static std::shared_ptr<const ObjectModel> model = [] {
        Error error;
        // The attributes cover string, date, decimal, integer and boolean values, and the user
        // info gives the paste a primary key, an ignored key and a required relationship to deal
        // with.
        return ObjectModel::fromJson(R"({
            "name": "PasteFuzz", "versionIdentifier": "1",
            "entities": [
                {"name": "Account", "userInfo": {"primaryKeys": "name", "ignoredPasteboardKeys": "legs"},
                 "attributes": [{"name": "name", "type": "string"}],
                 "relationships": [{"name": "legs", "destination": "Leg", "toMany": true, "inverse": "account"}]},
                {"name": "Entry", "attributes": [{"name": "memo", "type": "string"}, {"name": "date", "type": "date"}],
                 "relationships": [{"name": "legs", "destination": "Leg", "toMany": true, "inverse": "entry",
                                    "deleteRule": "cascade"}]},
                {"name": "Leg", "userInfo": {"requiredRelationshipKeys": "account"},
                 "attributes": [{"name": "amount", "type": "decimal"}, {"name": "count", "type": "integer16"},
                                {"name": "cleared", "type": "boolean"}],
                 "relationships": [{"name": "account", "destination": "Account", "inverse": "legs"},
                                   {"name": "entry", "destination": "Entry", "inverse": "legs"}]}
            ]})",
                                     "PasteFuzz", &error);
    }();
    return model;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv, /*gui=*/true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ObjectContext context(pasteModel());
    // An account already in the context, so that pasted legs naming Cash have something to match.
    ManagedObject* account = context.insert(QStringLiteral("Account"));
    // The value comes first and the key second.
    account->setValueForKey(QStringLiteral("Cash"), QStringLiteral("name"));
    auto count = [&] {
        qsizetype n = 0;
        for (const char* entity : {"Entry", "Leg", "Account"})
            n += context.executeFetch(FetchRequest(QString::fromLatin1(entity))).size();
        return n;
    };
    // Taken after the Cash account is inserted, so that account does not count as something the
    // paste added.
    const qsizetype before = count();
    Error error;
    // No exception leaves a paste, and a refused one inserts nothing.
    const auto pasted = RelationalPasteboard::paste(
        bytes, context, {QStringLiteral("Entry"), QStringLiteral("Leg"), QStringLiteral("Account")},
        QStringLiteral("fuzz"), &error);
    // The second count runs only after a refusal. Comparing totals over the three entities catches
    // leftovers of whichever kind. The paste is not wrapped in a try block, so an escaping
    // exception ends the run as a failure.
    if (!pasted && (count() != before || !error))
        __builtin_trap();
    return 0;
}

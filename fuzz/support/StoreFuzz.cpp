/*
 * Runs one input through detection, metadata reading and a full load of the same scratch file. A
 * refused input is a normal outcome as long as it comes with an error; an accepted one must hold
 * records shaped like the model. The model is shared between runs, while the store object is new
 * each time.
 */
#include "StoreFuzz.h"

#include "FuzzSupport.h"
#include "platform/store/EntityDescription.h"

#include <cstdlib>

namespace wf::fuzz {

namespace {

std::shared_ptr<const ObjectModel> fuzzModel() {
    // Loaded on first use and kept, so later inputs do not pay for reading the model file.
    static const std::shared_ptr<const ObjectModel> model = [] {
        Error error;
        auto m = ObjectModel::fromFile(QString::fromUtf8(modelPath), &error);
        if (!m)
            std::abort();
        return m;
    }();
    return model;
}

// A loaded record must be safe for the rest of the program to index by the model.
bool fits(const ObjectRecord& record) {
    const EntityDescription* entity = record.id.entity;
    return entity && record.attributes.size() == entity->storedAttributes().size() &&
           record.toOne.size() == entity->toOneRelationships().size() &&
           record.toMany.size() == entity->toManyRelationships().size();
}

} // namespace

void loadStore(StoreKind kind, const uint8_t* data, size_t size) {
    const QString path = writeScratchFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    Error detectError;
    // The result is ignored: detection may give any answer but must not crash.
    PersistentStore::detect(path, &detectError);

    auto store = PersistentStore::create(kind, fuzzModel());
    Error metadataError;
    if (!store->readMetadata(path, &metadataError) && metadataError.isNull())
        __builtin_trap();
    Error error;
    const auto contents = store->load(path, &error);
    if (!contents) {
        if (error.isNull())
            __builtin_trap();
        return;
    }
    for (const ObjectRecord& record : contents->records)
        if (!fits(record))
            __builtin_trap();
}

} // namespace wf::fuzz

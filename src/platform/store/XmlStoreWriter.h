#pragma once

#include "platform/store/ObjectModel.h"
#include "platform/store/RecordSource.h"
#include "platform/store/StoreMetadata.h"

#include <QIODevice>
#include <functional>

namespace wf {

// Writes an XML store (see XmlStore.h): the root, the metadata as typed values, then one element per object.
class XmlStoreWriter {
public:
    // Answers whether a record fits the model, and if not why.
    using Check = std::function<bool(const ObjectRecord&, QString*)>;
    // metadata is written as given. False with a reason when a value cannot be stored, a record is refused by check
    // (*refused then set) or the device fails.
    static bool write(QIODevice& out, const ObjectModel& model, const StoreMetadata& metadata,
                      const RecordSource& records, const Check& check, QString* reason, bool* refused);
};

} // namespace wf

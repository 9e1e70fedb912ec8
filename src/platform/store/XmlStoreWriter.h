#pragma once

#include "platform/store/ObjectModel.h"
#include "platform/store/ObjectRecord.h"
#include "platform/store/StoreMetadata.h"

#include <QIODevice>
#include <span>

namespace wf {

// Writes an XML store (see XmlStore.h): the root, the metadata as typed values, then one element per object.
class XmlStoreWriter {
public:
    // metadata is written as given. False with a reason when a value cannot be stored or the device fails.
    static bool write(QIODevice& out, const ObjectModel& model, const StoreMetadata& metadata,
                      std::span<const ObjectRecord> records, QString* reason);
};

} // namespace wf

#pragma once

#include "platform/store/ObjectRecord.h"

#include <QString>
#include <vector>

namespace wf {

// The last step of every load: turns the serials that a file gives for references into object ids, checking
// that each names a loaded object of a fitting entity, and that the file is consistent: no two objects share a
// serial, no to-many lists a member twice, and every relationship agrees with its inverse. A file that fails
// is refused as a whole, naming the first object at fault. Linear in the size of the file, whatever it holds
// (but for sorting each to-many).
class RecordLinker {
public:
    // References in records carry their serial (the entity may be null). With rebuildDerived, the to-many
    // relationships kept by their to-one inverse are filled from those inverses. To-many lists end up sorted by
    // serial.
    static bool link(std::vector<ObjectRecord>& records, bool rebuildDerived, QString* reason);
};

} // namespace wf

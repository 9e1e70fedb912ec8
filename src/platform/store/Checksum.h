#pragma once

#include <QtGlobal>

namespace wf {

// A 64-bit checksum of bytes (the XXH64 function, seed 0): fast enough to check a whole store on every open,
// and any damage is caught save for a chance of one in 2^64.
class Checksum {
public:
    static quint64 of(const char* data, qsizetype size);
};

} // namespace wf

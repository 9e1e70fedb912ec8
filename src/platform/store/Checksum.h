#pragma once

#include <QtGlobal>

namespace wf {

// A 64-bit checksum of bytes (the XXH64 function, seed 0): fast enough to check a whole store on every open,
// and any damage is caught save for a chance of one in 2^64.
class Checksum {
public:
    static quint64 of(const char* data, qsizetype size);

    // The same checksum of bytes given piece by piece, so that a writer need not hold them all.
    class Stream {
    public:
        void add(const char* data, qsizetype size);
        quint64 value() const;

    private:
        quint64 m_lanes[4] = {0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full, 0xC2B2AE3D27D4EB4Full, 0,
                              0 - 0x9E3779B185EBCA87ull};
        quint64 m_total = 0;
        uchar m_pending[32] = {};
        int m_pendingSize = 0;
    };
};

} // namespace wf

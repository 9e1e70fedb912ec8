/*
 * Computes a 64-bit checksum of bytes, either in one call or piece by piece, and both ways give
 * the same number. Input is taken in stripes of 32 bytes, each feeding four lanes that never mix
 * until the end. Then the lanes are folded into one word, the length is added, and finish() works
 * in the bytes left over. The stream keeps an incomplete stripe between calls, so it does not
 * matter where the pieces are cut.
 */
#include "platform/store/Checksum.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace wf {

namespace {

// The first lanes of Checksum::Stream are written out in the header from the values of P1 and P2,
// so a change here must be made there too or the two forms disagree.
constexpr quint64 P1 = 0x9E3779B185EBCA87ull;
constexpr quint64 P2 = 0xC2B2AE3D27D4EB4Full;
constexpr quint64 P3 = 0x165667B19E3779F9ull;
constexpr quint64 P4 = 0x85EBCA77C2B2AE63ull;
constexpr quint64 P5 = 0x27D4EB2F165667C5ull;

// r must be from 1 to 63, as a shift by 64 is undefined.
inline quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }

// Copied rather than cast because p may be unaligned; read as little-endian so that every machine
// gets the same sum.
inline quint64 read64(const uchar* p) {
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    return qFromLittleEndian(v);
}

inline quint32 read32(const uchar* p) {
    quint32 v;
    std::memcpy(&v, p, sizeof v);
    return qFromLittleEndian(v);
}

inline quint64 round(quint64 acc, quint64 input) { return rotl(acc + input * P2, 31) * P1; }

inline quint64 merge(quint64 acc, quint64 value) { return (acc ^ round(0, value)) * P1 + P4; }

} // namespace

namespace {
// The last steps shared by both forms: the remaining bytes (fewer than 32) and the final mix.
quint64 finish(quint64 h, const uchar* p, const uchar* end) {
    // With 15 bytes left this takes one step of 8, then one of 4, then 3 single bytes.
    for (; end - p >= 8; p += 8)
        h = rotl(h ^ round(0, read64(p)), 27) * P1 + P4;
    if (end - p >= 4) {
        h = rotl(h ^ (quint64(read32(p)) * P1), 23) * P2 + P3;
        p += 4;
    }
    for (; p < end; ++p)
        h = rotl(h ^ (quint64(*p) * P5), 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}
} // namespace

void Checksum::Stream::add(const char* data, qsizetype size) {
    const uchar* p = reinterpret_cast<const uchar*>(data);
    const uchar* end = p + size;
    m_total += quint64(size);
    auto stripe = [this](const uchar* q) {
        for (int i = 0; i < 4; ++i)
            m_lanes[i] = round(m_lanes[i], read64(q + 8 * i));
    };
    // An incomplete stripe is filled first: with 20 bytes pending and 50 added, 12 complete it, 32
    // go straight through as a stripe and 6 are kept.
    if (m_pendingSize > 0) {
        const qsizetype take = std::min<qsizetype>(32 - m_pendingSize, end - p);
        std::memcpy(m_pending + m_pendingSize, p, size_t(take));
        m_pendingSize += int(take);
        p += take;
        if (m_pendingSize < 32)
            return;
        stripe(m_pending);
        m_pendingSize = 0;
    }
    for (; end - p >= 32; p += 32)
        stripe(p);
    std::memcpy(m_pending, p, size_t(end - p));
    m_pendingSize = int(end - p);
}

// Changes no state, so more bytes may be added afterwards.
quint64 Checksum::Stream::value() const {
    quint64 h;
    // Below 32 bytes no stripe has reached the lanes, so they are left out and all the input is
    // still in m_pending.
    if (m_total >= 32) {
        const quint64* v = m_lanes;
        h = rotl(v[0], 1) + rotl(v[1], 7) + rotl(v[2], 12) + rotl(v[3], 18);
        h = merge(merge(merge(merge(h, v[0]), v[1]), v[2]), v[3]);
    } else {
        h = P5;
    }
    h += m_total;
    return finish(h, m_pending, m_pending + m_pendingSize);
}

quint64 Checksum::of(const char* data, qsizetype size) {
    const uchar* p = reinterpret_cast<const uchar*>(data);
    const uchar* end = p + size;
    quint64 h;
    if (size >= 32) {
        quint64 v1 = P1 + P2, v2 = P2, v3 = 0, v4 = 0 - P1;
        // The limit may only be formed when size is at least 32, else it would point before the
        // data.
        for (const uchar* limit = end - 32; p <= limit; p += 32) {
            v1 = round(v1, read64(p));
            v2 = round(v2, read64(p + 8));
            v3 = round(v3, read64(p + 16));
            v4 = round(v4, read64(p + 24));
        }
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        h = merge(merge(merge(merge(h, v1), v2), v3), v4);
    } else {
        h = P5;
    }
    h += quint64(size);
    return finish(h, p, end);
}

} // namespace wf

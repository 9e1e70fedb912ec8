#include "foundation/TextSearch.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wf {

namespace {
constexpr char16_t lowered(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }
} // namespace

bool containsIgnoringCase(QStringView text, QStringView sought) { return SoughtText(sought).isIn(text); }

SoughtText::SoughtText(QStringView sought) : m_sought(sought) {
    const qsizetype m = sought.size();
    if (m == 0 || m > Longest)
        return;
    for (qsizetype i = 0; i < m; ++i) {
        const char16_t c = sought[i].unicode();
        if (c >= 0x80)
            return;
        m_units[std::size_t(i)] = lowered(c);
    }
    m_folded = true;
}

bool SoughtText::isIn(QStringView text) const {
    if (!m_folded)
        return text.contains(m_sought, Qt::CaseInsensitive);
    // A place where every unit matches is ASCII and found as Qt finds it; a unit outside ASCII met before any such
    // place hands the whole text to Qt, which may fold it into ASCII.
    const qsizetype n = text.size();
    const qsizetype m = m_sought.size();
    const char16_t* units = text.utf16();
    const char16_t* folded = m_units.data();
    const auto matchesAt = [&](qsizetype at) {
        if (at + m > n)
            return false;
        qsizetype i = 1;
        while (i < m && lowered(units[at + i]) == folded[i])
            ++i;
        return i == m;
    };
    qsizetype at = 0;
#if defined(__SSE2__)
    // Eight units at a time: where the first sought unit stands in either case, and whether all are ASCII.
    const char16_t first = folded[0];
    const char16_t upper = first >= u'a' && first <= u'z' ? char16_t(first - (u'a' - u'A')) : first;
    const __m128i firsts = _mm_set1_epi16(short(first));
    const __m128i uppers = _mm_set1_epi16(short(upper));
    const __m128i beyondAscii = _mm_set1_epi16(short(0xFF80));
    for (; at + 8 <= n; at += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        const unsigned ascii =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(block, beyondAscii), _mm_setzero_si128())));
        unsigned starts =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(block, firsts), _mm_cmpeq_epi16(block, uppers))));
        const bool allAscii = ascii == 0xFFFF;
        if (!allAscii)
            starts &= (1u << std::countr_zero(~ascii & 0xFFFF)) - 1; // only the places before the unit outside
        for (; starts != 0; starts &= starts - 1) {
            const int bit = std::countr_zero(starts);
            starts &= ~(1u << bit); // each unit sets two bits
            if (matchesAt(at + bit / 2))
                return true;
        }
        if (!allAscii)
            return text.contains(m_sought, Qt::CaseInsensitive);
    }
#endif
    for (; at < n; ++at) {
        const char16_t c = units[at];
        if (c >= 0x80)
            return text.contains(m_sought, Qt::CaseInsensitive);
        if (lowered(c) == folded[0] && matchesAt(at))
            return true;
    }
    return false;
}

} // namespace wf

#include "foundation/TextSearch.h"

namespace wf {

namespace {
constexpr char16_t lowered(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }
} // namespace

bool containsIgnoringCase(QStringView text, QStringView sought) {
    constexpr qsizetype Longest = 64;
    const qsizetype n = text.size();
    const qsizetype m = sought.size();
    if (m == 0 || m > Longest)
        return text.contains(sought, Qt::CaseInsensitive);
    char16_t folded[Longest];
    for (qsizetype i = 0; i < m; ++i) {
        const char16_t c = sought[i].unicode();
        if (c >= 0x80)
            return text.contains(sought, Qt::CaseInsensitive);
        folded[i] = lowered(c);
    }
    const char16_t* units = text.utf16();
    char16_t seen = 0;
    for (qsizetype i = 0; i < n; ++i)
        seen |= units[i];
    if (seen >= 0x80)
        return text.contains(sought, Qt::CaseInsensitive);
    for (qsizetype at = 0; at + m <= n; ++at) {
        if (lowered(units[at]) != folded[0])
            continue;
        qsizetype i = 1;
        while (i < m && lowered(units[at + i]) == folded[i])
            ++i;
        if (i == m)
            return true;
    }
    return false;
}

} // namespace wf

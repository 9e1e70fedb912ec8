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
    // One pass: a place where every unit matches is ASCII and found as Qt finds it; a unit outside ASCII met before
    // any such place hands the whole text to Qt, which may fold it into ASCII.
    const char16_t* units = text.utf16();
    for (qsizetype at = 0; at < n; ++at) {
        const char16_t c = units[at];
        if (c >= 0x80)
            return text.contains(sought, Qt::CaseInsensitive);
        if (lowered(c) != folded[0] || at + m > n)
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

#pragma once

#include <QtGlobal>

namespace wf::test {

// Where the outline's insertion sort puts an element among `count` placed ones, by the halving search it stops
// with, before an equal element it meets; compare(i) compares the placed element i with the new one.
template <class Compare> qsizetype insertionPlace(qsizetype count, Compare compare) {
    qsizetype n = count, low = 0, mid = 0;
    int r = 0;
    while (n > 0) {
        const qsizetype half = n / 2;
        mid = low + half;
        r = compare(mid);
        if (r < 0) {
            low = (n % 2 == 1) ? mid + 1 : mid;
            n = half;
        } else if (r > 0) {
            n = half;
        } else {
            break;
        }
    }
    return mid + (r < 0 ? 1 : 0);
}

} // namespace wf::test

/*
 * Computes how cheques spread over sheets. The constructor brings its input into range and fixes
 * the sheet count; placement maps a cheque to its sheet and slot, and chequesOnSheet is the
 * inverse. Both rest on the same shift for a partial first sheet and have to change together.
 */
#include "reports/ChequeSheetPlan.h"

#include <algorithm>
#include <cmath>

namespace wf {

int ChequeSheetPlan::clampedFirstSheetCount(int count, int chequesPerPage) {
    const int n = effectiveChequesPerPage(chequesPerPage);
    if (n < 2)
        return 0;
    // The upper bound is n - 1 because a first sheet with all n places in use is not partial.
    return std::clamp(count, 1, n - 1);
}

double ChequeSheetPlan::clampedChequeHeight(double height, double pageHeight, int chequesPerPage) {
    const int n = effectiveChequesPerPage(chequesPerPage);
    double limit = std::isfinite(pageHeight) ? pageHeight / n : MinimumChequeHeight;
    // clamp needs its upper bound at or above its lower one, so very short paper lifts the limit
    // to the minimum.
    limit = std::max(limit, MinimumChequeHeight);
    if (std::isnan(height))
        return limit;
    return std::clamp(height, MinimumChequeHeight, limit);
}

int ChequeSheetPlan::shownSheet(int requested, int sheetCount) {
    if (sheetCount <= 0)
        return 0;
    // A negative request counts as too large, as a stale field value would.
    if (requested < 0 || requested > sheetCount)
        return sheetCount;
    return requested == 0 ? 1 : requested;
}

ChequeSheetPlan::ChequeSheetPlan(int chequesPerPage, int chequeCount, bool partialFirstSheet, int firstSheetCount,
                                 double chequeHeight, double pageHeight)
    : m_perPage(effectiveChequesPerPage(chequesPerPage)),
      m_first(partialFirstSheet ? clampedFirstSheetCount(firstSheetCount, chequesPerPage) : 0),
      m_height(clampedChequeHeight(chequeHeight, pageHeight, chequesPerPage)), m_count(std::max(chequeCount, 0)) {
    // With 3 a sheet, 2 on the first and 7 cheques, one place is skipped: 8 positions, rounded up
    // to 3 sheets. The 64-bit sum cannot overflow near the largest int.
    qint64 positions = m_count;
    if (m_first > 0 && m_count > 0)
        positions += m_perPage - m_first;
    m_sheets = int((positions + m_perPage - 1) / m_perPage);
}

ChequeSheetPlan::Placement ChequeSheetPlan::placement(int index) const {
    // Positions past the first sheet's used ones: the first f cheques fill its top, the rest start sheet two.
    qint64 k = index;
    // In that example cheque 2 becomes position 3, which is sheet 1, slot 0.
    if (m_first > 0 && index >= m_first)
        k += m_perPage - m_first;
    Placement p;
    p.sheet = int(k / m_perPage);
    p.slot = int(k % m_perPage);
    p.yOffset = p.slot * m_height;
    return p;
}

std::pair<int, int> ChequeSheetPlan::chequesOnSheet(int sheet) const {
    if (sheet < 0 || sheet >= m_sheets)
        return {0, 0};
    int first, last;
    if (m_first > 0) {
        if (sheet == 0) {
            first = 0;
            last = m_first;
        } else {
            first = m_first + (sheet - 1) * m_perPage;
            last = first + m_perPage;
        }
    } else {
        first = sheet * m_perPage;
        last = first + m_perPage;
    }
    // The cap shortens the last sheet: there the span 5 to 8 becomes 5 to 7.
    return {std::min(first, m_count), std::min(last, m_count)};
}

} // namespace wf

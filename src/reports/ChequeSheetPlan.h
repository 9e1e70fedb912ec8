#pragma once

#include <QtGlobal>

namespace wf {

// Where ticked cheques land on sheets of paper. Cheques are counted in print order (oldest first); a
// partly used first sheet skips its used positions, so the first cheque after them starts sheet two.
// Counts and heights from a file are brought into range here rather than trusted: a template may say
// 0 cheques a sheet or carry a NaN height.
class ChequeSheetPlan {
public:
    struct Placement {
        int sheet = 0;      // from 0
        int slot = 0;       // position on the sheet, from 0
        double yOffset = 0; // below the first cheque's place
        bool operator==(const Placement&) const = default;
    };

    static constexpr double MinimumChequeHeight = 8;

    // Below 1 reads as 1.
    static int effectiveChequesPerPage(int chequesPerPage) { return chequesPerPage < 1 ? 1 : chequesPerPage; }
    // Within 1 … n − 1; 0 when the sheet holds a single cheque (no partial sheet possible).
    static int clampedFirstSheetCount(int count, int chequesPerPage);
    // Between 8 pt and pageHeight ÷ n; NaN takes the whole slot. Paper too short for 8 pt still gives 8.
    static double clampedChequeHeight(double height, double pageHeight, int chequesPerPage);
    // The sheet shown (from 1): brought within 1 … sheetCount, 0 when there is none.
    static int shownSheet(int requested, int sheetCount);

    // firstSheetCount counts only when partialFirstSheet is on.
    ChequeSheetPlan(int chequesPerPage, int chequeCount, bool partialFirstSheet, int firstSheetCount,
                    double chequeHeight, double pageHeight);

    int chequesPerPage() const { return m_perPage; }
    int firstSheetCount() const { return m_first; } // 0 without a partial first sheet
    double chequeHeight() const { return m_height; }
    int chequeCount() const { return m_count; }
    int sheetCount() const { return m_sheets; }
    // Cheque index in print order.
    Placement placement(int index) const;
    // The print-order indices on one sheet (from 0): [first, last).
    std::pair<int, int> chequesOnSheet(int sheet) const;

private:
    int m_perPage = 1;
    int m_first = 0;
    double m_height = 0;
    int m_count = 0;
    int m_sheets = 0;
};

} // namespace wf

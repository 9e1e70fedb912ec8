#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace wf {

// The pages of the export assistant, in the order of its paged window.
enum class ExportPage {
    Format = 0,
    Columns = 1,
    Accounts = 2,
    DateRange = 3,
    Writing = 4,
    End = 5,
};

// What the export writes: a full export, or the relations whose boxes are on. The box tags are
// the indexes of "accounts", "currencies" and "entries". QIF writes no currencies; delimited
// text writes one relation at a time and has no full export.
class ExportContents {
public:
    enum Box { AccountsBox = 0, CurrenciesBox = 1, EntriesBox = 2, BoxCount = 3 };

    static const QStringList& relations();

    // A new format: the choices of Algorithms "choosing the format".
    void chooseFormat(bool qif, bool delimited);
    void chooseFullExport();
    // `selectedBox` is the box the sender has selected (delimited text keeps it alone).
    void chooseCustomExport(int selectedBox);
    // A box clicked: its state flips; delimited text then keeps that box alone.
    void toggleBox(int box);

    bool isCustomExport() const { return m_custom; }
    bool fullExportEnabled() const { return !m_delimited; }
    bool boxesEnabled() const { return m_custom; }
    bool boxEnabled(int box) const { return m_custom && !(box == CurrenciesBox && m_qif); }
    bool boxOn(int box) const { return box >= 0 && box < BoxCount && m_boxes[size_t(box)]; }
    bool isDelimited() const { return m_delimited; }

    // Every relation for a full export; for a custom one those whose boxes are on, in list order.
    QStringList selectedRelations() const;
    // A custom export that selects accounts or transactions shows the accounts page.
    bool choosesAccounts() const;

private:
    void keepSingleBox(int box);

    bool m_qif = false;
    bool m_delimited = false;
    bool m_custom = false;
    int m_lastSelected = AccountsBox;
    std::array<bool, BoxCount> m_boxes{true, true, true};
};

struct ExportFlowState {
    bool delimited = false;
    bool choosesAccounts = false; // custom export holding "accounts" or "entries"
    bool exportsEntries = false;  // selected relations hold "entries"
    bool hasExportFile = false;
    bool customDateRange = false;
    bool dateRangeValid = true;
};

enum class ExportPageGuard { Allow, RefuseAndChooseFile, RefuseInvalidRange };

// Days of a custom range; an empty field is an open side.
struct ExportDateRange {
    std::optional<QDate> start;
    std::optional<QDate> end;
    bool operator==(const ExportDateRange&) const = default;
};

enum class ExportDateRangeCheck { Valid, StartAfterEnd, NoDates };

namespace ExportAssistantFlow {

std::optional<ExportPage> nextPage(ExportPage pageLeft, const ExportFlowState& state);
ExportPageGuard shouldLoadPage(ExportPage shown, const ExportFlowState& state);
bool addsPageToHistory(ExportPage pageLeft);

ExportDateRangeCheck checkDateRange(const ExportDateRange& range);
// The message of the "Invalid Date Range" alert; empty for a valid range.
QString dateRangeMessage(ExportDateRangeCheck check);

// The recent ranges after saving `range`: it first, then the earlier ones sharing neither its
// start nor its end, cut while the list holds `maximum` or more.
QList<ExportDateRange> recentRangesAfterSaving(const ExportDateRange& range, const QList<ExportDateRange>& saved,
                                               int maximum);
// Kept in the settings as ISO days "start/end", an open side empty; malformed entries are skipped.
QStringList encodeRecentRanges(const QList<ExportDateRange>& ranges);
QList<ExportDateRange> decodeRecentRanges(const QStringList& texts);

// "<name>.<type>" from the document file's name, or its display name when it has no file.
QString proposedExportFileName(const QString& documentFilePath, const QString& displayName, const QString& fileType);

} // namespace ExportAssistantFlow

} // namespace wf
